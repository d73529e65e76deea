/*
 * Keeps a text's QR code as a grid of modules and draws it afresh at the size asked for. Painting
 * and saving both go through createBitmapForSize, so the screen and the PNG show the same modules.
 * Until setText has succeeded that picture is invalid, which paint turns into an error text and
 * saveToPNG into false.
 */
#include "QRCodeComponent.h"

#include "common/FileStore.h"

#include <qrcodegen.hpp>

namespace corvanthe {
namespace {
constexpr int quietZoneModules = 4;
constexpr int savedPictureSize = 512;
} // namespace

// Defined here, where QrCode is a complete type: the header only declares it, and unique_ptr needs
// the full type to delete it.
QRCodeComponent::QRCodeComponent() = default;
QRCodeComponent::~QRCodeComponent() = default;

void QRCodeComponent::setText(const juce::String& newText)
{
    text = newText;
    try {
        qrCode = std::make_unique<qrcodegen::QrCode>(qrcodegen::QrCode::encodeText(text.toRawUTF8(), qrcodegen::QrCode::Ecc::MEDIUM));
    } catch (const qrcodegen::data_too_long&) {
        qrCode.reset();
    }
    repaint();
}

juce::Image QRCodeComponent::createBitmapForSize(int size) const
{
    if (qrCode == nullptr)
        return {};
    const int modules = qrCode->getSize();
    // Whole pixels per module keep the edges sharp, with one pixel as the least. For 512 pixels
    // and 29 modules, 512 / 37 gives 13, so the picture is 481 pixels wide.
    const int scale = std::max(1, size / (modules + 2 * quietZoneModules));
    const int side = scale * (modules + 2 * quietZoneModules);
    juce::Image image(juce::Image::RGB, side, side, false);
    juce::Graphics g(image);
    g.fillAll(juce::Colours::white);
    g.setColour(juce::Colours::black);
    for (int y = 0; y < modules; ++y)
        for (int x = 0; x < modules; ++x)
            if (qrCode->getModule(x, y))
                g.fillRect((x + quietZoneModules) * scale, (y + quietZoneModules) * scale, scale, scale);
    return image;
}

bool QRCodeComponent::saveToPNG(const juce::File& file) const
{
    const auto image = createBitmapForSize(savedPictureSize);
    if (!image.isValid())
        return false;
    juce::MemoryOutputStream png;
    if (!juce::PNGImageFormat().writeImageToStream(image, png))
        return false;
    return FileStore::write(file, png.getData(), png.getDataSize(), FileStore::Permissions::ownerOnly).wasOk();
}

void QRCodeComponent::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colours::white);
    const auto image = createBitmapForSize(std::min(getWidth(), getHeight()));
    if (image.isValid()) {
        g.drawImageAt(image, (getWidth() - image.getWidth()) / 2, (getHeight() - image.getHeight()) / 2);
    } else {
        g.setColour(juce::Colours::red);
        g.setFont(14.0f);
        g.drawText("QR Code Error", getLocalBounds(), juce::Justification::centred);
    }
}

} // namespace corvanthe
