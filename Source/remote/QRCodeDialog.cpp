/*
 * Builds the pairing dialog and keeps track of its one window. Each regenerateQRCode picks an
 * address, draws a secret, joins them with the port into the QR text and reports the secret
 * through the callback, so that the server can expect what the phone will scan. Copying uses that
 * same text, and saving uses the picture made from it. A weak pointer to the window lets the free
 * functions find, raise and close it. Opening goes through the queue of MessageBoxes, and the
 * pointer is set only once the window has been opened.
 */
#include "QRCodeDialog.h"

#include "common/MessageBoxes.h"
#include "common/Windows.h"
#include "PairingSecret.h"

namespace corvanthe {
namespace {

const juce::Colour background(0xff2a2a2a);
const juce::Colour quietGrey(0xff888888);

// Becomes null by itself when the window is deleted, so the functions below need no notice of its
// end.
juce::Component::SafePointer<juce::DialogWindow> currentQRDialogWindow;

juce::StringArray systemAddresses()
{
    juce::StringArray addresses;
    // The false leaves out IPv6 addresses, which chooseLocalIP would skip anyway.
    for (const auto& a : juce::IPAddress::getAllAddresses(false))
        addresses.add(a.toString());
    return addresses;
}

void style(juce::Label& label, float height, int styleFlags, juce::Colour colour)
{
    label.setFont(juce::Font(height, styleFlags));
    label.setColour(juce::Label::textColourId, colour);
    label.setJustificationType(juce::Justification::centred);
}

} // namespace

// The first secret is reported from inside this constructor, so whatever the callback touches must
// exist by then. An empty lister is replaced by the system's, which lets getLocalIP call it
// without a test.
QRCodeDialogContent::QRCodeDialogContent(SecretCallback onSecretChanged, bool isServerListening, Scheduler& scheduler,
                                         AddressLister listAddresses)
    : onSecretChanged(std::move(onSecretChanged)),
      isServerListening(isServerListening),
      scheduler(scheduler),
      listAddresses(listAddresses ? std::move(listAddresses) : AddressLister(systemAddresses))
{
    titleLabel.setText("Android Controller", juce::dontSendNotification);
    style(titleLabel, 20.0f, juce::Font::bold, juce::Colours::white);
    instructionsLabel.setText("Scan this QR code with Corvanthe Controller\nMake sure both devices are on the same WiFi network",
                              juce::dontSendNotification);
    style(instructionsLabel, 12.0f, juce::Font::plain, juce::Colour(0xffaaaaaa));
    style(addressLabel, 14.0f, juce::Font::bold, juce::Colour(0xff00ff00));
    style(secretLabel, 12.0f, juce::Font::plain, juce::Colour(0xffcccccc));
    style(qrTextLabel, 11.0f, juce::Font::italic, quietGrey);
    style(statusLabel, 11.0f, juce::Font::plain, quietGrey);
    addressLabel.setName("address");
    secretLabel.setName("secret");
    qrTextLabel.setName("qrText");
    statusLabel.setName("status");

    newCodeButton.onClick = [this] { regenerateQRCode(); };
    copyButton.onClick = [this] { copyToClipboard(); };
    savePngButton.onClick = [this] { savePicture(); };
    closeButton.onClick = [this] {
        // Looked up at the click, because the content has no parent window yet while it is being
        // constructed.
        if (auto* window = findParentComponentOfClass<juce::DialogWindow>())
            window->closeButtonPressed();
    };

    for (auto* child : std::initializer_list<juce::Component*> { &titleLabel, &instructionsLabel, &qrComponent, &addressLabel,
                                                                 &secretLabel, &qrTextLabel, &statusLabel, &newCodeButton,
                                                                 &copyButton, &savePngButton, &closeButton })
        addAndMakeVisible(child);

    regenerateQRCode();
    setSize(420, 540);
}

QRCodeDialogContent::~QRCodeDialogContent() = default;

void QRCodeDialogContent::regenerateQRCode()
{
    auto address = getLocalIP();
    if (address.isNotEmpty()) {
        setStatus("Ready to connect", quietGrey);
    } else {
        setStatus("Warning: No network IP found!", juce::Colours::red);
        // Loopback keeps the code well formed, but it names the phone itself once scanned, hence
        // the red warning.
        address = "127.0.0.1";
    }
    // A server that could not listen outweighs any address.
    if (!isServerListening)
        setStatus("Warning: port " + juce::String(remotePort) + " is in use, no phone can connect", juce::Colours::red);

    // If the random source fails the secret is empty. It is shown and reported like any other, and
    // PairingSecret::matches accepts no guess against it.
    secret = generateSecret();
    qrText = generateQRContent(address, remotePort, secret);
    addressLabel.setText(address + ":" + juce::String(remotePort), juce::dontSendNotification);
    secretLabel.setText("Secret: " + secret, juce::dontSendNotification);
    qrTextLabel.setText("QR: " + qrText, juce::dontSendNotification);
    qrComponent.setText(qrText);
    // Reported last, so a callback that asks for getSecret or getQRText already gets the new
    // values.
    if (onSecretChanged)
        onSecretChanged(secret);
}

juce::String QRCodeDialogContent::getLocalIP() const { return chooseLocalIP(listAddresses()); }

// Takes the first 192.168. address wherever it stands in the list, else the first one from the
// other two private ranges. An empty list, or one with only public addresses, gives an empty text.
juce::String QRCodeDialogContent::chooseLocalIP(const juce::StringArray& addresses)
{
    juce::String fallback;
    for (const auto& a : addresses) {
        if (a == "127.0.0.1" || a.containsChar(':'))
            continue;
        if (a.startsWith("192.168."))
            return a;
        // The first fallback is kept, yet the loop goes on, since a 192.168. address may still
        // follow.
        if (fallback.isNotEmpty())
            continue;
        if (a.startsWith("10.")) {
            fallback = a;
        } else if (a.startsWith("172.")) {
            // The number between the first two dots: 172.20. gives 20, inside the private block of
            // 16 to 31, while 172.32. is public and is passed over.
            const int second = a.fromFirstOccurrenceOf(".", false, false).upToFirstOccurrenceOf(".", false, false).getIntValue();
            if (second >= 16 && second <= 31)
                fallback = a;
        }
    }
    return fallback;
}

juce::String QRCodeDialogContent::generateSecret() { return PairingSecret::generate(); }

juce::String QRCodeDialogContent::generateQRContent(const juce::String& address, int port, const juce::String& secretText)
{
    // Neither an IPv4 address nor the secret contains a colon, so the reader can split the three
    // parts at the colons.
    return address + ":" + juce::String(port) + ":" + secretText;
}

void QRCodeDialogContent::copyToClipboard()
{
    juce::SystemClipboard::copyTextToClipboard(qrText);
    copyButton.setButtonText("Copied!");
    restoreTextLater(copyButton, "Copy", 1500);
}

void QRCodeDialogContent::savePicture()
{
    const auto file = juce::File::getSpecialLocation(juce::File::userDesktopDirectory).getChildFile("corvanthe_qr.png");
    if (qrComponent.saveToPNG(file)) {
        savePngButton.setButtonText("Saved!");
        setStatus("Saved: " + file.getFullPathName(), juce::Colours::green);
    } else {
        savePngButton.setButtonText("Error!");
        setStatus("Failed to save PNG", juce::Colours::red);
    }
    restoreTextLater(savePngButton, "Save PNG", 2000);
}

// The button must be a member of this dialog: the weak pointer watches the dialog alone, and the
// captured reference is valid just as long as the dialog lives.
void QRCodeDialogContent::restoreTextLater(juce::TextButton& button, const juce::String& text, int delayMs)
{
    scheduler.callAfterDelay(delayMs, [safe = juce::Component::SafePointer<QRCodeDialogContent>(this), &button, text] {
        if (safe != nullptr)
            button.setButtonText(text);
    });
}

void QRCodeDialogContent::setStatus(const juce::String& text, juce::Colour colour)
{
    statusLabel.setText(text, juce::dontSendNotification);
    statusLabel.setColour(juce::Label::textColourId, colour);
}

void QRCodeDialogContent::paint(juce::Graphics& g) { g.fillAll(background); }

void QRCodeDialogContent::resized()
{
    // Rows are cut from the top in reading order, so changing one height shifts everything below
    // it. At the initial width of 420, 380 pixels remain and the QR code gets its full 280.
    auto area = getLocalBounds().reduced(20);
    titleLabel.setBounds(area.removeFromTop(30));
    area.removeFromTop(5);
    instructionsLabel.setBounds(area.removeFromTop(40));
    area.removeFromTop(10);
    const int side = std::min(280, area.getWidth());
    qrComponent.setBounds(area.removeFromTop(side).withSizeKeepingCentre(side, side));
    area.removeFromTop(10);
    addressLabel.setBounds(area.removeFromTop(22));
    area.removeFromTop(3);
    secretLabel.setBounds(area.removeFromTop(18));
    area.removeFromTop(3);
    qrTextLabel.setBounds(area.removeFromTop(16));
    area.removeFromTop(5);
    statusLabel.setBounds(area.removeFromTop(20));
    area.removeFromTop(10);
    // Four buttons of 80 and three gaps of 10 make the 350, which is what centres the row; another
    // button needs a wider row.
    auto row = area.removeFromTop(32).withSizeKeepingCentre(350, 32);
    for (auto* button : { &newCodeButton, &copyButton, &savePngButton, &closeButton }) {
        button->setBounds(row.removeFromLeft(80));
        row.removeFromLeft(10);
    }
}

void showQRCodeDialogImpl(juce::Component*, std::function<void(const juce::String&)> onSecretChanged, bool isServerListening)
{
    // A window hidden by its close button is on its way out: a new one opens.
    if (isQRCodeDialogOpen()) {
        Windows::bringToFront(*currentQRDialogWindow);
        return;
    }
    // In the line of the boxes: one raised meanwhile (a phone's preset load)
    // waits until the dialog has gone.
    MessageBoxes::showWindow([onSecretChanged = std::move(onSecretChanged), isServerListening](MessageBoxes::Closed closed) {
        // This may run after the outer function has returned, so the lambda holds its own callback
        // and flag and no reference to the arguments.
        juce::DialogWindow::LaunchOptions options;
        options.dialogTitle = "QR Code - Android Controller";
        options.dialogBackgroundColour = background;
        // The window owns the content and deletes it along with itself.
        options.content.setOwned(new QRCodeDialogContent(onSecretChanged, isServerListening));
        options.escapeKeyTriggersCloseButton = true;
        options.useNativeTitleBar = true;
        options.resizable = false;
        // Hidden by its close button, then deleted by the modal manager on the
        // next turn of the message loop.
        auto* window = options.create();
        // Calling closed when the modal state ends tells MessageBoxes that this window is done, so
        // those waiting behind it can follow. The modal result is not used.
        Windows::open(*window, Windows::Options().modal([closed](int) { closed(); }).deletedAtItsEnd());
        currentQRDialogWindow = window;
    });
}

void closeQRCodeDialog()
{
    if (auto* window = currentQRDialogWindow.getComponent())
        window->closeButtonPressed();
    // The window is deleted only later; dropping the pointer now makes getOpenQRCodeDialogContent
    // return null from here on.
    currentQRDialogWindow = nullptr;
}

// The visibility test covers the time between hiding and deletion, when the pointer is still set.
bool isQRCodeDialogOpen() { return currentQRDialogWindow != nullptr && currentQRDialogWindow->isVisible(); }

// Does not test visibility, so it can still return the content of a window that is hidden but not
// yet deleted.
QRCodeDialogContent* getOpenQRCodeDialogContent()
{
    return currentQRDialogWindow != nullptr ? dynamic_cast<QRCodeDialogContent*>(currentQRDialogWindow->getContentComponent())
                                            : nullptr;
}

} // namespace corvanthe
