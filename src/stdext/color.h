// The colour value: four float channels in 0..1, named colours and the 8-bit colour index.
#pragma once

#include <cstdint>
#include <istream>
#include <ostream>
#include <string>

class Color {
public:
    constexpr Color() : m_r(1.0f), m_g(1.0f), m_b(1.0f), m_a(1.0f) {}
    // Channels given as bytes (low 8 bits kept)...
    constexpr Color(int r, int g, int b, int a = 0xFF)
        : m_r(byteToFloat(r)), m_g(byteToFloat(g)), m_b(byteToFloat(b)), m_a(byteToFloat(a))
    {
    }
    // ... or as floats in 0..1.
    constexpr Color(float r, float g, float b, float a = 1.0f) : m_r(r), m_g(g), m_b(b), m_a(a) {}
    // Text in any of the reader's forms; white when it is no colour.
    explicit Color(const std::string& text);
    explicit Color(const char* text) : Color(std::string(text)) {}

    constexpr float r() const { return m_r; }
    constexpr float g() const { return m_g; }
    constexpr float b() const { return m_b; }
    constexpr float a() const { return m_a; }
    constexpr uint8_t r8() const { return floatToByte(m_r); }
    constexpr uint8_t g8() const { return floatToByte(m_g); }
    constexpr uint8_t b8() const { return floatToByte(m_b); }
    constexpr uint8_t a8() const { return floatToByte(m_a); }
    // 0xRRGGBBAA.
    constexpr uint32_t rgba() const { return uint32_t(r8()) << 24 | uint32_t(g8()) << 16 | uint32_t(b8()) << 8 | a8(); }

    constexpr void setR(float r) { m_r = r; }
    constexpr void setG(float g) { m_g = g; }
    constexpr void setB(float b) { m_b = b; }
    constexpr void setA(float a) { m_a = a; }
    constexpr void setR8(int r) { m_r = byteToFloat(r); }
    constexpr void setG8(int g) { m_g = byteToFloat(g); }
    constexpr void setB8(int b) { m_b = byteToFloat(b); }
    constexpr void setA8(int a) { m_a = byteToFloat(a); }
    constexpr void setRGBA(float r, float g, float b, float a = 1.0f)
    {
        m_r = r;
        m_g = g;
        m_b = b;
        m_a = a;
    }

    constexpr bool operator==(const Color& o) const
    {
        return m_r == o.m_r && m_g == o.m_g && m_b == o.m_b && m_a == o.m_a;
    }
    constexpr bool operator!=(const Color& o) const { return !(*this == o); }

    // The colour cube of the game protocol: index = 36 r + 6 g + b, each 0..5.
    static Color from8bit(int index);

    // "#rrggbbaa" in lower case.
    std::string toString() const;

    static constexpr float byteToFloat(int b) { return static_cast<float>(b & 0xFF) / 255.0f; }
    static constexpr uint8_t floatToByte(float f) { return static_cast<uint8_t>(static_cast<int>(f * 255.0f) & 0xFF); }

    static const Color alpha, black, white, red, darkRed, green, darkGreen, blue, darkBlue, pink, darkPink, yellow,
        darkYellow, teal, darkTeal, gray, darkGray, lightGray, orange;

private:
    float m_r, m_g, m_b, m_a;
};

inline constexpr Color Color::alpha{0, 0, 0, 0};
inline constexpr Color Color::black{0, 0, 0, 255};
inline constexpr Color Color::white{255, 255, 255, 255};
inline constexpr Color Color::red{255, 0, 0, 255};
inline constexpr Color Color::darkRed{128, 0, 0, 255};
inline constexpr Color Color::green{0, 255, 0, 255};
inline constexpr Color Color::darkGreen{0, 128, 0, 255};
inline constexpr Color Color::blue{0, 0, 255, 255};
inline constexpr Color Color::darkBlue{0, 0, 128, 255};
inline constexpr Color Color::pink{255, 0, 255, 255};
inline constexpr Color Color::darkPink{128, 0, 128, 255};
inline constexpr Color Color::yellow{255, 255, 0, 255};
inline constexpr Color Color::darkYellow{128, 128, 0, 255};
inline constexpr Color Color::teal{0, 255, 255, 255};
inline constexpr Color Color::darkTeal{0, 128, 128, 255};
inline constexpr Color Color::gray{160, 160, 160, 255};
inline constexpr Color Color::darkGray{128, 128, 128, 255};
inline constexpr Color Color::lightGray{192, 192, 192, 255};
inline constexpr Color Color::orange{255, 140, 0, 255};

// Writes "#rrggbbaa".
std::ostream& operator<<(std::ostream& out, const Color& color);
// Reads "#rrggbb", "#rrggbbaa" or a colour name; on anything else the colour is left
// unchanged and the stream fails.
std::istream& operator>>(std::istream& in, Color& color);
