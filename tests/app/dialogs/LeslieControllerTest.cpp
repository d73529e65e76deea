/*
 * Checks that a LeslieController stores what its named setters are given, without clamping, and
 * that with an engine connected the rotor values alone are passed on. One table of accessors
 * drives the first two tests: each row is written through its named setter, then read back by name
 * and by index in one, from the running engine's rotor fields in the other. The third test covers
 * order: values set before the engine is connected stay in the controller, and neither connecting
 * nor resetting sends them.
 */
#include "dialogs/LeslieController.h"
#include "LeslieTestSupport.h"

#include <functional>

namespace {

using namespace LeslieParameters;

// Each named accessor pair, with the table row it must reach.
struct Accessor {
    const char* name;
    int index;
    std::function<double(const LeslieController&)> get;
    std::function<void(LeslieController&, double)> set;
    // Compared exactly with the getter's result widened to double, so fractional defaults need the
    // f suffix: 2.7456f matches, the double 2.7456 would not.
    double expectedDefault;
};

// The name serves as the trace text and is pasted after get and set, so HornLeak calls getHornLeak
// and setHornLeak. The index is passed apart from it, which lets the test catch an accessor wired
// to another row.
#define FLOAT_ACCESSOR(Name, index, def)                                                                   \
    Accessor { #Name, index, [](const LeslieController& c) { return double(c.get##Name()); },              \
               [](LeslieController& c, double v) { c.set##Name(float(v)); }, def }
#define INT_ACCESSOR(Name, index, def)                                                                     \
    Accessor { #Name, index, [](const LeslieController& c) { return double(c.get##Name()); },              \
               [](LeslieController& c, double v) { c.set##Name(int(v)); }, def }

const std::vector<Accessor>& accessors()
{
    static const std::vector<Accessor> all = {
        INT_ACCESSOR(HornFilterAType, hornFilterAType, 0),
        FLOAT_ACCESSOR(HornFilterAFrequency, hornFilterAFrequency, 4500),
        FLOAT_ACCESSOR(HornFilterAQ, hornFilterAQ, 2.7456f),
        FLOAT_ACCESSOR(HornFilterAGain, hornFilterAGain, -30),
        INT_ACCESSOR(HornFilterBType, hornFilterBType, 7),
        FLOAT_ACCESSOR(HornFilterBFrequency, hornFilterBFrequency, 300),
        FLOAT_ACCESSOR(HornFilterBQ, hornFilterBQ, 1.0),
        FLOAT_ACCESSOR(HornFilterBGain, hornFilterBGain, -30),
        INT_ACCESSOR(DrumFilterType, drumFilterType, 8),
        FLOAT_ACCESSOR(DrumFilterFrequency, drumFilterFrequency, 811.9695f),
        FLOAT_ACCESSOR(DrumFilterQ, drumFilterQ, 1.6016f),
        FLOAT_ACCESSOR(DrumFilterGain, drumFilterGain, -38.9291f),
        FLOAT_ACCESSOR(HornCombAFeedback, hornCombAFeedback, -0.55f),
        INT_ACCESSOR(HornCombADelay, hornCombADelay, 38),
        FLOAT_ACCESSOR(HornCombBFeedback, hornCombBFeedback, -0.3508f),
        INT_ACCESSOR(HornCombBDelay, hornCombBDelay, 120),
        FLOAT_ACCESSOR(HornRPMSlow, hornRpmSlow, 40.32f),
        FLOAT_ACCESSOR(HornRPMFast, hornRpmFast, 423.36f),
        FLOAT_ACCESSOR(DrumRPMSlow, drumRpmSlow, 36.0),
        FLOAT_ACCESSOR(DrumRPMFast, drumRpmFast, 357.3f),
        FLOAT_ACCESSOR(HornAcceleration, hornAcceleration, 0.161f),
        FLOAT_ACCESSOR(HornDeceleration, hornDeceleration, 0.321f),
        FLOAT_ACCESSOR(DrumAcceleration, drumAcceleration, 4.127f),
        FLOAT_ACCESSOR(DrumDeceleration, drumDeceleration, 1.371f),
        FLOAT_ACCESSOR(HornRadius, hornRadius, 17.0),
        FLOAT_ACCESSOR(DrumRadius, drumRadius, 22.0),
        FLOAT_ACCESSOR(HornLevel, hornLevel, 0.7f),
        FLOAT_ACCESSOR(HornLeak, hornLeak, 0.15f),
        FLOAT_ACCESSOR(DrumMicWidth, drumMicWidth, 0.0),  // closed, unlike a new preset's 0.5
        FLOAT_ACCESSOR(HornMicWidth, hornMicWidth, 0.0),
    };
    return all;
}

TEST(LeslieController, StartsAtTheDefaultsAndEachSetterStoresItsOwnValueUnchecked)
{
    // A parameter added without a row here stops the test; the loop below would otherwise pass
    // over it.
    ASSERT_EQ(accessors().size(), size_t(numParameters));
    for (const auto& a : accessors()) {
        SCOPED_TRACE(a.name);
        // A new controller per row keeps the 50000 of earlier rows out of the check of the other
        // values.
        LeslieController controller;
        EXPECT_EQ(a.get(controller), a.expectedDefault);
        // Far outside every range: the controller does not clamp.
        a.set(controller, 50000);
        EXPECT_EQ(a.get(controller), 50000.0);
        EXPECT_EQ(controller.getValue(a.index), 50000.0);
        for (int other = 0; other < numParameters; ++other) {
            if (other != a.index) {
                EXPECT_EQ(controller.getValue(other), LeslieController::defaultValue(other)) << other;
            }
        }
    }
}

// The eight rotor setters reach the engine through the facade, which clamps
// to the engine's own ranges; the other twenty-two never do.
TEST(LeslieControllerWithEngine, RotorSettersReachTheEngineAndNothingElseDoes)
{
    RunningEngine engine;
    const auto before = rotorFields(engine.whirl());
    for (const auto& a : accessors()) {
        SCOPED_TRACE(a.name);
        LeslieController controller;
        controller.setAudioEngine(&engine.facade);
        const auto& p = parameters[static_cast<size_t>(a.index)];
        // Stays inside the table's range so that the engine's clamp leaves it alone: a range of
        // 100 to 900 gives 100 + 800 * 0.25 = 300. Integers take the minimum plus one, which has
        // no fraction to lose in the setter's int cast.
        const double inRange = p.isInteger ? p.minimum + 1 : p.minimum + (p.maximum - p.minimum) * 0.25;
        a.set(controller, inRange);
        const auto after = rotorFields(engine.whirl());
        for (int r = 0; r < 8; ++r) {
            // Relies on the eight rotor parameters being consecutive from hornRpmSlow, in the
            // order rotorFields returns them.
            const int index = hornRpmSlow + r;
            if (index == a.index) {
                EXPECT_FLOAT_EQ(after[static_cast<size_t>(r)], float(inRange));
            } else {
                // For a row that is no rotor parameter, all eight fields take this branch.
                EXPECT_EQ(after[static_cast<size_t>(r)], before[static_cast<size_t>(r)]) << "rotor " << r;
            }
        }
        // Put the engine back, so the next row starts from the same state.
        for (int r = 0; r < 8; ++r)
            controller.setValue(hornRpmSlow + r, before[static_cast<size_t>(r)]);
    }

    LeslieController controller;
    controller.setAudioEngine(&engine.facade);
    controller.setDrumRPMSlow(150);
    EXPECT_EQ(controller.getDrumRPMSlow(), 150.0f);
    EXPECT_EQ(engine.whirl().drumSlowRpm, 100.0f) << "the engine, not the controller, clamps";
}

TEST(LeslieControllerWithEngine, NothingIsSentWithoutASetterCall)
{
    RunningEngine engine;
    LeslieController controller;
    controller.setHornRPMFast(500);  // no facade yet
    controller.setDrumAcceleration(8);
    EXPECT_EQ(controller.getHornRPMFast(), 500.0f);
    const auto untouched = rotorFields(engine.whirl());
    // An engine that happened to start at 500 would hide whether the early setter had got through.
    EXPECT_NE(untouched[1], 500.0f);

    controller.setAudioEngine(&engine.facade);
    EXPECT_EQ(rotorFields(engine.whirl()), untouched) << "connecting sends none of the stored speeds";

    // 60 differs from the default 40.32, so the engine's field shows whether the reset was passed
    // on.
    controller.setHornRPMSlow(60);
    controller.resetToDefaults();
    EXPECT_EQ(controller.getHornRPMSlow(), 40.32f);
    EXPECT_EQ(controller.getHornRPMFast(), 423.36f);
    EXPECT_EQ(controller.getAudioEngine(), &engine.facade);
    EXPECT_EQ(engine.whirl().hornSlowRpm, 60.0f) << "reset sends nothing";

    const auto beforeOne = rotorFields(engine.whirl());
    controller.setHornAcceleration(0.5f);
    auto expected = beforeOne;
    // Element 4 is the horn acceleration. The controller now stores 40.32 as slow horn speed while
    // the engine still holds 60, so a setter that sent all stored values would change element 0 as
    // well.
    expected[4] = 0.5f;
    EXPECT_EQ(rotorFields(engine.whirl()), expected) << "one setter sends its own value alone";
}

} // namespace
