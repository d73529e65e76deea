/*
 * Makes temporary folders and points the per-user environment variables into one. TempHome saves
 * the variables, redirects them into its own TempDir and puts them back in its destructor, before
 * the member `dir` goes and deletes the tree. The environment belongs to the whole process, so
 * homes that overlap must end in reverse order.
 */
#include "TempFiles.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

TempDir::TempDir()
{
    std::string pattern = (fs::temp_directory_path() / "corvanthe-test-XXXXXX").string();
    // mkdtemp() replaces the X's in place, so the pattern must be writable and holds the real path
    // afterwards.
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("cannot create temporary folder");
    root = pattern;
}

TempDir::~TempDir()
{
    // With an error code, a failed removal does not throw out of the destructor.
    std::error_code ignored;
    fs::remove_all(root, ignored);
}

std::string TempDir::write(const std::string& relativePath, const std::string& contents) const
{
    // An absolute path on the right side would replace the root.
    const fs::path p = fs::path(root) / relativePath;
    fs::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary);
    out << contents;
    // Catches a failed open too, since the stream is then already in a failed state.
    if (!out)
        throw std::runtime_error("cannot write " + p.string());
    return p.string();
}

static const char* const homeVariables[] = { "HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME",
                                             "XDG_STATE_HOME", "XDG_RUNTIME_DIR" };

TempHome::TempHome()
{
    for (const char* name : homeVariables) {
        const char* old = getenv(name);
        // The flag tells an unset variable from an empty one, so that each is restored as it was.
        saved.push_back({ name, { old != nullptr, old ? old : "" } });
    }
    const std::string& h = dir.path();
    setenv("HOME", h.c_str(), 1);
    const std::pair<const char*, const char*> xdg[] = {
        { "XDG_CONFIG_HOME", "/.config" }, { "XDG_DATA_HOME", "/.local/share" }, { "XDG_CACHE_HOME", "/.cache" },
        { "XDG_STATE_HOME", "/.local/state" }, { "XDG_RUNTIME_DIR", "/.run" },
    };
    for (const auto& [name, sub] : xdg) {
        fs::create_directories(h + sub);
        setenv(name, (h + sub).c_str(), 1);
    }
    fs::permissions(h + "/.run", fs::perms::owner_all, fs::perm_options::replace);
}

TempHome::~TempHome()
{
    for (const auto& [name, value] : saved) {
        if (value.first)
            setenv(name.c_str(), value.second.c_str(), 1);
        else
            unsetenv(name.c_str());
    }
}

// A file that cannot be opened reads as an empty string.
std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}
