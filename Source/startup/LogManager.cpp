/*
 * Builds the one shared log switch on first call, thread-safely.
 */
#include "LogManager.h"

LogManager& LogManager::getInstance()
{
    static LogManager instance;
    return instance;
}
