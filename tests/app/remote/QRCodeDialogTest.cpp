/*
 * Checks the pairing dialog that shows a phone the console's address, port and secret as a QR
 * code. Most dialog tests build the content directly with a chosen address list, a hand-driven
 * clock and a callback that collects secrets, then click its buttons and pump messages before
 * looking at labels, files or the clipboard. Pictures are read back by an external barcode reader,
 * so the drawing is judged by what a scanner sees. The last tests use the real window, of which
 * one may be open at a time, and must close it before they end because that state is shared by the
 * process.
 */
#include "ManualScheduler.h"
#include "MessagePump.h"
#include "RecordedBoxes.h"
#include "TempFiles.h"
#include "remote/QRCodeDialog.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <set>
#include <sys/stat.h>

using corvanthe::QRCodeComponent;
using corvanthe::QRCodeDialogContent;

namespace {

// Looks among direct children only and matches the component name, not the text shown. A missing
// label throws, which the test framework reports as a failure, so callers can use the reference
// without a check.
juce::Label& label(juce::Component& content, const char* name)
{
    for (auto* child : content.getChildren())
        if (child->getName() == name)
            if (auto* l = dynamic_cast<juce::Label*>(child))
                return *l;
    throw std::runtime_error(std::string("no label ") + name);
}

// Finds a button by the text it shows at this moment, so a lookup is also a check: asking for
// "Saved!" throws while the button still reads "Save PNG".
juce::TextButton& button(juce::Component& content, const char* text)
{
    for (auto* child : content.getChildren())
        if (auto* b = dynamic_cast<juce::TextButton*>(child); b != nullptr && b->getButtonText() == text)
            return *b;
    throw std::runtime_error(std::string("no button ") + text);
}

// What Debian's barcode reader finds in a picture.
std::string decodeQR(const juce::File& png)
{
    // The reader must be installed on the machine that runs the tests. If it does not start, the
    // returned note matches no pairing text, so the comparison fails and prints the cause.
    juce::ChildProcess zbar;
    // Standard output only: the reader's libraries complain on standard error.
    if (!zbar.start(juce::StringArray { "zbarimg", "--raw", "-q", png.getFullPathName() }, juce::ChildProcess::wantStdOut))
        return "(zbarimg did not start)";
    // Reading goes on until the reader closes its output, so the wait that follows has little left
    // to do. The line end it prints is trimmed before comparing.
    const auto output = zbar.readAllProcessOutput();
    zbar.waitForProcessToFinish(10000);
    return output.trimEnd().toStdString();
}

juce::File writePng(const juce::Image& image, const juce::File& file)
{
    // The stream opens an existing file at its end, so it is rewound and cut before writing. Its
    // destructor flushes when the function returns, so the caller gets a complete file.
    juce::FileOutputStream out(file);
    out.setPosition(0);
    out.truncate();
    juce::PNGImageFormat().writeImageToStream(image, out);
    return file;
}

TEST(PairingAddress, PrefersTheHomeNetworkThenTheFirstPrivateOne)
{
    struct Case {
        juce::StringArray addresses;
        const char* expected;
    };
    const std::vector<Case> cases {
        { { "10.0.0.5", "192.168.1.7" }, "192.168.1.7" },
        { { "172.15.0.2", "172.16.0.3" }, "172.16.0.3" },
        { { "172.32.0.1" }, "" },
        { { "127.0.0.1", "fe80::1", "10.1.2.3", "172.20.0.1" }, "10.1.2.3" },
        { { "172.31.9.9", "10.0.0.1" }, "172.31.9.9" },
        { {}, "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.addresses.joinIntoString(" "));
        EXPECT_EQ(QRCodeDialogContent::chooseLocalIP(c.addresses), c.expected);
    }
}

class PairingDialog : public testing::Test {
protected:
    // The content's callback captures the fixture and its scheduler is a fixture member, so the
    // content must not outlive the test. The tests keep it in a local, which is destroyed first.
    std::unique_ptr<QRCodeDialogContent> makeContent(juce::StringArray addresses, bool listening = true)
    {
        auto content = std::make_unique<QRCodeDialogContent>([this](const juce::String& s) { secrets.push_back(s); }, listening,
                                                             scheduler, [addresses] { return addresses; });
        // The content gets its size here because no window lays it out, and the snapshot test
        // draws it at these bounds.
        content->setBounds(0, 0, 420, 540);
        return content;
    }

    TempHome home;
    ManualScheduler scheduler;
    std::vector<juce::String> secrets;
};

TEST_F(PairingDialog, EveryCodeIsAFreshSecretReportedOnce)
{
    auto content = makeContent({ "192.168.1.7" });
    // Building the content already makes and reports one secret, before any click; with the 99
    // clicks below that makes 100.
    ASSERT_EQ(secrets.size(), 1u);
    // A triggered click is delivered as a message, so the clicks queue up here and run in the pump
    // that follows.
    for (int i = 0; i < 99; ++i)
        button(*content, "New Code").triggerClick();
    pumpMessages();
    ASSERT_EQ(secrets.size(), 100u);
    const juce::String pattern("^[A-Z0-9]{8}$");
    std::set<juce::String> distinct;
    for (const auto& s : secrets) {
        EXPECT_EQ(s.length(), 8);
        EXPECT_TRUE(s.containsOnly("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789")) << s;
        distinct.insert(s);
    }
    // Eight characters out of 36 allow about 2.8 million million codes, so a repeat among 100
    // points to a broken generator and not to chance.
    EXPECT_EQ(distinct.size(), 100u);

    const auto& secret = secrets.back();
    EXPECT_EQ(content->getSecret(), secret);
    EXPECT_EQ(content->getQRText(), "192.168.1.7:9000:" + secret);
    EXPECT_EQ(label(*content, "address").getText(), "192.168.1.7:9000");
    EXPECT_EQ(label(*content, "secret").getText(), "Secret: " + secret);
    EXPECT_EQ(label(*content, "qrText").getText(), "QR: 192.168.1.7:9000:" + secret);
    EXPECT_EQ(label(*content, "status").getText(), "Ready to connect");
}

TEST_F(PairingDialog, StatusTellsWhatKeepsAPhoneAway)
{
    auto noAddress = makeContent({ "172.32.0.1" });
    EXPECT_EQ(label(*noAddress, "status").getText(), "Warning: No network IP found!");
    EXPECT_EQ(label(*noAddress, "status").findColour(juce::Label::textColourId), juce::Colours::red);
    EXPECT_TRUE(noAddress->getQRText().startsWith("127.0.0.1:9000:"));

    auto noServer = makeContent({ "192.168.1.7" }, false);
    EXPECT_EQ(label(*noServer, "status").getText(), "Warning: port 9000 is in use, no phone can connect");
    // A new code rewrites the dialog's texts, and the warning about the port has to survive that.
    button(*noServer, "New Code").triggerClick();
    pumpMessages();
    EXPECT_EQ(label(*noServer, "status").getText(), "Warning: port 9000 is in use, no phone can connect");
}

TEST_F(PairingDialog, TheCodeOnScreenAndTheSavedPictureReadBackAsThePairingText)
{
    auto content = makeContent({ "192.168.1.7" });
    const TempDir dir;
    // The whole dialog is captured, labels and buttons included, so the reader must find the code
    // among them as a camera would.
    const auto onScreen = writePng(content->createComponentSnapshot(content->getLocalBounds()), juce::File(dir.file("screen.png")));
    EXPECT_EQ(decodeQR(onScreen), content->getQRText().toStdString());

    // The temporary home has no Desktop folder of its own, and saving does not create one, as the
    // failing save in the next test shows.
    ASSERT_TRUE(juce::File(home.home() + "/Desktop").createDirectory().wasOk());
    button(*content, "Save PNG").triggerClick();
    pumpMessages();
    const juce::File saved(home.home() + "/Desktop/corvanthe_qr.png");
    ASSERT_TRUE(saved.existsAsFile());
    struct stat info {};
    ASSERT_EQ(::stat(saved.getFullPathName().toRawUTF8(), &info), 0);
    // The mask drops the file type bits and leaves the permissions: read and write for the owner,
    // nothing for others.
    EXPECT_EQ(info.st_mode & 0777, 0600u) << "the picture holds the secret";
    const auto image = juce::ImageFileFormat::loadFrom(saved);
    EXPECT_EQ(image.getWidth(), 495);  // 15-pixel modules: 25 modules and the quiet zone
    EXPECT_EQ(image.getHeight(), 495);
    EXPECT_EQ(decodeQR(saved), content->getQRText().toStdString());
    EXPECT_EQ(label(*content, "status").getText(), "Saved: " + saved.getFullPathName());
    EXPECT_EQ(button(*content, "Saved!").getButtonText(), "Saved!");

    // A second save holds only the new code.
    button(*content, "New Code").triggerClick();
    button(*content, "Saved!").triggerClick();
    pumpMessages();
    EXPECT_EQ(decodeQR(saved), content->getQRText().toStdString());
    // The clock has not moved since either save, so 1999 ms is one short of the two seconds for
    // which the text stays.
    scheduler.advance(1999);
    EXPECT_EQ(button(*content, "Saved!").getButtonText(), "Saved!");
    scheduler.advance(1);
    EXPECT_EQ(button(*content, "Save PNG").getButtonText(), "Save PNG");
}

TEST_F(PairingDialog, SavingWithoutADesktopFolderFails)
{
    auto content = makeContent({ "192.168.1.7" });
    button(*content, "Save PNG").triggerClick();
    pumpMessages();
    EXPECT_EQ(button(*content, "Error!").getButtonText(), "Error!");
    EXPECT_EQ(label(*content, "status").getText(), "Failed to save PNG");
    // The delayed text change after the dialog is gone does nothing.
    content.reset();
    scheduler.advance(2000);
}

TEST_F(PairingDialog, CopyPutsTheWholePairingTextOnTheClipboard)
{
    auto content = makeContent({ "10.0.0.5" });
    // Other text goes in first, so that a clipboard already holding the pairing text cannot make
    // the test pass.
    juce::SystemClipboard::copyTextToClipboard("something else");
    button(*content, "Copy").triggerClick();
    pumpMessages();
    EXPECT_EQ(juce::SystemClipboard::getTextFromClipboard(), content->getQRText());
    // At 1000 ms the button still reads "Copied!", or the lookup below would throw. The second
    // click comes then, yet the text is back by 1500 ms, so the change set by the first click is
    // not put off by a later one.
    scheduler.advance(1000);
    button(*content, "Copied!").triggerClick();
    pumpMessages();
    scheduler.advance(500);
    EXPECT_EQ(button(*content, "Copy").getButtonText(), "Copy");
}

TEST(QRCodeView, DrawsWholeModulesInsideAQuietZone)
{
    QRCodeComponent view;
    view.setBounds(0, 0, 280, 280);
    view.setText("192.168.1.7:9000:ABCD1234");
    ASSERT_TRUE(view.hasCode());
    const auto bitmap = view.createBitmapForSize(280);
    // A code of 25 modules with four quiet ones on each side is 33 wide. 280 / 33 rounds down to 8
    // pixels a module, and 33 * 8 = 264, which leaves 8 pixels of margin on each side of the view.
    EXPECT_EQ(bitmap.getWidth(), 264);  // 8-pixel modules, 25 + 8 of them
    const auto shot = view.createComponentSnapshot(view.getLocalBounds());
    // The top-left finder pattern starts after the 4-module zone, centred (8 px margin).
    EXPECT_EQ(shot.getPixelAt(8 + 32, 8 + 32).getBrightness(), 0.0f);
    // One pixel before the finder pattern, at 39, is still the quiet zone; pixel 7 below lies in
    // the margin outside the bitmap. Both must be white.
    EXPECT_EQ(shot.getPixelAt(8 + 31, 8 + 31).getBrightness(), 1.0f);
    EXPECT_EQ(shot.getPixelAt(7, 7).getBrightness(), 1.0f);

    // A text too long for any code: no picture, no file, and the view says so.
    view.setText(juce::String::repeatedString("x", 4000));
    EXPECT_FALSE(view.hasCode());
    EXPECT_FALSE(view.createBitmapForSize(280).isValid());
    const TempDir dir;
    EXPECT_FALSE(view.saveToPNG(juce::File(dir.file("none.png"))));
    EXPECT_FALSE(juce::File(dir.file("none.png")).exists());
}

TEST(PairingDialogWindow, OneAtATimeAndClosedOnRequest)
{
    const TempHome home;
    std::vector<juce::String> first, second;
    corvanthe::showQRCodeDialogImpl(nullptr, [&](const juce::String& s) { first.push_back(s); });
    ASSERT_TRUE(corvanthe::isQRCodeDialogOpen());
    ASSERT_EQ(first.size(), 1u);
    auto* content = corvanthe::getOpenQRCodeDialogContent();
    ASSERT_NE(content, nullptr);
    EXPECT_EQ(content->getSecret(), first[0]);

    // A second request while the dialog is open leaves it as it is: no new secret is made, and the
    // new callback is not called, so the phone's code on screen stays valid.
    corvanthe::showQRCodeDialogImpl(nullptr, [&](const juce::String& s) { second.push_back(s); });
    EXPECT_TRUE(second.empty());
    EXPECT_EQ(corvanthe::getOpenQRCodeDialogContent(), content);
    EXPECT_EQ(content->getSecret(), first[0]);

    corvanthe::closeQRCodeDialog();
    // The dialog counts as closed at once, before any message runs; the pump then lets the window
    // finish going before the next one opens.
    EXPECT_FALSE(corvanthe::isQRCodeDialogOpen());
    pumpMessages();
    corvanthe::showQRCodeDialogImpl(nullptr, [&](const juce::String& s) { second.push_back(s); });
    ASSERT_EQ(second.size(), 1u);
    EXPECT_NE(second[0], first[0]);

    // The dialog's own Close button, and the window goes on the next turn.
    juce::Component::SafePointer<juce::Component> window(corvanthe::getOpenQRCodeDialogContent()->getParentComponent());
    button(*corvanthe::getOpenQRCodeDialogContent(), "Close").triggerClick();
    pumpMessages();
    EXPECT_FALSE(corvanthe::isQRCodeDialogOpen());
    EXPECT_EQ(window.getComponent(), nullptr);
    // Closing with no dialog open must be harmless.
    corvanthe::closeQRCodeDialog();
}

// A phone's preset load, or any box, while the dialog shows: the box waits
// for the dialog to go rather than show over it.
TEST(PairingDialogWindow, ABoxRaisedWhileItShowsWaitsForItToGo)
{
    const TempHome home;
    RecordedBoxes boxes;
    corvanthe::showQRCodeDialogImpl(nullptr, [](const juce::String&) {});
    ASSERT_TRUE(corvanthe::isQRCodeDialogOpen());
    MessageBoxes::showMessage(juce::MessageBoxIconType::InfoIcon, "Preset Saved", "Drawbar settings saved to Preset 3 (Bank A)");
    pumpMessages();
    EXPECT_TRUE(boxes.shown.empty());

    corvanthe::closeQRCodeDialog();
    pumpMessages();
    EXPECT_EQ(boxes.titles(), juce::StringArray { "Preset Saved" });
}

} // namespace
