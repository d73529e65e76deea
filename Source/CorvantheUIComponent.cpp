#include "CorvantheUIComponent.h"

#include <iostream>

namespace {

constexpr int consoleWidth = 1200;
constexpr int consoleHeight = 690;

void log(const juce::String& line) { std::cout << line << std::endl; }

struct OverlayStep {
    int delayMs;
    const char* status;
    float progress;
};
const OverlayStep startupSteps[] = {
    { 500, "Warming up DSP...", 0.1f },          { 1000, "Stabilizing oscillators...", 0.2f },
    { 1500, "Initializing reverb...", 0.3f },    { 2000, "Starting Leslie rotor...", 0.4f },
    { 2500, "Loading MIDI configuration...", 0.5f }, { 3000, "Audio warm-up complete...", 0.6f },
    { 3500, "Fading in audio...", 0.7f },        { 4000, "Almost ready...", 0.8f },
    { 4500, "Finalizing...", 0.9f },             { 5000, "Ready!", 1.0f },
};
constexpr int startupOverlayEndMs = 5300;

} // namespace

CorvantheUIComponent::CorvantheUIComponent(CorvantheAudioEngine* engine, Scheduler& s)
    : scheduler(s), audioEngine(engine)
{
    settingsManager = std::make_unique<SettingsManager>();

    menuBar.setModel(this);
    addAndMakeVisible(menuBar);

    const auto settings = settingsManager->loadSettings();
    expressionMin = settings.expressionMin;
    expressionMax = settings.expressionMax;

    loadingOverlay = std::make_unique<LoadingOverlay>();
    addChildComponent(*loadingOverlay);
    juce::MessageManager::callAsync([safe = safeThis] {
        if (safe != nullptr)
            safe->showStartupLoadingOverlay();
    });

    setSize(consoleWidth, consoleHeight);
    setWantsKeyboardFocus(true);
    log("\n=== TAILLE FENETRE ===");
    log("Largeur : " + juce::String(consoleWidth) + " px");
    log("Hauteur : " + juce::String(consoleHeight) + " px");
    log("======================\n");
    centreWithSize(consoleWidth, consoleHeight);

    afterDelay(500, [](CorvantheUIComponent& console) { console.initializeCorvanthe(); });
}

CorvantheUIComponent::~CorvantheUIComponent()
{
    log("=== CorvantheUI Destruction ===");
    if (isEngineRunning()) {
        log("Stopping audio engine...");
        audioEngine->stop();
        log("Audio engine stopped successfully");
    }
    log("Listeners claviers UI detaches");
    menuBar.setModel(nullptr);
    log("=== CorvantheUI Destruction COMPLETE ===");
}

void CorvantheUIComponent::afterDelay(int milliseconds, std::function<void(CorvantheUIComponent&)> step)
{
    scheduler.callAfterDelay(milliseconds, [safe = safeThis, step = std::move(step)] {
        if (safe != nullptr)
            step(*safe);
    });
}

void CorvantheUIComponent::initializeCorvanthe()
{
    if (!isEngineRunning())
        return;
    audioEngine->handleNoteOn(0, 60, 100);
    afterDelay(1000, [](CorvantheUIComponent& console) {
        if (console.audioEngine != nullptr)
            console.audioEngine->handleNoteOff(0, 60);
    });
}

void CorvantheUIComponent::setOverlayStep(const juce::String& status, float progress)
{
    loadingOverlay->status = status;
    loadingOverlay->progress = progress;
    loadingOverlay->showProgress = true;
    loadingOverlay->repaint();
}

void CorvantheUIComponent::showStartupLoadingOverlay()
{
    if (loadingOverlay == nullptr)
        return;
    loadingOverlay->setBounds(getLocalBounds());
    loadingOverlay->title = "Starting Corvanthe...";
    loadingOverlay->status = {};
    loadingOverlay->progress = 0.0f;
    loadingOverlay->showProgress = false;
    loadingOverlay->setVisible(true);
    loadingOverlay->toFront(false);
    loadingOverlay->startTimerHz(30);
    setOverlayStep("Initializing audio engine...", 0.05f);
    loadingOverlay->toFront(false);

    // Each step posts once more, so it runs after whatever the delay's
    // moment already queued, and checks the console and overlay again then.
    const auto post = [](std::function<void(CorvantheUIComponent&)> action) {
        return [action = std::move(action)](CorvantheUIComponent& console) {
            juce::MessageManager::callAsync([safe = console.safeThis, action] {
                if (safe != nullptr && safe->loadingOverlay != nullptr)
                    action(*safe);
            });
        };
    };
    for (const auto& step : startupSteps)
        afterDelay(step.delayMs, post([step](CorvantheUIComponent& console) {
                       console.setOverlayStep(step.status, step.progress);
                   }));
    afterDelay(startupOverlayEndMs, post([](CorvantheUIComponent& console) {
                   console.loadingOverlay->stopTimer();
                   console.loadingOverlay->setVisible(false);
               }));
}

void CorvantheUIComponent::paint(juce::Graphics& g) { g.fillAll(juce::Colour(0xff2a2a2a)); }

void CorvantheUIComponent::resized()
{
    log("Taille fenetre: " + juce::String(getWidth()) + " x " + juce::String(getHeight()) + " px");
    auto area = getLocalBounds();
    menuBar.setBounds(area.removeFromTop(25));
    if (loadingOverlay != nullptr) {
        loadingOverlay->setBounds(getLocalBounds());
        loadingOverlay->toFront(false);
    }
}

// The menus are filled in by the menu work; until then the bar is empty.
juce::StringArray CorvantheUIComponent::getMenuBarNames() { return {}; }
juce::PopupMenu CorvantheUIComponent::getMenuForIndex(int, const juce::String&) { return {}; }
void CorvantheUIComponent::menuItemSelected(int, int) {}

void CorvantheUIComponent::timerCallback() { stopTimer(); }
