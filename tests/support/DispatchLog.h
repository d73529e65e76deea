// The engine's controller functions as the audio thread called them, in
// order: install hook with setControlFunctionCallback and this log as its
// user data.
#pragma once

#include "WaitLimit.h"
#include "engine/controlFunctions.h"

#include <mutex>
#include <optional>
#include <string>
#include <vector>

struct DispatchLog {
    std::mutex lock;
    std::vector<std::pair<std::string, int>> calls;

    static void hook(int, const char* name, unsigned char value, cc_assignment*, void* user)
    {
        auto* self = static_cast<DispatchLog*>(user);
        const std::lock_guard<std::mutex> guard(self->lock);
        self->calls.emplace_back(name ? name : "", value);
    }
    // Waits, at most the test support's limit, for the audio thread to call
    // the function (with this value, when one is given).
    bool waitFor(const std::string& name, std::optional<int> value = std::nullopt)
    {
        return waitUntil([&] {
            const std::lock_guard<std::mutex> guard(lock);
            for (const auto& c : calls)
                if (c.first == name && (!value || c.second == *value))
                    return true;
            return false;
        });
    }
    // The values the function was called with, in order.
    std::vector<int> valuesOf(const std::string& name)
    {
        const std::lock_guard<std::mutex> guard(lock);
        std::vector<int> values;
        for (const auto& c : calls)
            if (c.first == name)
                values.push_back(c.second);
        return values;
    }
    void clear()
    {
        const std::lock_guard<std::mutex> guard(lock);
        calls.clear();
    }
};
