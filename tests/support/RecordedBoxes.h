// Records the message boxes (and text prompts) the code under test shows, and
// answers them.
#pragma once

#include "common/MessageBoxes.h"

#include <vector>

class RecordedBoxes {
public:
    RecordedBoxes();
    ~RecordedBoxes();

    struct Shown {
        MessageBoxes::Box box;
        MessageBoxes::ResultCallback answer;
        // Prompts only: the field's first text and the answer that takes the text.
        bool isPrompt = false;
        juce::String initialText;
        MessageBoxes::PromptCallback answerPrompt;
    };
    std::vector<Shown> shown;
    // The titles of the boxes shown, in order.
    juce::StringArray titles() const;

    // Answers the oldest unanswered box with JUCE's result number; a prompt
    // with its field's text as given, or as it was shown.
    void answer(int result);
    void answer(int result, const juce::String& text);
    // Dismisses every unanswered box (JUCE's 0, as a closed box gives), so the
    // next one can show, and forgets them all.
    void clear();

private:
    size_t answered = 0;
};
