// The remote-control dot in the console's corner: green while a phone is
// paired, red otherwise; a click opens the pairing dialog. Its description
// shows as the tooltip (the console's tooltip window shows it on hover).
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace corvanthe {

class ConnectionIndicator : public juce::Component, public juce::SettableTooltipClient {
public:
    ConnectionIndicator();
    ~ConnectionIndicator() override;

    // Replaces the phone's description only when the given text is not empty.
    void setConnected(bool isConnected, const juce::String& clientInfo);
    void setClientInfo(const juce::String& clientInfo);
    bool isConnected() const { return connected; }
    const juce::String& getClientInfo() const { return clientInfo; }

    void mouseUp(const juce::MouseEvent& event) override;
    void paint(juce::Graphics& g) override;

    std::function<void()> onClick;

private:
    void update();

    bool connected = false;
    juce::String clientInfo;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ConnectionIndicator)
};

} // namespace corvanthe
