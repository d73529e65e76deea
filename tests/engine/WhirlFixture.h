// A rotary speaker from the engine's module factory, with its controller
// functions, recording every report the module makes. The tests build it
// themselves (build(), or initWhirl directly), since the build is what many
// of them look at.
#pragma once

#include "engine/state.h"
#include "engine/whirl.h"
#include "engine/controlFunctions.h"
#include "engine/modules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

struct Report {
    std::string name;
    int value;
    bool operator==(const Report&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const Report& r)
{
    return os << r.name << "=" << r.value;
}

class WhirlTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(allocModules(&modules, moduleWhirl, nullptr));
        rc = modules.state;
        controls = modules.controls;
        w = modules.whirl;
        setControlFunctionCallback(controls, [](int, const char* name, unsigned char v, cc_assignment*, void* user) {
            static_cast<std::vector<Report>*>(user)->push_back({ name, v });
        }, &reports);
    }
    void TearDown() override { freeModules(&modules); }
    // Builds as the engine does, once per fresh controller-function table.
    void build(double sampleRateHz = 48000.0)
    {
        clearControlFunctions(controls);
        initWhirl(w, controls, sampleRateHz);
        reports.clear();
    }
    // Calls the handler registered under the name, as MIDI dispatch does.
    void control(const char* name, unsigned char v)
    {
        const int id = getCCFunctionId(name);
        ASSERT_GE(id, 0) << name;
        const control_function_entry& fn = controls->functions[id];
        ASSERT_TRUE(hasHandler(fn)) << name;
        fn.handler(fn.module, v);
    }
    // The pair whose speeds are the current targets, -1 when none.
    int selectedPair() const
    {
        for (int k = 0; k < whirlNumPairs; ++k)
            if (w->speedPairs[k].horn == w->hornTarget && w->speedPairs[k].drum == w->drumTarget)
                return k;
        return -1;
    }
    double turns(double rpm) const { return rpm / (60.0 * w->sampleRateHz); }

    corvanthe_modules modules {};
    running_config* rc = nullptr;
    control_function_table* controls = nullptr;
    whirl_module* w = nullptr;
    std::vector<Report> reports;
};
