// The CLIPBOARD selection: served to other X clients while we own it, fetched from its owner otherwise.
#pragma once

#include <string>

class X11Display;
union _XEvent;

class X11Clipboard {
public:
    void init(X11Display& display, unsigned long window);
    void terminate();

    // Latin-1 text; other clients receive it as UTF8_STRING or STRING.
    void setText(const std::string& text);
    // The owner's text in Latin-1; "" without an owner, when it refuses, does not answer in time or
    // takes longer than the fetch's time limit.
    std::string getText();
    // Takes the selection requests and the loss of the selection; true when the event was one of them.
    bool handleEvent(_XEvent& event);

private:
    // One conversion of the selection to target; refused is set when the owner has no such form.
    // type is the form the owner answered in.
    // deadline: the millisecond clock time the whole fetch must end by.
    std::string fetch(unsigned long target, long deadline, bool& refused, unsigned long& type);
    std::string readIncremental(long deadline, unsigned long& type);
    // Waits until the deadline, and no longer than one answer may take.
    bool waitForEvent(_XEvent& event, int type, long deadline);

    X11Display* m_display = nullptr;
    unsigned long m_window = 0;
    std::string m_text;
};
