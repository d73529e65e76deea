// The host side of registration: the controller tables follow the maps as
// each function registers, with a warning where a slot is taken twice.
#include "engine/controlFunctions.h"
#include "engine/state.h"
#include "engine_host/midi.h"

#include "Capture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One recorded handler call: the module pointer the handler was given, and a value that also tells
// which spy ran.
struct Call {
    void* module;
    int value;
};
std::vector<Call> calls;
void spyA(void* module, unsigned char v) { calls.push_back({ module, v }); }
// Adding 1000 keeps the two spies apart: an unsigned char reaches 255 at most, so a value from
// 1000 up can come only from here.
void spyB(void* module, unsigned char v) { calls.push_back({ module, 1000 + v }); }

class ControllerTable : public ::testing::Test {
protected:
    void SetUp() override
    {
        calls.clear();
        rc = allocRunningConfig();
        functions = allocControlFunctions(rc);
        m = allocMidiCfg(functions);
        initControllerTable(m);
    }
    void TearDown() override
    {
        // Freed in the reverse order of allocation, since each object was made from the one before
        // it.
        freeMidiCfg(m);
        freeControlFunctions(functions);
        freeRunningConfig(rc);
    }
    running_config* rc;
    control_function_table* functions;
    midicfg_module* m;
    int moduleA = 0, moduleB = 0;
};

} // namespace

TEST_F(ControllerTable, ReRegistrationWarnsAndTheNewestHandlerWins)
{
    // Index 67 is the function id of reverb.mix, as the slot's id confirms below. The maps must be
    // filled before the registration, which reads them to choose the table slot.
    m->upper_cc_map[67] = 91;
    m->lower_cc_map[67] = 91;
    useMIDIControlFunction(functions, "reverb.mix", spyA, &moduleA);
    EXPECT_EQ(m->upper_cc_table[91].module, &moduleA);

    OutputCapture cap;
    useMIDIControlFunction(functions, "reverb.mix", spyB, &moduleB);
    // The upper and the lower table each find slot 91 taken, hence the same line twice; the third
    // line is for the function's own entry.
    EXPECT_EQ(cap.err.take(), "midi:WARNING, multiple allocation of controller 91!\n"
                              "midi:WARNING, multiple allocation of controller 91!\n"
                              "midi:WARNING, multiple allocation of control-function reverb.mix!\n");
    const control_function_entry& slot = m->upper_cc_table[91];
    slot.handler(slot.module, 3);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].value, 1003);
    EXPECT_EQ(slot.id, 67);
    EXPECT_EQ(m->pedal_cc_table[91].handler, emptyControlFunction) << "the pedal map has no entry";

    // Registering a null handler clears the entry and puts slot 91 back to the empty handler with
    // id -1.
    useMIDIControlFunction(functions, "reverb.mix", nullptr, nullptr);
    EXPECT_EQ(m->upper_cc_table[91].handler, emptyControlFunction);
    EXPECT_EQ(m->upper_cc_table[91].id, -1);
    EXPECT_EQ(functions->functions[67].handler, nullptr);
}

TEST_F(ControllerTable, FlagsAreReadWithinBounds)
{
    m->cc_flags[15][127] = 1;
    EXPECT_EQ(getCtrlFlag(m, 15, 127), 1);
    // Channel 16 and controller 128 are one past the last valid index.
    EXPECT_EQ(getCtrlFlag(m, 16, 0), 0);
    EXPECT_EQ(getCtrlFlag(m, 0, 128), 0);
    EXPECT_EQ(getCtrlFlag(m, 0xFFFFFFFFu, 0xFFFFFFFFu), 0);
}
