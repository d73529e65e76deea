// The whole console played as a user plays it: the rig's console opened with
// a mouse on it, where its keys lie, which of them are lit and how many the
// tone generator holds. Kind is the fixture's GoogleTest base:
// ::testing::Test, or TestWithParam for a table of cases.
#pragma once

#include "ConsoleRig.h"
#include "CustomMidiKeyboard.h"
#include "MessagePump.h"
#include "MouseDriver.h"

#include <gtest/gtest.h>

#include <memory>

// Where a key of the console lies, in the console's coordinates: the lower
// part of a manual's key (a white key's wide part, a black key's body), any
// height of a pedal. Manuals 0 and 1, pedals 2.
juce::Point<float> keyPosition(CorvantheUIComponent& console, int manual, int note);

// Lit on any channel.
bool isLit(CorvantheUIComponent& console, int manual, int note);

// Every key the tone generator holds; -1 when the audio thread did not keep up.
int keysDown(const CorvantheAudioEngine& engine);

// The console opened next shows this language, from the files the program ships.
void chooseShippedLanguage(const char* language);

template <class Kind = ::testing::Test>
class PlayedConsole : public Kind, protected ConsoleRig {
protected:
    // A fixture that must do something first (choose a language, say) does
    // it in its own SetUp, then calls this one.
    void SetUp() override
    {
        open();
        mouse = std::make_unique<MouseDriver>(*console);
        pumpMessages();
    }
    void TearDown() override
    {
        mouse.reset();
        console.reset();
    }

    // The manual given the keys as a user gives them: a click on one of its keys.
    void clickManual(int manual, int note)
    {
        mouse->click(keyPosition(*console, manual, note));
        pumpMessages();
        ASSERT_TRUE(console->getManualKeyboard(manual).hasKeyboardFocus(false));
    }

    std::unique_ptr<MouseDriver> mouse;
};
