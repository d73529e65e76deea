// Records the message boxes (and boxes with fields) the code under test
// shows, and answers them.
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
        // Boxes with fields only: the fields as shown, the first one's text,
        // and the answer that takes the texts.
        bool isPrompt = false;
        std::vector<MessageBoxes::Field> fields;
        juce::String initialText;
        MessageBoxes::FormCallback answerForm;
    };
    std::vector<Shown> shown;
    // The titles of the boxes shown, in order.
    juce::StringArray titles() const;

    // Answers the oldest unanswered box with JUCE's result number; a box with
    // fields with the texts given by name (the first field's alone, or none),
    // every other field as it was shown.
    void answer(int result);
    void answer(int result, const juce::String& firstFieldText);
    void answerFields(int result, const juce::StringPairArray& texts);
    // Dismisses every unanswered box (JUCE's 0, as a closed box gives), so the
    // next one can show, and forgets them all.
    void clear();

private:
    size_t answered = 0;
};
