/*
 * Makes a JUCE slider show its value as the height of a picture. The constructor fixes the range
 * and picks the picture from the footage's colour name, and paint() then places it through
 * getPictureBounds() at the current value. Where no picture was loaded, paint() draws a filled bar
 * in getDrawbarColour() instead. The bottom row of the component is kept for the footage, in a
 * type size fitted to the whole set of footages.
 */
#include "DrawbarComponent.h"

#include "BuiltInImages.h"
#include "common/FittedText.h"

namespace {
constexpr int labelRowHeight = 20;
constexpr float pictureHeight = 100.0f;
// The picture rises this far from value 0 to value 8.
constexpr float pictureTravel = 65.0f;
const juce::Colour brown { 0xff8b4513 };
// Kept clear on each side of a footage, so two neighbours never touch.
constexpr int footageMargin = 2;
}

DrawbarComponent::DrawbarComponent(const juce::String& footageToUse, bool isPedalDrawbar)
    : footage(footageToUse), isPedal(isPedalDrawbar)
{
    setSliderStyle(LinearVertical);
    setTextBoxStyle(NoTextBox, true, 0, 0);
    setRange(0.0, 8.0, 1.0);
    setValue(0.0, juce::sendNotificationAsync);
    loadDrawbarImage();
}

DrawbarComponent::~DrawbarComponent() = default;

juce::String DrawbarComponent::getColourForHarmonic(const juce::String& footage, bool isPedal)
{
    // The pedal is settled first and has no empty answer: 2 2/3' is white here but black on a
    // manual.
    if (isPedal)
        return (footage == "16'" || footage == "5 1/3'") ? "brown" : "white";
    if (footage == "16'" || footage == "5 1/3'" || footage == "1 1/3'")
        return "brown";
    if (footage == "8'" || footage == "4'" || footage == "2'" || footage == "1'")
        return "white";
    if (footage == "2 2/3'" || footage == "1 3/5'")
        return "black";
    // An unknown footage on a manual has no colour name, so loadDrawbarImage() loads nothing and
    // getDrawbarColour() falls through to black.
    return {};
}

juce::Colour DrawbarComponent::getDrawbarColour(const juce::String& footage, bool isPedal)
{
    const auto name = getColourForHarmonic(footage, isPedal);
    if (name == "brown")
        return brown;
    if (name == "white")
        return juce::Colours::white;
    return juce::Colours::black;
}

void DrawbarComponent::loadDrawbarImage()
{
    const auto name = getColourForHarmonic(footage, isPedal);
    using BuiltInImages::Picture;
    if (name == "black")
        drawbarImage = BuiltInImages::get(Picture::drawbarBlack);
    else if (name == "brown")
        drawbarImage = BuiltInImages::get(Picture::drawbarBrown);
    else if (name == "white")
        drawbarImage = BuiltInImages::get(Picture::drawbarWhite);
    // Keeps the picture's proportions at the drawn height: 40 by 200 pixels gives 100 / 200 * 40 =
    // 20. Without a picture the default width stays, and nothing is divided by a height of 0.
    if (drawbarImage.isValid())
        displayWidth = pictureHeight / static_cast<float>(drawbarImage.getHeight()) *
                       static_cast<float>(drawbarImage.getWidth());
}

juce::Rectangle<int> DrawbarComponent::getPictureBounds() const
{
    if (!drawbarImage.isValid())
        return {};
    const auto n = static_cast<float>((getValue() - getMinimum()) / (getMaximum() - getMinimum()));
    const float w = static_cast<float>(getWidth());
    // Centred across the width. The top is 100 at value 0 and 35 at value 8; value 4 gives 67.5,
    // cut to 67.
    return { static_cast<int>((w - displayWidth) * 0.5f), static_cast<int>(pictureHeight - pictureTravel * n),
             static_cast<int>(displayWidth), static_cast<int>(pictureHeight) };
}

juce::Rectangle<int> DrawbarComponent::getFootageArea() const
{
    const auto bounds = getLocalBounds();
    return bounds.withTop(bounds.getBottom() - labelRowHeight).reduced(footageMargin, 0);
}

juce::Font DrawbarComponent::getFootageFont() const
{
    juce::StringArray footages { "16'", "5 1/3'", "8'", "4'", "2 2/3'", "2'", "1 3/5'", "1 1/3'", "1'" };
    // A footage outside the list still takes part in the fitting, so its own text is measured too.
    footages.addIfNotAlreadyThere(footage);
    return FittedText::fontFor(footages, 10.0f, static_cast<float>(getFootageArea().getWidth()));
}

void DrawbarComponent::paint(juce::Graphics& g)
{
    const auto bounds = getLocalBounds();
    const auto bar = bounds.withTrimmedBottom(labelRowHeight);

    if (drawbarImage.isValid()) {
        juce::Graphics::ScopedSaveState saved(g);
        // At low values the picture reaches far down (from 100 to 200 at value 0); the clip keeps
        // it off the footage row, and the saved state lifts the clip again before the text is
        // drawn.
        g.reduceClipRegion(bar);
        g.setOpacity(1.0f);
        g.drawImage(drawbarImage, getPictureBounds().toFloat());
    } else {
        // Fills from the bottom as the value rises (the picture's opposite
        // sense; only a fallback).
        const auto n = static_cast<float>((getValue() - getMinimum()) / (getMaximum() - getMinimum()));
        // The empty height above the fill: a bar 160 high at value 6 gives 0.25 * 160 = 40,
        // leaving 120 filled.
        const float t = (1.0f - n) * static_cast<float>(bar.getHeight());
        g.setColour(juce::Colour(0xff404040));
        g.fillRect(bar);
        g.setColour(getDrawbarColour(footage, isPedal));
        g.fillRect(bar.getX(), bar.getY() + static_cast<int>(t), bar.getWidth(),
                   juce::jmax(0, bar.getHeight() - static_cast<int>(t)));
        g.setColour(juce::Colours::black);
        g.drawRect(bar, 1);
        g.setColour(juce::Colour(0xffc0c0c0));
        // A grip 6 pixels high, centred on the upper edge of the fill.
        g.fillRect(juce::Rectangle<float>(static_cast<float>(bar.getX() + 1), static_cast<float>(bar.getY()) + t - 3.0f,
                                          static_cast<float>(bar.getWidth() - 2), 6.0f));
    }

    g.setColour(juce::Colours::white);
    g.setFont(getFootageFont());
    g.drawText(footage, getFootageArea(), juce::Justification::centred, false);
}
