/*
 * Supplies the program's entry point, which creates and runs a CorvantheApplication.
 */
#include "CorvantheApplication.h"

START_JUCE_APPLICATION(CorvantheApplication)
