// A temporary per-user tree for the start-up tests, with the paths of the
// files they look at.
#pragma once

#include "TempFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

class StartupFixture : public ::testing::Test {
protected:
    TempHome home;

    std::string configPath(const std::string& name = "") const { return home.home() + "/.config/Corvanthe/" + name; }
    std::string audioSettingsPath() const { return home.home() + "/.config/CorvantheV2Dirty/settings.xml"; }
    std::string writeConfig(const std::string& name, const std::string& contents) const
    {
        return home.tree().write(".config/Corvanthe/" + name, contents);
    }
    void writeAudioSettings() const { home.tree().write(".config/CorvantheV2Dirty/settings.xml", "<Settings/>"); }
    static bool exists(const std::string& path) { return std::filesystem::exists(std::filesystem::symlink_status(path)); }
};
