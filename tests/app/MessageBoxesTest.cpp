#include "common/MessageBoxes.h"
#include "MessagePump.h"
#include "JucePrinters.h"
#include "RecordedBoxes.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

juce::AlertWindow* shownAlertWindow()
{
    auto* modal = juce::ModalComponentManager::getInstance()->getModalComponent(0);
    return dynamic_cast<juce::AlertWindow*>(modal);
}

// The real prompt: JUCE's alert window with a text field; the answer carries
// what the field holds when a button closes it, and the window goes away.
TEST(MessageBoxesPrompt, RealWindowAnswersWithTheFieldsText)
{
    struct Case {
        const char* name;
        const char* button;
        const char* typed;
        int result;
    };
    const Case cases[] = {
        { "OK with a typed name", "OK", "rotor", 1 },
        { "Cancel", "Cancel", "ignored", 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int result = -1;
        juce::String text;
        MessageBoxes::prompt({ juce::MessageBoxIconType::QuestionIcon, "Preset Name", "Enter a name:", { "OK", "Cancel" } },
                             "Custom Preset", [&](int r, const juce::String& t) {
                                 result = r;
                                 text = t;
                             });
        auto* window = shownAlertWindow();
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(window->getName(), "Preset Name");
        EXPECT_EQ(window->getTextEditorContents("text"), "Custom Preset");
        window->getTextEditor("text")->setText(c.typed);
        juce::Component::SafePointer<juce::AlertWindow> alive(window);
        window->triggerButtonClick(c.button);
        pumpMessages();
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(text, juce::String(c.typed));
        EXPECT_EQ(alive.getComponent(), nullptr);
    }
}

MessageBoxes::Box box(const char* title, bool aboutFrontWindow = false)
{
    return { juce::MessageBoxIconType::WarningIcon, title, "text", {}, aboutFrontWindow };
}

// Two notices raised together (a bank file and the routing, say) never
// cover each other: each waits for the one before to be answered, a box a
// callback raises joins the end of the line, and a question about the window
// in front comes at once, over it.
TEST(MessageBoxesLine, OneBoxAtATimeInTheOrderAskedFor)
{
    RecordedBoxes boxes;
    juce::StringArray answered;
    MessageBoxes::show(box("Bank"), [&](int) {
        answered.add("Bank");
        MessageBoxes::show(box("Follow-up"), [&](int) { answered.add("Follow-up"); });
    });
    MessageBoxes::prompt(box("Name"), "x", [&](int, const juce::String& text) { answered.add("Name " + text); });
    MessageBoxes::showMessage(juce::MessageBoxIconType::WarningIcon, "Routing", "text");
    EXPECT_EQ(boxes.titles(), juce::StringArray { "Bank" });

    boxes.answer(1);
    EXPECT_EQ(boxes.titles(), juce::StringArray({ "Bank", "Name" }));
    MessageBoxes::show(box("Question", true));
    EXPECT_EQ(boxes.titles(), juce::StringArray({ "Bank", "Name", "Question" }));
    boxes.answer(1, "typed");
    EXPECT_EQ(boxes.titles(), juce::StringArray({ "Bank", "Name", "Question", "Routing" }));
    boxes.answer(1);  // the question: not in the line, it lets nothing through
    EXPECT_EQ(boxes.titles(), juce::StringArray({ "Bank", "Name", "Question", "Routing" }));
    boxes.answer(1);
    EXPECT_EQ(boxes.titles(), juce::StringArray({ "Bank", "Name", "Question", "Routing", "Follow-up" }));
    boxes.answer(1);
    EXPECT_EQ(answered, juce::StringArray({ "Bank", "Name typed", "Follow-up" }));
}

// The real boxes: those raised while the main window is built wait for it,
// then show one at a time, each centred on the main window and in front.
TEST(MessageBoxesLine, RealBoxesWaitForTheMainWindowAndShowCentredInFrontOfIt)
{
    MessageBoxes::holdForMainWindow();
    int answers = 0;
    MessageBoxes::show(box("First"), [&](int) { ++answers; });
    MessageBoxes::show(box("Second"), [&](int) { ++answers; });
    pumpMessages();
    EXPECT_EQ(shownAlertWindow(), nullptr) << "shown before the main window would open behind it";

    juce::DocumentWindow main("Main", juce::Colours::black, juce::DocumentWindow::allButtons);
    main.setBounds(300, 150, 900, 600);
    main.setVisible(true);
    MessageBoxes::setMainWindow(&main);
    for (const char* title : { "First", "Second" }) {
        SCOPED_TRACE(title);
        auto* window = shownAlertWindow();
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(window->getName(), title);
        EXPECT_EQ(window->getScreenBounds().getCentre(), main.getScreenBounds().getCentre());
        auto& desktop = juce::Desktop::getInstance();
        EXPECT_EQ(desktop.getComponent(desktop.getNumComponents() - 1), window) << "in front of the main window";
        juce::Component::SafePointer<juce::AlertWindow> alive(window);
        window->triggerButtonClick("OK");
        pumpMessages();
        EXPECT_EQ(alive.getComponent(), nullptr);
    }
    EXPECT_EQ(answers, 2);
    MessageBoxes::setMainWindow(nullptr);
}

// A pixel of an icon's tint, neither the grey box nor its white text.
bool tinted(juce::Colour c)
{
    const int r = c.getRed(), g = c.getGreen(), b = c.getBlue();
    return std::max({ r, g, b }) - std::min({ r, g, b }) > 40;
}

// The first column holding a text's white, in the window's picture.
int textLeftIn(const juce::Image& image)
{
    int textLeft = image.getWidth();
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < textLeft; ++x)
            if (image.getPixelAt(x, y).getBrightness() > 0.9f && !tinted(image.getPixelAt(x, y)))
                textLeft = x;
    return textLeft;
}

