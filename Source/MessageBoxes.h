// Every message box the application shows goes through here, asynchronously.
// Tests replace the presenter to read the box and answer it.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace MessageBoxes {

struct Box {
    juce::MessageBoxIconType icon = juce::MessageBoxIconType::InfoIcon;
    juce::String title;
    juce::String message;
    juce::StringArray buttons;  // the first is the default; one button when empty: "OK"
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

// An empty presenter restores the real one.
void setPresenter(Presenter presenter);
void setPromptPresenter(PromptPresenter presenter);

} // namespace MessageBoxes
