// The engine configuration file dialog on the real engine: refused names,
// the confirmation, a file applied by a restart on the stored format, files
// the file layer or the engine refuse, and boxes answered after it went.
#include "dialogs/ConfigFileDialog.h"

#include "common/FileStore.h"
#include "engine/whirl.h"

#include "DialogTestSupport.h"

#include <sys/stat.h>

namespace {

// The dialog belongs to the derived fixture, so it is built after the engine, settings and
// language handed to it and destroyed before them. The tests compare exact counts in boxes.shown,
// so a box left from an earlier step has to be cleared first.
class ConfigFile : public DialogTest {
protected:
    // Goes through the engine handle at each call instead of keeping a pointer, so a value read
    // after a restart comes from the engine then in place.
    float hornSlowRpm() const { return engine.getEngineHandle()->modules.whirl->hornSlowRpm; }
    juce::File write(const char* name, const std::string& text) const { return juce::File(files.write(name, text)); }
    // Expects no box recorded yet, since the question must be the only one. Answer 1 is "Load",
    // the first button. A failed ASSERT leaves only this helper, so the test that called it still
    // runs on.
    void loadConfirmed(const juce::File& file)
    {
        dialog.handleFileSelected(file);
        ASSERT_EQ(boxes.shown.size(), 1u);
        boxes.answer(1);
        pumpMessages();
    }

    TempDir files;
    ConfigFileDialog dialog { engine, settings, language };
    int restarts = 0;
};

TEST_F(ConfigFile, AFileWithoutTheExtensionIsRefusedAndTheEngineIsUntouched)
{
    const auto* before = engine.getEngineHandle();
    // The text written is a valid configuration, so a refusal can only come from the name.
    // "x.cvn.txt" has the extension in the middle and "cvn" is the bare word without a dot.
    for (const char* name : { "x.xml", "x", "x.cvn.txt", "cvn" }) {
        SCOPED_TRACE(name);
        boxes.clear();
        dialog.handleFileSelected(write(name, "whirl.horn.slowrpm=60\n"));
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].box.icon, juce::MessageBoxIconType::WarningIcon);
        EXPECT_EQ(boxes.shown[0].box.title, "Invalid File");
        EXPECT_EQ(boxes.shown[0].box.message, "Please select a .cvn configuration file.");
        EXPECT_EQ(engine.getEngineHandle(), before);
        EXPECT_TRUE(engine.isRunning());
    }
}

TEST_F(ConfigFile, AConfirmedFileRestartsTheEngineWithItOnTheStoredFormat)
{
    // 44100 and 512 differ from the 48000 and 256 the fixture starts with, so the checks after the
    // restart pass only if the stored format was read.
    writeSettings("<CorvantheSettings><Audio sampleRate=\"44100\" bufferSize=\"512\"/></CorvantheSettings>");
    dialog.onAudioRestarted = [this] { ++restarts; };
    // The extension in capitals must be accepted too: the check on the name ignores case.
    const auto file = write("X.CVN", "whirl.horn.slowrpm=60\n");
    dialog.handleFileSelected(file);
    ASSERT_EQ(boxes.shown.size(), 1u);
    // This refers into the list of recorded boxes, so it is read only before the answer, which
    // adds a second box.
    const auto& question = boxes.shown[0].box;
    EXPECT_EQ(question.icon, juce::MessageBoxIconType::QuestionIcon);
    EXPECT_EQ(question.title, "Load Configuration");
    EXPECT_EQ(question.message, "Load configuration from:\n\n" + file.getFullPathName()
                                    + "\n\nCorvantheV2 Dirty will be restarted with this configuration.");
    EXPECT_EQ(question.buttons, juce::StringArray({ "Load", "Cancel" }));
    EXPECT_TRUE(engine.isRunning()) << "nothing happens before the answer";

    boxes.answer(1);
    pumpMessages();
    EXPECT_TRUE(engine.isRunning());
    EXPECT_EQ(hornSlowRpm(), 60.0f);
    EXPECT_EQ(engine.getSampleRate(), 44100);
    EXPECT_EQ(engine.getEngineHandle()->config.buffer_size, 512);
    EXPECT_EQ(restarts, 1);
    ASSERT_EQ(boxes.shown.size(), 2u);
    EXPECT_EQ(boxes.shown[1].box.icon, juce::MessageBoxIconType::InfoIcon);
    EXPECT_EQ(boxes.shown[1].box.title, "Configuration Loaded");
    EXPECT_EQ(boxes.shown[1].box.message, "CorvantheV2 Dirty has been restarted with the new configuration:\n\n"
                                          "X.CVN\n\nUsing audio settings from settings.xml");
}

TEST_F(ConfigFile, WithoutStoredSettingsTheEngineKeepsTheFormatItRuns)
{
    // No settings.xml is written here, so the restart has only the running format to go by: the
    // 48000 and 256 of SetUp.
    loadConfirmed(write("a.cvn", "whirl.horn.slowrpm=70\n"));
    EXPECT_TRUE(engine.isRunning());
    EXPECT_EQ(hornSlowRpm(), 70.0f);
    EXPECT_EQ(engine.getSampleRate(), 48000);
    EXPECT_EQ(engine.getBufferSize(), 256);
}

