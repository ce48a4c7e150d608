// The enums that style words name (alignment, anchor edge, auto-focus, widget state) and their translation.
#pragma once

#include <string>

namespace Fw {

// Gives style words a typed value: each translate function takes one word and returns one
// enumerator. Alignment and widget state values are built from single bits, so several fit in one
// integer, while anchor edges and focus policies are plain consecutive numbers. AlignTopLeft, for
// instance, is 4 | 1 = 5.
enum AlignmentFlag {
    AlignNone = 0,
    AlignLeft = 1,
    AlignRight = 2,
    AlignTop = 4,
    AlignBottom = 8,
    AlignHorizontalCenter = 16,
    AlignVerticalCenter = 32,
    AlignTopLeft = AlignTop | AlignLeft,
    AlignTopRight = AlignTop | AlignRight,
    AlignBottomLeft = AlignBottom | AlignLeft,
    AlignBottomRight = AlignBottom | AlignRight,
    AlignLeftCenter = AlignLeft | AlignVerticalCenter,
    AlignRightCenter = AlignRight | AlignVerticalCenter,
    AlignTopCenter = AlignTop | AlignHorizontalCenter,
    AlignBottomCenter = AlignBottom | AlignHorizontalCenter,
    AlignCenter = AlignHorizontalCenter | AlignVerticalCenter
};

// These are numbers, not bits, and can't be combined: AnchorTop | AnchorBottom is 1 | 2 = 3, which
// is AnchorLeft.
enum AnchorEdge {
    AnchorNone = 0,
    AnchorTop,
    AnchorBottom,
    AnchorLeft,
    AnchorRight,
    AnchorVerticalCenter,
    AnchorHorizontalCenter
};

enum AutoFocusPolicy {
    AutoFocusNone = 0,
    AutoFocusFirst,
    AutoFocusLast
};

// FocusState | HoverState is 6. InvalidState is -1, which has all bits set, so test for it by
// equality before masking, or it matches every state.
enum WidgetState {
    InvalidState = -1,
    ActiveState = 1,
    FocusState = 2,
    HoverState = 4,
    PressedState = 8,
    DisabledState = 16,
    CheckedState = 32,
    OnState = 64,
    FirstState = 128,
    MiddleState = 256,
    LastState = 512,
    AlternateState = 1024,
    DraggingState = 2048,
    HiddenState = 4096
};

// None of these fails: an unknown word gives the "nothing" value (0, or InvalidState).
AlignmentFlag translateAlignment(std::string alignment);
AnchorEdge translateAnchorEdge(std::string anchorEdge);
AutoFocusPolicy translateAutoFocusPolicy(std::string policy);
WidgetState translateState(std::string state);

} // namespace Fw
