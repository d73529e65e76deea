// Records the message boxes the code under test shows, and answers them.
#pragma once

#include "MessageBoxes.h"

#include <vector>

class RecordedBoxes {
public:
    RecordedBoxes();
    ~RecordedBoxes();

    struct Shown {
        MessageBoxes::Box box;
        MessageBoxes::ResultCallback answer;
    };
    std::vector<Shown> shown;

    // Answers the oldest unanswered box with JUCE's result number.
    void answer(int result);

private:
    size_t answered = 0;
};
