// Outfit colours from an index by hue, saturation and intensity, and the outfit's colour setters.
#include "world/outfit.h"

namespace {

// Turns an outfit index into a colour on a grid of 7 rows by 19 columns. Column 0 holds greys, the
// other columns run through the hues, and the row picks saturation and intensity. The setters
// store an index and its colour together, so the two stay in step.
constexpr int ColorCount = 133;
constexpr int HueSteps = 19;

float truncated(float channel)
{
    // Cuts the channel down to a multiple of 1/255.
    return static_cast<float>(static_cast<int>(channel * 255)) / 255.0f;
}

} // namespace

Color getOutfitColor(int index)
{
    // Index 0 is white, the fallback for indices out of range.
    if(index < 0 || index >= ColorCount)
        index = 0;
    const int row = index / HueSteps;
    const int column = index % HueSteps;
    if(column == 0) {
        const float v = 1.0f - static_cast<float>(index / HueSteps) / 7.0f;
        if(v == 0)
            return Color(0.0f, 0.0f, 0.0f, 1.0f);
        const float c = truncated(v);
        return Color(c, c, c, 1.0f);
    }
    // Columns 1 to 18 give 1/18 to 1, and hue 1 comes out as pure red again.
    const float hue = static_cast<float>(static_cast<double>(column) / 18.0);
    static constexpr float saturations[7] = {0.25f, 0.25f, 0.5f, 0.667f, 1.0f, 1.0f, 1.0f};
    static constexpr float intensities[7] = {1.0f, 0.75f, 0.75f, 0.75f, 1.0f, 0.75f, 0.5f};
    const float saturation = saturations[row];
    const float intensity = intensities[row];
    // The weakest channel. Index 20 is row 1, column 1: low is 0.5625 and span 0.1875, so the
    // colour is 191, 159, 143.
    const float low = (1 - saturation) * intensity;
    const float span = intensity - low;
    float red, green, blue;
    if(hue < 1.0 / 6.0) {
        red = intensity;
        green = hue * (span * 6) + low;
        blue = low;
    } else if(hue < 1.0 / 3.0) {
        red = intensity - span * (6 * hue - 1);
        green = intensity;
        blue = low;
    } else if(hue < 0.5f) {
        red = low;
        green = intensity;
        blue = low + span * (6 * hue - 2);
    } else if(hue < 2.0 / 3.0) {
        red = low;
        green = intensity - span * (6 * hue - 3);
        blue = intensity;
    } else if(hue < 5.0 / 6.0) {
        red = low + span * (6 * hue - 4);
        green = low;
        blue = intensity;
    } else {
        red = intensity;
        green = low;
        blue = intensity - span * (6 * hue - 5);
    }
    return Color(truncated(red), truncated(green), truncated(blue), 1.0f);
}

void Outfit::setHead(int head)
{
    // Stored as given, even where the colour falls back to index 0.
    m_head = head;
    m_headColor = getOutfitColor(head);
}

void Outfit::setBody(int body)
{
    m_body = body;
    m_bodyColor = getOutfitColor(body);
}

void Outfit::setLegs(int legs)
{
    m_legs = legs;
    m_legsColor = getOutfitColor(legs);
}

void Outfit::setFeet(int feet)
{
    m_feet = feet;
    m_feetColor = getOutfitColor(feet);
}
