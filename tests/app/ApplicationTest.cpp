// The application object's start-up on the real engine and the test output.
#include "CorvantheApplication.h"
#include "ManualScheduler.h"
#include "MessagePump.h"
#include "TestAudioDevice.h"

#include <gtest/gtest.h>

namespace {

struct FormatCase {
    const char* name;
    const char* settingsXml;  // null: no settings.xml
    int sampleRate, bufferSize;
};

class ApplicationFormat : public testing::TestWithParam<FormatCase> {};

TEST_P(ApplicationFormat, EngineRunsInTheChosenFormatBeforeTheWindowOpens)
{
    const auto& c = GetParam();
    TestAudioDevice device;
    if (c.settingsXml)
        device.home().tree().write(".config/CorvantheV2Dirty/settings.xml", c.settingsXml);
    ManualScheduler clock;
    CorvantheApplication app(clock);
    app.initialise({});
    ASSERT_NE(app.getEngine(), nullptr);
    EXPECT_TRUE(app.getEngine()->isRunning());
    EXPECT_EQ(app.getEngine()->getSampleRate(), c.sampleRate);
    EXPECT_EQ(app.getEngine()->getBufferSize(), c.bufferSize);

    auto* window = app.getMainWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->getName(), "CorvantheV2 Clean");
    EXPECT_FALSE(window->isResizable());
    ASSERT_NE(window->getContentComponent(), nullptr);
    EXPECT_EQ(window->getContentComponent()->getBounds().getWidth(), 1200);
    EXPECT_EQ(window->getContentComponent()->getBounds().getHeight(), 690);
    pumpMessages();
    app.shutdown();
    EXPECT_EQ(app.getMainWindow(), nullptr);
    EXPECT_EQ(app.getEngine(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Settings, ApplicationFormat,
    testing::Values(FormatCase { "NoSettings", nullptr, 48000, 256 },
                    FormatCase { "Stored", R"(<CorvantheSettings><Audio sampleRate="44100" bufferSize="128"/></CorvantheSettings>)",
                                 44100, 128 },
                    // Inside the engine's range but not the settings': the settings' defaults.
                    FormatCase { "BufferTooLarge", R"(<CorvantheSettings><Audio sampleRate="48000" bufferSize="4096"/></CorvantheSettings>)",
                                 48000, 512 },
                    FormatCase { "ForeignFile", "<Foo/>", 48000, 512 }),
    [](const auto& info) { return info.param.name; });

} // namespace
