/*
 * Hooks the filter between a stream and the buffer saved before the swap, which the destructor
 * restores.
 */
#include "ScopedCoutFilter.h"

#include "LogManager.h"

ScopedCoutFilter::ScopedCoutFilter(std::ostream& s) : stream(s), savedBuffer(s.rdbuf()), filter(savedBuffer)
{
    stream.rdbuf(&filter);  // also clears the stream's error state
    LogManager::getInstance().logsEnabled = false;
}

ScopedCoutFilter::~ScopedCoutFilter() { stream.rdbuf(savedBuffer); }
