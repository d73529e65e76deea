/*
 * Checks the record the engine keeps of controller values and configuration pairs. The tests add
 * entries directly or let initRunningConfig fill in start values, then read everything back
 * through walk(), which turns the callback loop into a list that can be compared. Controller
 * values sit in slots by function id and come out first, in id order; pairs follow in the order in
 * which their keys first appeared.
 */
#include "engine/cfgParser.h"
#include "engine/state.h"
#include "engine/controlFunctions.h"

#include "Capture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Walked {
    int id;
    std::string name, text;
    int value;
    bool operator==(const Walked&) const = default;
};

std::vector<Walked> walk(running_config* rc)
{
    std::vector<Walked> out;
    rc_loop_state(rc, [](int id, const char* name, const char* text, unsigned char v, void* user) {
        // The lambda captures nothing, so it can serve as a plain function pointer, and the list
        // travels through user. A null text becomes <null> to tell controller entries from pairs,
        // which come with id -1 and value 0.
        static_cast<std::vector<Walked>*>(user)->push_back({ id, name ? name : "", text ? text : "<null>", v });
    }, &out);
    return out;
}

void addCfg(running_config* rc, const char* key, const char* value)
{
    // cfg ends with this call, so a later walk cannot depend on its address.
    const configfile_context cfg = { "f", 1, key, value };
    rc_add_cfg(rc, &cfg);
}

// Does nothing when called; registering it is enough to give a function a handler.
void spy(void*, unsigned char) {}

} // namespace

TEST(RunningState, FreshStateWalksNothing)
{
    running_config* rc = allocRunningConfig();
    ASSERT_NE(rc, nullptr);
    EXPECT_EQ(rc->count, 70);
    EXPECT_TRUE(walk(rc).empty());
    freeRunningConfig(rc);
}

TEST(RunningState, ControllerValuesKeepLowEightBitsWithinTheTable)
{
    running_config* rc = allocRunningConfig();
    // Ids 70 and -1 lie outside the 70 slots and leave no entry. 300 keeps its low eight bits, 300
    // - 256 = 44. Id 0 walks before 67 although it was added later.
    rc_add_midicc(rc, 70, 5);
    rc_add_midicc(rc, -1, 5);
    rc_add_midicc(rc, 67, 300);
    rc_add_midicc(rc, 0, 127);
    EXPECT_EQ(walk(rc), (std::vector<Walked> { { 0, "upper.drawbar16", "<null>", 127 },
                                                { 67, "reverb.mix", "<null>", 44 } }));
    freeRunningConfig(rc);
}

TEST(RunningState, PairsKeepFirstPositionAndLastValue)
{
    running_config* rc = allocRunningConfig();
    addCfg(rc, "reverb.mix", "0.2");
    addCfg(rc, "osc.tuning", "440");
    // Replaces the value 0.2 but keeps the key's place ahead of osc.tuning.
    addCfg(rc, "reverb.mix", "0.3");
    addCfg(rc, "Reverb.mix", "0.4");  // keys compare with case
    rc_add_midicc(rc, 1, 9);
    EXPECT_EQ(walk(rc), (std::vector<Walked> { { 1, "upper.drawbar513", "<null>", 9 },
                                                { -1, "reverb.mix", "0.3", 0 },
                                                { -1, "osc.tuning", "440", 0 },
                                                { -1, "Reverb.mix", "0.4", 0 } }));
    OutputCapture cap;
    rc_dump_state(rc);
    EXPECT_EQ(cap.out.take(), "  rc_ccf (\"upper.drawbar513\", 9); // id:1\n"
                              "  rc_cfg (\"reverb.mix\", \"0.3\");\n"
                              "  rc_cfg (\"osc.tuning\", \"440\");\n"
                              "  rc_cfg (\"Reverb.mix\", \"0.4\");\n");
    freeRunningConfig(rc);
}

TEST(RunningState, StartValuesAreRecordedForRegisteredFunctionsOnly)
{
    running_config* rc = allocRunningConfig();
    control_function_table* m = allocControlFunctions(rc);
    // Only the reverb is registered: every other start value has no handler.
    useMIDIControlFunction(m, "reverb.mix", spy, nullptr);
    initRunningConfig(rc, m);
    EXPECT_EQ(walk(rc), (std::vector<Walked> { { 67, "reverb.mix", "<null>", 12 } }));

    // Covers ids 0 to 68, with 67 registered a second time. Only 24 entries result, so a handler
    // without a start value records nothing.
    for (int id = 0; id < 69; ++id)
        useMIDIControlFunction(m, getCCFunctionName(id), spy, nullptr);
    initRunningConfig(rc, m);
    const std::vector<Walked> all = walk(rc);
    auto valueOf = [&](const std::string& name) {
        for (const auto& w : all)
            if (w.name == name)
                return w.value;
        // Recorded values are unsigned char, so -1 cannot clash with a real one.
        return -1;
    };
    EXPECT_EQ(all.size(), 24u);
    EXPECT_EQ(valueOf("lower.drawbar513"), 80);
    EXPECT_EQ(valueOf("lower.drawbar1"), 127);
    EXPECT_EQ(valueOf("pedal.drawbar8"), 32);
    EXPECT_EQ(valueOf("swellpedal1"), 127);
    EXPECT_EQ(valueOf("rotary.speed-select"), 60);
    EXPECT_EQ(valueOf("upper.drawbar16"), -1);
    freeControlFunctions(m);
    freeRunningConfig(rc);
}
