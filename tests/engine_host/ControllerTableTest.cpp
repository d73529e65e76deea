#include "engine/state.h"
#include "engine_host/midi.h"

#include "Capture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Call {
    void* module;
    int value;
};
std::vector<Call> calls;
void spyA(void* module, unsigned char v) { calls.push_back({ module, v }); }
void spyB(void* module, unsigned char v) { calls.push_back({ module, 1000 + v }); }

struct HookCall {
    int id;
    std::string name;
    int value;
    cc_assignment* assignments;
};

class ControllerTable : public ::testing::Test {
protected:
    void SetUp() override
    {
        calls.clear();
        rc = allocRunningConfig();
        m = allocMidiCfg(rc);
        initControllerTable(m);
        setControlFunctionCallback(m, [](int id, const char* name, unsigned char v, cc_assignment* a, void* user) {
            static_cast<std::vector<HookCall>*>(user)->push_back({ id, name, v, a });
        }, &hooks);
    }
    void TearDown() override
    {
        freeMidiCfg(m);
        freeRunningConfig(rc);
    }
    running_config* rc;
    midicfg_module* m;
    std::vector<HookCall> hooks;
    int moduleA = 0, moduleB = 0;
};

} // namespace

TEST(ControllerNames, PrefixMatchingInIdOrder)
{
    const struct {
        const char* name;
        int id;
    } cases[] = {
        { "upper.drawbar1", 8 }, { "upper.drawbar16", 0 }, { "upper.drawbar135", 6 },
        { "upper.drawbar16-", 0 }, { "xov.ctl_biased", 65 }, { "xov.ctl_biased_fb", 63 },
        { "xov.ctl_biased_fb2", 62 }, { "reverb.mix-preset", 67 }, { "Reverb.mix", -1 },
        { "upper.drawbar", -1 }, { "convolution.mix", 68 }, { "", -1 }, { nullptr, -1 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name ? c.name : "null");
        EXPECT_EQ(getCCFunctionId(c.name), c.id);
    }
    EXPECT_EQ(getCCFunctionCount(), 70);
    EXPECT_STREQ(getCCFunctionName(0), "upper.drawbar16");
    EXPECT_STREQ(getCCFunctionName(68), "convolution.mix");
    EXPECT_EQ(getCCFunctionName(69), nullptr);
    EXPECT_EQ(getCCFunctionName(-1), nullptr);
    for (int id = 0; id < 69; ++id)
        EXPECT_EQ(getCCFunctionId(getCCFunctionName(id)), id) << "every full name finds itself";
}

TEST_F(ControllerTable, CallByNameClampsRecordsAndHooks)
{
    useMIDIControlFunction(m, "reverb.mix", spyA, &moduleA);
    const struct {
        int given, handed;
    } cases[] = { { 0, 0 }, { 126, 126 }, { 127, 127 }, { 200, 127 }, { 255, 127 }, { 300, 44 } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given);
        calls.clear();
        hooks.clear();
        callMIDIControlFunction(m, "reverb.mix-preset", c.given);
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].module, &moduleA);
        EXPECT_EQ(calls[0].value, c.handed);
        EXPECT_EQ(rc->values[67], c.handed);
        ASSERT_EQ(hooks.size(), 1u);
        EXPECT_EQ(hooks[0].id, 67);
        EXPECT_EQ(hooks[0].name, "reverb.mix");
        EXPECT_EQ(hooks[0].value, c.handed);
    }
}

TEST_F(ControllerTable, FunctionsWithoutHandlerDoNothing)
{
    // Never registered (empty slot), unknown name, and unregistered.
    callMIDIControlFunction(m, "convolution.mix", 64);
    notifyControlChangeByName(m, "convolution.mix", 64);
    callMIDIControlFunction(m, "no.such", 64);
    notifyControlChangeById(m, 200, 64);
    useMIDIControlFunction(m, "reverb.mix", spyA, &moduleA);
    useMIDIControlFunction(m, "reverb.mix", nullptr, nullptr);
    callMIDIControlFunction(m, "reverb.mix", 5);
    notifyControlChangeById(m, 67, 5);
    EXPECT_TRUE(calls.empty());
    EXPECT_TRUE(hooks.empty());
    for (int id = 0; id < rc->count; ++id)
        EXPECT_EQ(rc->values[id], -1);
}

TEST_F(ControllerTable, NotifyRecordsWithoutCallingTheHandler)
{
    useMIDIControlFunction(m, "vibrato.upper", spyA, &moduleA);
    notifyControlChangeByName(m, "vibrato.upper", 0x1FF);
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(rc->values[33], 0xFF) << "the record keeps eight bits";
    ASSERT_EQ(hooks.size(), 1u);
    EXPECT_EQ(hooks[0].value, 0x7F) << "the hook sees seven";
}

TEST_F(ControllerTable, ReRegistrationWarnsAndTheNewestHandlerWins)
{
    m->upper_cc_map[67] = 91;
    m->lower_cc_map[67] = 91;
    useMIDIControlFunction(m, "reverb.mix", spyA, &moduleA);
    EXPECT_EQ(m->upper_cc_table[91].module, &moduleA);

    OutputCapture cap;
    useMIDIControlFunction(m, "reverb.mix", spyB, &moduleB);
    EXPECT_EQ(cap.err.take(), "midi:WARNING, multiple allocation of controller 91!\n"
                              "midi:WARNING, multiple allocation of controller 91!\n"
                              "midi:WARNING, multiple allocation of control-function reverb.mix!\n");
    const control_function_entry& slot = m->upper_cc_table[91];
    slot.handler(slot.module, 3);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].value, 1003);
    EXPECT_EQ(slot.id, 67);
    EXPECT_EQ(m->pedal_cc_table[91].handler, emptyControlFunction) << "the pedal map has no entry";

    useMIDIControlFunction(m, "reverb.mix", nullptr, nullptr);
    EXPECT_EQ(m->upper_cc_table[91].handler, emptyControlFunction);
    EXPECT_EQ(m->upper_cc_table[91].id, -1);
    EXPECT_EQ(m->function_table[67].handler, nullptr);
}

TEST_F(ControllerTable, FlagsAreReadWithinBounds)
{
    m->cc_flags[15][127] = 1;
    EXPECT_EQ(getCtrlFlag(m, 15, 127), 1);
    EXPECT_EQ(getCtrlFlag(m, 16, 0), 0);
    EXPECT_EQ(getCtrlFlag(m, 0, 128), 0);
    EXPECT_EQ(getCtrlFlag(m, 0xFFFFFFFFu, 0xFFFFFFFFu), 0);
}
