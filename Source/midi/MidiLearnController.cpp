/*
 * Turns menu choices, editor input and finished learning into changes of the mapping list, then
 * writes the list to disk and updates the open controls window. Learning starts by arming the
 * manager and showing the overlay; the manager reports the learned mapping on the MIDI thread, and
 * a post to the message thread hides the overlay and saves. The owner has to call attach() before
 * the first learning, or neither its end nor its cancelling is connected. Menus, dialogs and posts
 * answer later, so their callbacks hold a weak reference and do nothing once the controller is
 * gone.
 */
#include "MidiLearnController.h"

#include "common/CheckedNumbers.h"
#include "common/MessageBoxes.h"
#include "common/Windows.h"
#include "controls/ConsoleControls.h"
#include "controls/ControlIds.h"
#include "KeptFileNotice.h"

#include <iostream>

MidiLearnController::MidiLearnController(MidiLearnManager& learnManager, MidiLearnComponent& overlay)
    : learnManager(learnManager), overlay(overlay)
{
}

MidiLearnController::~MidiLearnController() = default;

void MidiLearnController::attach()
{
    // MIDI thread: the overlay, the file and the window are the message thread's.
    learnManager.onLearned = [weak = self](const MidiMapping&) {
        // The weak reference is resolved inside the posted call, on the message thread, so a
        // controller deleted between the learning and the post is skipped.
        juce::MessageManager::callAsync([weak] {
            if (auto* controller = weak.get())
                controller->finishLearning();
        });
    };
    // The overlay hides itself after this call, so only the manager has to leave learning mode.
    // Nothing is saved, as a cancelled learning has changed no mapping.
    overlay.onCancel = [&learn = learnManager] { learn.stopLearning(); };
}

juce::String MidiLearnController::getElementName(const juce::String& elementId)
{
    if (const auto drawbar = ControlIds::parseDrawbar(elementId)) {
        // The upper group's label carries no "Drawbar", as in the controls window.
        const char* const labels[] = { "Upper ", "Lower Drawbar ", "Pedal Drawbar " };
        // The manual's enum value indexes the labels, so their order has to follow the enum:
        // upper, lower, pedal.
        const int manual = static_cast<int>(drawbar->manual);
        // An index past the manual's last drawbar gets the label without a footage, and
        // drawbarFootage() is not asked for it.
        const bool inRange = drawbar->index < getNumDrawbars(drawbar->manual);
        return labels[manual] + (inRange ? ControlIds::drawbarFootage(drawbar->index) : juce::String());
    }
    const auto* control = ConsoleControls::find(elementId);
    return control != nullptr ? control->name : juce::String("Unknown");
}

MidiLearnController::LearnTarget MidiLearnController::targetOf(const ControlDefinition& row) const
{
    return { row.id, getElementName(row.id), learnManager.getDefaultMapping(row.id), row.learnExtras };
}

juce::PopupMenu MidiLearnController::buildMidiLearnMenu(const LearnTarget& target) const
{
    // Edit and Clear need a current mapping, while Reset below depends on the default alone: a
    // control that was cleared can still get its default back.
    const bool mapped = learnManager.getMapping(target.elementId).has_value();
    juce::PopupMenu menu;
    menu.addSectionHeader("MIDI Learn - " + target.displayName);
    menu.addSeparator();
    menu.addItem(learnItem, "Learn MIDI Controller...");
    menu.addItem(editItem, "Edit Mapping...", mapped);
    menu.addItem(clearItem, "Clear Mapping", mapped);
    menu.addSeparator();
    menu.addItem(resetItem, "Reset to Default", !target.defaultMapping.isEmpty());
    if (target.extras == LearnExtras::expressionSettings) {
        menu.addSeparator();
        menu.addItem(expressionRangeItem, "Expression Range...");
        // The text holds escaped UTF-8 bytes, which juce::String does not accept through its plain
        // char constructor, hence fromUTF8().
        menu.addItem(expressionToEqItem, juce::String::fromUTF8("Expression \xe2\x86\x92 EQ..."));
    }
    if (target.extras == LearnExtras::rotaryMode) {
        menu.addSeparator();
        // Ticked only when the query is assigned and returns true.
        menu.addItem(leslieModeItem, "Mode Controle Corvanthe", true,
                     isLeslieProgramChangeMode && isLeslieProgramChangeMode());
    }
    return menu;
}

