// Runs a check in a child process that the system ends once a time limit
// has passed, so a check that hangs fails instead of stalling the suite.
#pragma once

#include <functional>
#include <string>

// The check returns what went wrong, empty when nothing did. A check that is
// still running after the limit comes back as "no end within <n> s", one that
// dies as "ended by signal <n>".
std::string runWithTimeLimit(int seconds, const std::function<std::string()>& check);
