// A rotary speaker built at 48 kHz with its MIDI configuration, recording
// every report the module makes.
#pragma once

#include "engine/state.h"
#include "engine/whirl.h"
#include "engine_host/midi.h"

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
        rc = allocRunningConfig();
        midicfg = allocMidiCfg(rc);
        initControllerTable(midicfg);
        setControlFunctionCallback(midicfg, [](int, const char* name, unsigned char v, cc_assignment*, void* user) {
            static_cast<std::vector<Report>*>(user)->push_back({ name, v });
        }, &reports);
        w = allocWhirl();
        ASSERT_NE(w, nullptr);
    }
    void TearDown() override
    {
        freeWhirl(w);
        freeMidiCfg(midicfg);
        freeRunningConfig(rc);
    }
    // Builds as the engine does, once per fresh controller table.
    void build(double sampleRateHz = 48000.0)
    {
        initControllerTable(midicfg);
        initWhirl(w, midicfg, sampleRateHz);
        reports.clear();
    }
    // Calls the handler registered under the name, as MIDI dispatch does.
    void control(const char* name, unsigned char v)
    {
        const int id = getCCFunctionId(name);
        ASSERT_GE(id, 0) << name;
        const control_function_entry& fn = midicfg->function_table[id];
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

    running_config* rc = nullptr;
    midicfg_module* midicfg = nullptr;
    whirl_module* w = nullptr;
    std::vector<Report> reports;
};
