/*
 * Feeds MIDI messages to a MidiLearnManager by hand and checks what comes of them: a learned
 * mapping, a value for a control, or a note passed on as unmapped. The Learn fixture records these
 * through the manager's callbacks, so a test sends messages and then compares whole vectors, which
 * also catches extra calls. The LearnFile tests take the same list through an XML file under a
 * temporary home folder. The remaining tests check the default table and the text of a mapping
 * without sending a message.
 */
#include "midi/MidiLearnManager.h"

#include "TempFiles.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

using Type = MidiMessageType;

// Channels count from 0 here, while the juce::MidiMessage factories count from 1. A
// controllerEvent(3, 7, ...) is therefore expected as channel 2, number 7.
MidiMapping mapping(const char* id, int channel, Type type, int number, bool inverted = false)
{
    return { id, channel, static_cast<int>(type), number, inverted };
}

// A learn manager whose callbacks are written down.
class Learn : public ::testing::Test {
protected:
    Learn()
    {
        // The lambdas append in the order of the calls, so comparing a vector checks the number,
        // the order and the contents of the calls at once.
        manager.onValue = [this](const juce::String& id, float v) { values.push_back({ id, v }); };
        manager.onLearned = [this](const MidiMapping& m) { learned.push_back(m); };
        manager.onUnmappedNote = [this](int ch, int note, int vel) { unmapped.push_back({ ch, note, vel }); };
    }

    struct Value {
        juce::String id;
        float value;
        // Compares the floats exactly, so an expected value has to be written as the same
        // single-precision division, such as 64.0f / 127, and not as a rounded decimal.
        bool operator==(const Value&) const = default;
    };
    struct Note {
        int channel, note, velocity;
        bool operator==(const Note&) const = default;
    };

    MidiLearnManager manager;
    std::vector<Value> values;
    std::vector<MidiMapping> learned;
    std::vector<Note> unmapped;
};

TEST_F(Learn, TheNextControllerBecomesTheMappingAndThenDrivesTheControl)
{
    manager.startLearning("reverb");
    manager.handleMidiMessage(juce::MidiMessage::pitchWheel(3, 9000));
    manager.handleMidiMessage(juce::MidiMessage::channelPressureChange(3, 40));
    manager.handleMidiMessage(juce::MidiMessage::aftertouchChange(3, 60, 40));
    EXPECT_TRUE(manager.isLearning()) << "bends and pressure do not end learning";
    EXPECT_TRUE(learned.empty());

    manager.handleMidiMessage(juce::MidiMessage::controllerEvent(3, 7, 64));
    // ASSERT rather than EXPECT, because the next lines index learned[0].
    ASSERT_EQ(learned.size(), 1u);
    EXPECT_EQ(learned[0], mapping("reverb", 2, Type::ControlChange, 7));
    EXPECT_EQ(manager.getMapping("reverb"), learned[0]);
    EXPECT_TRUE(values.empty()) << "the learned message moves nothing";
    EXPECT_FALSE(manager.isLearning());
    EXPECT_TRUE(manager.getLearningElementId().isEmpty());

    // The same controller now takes the normal path: 127 / 127 gives 1.0f, and no second learned
    // call follows.
    manager.handleMidiMessage(juce::MidiMessage::controllerEvent(3, 7, 127));
    EXPECT_EQ(values, (std::vector<Value> { { "reverb", 1.0f } }));
    EXPECT_EQ(learned.size(), 1u);
}

