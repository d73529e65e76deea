#include "MidiLearnComponent.h"

#include "common/Windows.h"

#include <utility>

MidiLearnComponent::MidiLearnComponent(Scheduler& scheduler) : scheduler(scheduler)
{
    setAlwaysOnTop(true);
    setVisible(false);
    cancelButton.setColour(juce::TextButton::buttonColourId, juce::Colour(0xff8b0000));
    cancelButton.setColour(juce::TextButton::textColourOffId, juce::Colours::white);
    cancelButton.onClick = [this] { cancel(); };
    addChildComponent(cancelButton);
    setWantsKeyboardFocus(true);
}

MidiLearnComponent::~MidiLearnComponent()
{
    // Going with the console: the windows it hid go too, and are not shown again.
    for (auto& window : listenedWindows)
        if (window != nullptr)
            window->removeKeyListener(this);
}

void MidiLearnComponent::startLearning(const juce::String& name)
{
    learningName = name;
    learning = true;
    setVisible(true);
    cancelButton.setVisible(true);
    setInterceptsMouseClicks(true, true);
    ++blinkGeneration;
    scheduleBlink();
    // None has them while the menu that started learning has the system's
    // focus: the last to have them in the console's window.
    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    if (focused == nullptr && getTopLevelComponent() != this)
        focused = Windows::lastFocusIn(*getTopLevelComponent());
    if (focused != this)
        hadTheKeys = focused;
    takeTheFront();
    // The console's window in front with the keys, kept until the window
    // system has given it the focus: under a manager whose focus follows the
    // pointer, the windows just hidden leave it to none of ours.
    Windows::giveFocus(*this);
    resized();
    repaint();
}

void MidiLearnComponent::stopLearning()
{
    learning = false;
    learningName.clear();
    ++blinkGeneration;
    setVisible(false);
    cancelButton.setVisible(false);
    setInterceptsMouseClicks(false, false);
    giveBackTheFront();
    if (auto* back = std::exchange(hadTheKeys, nullptr).getComponent(); back != nullptr && back->isShowing())
        Windows::giveFocus(*back);
}

void MidiLearnComponent::takeTheFront()
{
    auto* own = getTopLevelComponent();
    if (own == this)
        return;  // not on a console
    const auto listenIn = [this](juce::Component* window) {
        window->addKeyListener(this);
        listenedWindows.emplace_back(window);
    };
    listenIn(own);
    // Every other window of the organ that shows now: the controls window
    // learning was started from, the recorder, a settings window.
    for (auto* window : Windows::stepAside(*this))
        listenIn(window);
}

void MidiLearnComponent::giveBackTheFront()
{
    for (auto& window : listenedWindows)
        if (window != nullptr)
            window->removeKeyListener(this);
    listenedWindows.clear();
    Windows::stepBack();
}

void MidiLearnComponent::cancel()
{
    if (onCancel)
        onCancel();
    stopLearning();
}

void MidiLearnComponent::scheduleBlink()
{
    juce::Component::SafePointer<MidiLearnComponent> safe(this);
    scheduler.callAfterDelay(blinkIntervalMs, [safe, generation = blinkGeneration] {
        if (safe == nullptr || safe->blinkGeneration != generation)
            return;
        safe->blinkOn = !safe->blinkOn;
        safe->repaint();
        safe->scheduleBlink();
    });
}

bool MidiLearnComponent::keyPressed(const juce::KeyPress& key)
{
    if (!learning || key != juce::KeyPress::escapeKey)
        return false;
    cancel();
    return true;
}

bool MidiLearnComponent::keyPressed(const juce::KeyPress& key, juce::Component*)
{
    return keyPressed(key);
}

void MidiLearnComponent::resized()
{
    if (learning)
        cancelButton.setBounds((getWidth() - 150) / 2, getHeight() / 2 + 60, 150, 35);
}

void MidiLearnComponent::paint(juce::Graphics& g)
{
    if (!learning)
        return;
    g.fillAll(juce::Colours::black.withAlpha(0.7f));
    g.setColour(blinkOn ? juce::Colours::orange : juce::Colours::red);
    g.drawRect(getLocalBounds(), 3);

    auto area = getLocalBounds().reduced(50);
    g.setColour(juce::Colours::white);
    g.setFont(juce::Font(24.0f));
    g.drawText("MIDI Learning: " + learningName, area.removeFromTop(40), juce::Justification::centred, true);
    area.removeFromTop(20);
    g.setColour(juce::Colours::lightgrey);
    g.setFont(juce::Font(16.0f));
    g.drawText("Move a control on your MIDI device...", area.removeFromTop(30), juce::Justification::centred, true);
    area.removeFromTop(10);
    g.setColour(juce::Colour(0xffaaaaaa));
    g.setFont(juce::Font(14.0f));
    g.drawText("Press ESC or click Cancel to abort", area.removeFromTop(25), juce::Justification::centred, true);
}
