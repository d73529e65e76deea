/*
 * Stands in for the program's message box presenters while an instance lives: a box is appended to
 * `shown` together with its callback instead of appearing on the screen. `answered` is the index
 * of the oldest box still waiting, so the entries before it stay only to be looked at. The
 * answering calls and clear() all end in answerFields(), which hands the result to the stored
 * callback.
 */
#include "RecordedBoxes.h"

RecordedBoxes::RecordedBoxes()
{
    MessageBoxes::setPresenter([this](const MessageBoxes::Box& box, MessageBoxes::ResultCallback callback) {
        shown.push_back({ box, std::move(callback), false, {}, {}, {} });
    });
    MessageBoxes::setFormPresenter([this](const MessageBoxes::Box& box, const std::vector<MessageBoxes::Field>& fields,
                                          MessageBoxes::FormCallback callback) {
        shown.push_back({ box, {}, true, fields, fields.empty() ? juce::String() : fields.front().text, std::move(callback) });
    });
}

RecordedBoxes::~RecordedBoxes()
{
    // The presenters set by the constructor hold `this`, so they must be gone before the object
    // is.
    MessageBoxes::setPresenter({});
    MessageBoxes::setFormPresenter({});
}

juce::StringArray RecordedBoxes::titles() const
{
    juce::StringArray result;
    for (const auto& box : shown)
        result.add(box.box.title);
    return result;
}

void RecordedBoxes::answer(int result) { answerFields(result, {}); }

void RecordedBoxes::answer(int result, const juce::String& firstFieldText)
{
    juce::StringPairArray texts;
    // With no box waiting, or one without fields, the text is dropped.
    if (answered < shown.size() && !shown[answered].fields.empty())
        texts.set(shown[answered].fields.front().name, firstFieldText);
    answerFields(result, texts);
}

void RecordedBoxes::answerFields(int result, const juce::StringPairArray& texts)
{
    if (answered >= shown.size())
        return;
    // Copies: the answer may show further boxes and so grow the list.
    const auto next = shown[answered++];
    if (next.isPrompt && next.answerForm) {
        juce::StringPairArray all;
        // containsKey() decides, not the text, so an empty text given by name still replaces the
        // one shown.
        for (const auto& field : next.fields)
            all.set(field.name, texts.containsKey(field.name) ? texts[field.name] : field.text);
        next.answerForm(result, all);
    } else if (!next.isPrompt && next.answer) {
        next.answer(result);
    }
}

void RecordedBoxes::clear()
{
    // A callback may show further boxes; the size is read again each time, so those are dismissed
    // too.
    while (answered < shown.size())
        answer(0);
    shown.clear();
    answered = 0;
}
