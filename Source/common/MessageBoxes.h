// Every message box the application shows goes through here, asynchronously,
// one at a time: a box asked for while another shows waits, in order, until
// that one is answered. Each box is centred on the main window, in front of
// it, with the keyboard focus. Tests replace the presenter to read the box
// and answer it.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace MessageBoxes {

struct Box {
    juce::MessageBoxIconType icon = juce::MessageBoxIconType::InfoIcon;
    juce::String title;
    juce::String message;
    juce::StringArray buttons;  // the first is the default; one button when empty: "OK"
    // A question about the window in front (a dialog of the line), which stays
    // open under it: shown at once, over that window.
    bool aboutFrontWindow = false;
};

// Called with JUCE's result: 1 for the first button, 2 for the second...,
// 0 for the last of two or more buttons (and for a dismissed box).
using ResultCallback = std::function<void(int)>;
using Presenter = std::function<void(const Box&, ResultCallback)>;

void show(const Box& box, ResultCallback onResult = {});
void showMessage(juce::MessageBoxIconType icon, const juce::String& title, const juce::String& message,
                 const juce::String& button = "OK");

// A box with one text field under the message, holding initialText at first.
// The callback gets JUCE's result and the field's text when the box closed.
using PromptCallback = std::function<void(int result, const juce::String& text)>;
using PromptPresenter = std::function<void(const Box&, const juce::String& initialText, PromptCallback)>;
void prompt(const Box& box, const juce::String& initialText, PromptCallback onResult);

// A window of one's own (a dialog) in the same line as the boxes: open is
// called when its turn comes and calls closed once the window has gone.
using Closed = std::function<void()>;
void showWindow(std::function<void(Closed closed)> open);

// Boxes asked for from now on wait for setMainWindow: one opened before the
// main window would end up behind it.
void holdForMainWindow();
// The window boxes are centred on and shown in front of; what waited shows
// now. Null: boxes are centred on the screen.
void setMainWindow(juce::Component* window);
juce::Component* getMainWindow();
// Brings a box or dialog window in front, with the keyboard focus, now and
// once the system has mapped it (a window manager may stack or focus it
// after it was asked to show).
void bringToFront(juce::Component& window);

// The keyboard focus handed back, once a window of ours has gone, to where it
// was when that window opened: the window system gives it to none of our
// windows then, and the keys typed next would play nothing.
class FocusReturn {
public:
    // Remembers the component with the keyboard focus now.
    FocusReturn();
    // Its window in front and the focus in it (the main window's when it had
    // none or has gone), now and once the system has given it the focus;
    // nothing while another program has the focus or a modal window blocks it.
    void handBack() const;

private:
    juce::Component::SafePointer<juce::Component> focused;
};

// An empty presenter restores the real one. Either drops the boxes waiting.
void setPresenter(Presenter presenter);
void setPromptPresenter(PromptPresenter presenter);

} // namespace MessageBoxes