// The icon sits in the margin: no tint reaches the column where the text
// begins (JUCE's own look draws it as a watermark under the first letters).
::testing::AssertionResult iconKeepsLeftOfTheText(juce::Component& window)
{
    const auto image = window.createComponentSnapshot(window.getLocalBounds(), false);
    const int textLeft = textLeftIn(image);
    if (textLeft >= image.getWidth() / 2)
        return ::testing::AssertionFailure() << "no text in the left half";
    int inMargin = 0, underText = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (tinted(image.getPixelAt(x, y)))
                ++(x < textLeft ? inMargin : underText);
    if (inMargin <= 200)
        return ::testing::AssertionFailure() << "the icon does not show";
    if (underText != 0)
        return ::testing::AssertionFailure() << underText << " pixels of the icon right of x " << textLeft
                                             << ", where the text starts";
    return ::testing::AssertionSuccess();
}

TEST(MessageBoxesLook, TheIconKeepsLeftOfTheText)
{
    const juce::MessageBoxIconType icons[] = { juce::MessageBoxIconType::WarningIcon,
                                               juce::MessageBoxIconType::InfoIcon,
                                               juce::MessageBoxIconType::QuestionIcon };
    juce::DocumentWindow main("Main", juce::Colours::black, juce::DocumentWindow::allButtons);
    main.setBounds(300, 150, 900, 600);
    main.setVisible(true);
    MessageBoxes::setMainWindow(&main);
    for (const auto icon : icons) {
        SCOPED_TRACE(static_cast<int>(icon));
        MessageBoxes::show({ icon, "About Corvanthe", "Corvanthe 2.0.0\nA virtual tonewheel organ.", {}, false });
        auto* window = shownAlertWindow();
        ASSERT_NE(window, nullptr);
        EXPECT_TRUE(iconKeepsLeftOfTheText(*window));
        juce::Component::SafePointer<juce::AlertWindow> alive(window);
        window->triggerButtonClick("OK");
        pumpMessages();
        EXPECT_EQ(alive.getComponent(), nullptr);
    }
    MessageBoxes::setMainWindow(nullptr);
}