TEST_F(ConfigFile, CancellingTheConfirmationLeavesTheEngineRunning)
{
    const auto* before = engine.getEngineHandle();
    dialog.handleFileSelected(write("a.cvn", "whirl.horn.slowrpm=70\n"));
    // Answer 0 is Cancel. The same engine pointer afterwards shows that no restart took place
    // behind the running flag.
    boxes.answer(0);
    pumpMessages();
    EXPECT_EQ(engine.getEngineHandle(), before);
    EXPECT_TRUE(engine.isRunning());
    EXPECT_EQ(boxes.shown.size(), 1u);
}

// After a good file, each refused one leaves the organ playing that file's
// configuration on the same engine instance.
TEST_F(ConfigFile, ARefusedFileShowsTheErrorAndTheEnginePlaysOnAsItWas)
{
    loadConfirmed(write("good.cvn", "whirl.horn.slowrpm=60\n"));
    ASSERT_EQ(hornSlowRpm(), 60.0f);
    // Nothing writes to this pipe, so an ordinary blocking open for reading would hang the test
    // instead of failing it.
    const auto fifo = files.file("pipe.cvn");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    ASSERT_TRUE(juce::File(files.file("folder.cvn")).createDirectory().wasOk());
    const std::string comment = "# a comment line of forty characters..\n";
    std::string huge;
    // Runs until the text is longer than the cap: a length equal to documentCap still gets one
    // more line, so the file ends at most one line above the limit.
    while (huge.size() <= size_t(FileStore::documentCap))
        huge += comment;
    struct Case {
        const char* name;
        juce::File file;
    };
    // The files are written while this table is built, before the first case runs. The first one
    // is readable text, but none of its lines is a setting the engine accepts.
    const Case cases[] = {
        { "noAcceptedLine", write("snapshot.cvn", "<?xml version=\"1.0\"?>\n<CorvantheConfig version=\"1\">\n"
                                                  "  <Drawbar id=\"upperDrawbar0\" value=\"8\"/>\n</CorvantheConfig>\n") },
        { "empty", write("empty.cvn", "") },
        { "fifo", juce::File(fifo) },
        { "folder", juce::File(files.file("folder.cvn")) },
        { "tooLarge", write("huge.cvn", huge) },
        { "missing", juce::File(files.file("missing.cvn")) },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        boxes.clear();
        const auto* before = engine.getEngineHandle();
        // Called directly, without the question handleFileSelected asks, so the first recorded box
        // is the result itself.
        dialog.loadConfigFile(c.file);
        pumpMessages();
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].box.icon, juce::MessageBoxIconType::WarningIcon);
        EXPECT_EQ(boxes.shown[0].box.title, "Error");
        EXPECT_EQ(boxes.shown[0].box.message,
                  "Failed to load configuration file.\n\nPlease check the file format and try again.");
        EXPECT_TRUE(engine.isRunning()) << "the organ is never left silent";
        EXPECT_EQ(engine.getEngineHandle(), before);
        EXPECT_EQ(hornSlowRpm(), 60.0f);
    }
}

TEST_F(ConfigFile, AStoppedEngineStaysStoppedForARefusedFileAndStartsWithAGoodOne)
{
    // Starting from a stopped engine separates the two outcomes: a refused file must not start it,
    // a good one must. Both results are checked without pumping messages, so loadConfigFile has to
    // finish its work before it returns.
    engine.stop();
    dialog.loadConfigFile(write("bad.cvn", "no.such.key=1\n"));
    EXPECT_FALSE(engine.isRunning());
    EXPECT_EQ(boxes.shown.at(0).box.title, "Error");
    dialog.loadConfigFile(write("good.cvn", "whirl.horn.slowrpm=80\n"));
    EXPECT_TRUE(engine.isRunning());
    EXPECT_EQ(hornSlowRpm(), 80.0f);
}

TEST_F(ConfigFile, AFailedRestartIsReported)
{
    // The engine already runs on the working output. Only the restart opens the default device
    // again and meets the card that is not there, so the file is accepted and the engine ends
    // stopped.
    makeDefaultOutputUnavailable(device);
    dialog.onAudioRestarted = [this] { ++restarts; };
    dialog.loadConfigFile(write("good.cvn", "whirl.horn.slowrpm=80\n"));
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].box.title, "Error");
    EXPECT_EQ(boxes.shown[0].box.message, "Configuration file loaded but failed to restart audio engine.");
    EXPECT_FALSE(engine.isRunning());
    EXPECT_EQ(restarts, 0);
}

TEST_F(ConfigFile, AnswersAndChoosersOutlivingTheDialogDoNothing)
{
    // Owned through a pointer so that the dialog can go in the middle of the test, with its
    // question unanswered and its file chooser open.
    auto owned = std::make_unique<ConfigFileDialog>(engine, settings, language);
    owned->handleFileSelected(write("a.cvn", "whirl.horn.slowrpm=90\n"));
    owned->show();
    pumpMessages();
    owned.reset();
    const auto* before = engine.getEngineHandle();
    // The box outlives the dialog. Its answer must find out that the dialog has gone and neither
    // touch it nor load the file, so the horn speed stays different from the 90 in the file.
    boxes.answer(1);
    pumpMessages();
    EXPECT_EQ(engine.getEngineHandle(), before);
    EXPECT_NE(hornSlowRpm(), 90.0f);
}

} // namespace
