/*
 * Draws a clickable dot from the stored connection state. Both setters end in update, which renews
 * the tooltip and requests a repaint, so the text and the colour change together.
 */
#include "ConnectionIndicator.h"

namespace corvanthe {

ConnectionIndicator::ConnectionIndicator()
{
    setMouseCursor(juce::MouseCursor::PointingHandCursor);
    setSize(20, 20);
    update();
}

ConnectionIndicator::~ConnectionIndicator() = default;

void ConnectionIndicator::setConnected(bool isConnected, const juce::String& info)
{
    connected = isConnected;
    if (info.isNotEmpty())
        clientInfo = info;
    update();
}

void ConnectionIndicator::setClientInfo(const juce::String& info)
{
    clientInfo = info;
    update();
}

void ConnectionIndicator::update()
{
    setTooltip(connected ? "Connected: " + clientInfo : juce::String("Disconnected - Click to show QR Code"));
    repaint();
}

void ConnectionIndicator::mouseUp(const juce::MouseEvent& event)
{
    // mouseWasClicked is false after a drag, so dragging from the dot opens nothing. An empty
    // onClick is skipped, as calling it would throw.
    if (event.mouseWasClicked() && onClick)
        onClick();
}

void ConnectionIndicator::paint(juce::Graphics& g)
{
    const auto dot = getLocalBounds().reduced(2).toFloat();
    g.setColour(connected ? juce::Colours::green : juce::Colours::red);
    g.fillEllipse(dot);
    g.setColour(juce::Colours::white);
    g.drawEllipse(dot, 1.0f);
}

} // namespace corvanthe