// In each pass x starts as an inverted controller on channel 9, so type, channel, number and
// inversion must all be overwritten for the case to pass.
TEST_F(Learn, EachMessageKindIsLearnedWithItsTypeAndNumber)
{
    // A note on with velocity 0 means a note off in MIDI, so it is learned as NoteOff.
    const struct {
        const char* name;
        juce::MidiMessage message;
        MidiMapping expected;
    } cases[] = {
        { "note on", juce::MidiMessage::noteOn(4, 60, (juce::uint8) 90), mapping("x", 3, Type::NoteOn, 60) },
        { "note off", juce::MidiMessage::noteOff(1, 61), mapping("x", 0, Type::NoteOff, 61) },
        { "velocity 0", juce::MidiMessage::noteOn(2, 62, (juce::uint8) 0), mapping("x", 1, Type::NoteOff, 62) },
        { "programme", juce::MidiMessage::programChange(16, 52), mapping("x", 15, Type::ProgramChange, 52) },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // From the second pass on, x and y are already in the list and addMapping replaces them.
        // If it appended instead, the size check below would find more than two entries.
        manager.addMapping(mapping("x", 9, Type::ControlChange, 1, true));
        manager.addMapping(mapping("y", 0, Type::ControlChange, 2));
        manager.startLearning("x");
        manager.handleMidiMessage(c.message);
        // Replaced whole, in its place: no longer inverted, still first.
        EXPECT_EQ(manager.getAllMappings()[0], c.expected);
        EXPECT_EQ(manager.getAllMappings().size(), 2);
        EXPECT_TRUE(unmapped.empty()) << "a learned note is not shown";
        // Emptied so that a failure in one case does not make the later ones fail too.
        unmapped.clear();
    }
}

// Stopping drops the waiting control: the controller sent afterwards is not taken as the answer to
// the earlier request.
TEST_F(Learn, StopLearningStoresNothing)
{
    manager.startLearning("reverb");
    manager.startLearning("expression");  // a second call only changes the control
    EXPECT_EQ(manager.getLearningElementId(), juce::String("expression"));
    manager.stopLearning();
    manager.handleMidiMessage(juce::MidiMessage::controllerEvent(1, 7, 64));
    EXPECT_TRUE(learned.empty());
    EXPECT_TRUE(manager.getAllMappings().isEmpty());
}

// The defaults tell the manuals apart by channel: controller 70 reaches the first upper, lower or
// pedal drawbar on channel 1, 2 or 3. Controller 73 on channel 3 finds nothing, because the three
// pedal drawbars end at 72.
TEST_F(Learn, DefaultMappingsGiveValuesByChannelAndNumber)
{
    manager.createDefaultMappings();
    const struct {
        juce::MidiMessage message;
        std::vector<Value> expected;
    } cases[] = {
        { juce::MidiMessage::controllerEvent(1, 70, 0), { { "upperDrawbar0", 0.0f } } },
        { juce::MidiMessage::controllerEvent(2, 70, 127), { { "lowerDrawbar0", 1.0f } } },
        { juce::MidiMessage::controllerEvent(3, 70, 127), { { "pedalDrawbar0", 1.0f } } },
        { juce::MidiMessage::controllerEvent(3, 73, 127), {} },
        { juce::MidiMessage::controllerEvent(1, 1, 64), { { "leslie", 64.0f / 127 } } },
        { juce::MidiMessage::controllerEvent(1, 20, 10), { { "keyclick", 10.0f / 127 } } },
        { juce::MidiMessage::controllerEvent(2, 91, 10), {} },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message.getDescription());
        // The manager lives through all cases, so the record of the previous message has to go
        // first.
        values.clear();
        manager.handleMidiMessage(c.message);
        EXPECT_EQ(values, c.expected);
    }
    // Two of the controllers above fit no mapping and still are not reported here, since this
    // callback is for notes.
    EXPECT_TRUE(unmapped.empty());
}

TEST_F(Learn, NotesProgrammesAndUnmappedNotes)
{
    manager.addMapping(mapping("percOnOff", 1, Type::NoteOn, 60));
    manager.addMapping(mapping("leslie", 0, Type::ProgramChange, 54));
    // Note 64 on channel 0 fits this entry first. The search ends here, no value is sent for the
    // empty id, and the note is reported as { 0, 64, 30 } without vibUpper being tried.
    manager.addMapping(mapping("", 0, Type::NoteOn, 64));     // an entry without a control
    manager.addMapping(mapping("vibUpper", 0, Type::NoteOn, 64));  // fits too, but comes later

    manager.handleMidiMessage(juce::MidiMessage::noteOn(2, 60, (juce::uint8) 100));
    // The mapping is for NoteOn, so the release does not fit it and is reported as unmapped
    // although its note on was used.
    manager.handleMidiMessage(juce::MidiMessage::noteOff(2, 60));
    manager.handleMidiMessage(juce::MidiMessage::programChange(1, 54));
    // Programme 53 fits nothing and is not a note, so it leaves no entry in either vector.
    manager.handleMidiMessage(juce::MidiMessage::programChange(1, 53));
    manager.handleMidiMessage(juce::MidiMessage::noteOn(1, 64, (juce::uint8) 30));
    manager.handleMidiMessage(juce::MidiMessage::noteOn(3, 40, (juce::uint8) 80));
    manager.handleMidiMessage(juce::MidiMessage::noteOn(3, 40, (juce::uint8) 0));

    EXPECT_EQ(values, (std::vector<Value> { { "percOnOff", 100.0f / 127 }, { "leslie", 54.0f / 127 } }));
    EXPECT_EQ(unmapped, (std::vector<Note> { { 1, 60, 0 }, { 0, 64, 30 }, { 2, 40, 80 }, { 2, 40, 0 } }));
}

