// MIDI learn as the console offers it: the learn menu of each learnable
// control, the mapping editor, the learning overlay's start and end, the
// MIDI controls window, and midi_mappings.xml, saved after every change.
// The console owns one, after the learn manager and the overlay it uses, and
// routes its right clicks and menu entries here.
#pragma once

#include "ControlsWindow.h"
#include "MidiInputManager.h"
#include "MidiLearnComponent.h"
#include "MidiLearnManager.h"
#include "common/WindowSlot.h"
#include "controls/ConsoleControls.h"

class MidiLearnController {
public:
    // Menu item ids.
    enum MenuItem {
        learnItem = 1,
        editItem = 2,
        clearItem = 3,
        resetItem = 4,
        expressionRangeItem = 5,
        expressionToEqItem = 6,
        leslieModeItem = 7,
    };

    MidiLearnController(MidiLearnManager& learnManager, MidiLearnComponent& overlay);
    ~MidiLearnController();

    // Assigned once by the owner; an unassigned one is skipped.
    std::function<void()> onShowExpressionRange;
    std::function<void()> onShowExpressionToEQ;
    std::function<bool()> isLeslieProgramChangeMode;
    std::function<void(bool on)> setLeslieProgramChangeMode;

    // Takes over the learn manager's onLearned and the overlay's onCancel.
    void attach();
    // The input manager whose global inversion the controls window switches.
    void setInputManager(MidiInputManager* manager) { inputManager = manager; }

    // "Upper 16'", "Lower Drawbar 1'", "Reverb"... and "Unknown" for an
    // identifier of no control.
    static juce::String getElementName(const juce::String& elementId);

    // What a control's learn menu is for, resolved once as the menu opens.
    struct LearnTarget {
        juce::String elementId;
        juce::String displayName;
        MidiMapping defaultMapping;
        LearnExtras extras = LearnExtras::none;
    };
    LearnTarget targetOf(const ControlDefinition& row) const;

    juce::PopupMenu buildMidiLearnMenu(const LearnTarget& target) const;
    // At the mouse, asynchronously; the choice acts on what the menu showed.
    void showMidiLearnContextMenu(const ControlDefinition& row);
    void handleMenuResult(int result, const juce::String& elementId, const juce::String& displayName,
                          const MidiMapping& defaultMapping);

    void startLearning(const juce::String& elementId, const juce::String& displayName);
    void showMidiEditDialog(const juce::String& elementId, const juce::String& displayName);
    // The editor's OK: controller 0..127, channel 1..16 (text that is no
    // number counts as 0), inverted when the choice id is 2.
    void applyEdit(const juce::String& elementId, const juce::String& controllerText,
                   const juce::String& channelText, int invertChoice);

    // Opens the window, or brings a visible one to the front.
    void showControlsPage();
    ControlsWindow* getControlsWindow() const { return controlsWindow.get(); }
    void closeControlsWindow() { controlsWindow.reset(); }
    void refreshControlsWindow();

    // midi_mappings.xml, or the defaults when it is missing; a file that does
    // not load is kept as .bad, replaced by the defaults, and the user told.
    void loadMidiMappings();
    bool saveMidiMappings();

private:
    void mappingsChanged();
    void finishLearning();

    MidiLearnManager& learnManager;
    MidiLearnComponent& overlay;
    MidiInputManager* inputManager = nullptr;
    WindowSlot<ControlsWindow> controlsWindow;

    JUCE_DECLARE_WEAK_REFERENCEABLE(MidiLearnController)
    // Made on the message thread; the MIDI thread posts through copies of it.
    const juce::WeakReference<MidiLearnController> self { this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MidiLearnController)
};
