// The windows the X server shows, as it stacks them (what the musician sees
// in front is what comes last), and the clicks another client sends them.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Where the window of this component is in the stack of the screen's
// top-level windows shown, counted from the bottom; -1 when it is not shown.
int stackPosition(juce::Component& window);

// The press (or release) of the first mouse button at a point of the window,
// sent to it by another client: it reaches the organ's connection as the
// window system sends a click, once the call returns.
void sendButton(juce::Component& window, juce::Point<int> where, bool pressed);

// The keys to a window, given as the window system gives them to a window
// it maps or a click chooses: at the server's time, JUCE not asked.
void giveTheKeysAsTheSystemDoes(juce::Component& window);

// The time of the musician's last click or key in the window, as JUCE keeps
// it for the window system; JUCE asks for the keys with it.
void setLastUserEventTime(juce::Component& window, unsigned long serverTime);

// A window of another program, as the X server sees it: a client of its own
// with one window on the screen.
class OtherProgramWindow {
public:
    OtherProgramWindow();
    ~OtherProgramWindow();
    OtherProgramWindow(const OtherProgramWindow&) = delete;
    OtherProgramWindow& operator=(const OtherProgramWindow&) = delete;

    void takeTheKeys();
    bool hasTheKeys() const;

private:
    struct _XDisplay* display = nullptr;
    unsigned long window = 0;
};