// The boxes JUCE raises itself, a file chooser's question before it replaces
// a file, are drawn as the line's while the default look is the line's, and
// answer as JUCE's do.
TEST(MessageBoxesLook, JucesOwnBoxesAreDrawnAsTheLinesOnes)
{
    MessageBoxes::DefaultLook look;
    juce::DocumentWindow chooser("Save MIDI File", juce::Colours::black, juce::DocumentWindow::allButtons);
    chooser.setBounds(300, 150, 600, 500);
    chooser.setVisible(true);
    struct Case {
        const char* button;
        int result;
    };
    for (const auto& c : { Case { "Overwrite", 1 }, Case { "Cancel", 0 } }) {
        SCOPED_TRACE(c.button);
        int result = -1;
        juce::AlertWindow::showOkCancelBox(juce::MessageBoxIconType::WarningIcon, "File already exists",
                                           "There's already a file called: /home/player/Documents/Take.mid\n\n"
                                           "Are you sure you want to overwrite it?",
                                           "Overwrite", "Cancel", &chooser,
                                           juce::ModalCallbackFunction::create([&](int r) { result = r; }));
        auto* window = shownAlertWindow();
        ASSERT_NE(window, nullptr);
        EXPECT_TRUE(iconKeepsLeftOfTheText(*window));
        juce::Component::SafePointer<juce::AlertWindow> alive(window);
        window->triggerButtonClick(c.button);
        pumpMessages();
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(alive.getComponent(), nullptr);
    }
}

// The height of the box the line shows for this title, message and fields.
int shownHeight(const juce::String& title, const juce::String& message, const std::vector<MessageBoxes::Field>& fields)
{
    const MessageBoxes::Box box { juce::MessageBoxIconType::InfoIcon, title, message, { "OK", "Cancel" } };
    if (fields.empty())
        MessageBoxes::show(box);
    else
        MessageBoxes::form(box, fields, {});
    auto* window = shownAlertWindow();
    if (window == nullptr)
        return -1;
    const int height = window->getHeight();
    EXPECT_LE(window->getWidth(), static_cast<int>(window->getParentWidth() * 0.7f));
    juce::Component::SafePointer<juce::AlertWindow> alive(window);
    window->triggerButtonClick("Cancel");
    pumpMessages();
    EXPECT_EQ(alive.getComponent(), nullptr);
    return height;
}

// A box's lines break where its message does, between phrases, never inside
// a phrase that fits a box (JUCE balances the last two lines and so breaks
// "... dans Bank" over "A."): the box is as tall as one whose every line is
// one letter. A phrase wider than any box can be still wraps, and is taller.
TEST(MessageBoxesLook, LinesBreakBetweenPhrases)
{
    struct Case {
        const char* name;
        const char* title;
        const char* message;
        std::vector<MessageBoxes::Field> fields;
        bool wraps;
    };
    const Case cases[] = {
        { "import done", "Import Reussi", "Le bank 'Bank_A' a ete importe dans Bank A.\n18 presets importes.", {}, false },
        { "note range", "Custom Note Range - Upper Manual",
          "Enter the MIDI note range (0-127).\n\nCommon ranges:\n  C0=12, C1=24, C2=36, C3=48, C4=60\n"
          "  Each octave = 12 notes",
          { { "noteMin", "Note Min:", "24", {} }, { "noteMax", "Note Max:", "35", {} } },
          false },
        { "one short line", "Bank Created", "New preset bank 'Jazz' has been created.", {}, false },
        { "a phrase wider than a box", "Erreur d'Import",
          "Le bank 'Un nom de banque bien trop long pour tenir sur une seule ligne de cette boite, meme large, "
          "puisqu'il continue encore et encore sans jamais finir' n'a pas ete importe.",
          {}, true },
    };
    juce::DocumentWindow main("Main", juce::Colours::black, juce::DocumentWindow::allButtons);
    main.setBounds(300, 150, 900, 600);
    main.setVisible(true);
    MessageBoxes::setMainWindow(&main);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        juce::StringArray letters;
        for (const auto& line : juce::StringArray::fromLines(c.message))
            letters.add(line.isEmpty() ? juce::String() : juce::String("x"));
        const int height = shownHeight(c.title, c.message, c.fields);
        const int oneLetterLines = shownHeight(c.title, letters.joinIntoString("\n"), c.fields);
        ASSERT_GT(height, 0);
        if (c.wraps)
            EXPECT_GT(height, oneLetterLines);
        else
            EXPECT_EQ(height, oneLetterLines);
    }
    MessageBoxes::setMainWindow(nullptr);
}

} // namespace
