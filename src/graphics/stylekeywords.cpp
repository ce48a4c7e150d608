// Style words to enum values: case-folded, then blanks removed (alignment, edge) or the ends trimmed.
#include "graphics/stylekeywords.h"

#include <algorithm>
#include <cctype>
#include <utility>

#include "stdext/string.h"

namespace {

void lowerCase(std::string& text)
{
    // The cast to unsigned char is needed because tolower is undefined for negative values other
    // than EOF, which a plain char above 127 can become.
    for(char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

// Only blanks go: a tab between two words leaves the word unknown.
void removeBlanks(std::string& text)
{
    // Blanks inside the word go too, so "top left" and "topleft" are the same word.
    std::erase(text, ' ');
}

template<class T, size_t N>
T lookup(const std::string& word, const std::pair<const char*, T> (&table)[N], T nothing)
{
    // The whole word must match, so "on" is not found in "only". Table names have to be in lower
    // case, because the words arrive folded and a capital in the table would never match.
    for(const auto& [name, value] : table) {
        if(word == name)
            return value;
    }
    return nothing;
}

} // namespace

namespace Fw {

AlignmentFlag translateAlignment(std::string alignment)
{
    // A single side means that side centred along the other axis. "Top Left" becomes "topleft" and
    // gives AlignTopLeft, while "Top" gives AlignTopCenter; an empty or unknown word gives
    // AlignNone.
    static constexpr std::pair<const char*, AlignmentFlag> table[] = {
        {"topleft", AlignTopLeft},         {"topright", AlignTopRight},   {"bottomleft", AlignBottomLeft},
        {"bottomright", AlignBottomRight}, {"left", AlignLeftCenter},     {"right", AlignRightCenter},
        {"top", AlignTopCenter},           {"bottom", AlignBottomCenter}, {"center", AlignCenter}};
    lowerCase(alignment);
    removeBlanks(alignment);
    return lookup(alignment, table, AlignNone);
}

AnchorEdge translateAnchorEdge(std::string anchorEdge)
{
    static constexpr std::pair<const char*, AnchorEdge> table[] = {{"left", AnchorLeft},
                                                                   {"right", AnchorRight},
                                                                   {"top", AnchorTop},
                                                                   {"bottom", AnchorBottom},
                                                                   {"horizontalcenter", AnchorHorizontalCenter},
                                                                   {"verticalcenter", AnchorVerticalCenter}};
    // Folding lets the camel-case spelling through: "horizontalCenter" becomes "horizontalcenter"
    // and gives AnchorHorizontalCenter.
    lowerCase(anchorEdge);
    removeBlanks(anchorEdge);
    return lookup(anchorEdge, table, AnchorNone);
}

AutoFocusPolicy translateAutoFocusPolicy(std::string policy)
{
    static constexpr std::pair<const char*, AutoFocusPolicy> table[] = {{"first", AutoFocusFirst},
                                                                        {"last", AutoFocusLast}};
    lowerCase(policy);
    // Only the ends are trimmed: " First " gives AutoFocusFirst, but "fi rst" stays unknown and
    // gives AutoFocusNone.
    stdext::trim(policy);
    return lookup(policy, table, AutoFocusNone);
}

WidgetState translateState(std::string state)
{
    // "checked" before "disabled": the order words are tried in, not their values.
    static constexpr std::pair<const char*, WidgetState> table[] = {
        {"active", ActiveState},   {"focus", FocusState},         {"hover", HoverState},
        {"pressed", PressedState}, {"checked", CheckedState},     {"disabled", DisabledState},
        {"on", OnState},           {"first", FirstState},         {"middle", MiddleState},
        {"last", LastState},       {"alternate", AlternateState}, {"dragging", DraggingState},
        {"hidden", HiddenState}};
    lowerCase(state);
    stdext::trim(state);
    // One word gives one state; "hover pressed" keeps its inner blank, matches no entry and gives
    // InvalidState, as an empty word does.
    return lookup(state, table, InvalidState);
}

} // namespace Fw