void MidiLearnController::showMidiLearnContextMenu(const ControlDefinition& row)
{
    // The target is a copy of what the callback needs, so the row need not outlive this call. The
    // menu is built first because the target is then moved into the callback.
    auto target = targetOf(row);
    auto menu = buildMidiLearnMenu(target);
    Windows::showMenu(std::move(menu), juce::PopupMenu::Options().withMousePosition(),
                      [weak = self, target = std::move(target)](int result) {
                          if (auto* controller = weak.get())
                              controller->handleMenuResult(result, target.elementId, target.displayName,
                                                           target.defaultMapping);
                      });
}

void MidiLearnController::handleMenuResult(int result, const juce::String& elementId, const juce::String& displayName,
                                           const MidiMapping& defaultMapping)
{
    switch (result) {
    case learnItem:
        startLearning(elementId, displayName);
        break;
    case editItem:
        showMidiEditDialog(elementId, displayName);
        break;
    case clearItem:
        learnManager.removeMapping(elementId);
        mappingsChanged();
        break;
    case resetItem:
        if (!defaultMapping.isEmpty()) {
            // createMapping() stores the mapping as not inverted, so a reset also clears an
            // inversion the user had set.
            learnManager.createMapping(elementId, static_cast<MidiMessageType>(defaultMapping.messageType),
                                       defaultMapping.midiChannel, defaultMapping.midiNumber);
            mappingsChanged();
        }
        break;
    case expressionRangeItem:
        if (onShowExpressionRange)
            onShowExpressionRange();
        break;
    case expressionToEqItem:
        if (onShowExpressionToEQ)
            onShowExpressionToEQ();
        break;
    case leslieModeItem:
        // Sets the opposite of the current mode; without a query the mode counts as off, so the
        // choice switches it on.
        if (setLeslieProgramChangeMode)
            setLeslieProgramChangeMode(!(isLeslieProgramChangeMode && isLeslieProgramChangeMode()));
        break;
    default:  // dismissed
        break;
    }
}

void MidiLearnController::startLearning(const juce::String& elementId, const juce::String& displayName)
{
    // A message may be learned on the MIDI thread before the overlay shows. Its finishLearning()
    // is posted and runs after this call has returned, so the overlay is still shown first and
    // hidden second.
    learnManager.startLearning(elementId);
    overlay.startLearning(displayName);
}

void MidiLearnController::showMidiEditDialog(const juce::String& elementId, const juce::String& displayName)
{
    const auto mapping = learnManager.getMapping(elementId);
    const int controller = mapping ? mapping->midiNumber : 0;
    // Channels are stored from 0 and shown from 1: a stored 9 appears as 10. Without a mapping the
    // form opens with controller 0, channel 1 and "Normal".
    const int channel = mapping ? mapping->midiChannel + 1 : 1;
    const juce::StringArray invertChoices { "Normal", "Inverted (127 - value)" };
    const auto invertChoice = invertChoices[mapping && mapping->inverted ? 1 : 0];

    MessageBoxes::form({ juce::MessageBoxIconType::NoIcon, "Edit MIDI Mapping",
                         "Enter MIDI Controller (CC) number for:\n" + displayName, { "OK", "Cancel" } },
                       { { "cc", "CC Number (0-127):", juce::String(controller), {} },
                         { "channel", "MIDI Channel (1-16):", juce::String(channel), {} },
                         { "invert", "Invert:", invertChoice, invertChoices } },
                       [weak = self, elementId, invertChoices](int result, const juce::StringPairArray& texts) {
                           // Only OK gives 1. The choice's index becomes an id from 1, so "Normal"
                           // is 1 and "Inverted" 2; a text outside the list gives -1 + 1 = 0,
                           // which applyEdit() takes as not inverted.
                           if (auto* controller = weak.get(); controller != nullptr && result == 1)
                               controller->applyEdit(elementId, texts["cc"], texts["channel"],
                                                     invertChoices.indexOf(texts["invert"]) + 1);
                       });
}

