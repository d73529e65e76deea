// The pairing dialog: the organ's address, the port and a fresh pairing
// secret, as text and as a QR code for the phone to scan. Every opening and
// every "New Code" makes a new secret and reports it; the secret lives in
// memory only (the saved picture is readable by the owner alone).
#pragma once

#include "QRCodeComponent.h"
#include "common/Scheduler.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace corvanthe {

class QRCodeDialogContent : public juce::Component {
public:
    using SecretCallback = std::function<void(const juce::String& secret)>;
    // The machine's IPv4 addresses as dotted text, in the system's order.
    using AddressLister = std::function<juce::StringArray()>;

    static constexpr int remotePort = 9000;

    // Makes the first secret and reports it before returning. isServerListening
    // false shows that no phone can connect (the port could not be opened).
    explicit QRCodeDialogContent(SecretCallback onSecretChanged, bool isServerListening = true,
                                 Scheduler& scheduler = Scheduler::system(), AddressLister listAddresses = {});
    ~QRCodeDialogContent() override;

    void regenerateQRCode();
    juce::String getLocalIP() const;
    static juce::String chooseLocalIP(const juce::StringArray& addresses);
    static juce::String generateSecret();
    static juce::String generateQRContent(const juce::String& address, int port, const juce::String& secret);

    const juce::String& getQRText() const { return qrText; }
    const juce::String& getSecret() const { return secret; }

    void paint(juce::Graphics& g) override;
    void resized() override;

private:
    void copyToClipboard();
    void savePicture();
    void setStatus(const juce::String& text, juce::Colour colour);
    // Puts the button's text back after a delay, if the dialog still exists.
    void restoreTextLater(juce::TextButton& button, const juce::String& text, int delayMs);

    juce::Label titleLabel, instructionsLabel;
    QRCodeComponent qrComponent;
    juce::Label addressLabel, secretLabel, qrTextLabel, statusLabel;
    juce::TextButton newCodeButton { "New Code" }, copyButton { "Copy" }, savePngButton { "Save PNG" }, closeButton { "Close" };
    juce::String qrText;
    juce::String secret;
    SecretCallback onSecretChanged;
    bool isServerListening;
    Scheduler& scheduler;
    AddressLister listAddresses;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(QRCodeDialogContent)
};

// Message thread. Opens the one pairing dialog, or brings the open one to
// the front (its secret stays, the new callback is dropped). parent is not
// used: the window is centred on the screen.
void showQRCodeDialogImpl(juce::Component* parent, std::function<void(const juce::String&)> onSecretChanged,
                          bool isServerListening = true);
// Closes the open dialog as its close button would, and forgets it.
void closeQRCodeDialog();
bool isQRCodeDialogOpen();
// The open dialog's content, or null; for the owner's tests.
QRCodeDialogContent* getOpenQRCodeDialogContent();

} // namespace corvanthe
