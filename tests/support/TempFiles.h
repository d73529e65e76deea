// Temporary folders and a temporary per-user tree, so no test touches the
// real per-user files.
#pragma once

#include <string>
#include <vector>

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return root; }
    // Writes a fixture file below the folder (creating subfolders) and returns its path.
    std::string write(const std::string& relativePath, const std::string& contents) const;
    std::string file(const std::string& relativePath) const { return root + "/" + relativePath; }

private:
    std::string root;
};

// Points HOME and the XDG folders at a fresh temporary tree for the test's
// lifetime and restores the previous values afterwards.
class TempHome {
public:
    TempHome();
    ~TempHome();
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;

    const std::string& home() const { return dir.path(); }
    const TempDir& tree() const { return dir; }

private:
    TempDir dir;
    std::vector<std::pair<std::string, std::pair<bool, std::string>>> saved;
};

std::string readFile(const std::string& path);
