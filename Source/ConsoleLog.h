// The console's lines on standard output, numbers in the stream's default
// format; the console's output filter decides whether they pass.
#pragma once

#include <iostream>
#include <sstream>

template <typename... Parts>
void consoleLog(const Parts&... parts)
{
    std::ostringstream line;
    ((line << parts), ...);
    std::cout << line.str() << std::endl;
}
