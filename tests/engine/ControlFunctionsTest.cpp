// The controller-function table: names, registration, calls by name,
// reports, the running state and the change hook.
#include "engine/controlFunctions.h"
#include "engine/state.h"

#include "Capture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A value of 1000 or more can only come from spyB, since spyA passes on a byte unchanged, so the
// number alone tells which handler ran.
struct Call {
    void* module;
    int value;
};
// Handlers get no user pointer, so both spies log here. SetUp empties the vector, or a test would
// see the calls of the one before it.
std::vector<Call> calls;
void spyA(void* module, unsigned char v) { calls.push_back({ module, v }); }
void spyB(void* module, unsigned char v) { calls.push_back({ module, 1000 + v }); }

struct HookCall {
    int id;
    std::string name;
    int value;
    cc_assignment* assignments;
};

class ControlFunctions : public ::testing::Test {
protected:
    // The running configuration comes first because the table is created with it. The lambda
    // captures nothing, so it can serve as a plain function pointer; it finds the fixture's vector
    // through the user argument.
    void SetUp() override
    {
        calls.clear();
        rc = allocRunningConfig();
        m = allocControlFunctions(rc);
        setControlFunctionCallback(m, [](int id, const char* name, unsigned char v, cc_assignment* a, void* user) {
            static_cast<std::vector<HookCall>*>(user)->push_back({ id, name, v, a });
        }, &hooks);
    }
    // Frees in reverse order, so the table never outlives the running configuration it was given.
    void TearDown() override
    {
        freeControlFunctions(m);
        freeRunningConfig(rc);
    }
    running_config* rc;
    control_function_table* m;
    std::vector<HookCall> hooks;
    int moduleA = 0, moduleB = 0;
};

} // namespace

TEST(ControllerNames, PrefixMatchingInIdOrder)
{
    // A table name matches when the given name starts with it, and the lowest id wins.
    // "upper.drawbar135" also starts with "upper.drawbar1" (id 8) but finds id 6 first;
    // "upper.drawbar" is too short for any entry, and case counts.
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
    // The count of 70 includes id 69, which has no name, so the named ids end at 68.
    EXPECT_EQ(getCCFunctionName(69), nullptr);
    EXPECT_EQ(getCCFunctionName(-1), nullptr);
    for (int id = 0; id < 69; ++id)
        EXPECT_EQ(getCCFunctionId(getCCFunctionName(id)), id) << "every full name finds itself";
}

TEST_F(ControlFunctions, CallByNameClampsRecordsAndHooks)
{
    useMIDIControlFunction(m, "reverb.mix", spyA, &moduleA);
    // The value is cut to a byte before it is limited to 127: 200 fits a byte and becomes 127, but
    // 300 becomes 300 - 256 = 44.
    const struct {
        int given, handed;
    } cases[] = { { 0, 0 }, { 126, 126 }, { 127, 127 }, { 200, 127 }, { 255, 127 }, { 300, 44 } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given);
        calls.clear();
        hooks.clear();
        // The suffix still leads to id 67, and the hook is given the table's own name without it.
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

TEST_F(ControlFunctions, FunctionsWithoutHandlerDoNothing)
{
    // Never registered (empty slot), unknown name, and unregistered.
    callMIDIControlFunction(m, "convolution.mix", 64);
    notifyControlChangeByName(m, "convolution.mix", 64);
    callMIDIControlFunction(m, "no.such", 64);
    // An id outside the table must be ignored, not used as an index.
    notifyControlChangeById(m, 200, 64);
    useMIDIControlFunction(m, "reverb.mix", spyA, &moduleA);
    // A null handler empties the slot again, so the later call and notification leave no trace. A
    // record of -1 means that no value has arrived.
    useMIDIControlFunction(m, "reverb.mix", nullptr, nullptr);
    callMIDIControlFunction(m, "reverb.mix", 5);
    notifyControlChangeById(m, 67, 5);
    EXPECT_TRUE(calls.empty());
    EXPECT_TRUE(hooks.empty());
    for (int id = 0; id < rc->count; ++id)
        EXPECT_EQ(rc->values[id], -1);
}

TEST_F(ControlFunctions, NotifyRecordsWithoutCallingTheHandler)
{
    useMIDIControlFunction(m, "vibrato.upper", spyA, &moduleA);
    // 0x1FF loses its ninth bit and is stored as 255. That differs from a call by name, which
    // records the limited value.
    notifyControlChangeByName(m, "vibrato.upper", 0x1FF);
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(rc->values[33], 0xFF) << "the record keeps eight bits";
    ASSERT_EQ(hooks.size(), 1u);
    EXPECT_EQ(hooks[0].value, 0x7F) << "the hook sees seven";
}

TEST_F(ControlFunctions, ReRegistrationWarnsTellsTheHookAndTheNewestHandlerWins)
{
    std::vector<std::pair<int, void*>> registrations;
    setControlRegistrationHook(m, [](int id, const char*, control_function, void* module, void* user) {
        static_cast<std::vector<std::pair<int, void*>>*>(user)->push_back({ id, module });
    }, &registrations);
    useMIDIControlFunction(m, "reverb.mix", spyA, &moduleA);
    // Capturing starts after the first registration, so the expected text is the second one's
    // alone. The warning repeats the name as given, suffix included.
    OutputCapture cap;
    useMIDIControlFunction(m, "reverb.mix-preset", spyB, &moduleB);
    EXPECT_EQ(cap.err.take(), "midi:WARNING, multiple allocation of control-function reverb.mix-preset!\n");
    // An unknown name gets no id and must not reach the registration hook, hence only two expected
    // entries.
    useMIDIControlFunction(m, "no.such", spyA, &moduleA);
    const std::vector<std::pair<int, void*>> expected { { 67, &moduleA }, { 67, &moduleB } };
    EXPECT_EQ(registrations, expected);
    callMIDIControlFunction(m, "reverb.mix", 3);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].value, 1003);
}

TEST_F(ControlFunctions, AssignmentListsAppendAtTheTailAndRemoveOneMatch)
{
    ASSERT_TRUE(addAssignment(m, 27, 0, 66));
    ASSERT_TRUE(addAssignment(m, 27, 0, 80));
    ASSERT_TRUE(addAssignment(m, 27, 1, 66));
    EXPECT_FALSE(addAssignment(m, 69, 0, 1));
    // Channel and controller must both match: this takes out the middle entry and leaves
    // controller 66 on channel 0, then on channel 1.
    removeAssignment(m, 27, 0, 80);
    const cc_assignment* a = m->functions[27].assignments;
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->controller, 66);
    ASSERT_NE(a->next, nullptr);
    EXPECT_EQ(a->next->channel, 1);
    EXPECT_EQ(a->next->next, nullptr);
    clearAssignments(m);
    EXPECT_EQ(m->functions[27].assignments, nullptr);
}