void MidiLearnController::applyEdit(const juce::String& elementId, const juce::String& controllerText,
                                    const juce::String& channelText, int invertChoice)
{
    // The editor makes controller mappings only: OK on a control mapped to a note replaces the
    // note with a controller. Channel 10 as typed is stored as 9.
    learnManager.createMapping(elementId, MidiMessageType::ControlChange, CheckedNumbers::readIntText(channelText, 1, 16) - 1,
                               CheckedNumbers::readIntText(controllerText, 0, 127));
    // Has to follow createMapping(), which writes the mapping as not inverted and would undo a
    // flag set before it.
    learnManager.setMappingInverted(elementId, invertChoice == 2);
    mappingsChanged();
}

void MidiLearnController::showControlsPage()
{
    // A window that is already up keeps the callbacks it was given when it opened.
    if (controlsWindow.bringToFrontOrClear())
        return;
    auto& page = controlsWindow.open(std::make_unique<ControlsWindow>(learnManager)).getPage();
    // These callbacks capture this directly, since the window sits in the controller's own slot.
    page.onLearn = [this](const juce::String& id, const juce::String& name) { startLearning(id, name); };
    page.onEdit = [this](const juce::String& id, const juce::String& name) { showMidiEditDialog(id, name); };
    // Saves without refreshControlsWindow(), as the change was made on the page itself.
    page.onMappingsChanged = [this] { saveMidiMappings(); };
    if (inputManager != nullptr)
        page.setInvertAll(inputManager->invertAllCC.load());
    // The input manager is looked up when the switch is used, so one set or removed after the
    // window opened is respected.
    page.onInvertAllChanged = [this](bool inverted) {
        if (inputManager != nullptr)
            inputManager->invertAllCC = inverted;
    };
}

void MidiLearnController::refreshControlsWindow()
{
    if (auto* window = controlsWindow.get())
        window->getPage().updateAllRows();
}

void MidiLearnController::mappingsChanged()
{
    // Learning, the editor, Clear and Reset all end here, after the list has changed, because the
    // save writes the list as it stands.
    saveMidiMappings();
    refreshControlsWindow();
}

void MidiLearnController::finishLearning()
{
    // The manager has already stored the mapping and left learning mode. The overlay's
    // stopLearning() does not call onCancel, so the manager is not told to stop again.
    overlay.stopLearning();
    mappingsChanged();
}

void MidiLearnController::loadMidiMappings()
{
    const auto file = MidiLearnManager::getMappingsFile();
    // False both for a missing file and for one that does not parse; the exists() check below
    // tells the two apart.
    if (learnManager.loadFromFile(file))
        return;
    // Comes before the save below, which writes whatever the list holds.
    learnManager.createDefaultMappings();
    if (!file.exists())
        return;  // the defaults are not written until something changes
    // Moved aside now, so the user hears of it at start rather than find it
    // gone. A failure to write waits to be said with the next change.
    learnManager.saveToFile(file);
    // The kept copy is asked for after the save, since it is the save that moves the unreadable
    // file aside.
    showKeptFileNotice("MIDI Mappings", file, learnManager.getKeptCopy(), "The default MIDI mappings are used.");
}

bool MidiLearnController::saveMidiMappings()
{
    const auto file = MidiLearnManager::getMappingsFile();
    // With the disk full, say, the first failing save shows the box and later ones stay quiet
    // until a save has worked. The result is returned either way.
    const auto written = learnManager.saveToFile(file);
    // A learn that looks stored and is gone at the next start is worse than a box.
    if (written.failed() && learnManager.takeWriteFailureToTell())
        showWriteFailureNotice("MIDI Mappings Not Saved", "the MIDI mappings", FileStore::describeFailure(written),
                               "The mappings hold only until the organ closes.");
    return written.wasOk();
}
