#include "RecordedBoxes.h"

RecordedBoxes::RecordedBoxes()
{
    MessageBoxes::setPresenter([this](const MessageBoxes::Box& box, MessageBoxes::ResultCallback callback) {
        shown.push_back({ box, std::move(callback) });
    });
}

RecordedBoxes::~RecordedBoxes() { MessageBoxes::setPresenter({}); }

void RecordedBoxes::answer(int result)
{
    if (answered < shown.size()) {
        auto callback = shown[answered++].answer;
        if (callback)
            callback(result);
    }
}
