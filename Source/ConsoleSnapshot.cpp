/*
 * Writes the board's positions to XML and moves the board from such XML, both by walking the
 * control table. A row's snapshotGroup names the element that holds it, and rows without a group
 * are skipped both ways. Drawbars sit one level deeper, each in a numbered child of its group,
 * while other controls put their attributes on the group element itself.
 */
#include "ConsoleSnapshot.h"

#include "common/FileStore.h"
#include "controls/ConsoleControls.h"
#include "controls/ControlBoard.h"

#include "engine_host/CorvantheAudioEngine.h"

namespace {

constexpr const char* snapshotRoot = "CorvantheConfiguration";

juce::String drawbarElement(const ControlDefinition& control) { return "Drawbar" + juce::String(control.index); }

// The element holding the control's attribute; null when the file has none.
const juce::XmlElement* findElement(const juce::XmlElement& root, const ControlDefinition& control)
{
    const auto* group = root.getChildByName(control.snapshotGroup);
    if (group == nullptr || !control.isDrawbar())
        return group;
    return group->getChildByName(drawbarElement(control));
}

// A group is reused once made, so several controls can share it. A drawbar gets a new child on
// each call: asking twice for the same one would leave two, and findElement would return the
// first.
juce::XmlElement& makeElement(juce::XmlElement& root, const ControlDefinition& control)
{
    auto* group = root.getChildByName(control.snapshotGroup);
    if (group == nullptr)
        group = root.createNewChildElement(control.snapshotGroup);
    return control.isDrawbar() ? *group->createNewChildElement(drawbarElement(control)) : *group;
}

} // namespace

juce::File ConsoleSnapshot::withExtension(const juce::File& chosen)
{
    // The comparison is case-sensitive: "organ.cvn" is kept, while "organ.xml", "organ" and
    // "organ.CVN" all become "organ.cvn".
    return chosen.getFileExtension() == extension ? chosen : chosen.withFileExtension(extension);
}

bool ConsoleSnapshot::save(const juce::File& file, const ControlBoard& board)
{
    juce::XmlElement root(snapshotRoot);
    root.setAttribute("version", "1.0");
    root.setAttribute("date", juce::Time::getCurrentTime().toString(true, true, true, false));
    for (const auto& control : ConsoleControls::table())
        if (control.snapshotGroup != nullptr)
            ConsoleControls::writeSnapshot(makeElement(root, control), control, board.controlPosition(control.id));
    return FileStore::writeText(file, root.toString(juce::XmlElement::TextFormat().singleLine())).wasOk();
}

bool ConsoleSnapshot::load(const juce::File& file, ControlBoard& board, CorvantheAudioEngine* engine)
{
    FileStore::ReadStatus status;
    const auto root = FileStore::readXml(file, FileStore::settingsCap, status);
    if (root == nullptr || !root->hasTagName(snapshotRoot))
        return false;
    for (const auto& control : ConsoleControls::table()) {
        if (control.snapshotGroup == nullptr)
            continue;
        // A control the file lacks keeps its present position and is not sent.
        if (const auto* element = findElement(*root, control)) {
            // The move comes first because the send below reads the position back from the board.
            board.moveControl(control.id, ConsoleControls::readSnapshot(*element, control), ControlBoard::Reaction::asLearned);
            // Switches move without their handlers: this send is their only one.
            if (engine != nullptr && engine->isRunning())
                ConsoleControls::sendToEngine(*engine, control, board.controlPosition(control.id), board);
        }
    }
    return true;
}
