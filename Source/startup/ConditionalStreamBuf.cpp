/*
 * Looks up the console-log switch on each call, then forwards to the wrapped buffer or claims
 * success without writing.
 */
#include "ConditionalStreamBuf.h"

#include "LogManager.h"

bool ConditionalStreamBuf::isOn() { return LogManager::getInstance().logsEnabled.load(std::memory_order_relaxed); }

std::streamsize ConditionalStreamBuf::xsputn(const char* text, std::streamsize count)
{
    return isOn() ? wrappedBuffer->sputn(text, count) : count;
}

ConditionalStreamBuf::int_type ConditionalStreamBuf::overflow(int_type c)
{
    // eof carries no character, so nothing is written for it.
    if (isOn() && !traits_type::eq_int_type(c, traits_type::eof()))
        return wrappedBuffer->sputc(traits_type::to_char_type(c));
    return c;
}

int ConditionalStreamBuf::sync() { return isOn() ? wrappedBuffer->pubsync() : 0; }
