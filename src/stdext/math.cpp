// Adler-32, the two random generators and rounding.
#include "stdext/math.h"

#include <cerrno>
#include <cmath>
#include <random>

#include <sys/random.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace stdext {

namespace {

constexpr uint32_t ADLER_BASE = 65521;
// The largest n for which 255 n (n + 1) / 2 + (n + 1) (BASE - 1) fits in 32 bits.
constexpr std::size_t ADLER_NMAX = 5552;

#if defined(__SSE2__)
// One block of at most NMAX bytes, a multiple of 32. Byte j of n adds itself to a and
// (n - j) times itself to b, so per 16-byte chunk b gains 16 times the sum of the
// chunks before it plus the bytes weighted 16..1.
void adler32_block(const uint8_t* p, std::size_t n, uint32_t& a, uint32_t& b)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i w_lo = _mm_setr_epi16(32, 31, 30, 29, 28, 27, 26, 25);
    const __m128i w_hi = _mm_setr_epi16(24, 23, 22, 21, 20, 19, 18, 17);
    const __m128i w_lo2 = _mm_setr_epi16(16, 15, 14, 13, 12, 11, 10, 9);
    const __m128i w_hi2 = _mm_setr_epi16(8, 7, 6, 5, 4, 3, 2, 1);
    __m128i v_sum = zero;  // bytes so far
    __m128i v_prev = zero; // sum over steps of v_sum before that step
    __m128i v_w = zero;    // weighted bytes within each step
    const std::size_t steps = n / 32;
    b += static_cast<uint32_t>(n) * a;
    for(std::size_t i = 0; i < steps; ++i, p += 32) {
        const __m128i c0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i c1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
        v_prev = _mm_add_epi32(v_prev, v_sum);
        v_sum = _mm_add_epi32(v_sum, _mm_add_epi64(_mm_sad_epu8(c0, zero), _mm_sad_epu8(c1, zero)));
        __m128i w = _mm_add_epi32(_mm_madd_epi16(_mm_unpacklo_epi8(c0, zero), w_lo),
                                  _mm_madd_epi16(_mm_unpackhi_epi8(c0, zero), w_hi));
        w = _mm_add_epi32(w, _mm_madd_epi16(_mm_unpacklo_epi8(c1, zero), w_lo2));
        w = _mm_add_epi32(w, _mm_madd_epi16(_mm_unpackhi_epi8(c1, zero), w_hi2));
        v_w = _mm_add_epi32(v_w, w);
    }
    auto hsum = [](__m128i v) {
        v = _mm_add_epi32(v, _mm_shuffle_epi32(v, _MM_SHUFFLE(1, 0, 3, 2)));
        v = _mm_add_epi32(v, _mm_shuffle_epi32(v, _MM_SHUFFLE(2, 3, 0, 1)));
        return static_cast<uint32_t>(_mm_cvtsi128_si32(v));
    };
    a += hsum(v_sum);
    b += 32 * hsum(v_prev) + hsum(v_w);
}
#endif

} // namespace

uint32_t adler32(const uint8_t* p, std::size_t size)
{
    uint32_t a = 1, b = 0;
    while(size > 0) {
        std::size_t n = size < ADLER_NMAX ? size : ADLER_NMAX;
        size -= n;
#if defined(__SSE2__)
        const std::size_t vec = n & ~std::size_t(31);
        if(vec) {
            adler32_block(p, vec, a, b);
            p += vec;
            n -= vec;
        }
#endif
        while(n--) {
            a += *p++;
            b += a;
        }
        a %= ADLER_BASE;
        b %= ADLER_BASE;
    }
    return b << 16 | a;
}

bool os_random_bytes(void* out, std::size_t size)
{
    auto* p = static_cast<unsigned char*>(out);
    while(size > 0) {
        const ssize_t n = getrandom(p, size, 0);
        if(n < 0) {
            if(errno == EINTR)
                continue;
            return false;
        }
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

namespace {

// Should the source fail, the standard random device reports it.
uint32_t os_random_seed()
{
    uint32_t seed = 0;
    if(!os_random_bytes(&seed, sizeof(seed)))
        seed = std::random_device()();
    return seed;
}

std::mt19937& int_generator()
{
    static std::mt19937 gen(os_random_seed());
    return gen;
}

std::mt19937& float_generator()
{
    static std::mt19937 gen(os_random_seed());
    return gen;
}

} // namespace

int random_range(int min, int max)
{
    if(max < min)
        std::swap(min, max);
    const uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(max) - min) + 1;
    uint64_t d;
    if(span <= 0x80000000u) {
        static std::uniform_int_distribution<int> dist(0, 0x7FFFFFFF);
        d = static_cast<uint64_t>(dist(int_generator())) % span;
    } else {
        // Wider than the 31-bit draw: take all 32 bits of the generator.
        d = static_cast<uint64_t>(int_generator()()) % span;
    }
    return static_cast<int>(static_cast<int64_t>(min) + static_cast<int64_t>(d));
}

void seed_random(uint32_t seed)
{
    int_generator().seed(seed);
    // Not the same sequence as the integers.
    float_generator().seed(seed ^ 0x9E3779B9u);
}

void seed_random_from_os()
{
    int_generator().seed(os_random_seed());
    float_generator().seed(os_random_seed());
}

float random_range(float min, float max)
{
    const float u = static_cast<float>(float_generator()() >> 8) * (1.0f / 16777216.0f);
    return min + u * (max - min);
}

double round(double x)
{
    return x > 0.0 ? std::floor(x + 0.5) : std::ceil(x - 0.5);
}

} // namespace stdext
