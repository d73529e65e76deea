// Every message box the application shows goes through here, asynchronously,
// one at a time, whoever asks (the console, MIDI, the phone, a timer): a box
// asked for while another shows waits, in order, until that one is answered.
// Each box is centred on the main window and is a window of the one window
// model (common/Windows.h): in front of the window it was opened from, with
// the keyboard focus. Tests replace the presenter to read the box and answer it.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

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

// A box with fields under the message: a text field holding text at first,
// or, with choices, a list showing the choice named by text.
struct Field {
    juce::String name;
    juce::String label;
    juce::String text;
    juce::StringArray choices;
};
// JUCE's result and each field's text (a list's chosen item) by name.
using FormCallback = std::function<void(int result, const juce::StringPairArray& texts)>;
using FormPresenter = std::function<void(const Box&, const std::vector<Field>&, FormCallback)>;
void form(const Box& box, std::vector<Field> fields, FormCallback onResult);

// A form of one unlabelled text field, holding initialText at first.
using PromptCallback = std::function<void(int result, const juce::String& text)>;
void prompt(const Box& box, const juce::String& initialText, PromptCallback onResult);

// A window of one's own (a dialog) in the same line as the boxes: open is
// called when its turn comes and calls closed once the window has gone.
using Closed = std::function<void()>;
void showWindow(std::function<void(Closed closed)> open);

// Boxes asked for from now on wait for setMainWindow: one opened before the
// main window would end up behind it.
void holdForMainWindow();
// The window boxes are centred on, and the window model's main window; what
// waited shows now. Null: boxes are centred on the screen.
void setMainWindow(juce::Component* window);
juce::Component* getMainWindow();

// While one lives, the boxes' look is the application's default look, so the
// boxes JUCE raises itself (a chooser's question before it replaces a file,
// its new-folder box) are drawn and laid out as the line's. One at a time.
class DefaultLook {
public:
    DefaultLook();
    ~DefaultLook();

private:
    struct Held;
    std::unique_ptr<Held> held;
};

// An empty presenter restores the real one. Either drops the boxes waiting.
void setPresenter(Presenter presenter);
void setFormPresenter(FormPresenter presenter);

} // namespace MessageBoxes
