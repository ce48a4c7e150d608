// Adler-32 against zlib, the random ranges and rounding.
#include <gtest/gtest.h>

#include <climits>
#include <random>
#include <set>
#include <vector>

#include <zlib.h>

#include "stdext/math.h"

// Checks the numeric helpers. The checksum is compared with zlib's own over many lengths and start
// addresses, so zlib has to be linked into the tests. The random tests draw many values and check
// the bounds on each draw; integer ranges include their upper bound, whereas float ranges stop
// short of it. Rounding is checked on exact halves and their neighbours.
TEST(Adler32, EqualsZlib)
{
    // The fixed seed gives the same bytes on each run, so a mismatch can be repeated.
    std::mt19937 gen(2024);
    std::vector<uint8_t> random(1 << 20);
    for(uint8_t& b : random)
        b = static_cast<uint8_t>(gen());
    // Bytes of 0xFF make the running sums grow fastest, which shows a modulo taken too late.
    const std::vector<uint8_t> ones(1 << 20, 0xFF);

    for(const std::vector<uint8_t>* data : {static_cast<const std::vector<uint8_t>*>(&random), &ones}) {
        // 5552 is the longest run zlib sums before it has to reduce, so the lengths next to it
        // matter.
        for(std::size_t size :
            {std::size_t(0), std::size_t(1), std::size_t(15), std::size_t(31), std::size_t(32), std::size_t(33),
             std::size_t(5551), std::size_t(5552), std::size_t(5553), std::size_t(65536), std::size_t(1) << 20}) {
            SCOPED_TRACE(size);
            const uLong expected = ::adler32(::adler32(0, nullptr, 0), data->data(), static_cast<uInt>(size));
            EXPECT_EQ(stdext::adler32(data->data(), size), expected);
        }
    }
    // Unaligned starts take the same path.
    for(std::size_t offset = 1; offset < 16; ++offset)
        EXPECT_EQ(stdext::adler32(random.data() + offset, 10000), ::adler32(1, random.data() + offset, 10000));
    // No data gives the starting value 1, and the null pointer must not be read.
    EXPECT_EQ(stdext::adler32(nullptr, 0), 1u);
}

TEST(RandomRange, IntegersStayInTheirBounds)
{
    EXPECT_EQ(stdext::random_range(5, 5), 5);
    EXPECT_EQ(stdext::random_range(INT_MIN, INT_MIN), INT_MIN);
    std::set<int> seen;
    for(int i = 0; i < 2000; ++i) {
        const int v = stdext::random_range(-3, 3);
        ASSERT_GE(v, -3);
        ASSERT_LE(v, 3);
        seen.insert(v);
    }
    // -3 to 3 with both ends included makes seven values.
    EXPECT_EQ(seen.size(), 7u);

    // The whole int range: no division by zero, and both halves are reached.
    bool negative = false, positive = false;
    for(int i = 0; i < 200; ++i) {
        const int v = stdext::random_range(INT_MIN, INT_MAX);
        negative |= v < 0;
        positive |= v > 0;
    }
    EXPECT_TRUE(negative && positive);
    // This range holds INT_MAX + 2 values, so its size does not fit into an int.
    for(int i = 0; i < 200; ++i) {
        const int v = stdext::random_range(-1, INT_MAX);
        ASSERT_GE(v, -1);
    }
}

TEST(RandomRange, FloatsStayBelowTheirUpperBound)
{
    // Each starts at the opposite end, so the draws pull them apart.
    float lo = 1.0f, hi = 0.0f;
    for(int i = 0; i < 5000; ++i) {
        const float v = stdext::random_range(0.0f, 1.0f);
        ASSERT_GE(v, 0.0f);
        ASSERT_LT(v, 1.0f);
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    EXPECT_LT(lo, 0.01f);
    EXPECT_GT(hi, 0.99f);
    // With equal bounds the value is the bound itself, the one case where the upper bound is
    // returned.
    EXPECT_EQ(stdext::random_range(2.5f, 2.5f), 2.5f);
    const float v = stdext::random_range(-10.0f, -5.0f);
    EXPECT_TRUE(v >= -10.0f && v < -5.0f);
}

TEST(Round, HalvesAwayFromZero)
{
    // Near 1e15 doubles are 1/8 apart, so the half is exact, and the result is far beyond a 32-bit
    // int.
    const std::pair<double, double> cases[] = {
        {2.5, 3}, {-2.5, -3}, {0, 0}, {2.4999, 2}, {-2.4999, -2}, {0.5, 1}, {-0.5, -1}, {1e15 + 0.5, 1e15 + 1},
    };
    for(const auto& [in, out] : cases)
        EXPECT_EQ(stdext::round(in), out) << in;
}
