#include "RecordedBoxes.h"

RecordedBoxes::RecordedBoxes()
{
    MessageBoxes::setPresenter([this](const MessageBoxes::Box& box, MessageBoxes::ResultCallback callback) {
        shown.push_back({ box, std::move(callback), false, {}, {} });
    });
    MessageBoxes::setPromptPresenter([this](const MessageBoxes::Box& box, const juce::String& initialText,
                                            MessageBoxes::PromptCallback callback) {
        shown.push_back({ box, {}, true, initialText, std::move(callback) });
    });
}

RecordedBoxes::~RecordedBoxes()
{
    MessageBoxes::setPresenter({});
    MessageBoxes::setPromptPresenter({});
}

juce::StringArray RecordedBoxes::titles() const
{
    juce::StringArray result;
    for (const auto& box : shown)
        result.add(box.box.title);
    return result;
}

void RecordedBoxes::answer(int result)
{
    if (answered < shown.size())
        answer(result, shown[answered].initialText);
}

void RecordedBoxes::answer(int result, const juce::String& text)
{
    if (answered >= shown.size())
        return;
    // Copies: the answer may show further boxes and so grow the list.
    const auto next = shown[answered++];
    if (next.isPrompt && next.answerPrompt)
        next.answerPrompt(result, text);
    else if (!next.isPrompt && next.answer)
        next.answer(result);
}

void RecordedBoxes::clear()
{
    while (answered < shown.size())
        answer(0);
    shown.clear();
    answered = 0;
}