// Learning does not take a controller away from the control that has it: both mappings stay and
// the list order decides. The second learning message must not move reverb either, or values would
// hold two entries.
TEST_F(Learn, OneControllerForTwoControlsReachesTheEarlierOnly)
{
    manager.startLearning("reverb");
    manager.handleMidiMessage(juce::MidiMessage::controllerEvent(1, 7, 1));
    manager.startLearning("expression");
    manager.handleMidiMessage(juce::MidiMessage::controllerEvent(1, 7, 1));
    EXPECT_EQ(manager.getAllMappings().size(), 2);
    manager.handleMidiMessage(juce::MidiMessage::controllerEvent(1, 7, 127));
    EXPECT_EQ(values, (std::vector<Value> { { "reverb", 1.0f } }));
}

TEST_F(Learn, EditingTheList)
{
    manager.createDefaultMappings();
    ASSERT_EQ(manager.getAllMappings().size(), 32);
    manager.removeMapping("percVol");
    manager.removeMapping("percVol");  // gone already: nothing
    EXPECT_EQ(manager.getAllMappings().size(), 31);
    EXPECT_FALSE(manager.getMapping("percVol").has_value());
    // Nine upper, nine lower and three pedal drawbars take indices 0 to 20, so the percussion
    // entries start at 21.
    EXPECT_EQ(manager.getAllMappings()[21].elementId, juce::String("percOnOff"));
    EXPECT_EQ(manager.getAllMappings()[22].elementId, juce::String("percDecay")) << "the others keep their order";

    manager.setMappingInverted("upperDrawbar3", true);
    manager.setMappingInverted("eqLow", true);  // no mapping: nothing
    EXPECT_TRUE(manager.getMapping("upperDrawbar3")->inverted);
    EXPECT_FALSE(manager.getMapping("eqLow").has_value());
    // upperDrawbar3 is controller 70 + 3 = 73 on channel 0. The same number on channel 1 belongs
    // to lowerDrawbar3 and stays as it was.
    EXPECT_TRUE(manager.isControllerInverted(0, 73));
    EXPECT_FALSE(manager.isControllerInverted(1, 73));

    // createMapping takes the type before the channel, unlike the helper above. It replaces the
    // entry whole, so the inversion set before is gone.
    manager.createMapping("upperDrawbar3", Type::NoteOn, 4, 61);
    EXPECT_EQ(manager.getMapping("upperDrawbar3"), mapping("upperDrawbar3", 4, Type::NoteOn, 61));
    manager.clearAllMappings();
    EXPECT_TRUE(manager.getAllMappings().isEmpty());
}

