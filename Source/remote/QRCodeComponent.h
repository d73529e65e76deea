// Shows a text as a QR code with a four-module quiet zone, and saves it as a
// PNG picture.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace qrcodegen {
class QrCode;
}

namespace corvanthe {

class QRCodeComponent : public juce::Component {
public:
    QRCodeComponent();
    ~QRCodeComponent() override;

    // Encodes the UTF-8 text at medium error correction; a text too long for
    // any code leaves no code (the view then says so).
    void setText(const juce::String& text);
    const juce::String& getText() const { return text; }
    bool hasCode() const { return qrCode != nullptr; }

    // The largest whole-module picture that fits in size x size pixels; an
    // invalid image without a code.
    juce::Image createBitmapForSize(int size) const;
    // The picture for 512 pixels, readable by the owner alone (it holds the
    // pairing secret). False without a code or when the file cannot be written.
    bool saveToPNG(const juce::File& file) const;

    void paint(juce::Graphics& g) override;

private:
    std::unique_ptr<qrcodegen::QrCode> qrCode;
    juce::String text;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(QRCodeComponent)
};

} // namespace corvanthe
