/*
 * Shows the sound's state as a lamp and a label, both driven by the silent flag. Text changes go
 * through setLine, which sets visibility, colours and the standing-out flag together. showSilent
 * also remembers its text, so settle can restore it after standOut has put another in its place.
 */
#include "SoundStatus.h"

namespace {
const juce::Colour lampLit { 0xff3ddc57 };
const juce::Colour lampDark { 0xff8a1010 };
const juce::Colour lineText { 0xffffd0d0 };
const juce::Colour standingOutText { 0xff1a1a1a };
const juce::Colour standingOutFill { 0xffffc040 };
constexpr int gap = 6;
}  // namespace

SoundStatus::SoundStatus()
{
    setInterceptsMouseClicks(false, false);
    line.setFont(juce::Font(13.0f, juce::Font::bold));
    line.setJustificationType(juce::Justification::centredRight);
    // A scale of 1 keeps the label from squeezing the letters of a line that is too long.
    line.setMinimumHorizontalScale(1.0f);
    line.setInterceptsMouseClicks(false, false);
    addChildComponent(line);
    setLine({}, false);
}

SoundStatus::~SoundStatus() = default;

void SoundStatus::showSilent(const juce::String& text)
{
    // Set before setLine, which reads it to decide whether the line shows.
    silent = true;
    silentLine = text;
    setLine(text, false);
}

void SoundStatus::showSounding()
{
    silent = false;
    setLine({}, false);
}

void SoundStatus::standOut(const juce::String& text)
{
    // Ignored while sounding; silentLine stays untouched for settle.
    if (silent)
        setLine(text, true);
}

void SoundStatus::settle()
{
    if (standingOut)
        setLine(silentLine, false);
}

void SoundStatus::setLine(const juce::String& text, bool standsOut)
{
    line.setText(text, juce::dontSendNotification);
    line.setVisible(silent && text.isNotEmpty());
    standingOut = standsOut;
    line.setColour(juce::Label::textColourId, standsOut ? standingOutText : lineText);
    line.setColour(juce::Label::backgroundColourId, standsOut ? standingOutFill : juce::Colours::transparentBlack);
    repaint();
}

void SoundStatus::resized()
{
    auto area = getLocalBounds();
    // Keeps 18 pixels at the right: 12 for the lamp, 6 between.
    area.removeFromRight(lampSize + gap);
    line.setBounds(area);
}

void SoundStatus::paint(juce::Graphics& g)
{
    const auto lamp = getLocalBounds().removeFromRight(lampSize).withSizeKeepingCentre(lampSize, lampSize).toFloat();
    g.setColour(silent ? lampDark : lampLit);
    g.fillEllipse(lamp);
    g.setColour(juce::Colours::black.withAlpha(0.6f));
    g.drawEllipse(lamp.reduced(0.5f), 1.0f);
}