TEST(DefaultMidiMappings, TableAndLookup)
{
    const auto all = DefaultMidiMappings::all();
    ASSERT_EQ(all.size(), 32);
    EXPECT_EQ(all[0], mapping("upperDrawbar0", 0, Type::ControlChange, 70));
    // Index 17 is the nine upper drawbars plus 8, and its controller is 70 + 8 = 78.
    EXPECT_EQ(all[17], mapping("lowerDrawbar8", 1, Type::ControlChange, 78));
    EXPECT_EQ(all[20], mapping("pedalDrawbar2", 2, Type::ControlChange, 72));
    EXPECT_EQ(all[31], mapping("leslie", 0, Type::ControlChange, 1));
    for (const auto& m : all)
        EXPECT_EQ(DefaultMidiMappings::forControl(m.elementId), m) << m.elementId;

    // An id without a number counts as drawbar 0, hence controller 70 for lowerDrawbar. A number
    // past the last drawbar, such as 9 on a manual or 3 on the pedals, gives an empty mapping. So
    // does one too long for an integer, which must not wrap round to a valid drawbar.
    const struct {
        const char* id;
        MidiMapping expected;
    } lookups[] = {
        { "upperDrawbar8", mapping("upperDrawbar8", 0, Type::ControlChange, 78) },
        { "lowerDrawbar", mapping("lowerDrawbar", 1, Type::ControlChange, 70) },
        { "upperDrawbar9", {} },
        { "pedalDrawbar3", {} },
        { "eqLow", {} },
        { "expressionCurve", {} },
        { "pedalDrawbar99999999999999999999", {} },
    };
    MidiLearnManager manager;
    for (const auto& l : lookups)
        EXPECT_EQ(manager.getDefaultMapping(l.id), l.expected) << l.id;
}

// The text counts channels from 1, so the stored channel 15 reads Ch16, and the inversion mark
// comes last and only when set.
TEST(MidiMapping, Description)
{
    EXPECT_EQ(mapping("a", 0, Type::ControlChange, 70).getDescription(), juce::String("CC 70 Ch1"));
    EXPECT_EQ(mapping("a", 1, Type::NoteOn, 60, true).getDescription(), juce::String("Note On 60 Ch2 [INV]"));
    EXPECT_EQ(mapping("a", 15, Type::NoteOff, 0).getDescription(), juce::String("Note Off 0 Ch16"));
    EXPECT_EQ(mapping("a", 2, Type::ProgramChange, 5).getDescription(), juce::String("PC 5 Ch3"));
}

// The path of the mappings file depends on the home folder, so home is declared first: it is in
// place before the manager is built and outlives it.
class LearnFile : public ::testing::Test {
protected:
    juce::File file() const { return MidiLearnManager::getMappingsFile(); }
    // Writes raw text past the manager, which allows contents that saveToFile would not produce.
    void write(const std::string& text) const { home.tree().write(".config/Corvanthe/midi_mappings.xml", text); }

    TempHome home;
    MidiLearnManager manager;
};

TEST_F(LearnFile, DefaultsSurviveASaveAndALoadAsValidXml)
{
    EXPECT_EQ(file().getFullPathName(), juce::String(home.home() + "/.config/Corvanthe/midi_mappings.xml"));
    manager.createDefaultMappings();
    // Gives the file a set Inverted attribute to look for and to read back.
    manager.setMappingInverted("reverb", true);
    ASSERT_TRUE(manager.saveToFile(file())) << "the folder is created";

    const auto text = readFile(file().getFullPathName().toStdString());
    // rfind with position 0 can match at the very start alone, so this checks that the text begins
    // with the declaration.
    EXPECT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n", 0), 0u);
    EXPECT_NE(text.find("<Mapping ElementId=\"upperDrawbar0\" MidiChannel=\"0\" MessageType=\"0\" MidiNumber=\"70\"\r\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("Inverted=\"1\""), std::string::npos);
    // Needs xmllint on the path: without it the shell returns an error and the test fails. The
    // quotes keep a path with spaces in one piece.
    const auto command = "xmllint --noout '" + file().getFullPathName().toStdString() + "' 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << "xmllint refuses the file";

    // A second manager has none of the saved entries, so what it holds after loading came from the
    // file.
    MidiLearnManager again;
    EXPECT_TRUE(again.loadFromFile(file()));
    EXPECT_EQ(again.getAllMappings(), manager.getAllMappings());
}

TEST_F(LearnFile, ReadingIsLenientAboutTagsAndValues)
{
    // Neither the root's tag nor an entry's tag matters, so Foo is read like a Mapping.
    write("<Other><Foo ElementId=\"reverb\" MidiChannel=\"2\" MessageType=\"0\" MidiNumber=\"7\"/>"
          "<Mapping ElementId=\"leslie\" MidiChannel=\"0\" MessageType=\"3\" MidiNumber=\"54\" Inverted=\"yes\"/>"
          "<Mapping ElementId=\"reverb\" MidiChannel=\"3\" MessageType=\"0\" MidiNumber=\"8\" Inverted=\"true\"/>"
          "<Mapping MidiChannel=\"abc\" MidiNumber=\"99999999999999999999999\"/>"
          "<Mapping ElementId=\"eqLow\" MidiChannel=\"-7\" MessageType=\"12\" MidiNumber=\"-4\" Inverted=\"0\"/>"
          "</Other>");
    // Loading replaces the list rather than adding to it, so this entry is missing from the
    // expected ones.
    manager.addMapping(mapping("vibUpper", 0, Type::ControlChange, 30));
    ASSERT_TRUE(manager.loadFromFile(file()));
    // Text that is no number reads as 0, and a missing type is 0 as well, a ControlChange. Numbers
    // out of range are cut to one step beyond it: the long one becomes 128, type 12 becomes 4, and
    // -7 and -4 become -1.
    const juce::Array<MidiMapping> expected {
        mapping("reverb", 3, Type::ControlChange, 8, true),  // the second entry, in the first one's place
        mapping("leslie", 0, Type::ProgramChange, 54, true),
        mapping("", 0, Type::ControlChange, 128),
        // Out of range: kept out of range, so it never fits a message.
        { "eqLow", -1, 4, -1, false },
    };
    EXPECT_EQ(manager.getAllMappings(), expected);
}

TEST_F(LearnFile, MissingEmptyOrBrokenFilesLeaveTheListAndABrokenOneIsKeptAtTheFirstSave)
{
    manager.createDefaultMappings();
    EXPECT_FALSE(manager.loadFromFile(file()));
    EXPECT_EQ(manager.getAllMappings().size(), 32);

    for (const char* text : { "", "<MidiMappings><Mapping ElementId=\"reverb\"", "not xml at all" }) {
        SCOPED_TRACE(text);
        write(text);
        EXPECT_FALSE(manager.loadFromFile(file()));
        EXPECT_EQ(manager.getAllMappings().size(), 32);
        // The save after a failed load puts the unreadable text into the kept copy before the new
        // list takes its place, so the user's text is not lost.
        ASSERT_TRUE(manager.saveToFile(file()));
        EXPECT_EQ(readFile(manager.getKeptCopy().getFullPathName().toStdString()), text);
        EXPECT_TRUE(manager.loadFromFile(file())) << "the new file is the list";
        // Removed so that the next pass cannot succeed on the copy left by this one.
        manager.getKeptCopy().deleteFile();
    }

    write("<MidiMappings/>");
    EXPECT_TRUE(manager.loadFromFile(file()));
    EXPECT_TRUE(manager.getAllMappings().isEmpty()) << "a well-formed empty list empties it";
}

TEST_F(Learn, CallbacksRunWithoutTheLockHeld)
{
    // Another thread must be able to read the list from inside each callback.
    auto readFromAnotherThread = [this] {
        bool seen = false;
        std::thread reader([&] { seen = manager.getMapping("reverb").has_value(); });
        // The join runs inside the callback. If the manager still held its lock, the reader would
        // wait for it and this thread for the reader, so the test would hang instead of failing.
        // Reading from this same thread could hide that if the lock were recursive.
        reader.join();
        // For onLearned this also shows that the mapping is stored before the callback runs.
        EXPECT_TRUE(seen);
    };
    manager.onLearned = [&](const MidiMapping&) { readFromAnotherThread(); };
    manager.onValue = [&](const juce::String&, float) { readFromAnotherThread(); };
    manager.onUnmappedNote = [&](int, int, int) { readFromAnotherThread(); };
    // One message for each callback: the first is learned, the second gives a value, and the note
    // fits no mapping.
    manager.startLearning("reverb");
    manager.handleMidiMessage(juce::MidiMessage::controllerEvent(1, 7, 1));
    manager.handleMidiMessage(juce::MidiMessage::controllerEvent(1, 7, 2));
    manager.handleMidiMessage(juce::MidiMessage::noteOn(1, 60, (juce::uint8) 2));
}

} // namespace
