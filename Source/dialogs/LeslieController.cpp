/*
 * Holds the current parameter values and passes the rotor ones on to the engine through a table of
 * member-function pointers. setValue is the path that both stores and forwards; resetToDefaults
 * writes the array directly and so bypasses the engine.
 */
#include "LeslieController.h"

#include "engine_host/CorvantheAudioEngine.h"

namespace {

using RotorSetter = void (CorvantheAudioEngine::*)(float);

// The facade's setter for each rotor parameter, from hornRpmSlow on.
constexpr RotorSetter rotorSetters[] = {
    &CorvantheAudioEngine::setHornRPMSlow,      &CorvantheAudioEngine::setHornRPMFast,
    &CorvantheAudioEngine::setDrumRPMSlow,      &CorvantheAudioEngine::setDrumRPMFast,
    &CorvantheAudioEngine::setHornAcceleration, &CorvantheAudioEngine::setHornDeceleration,
    &CorvantheAudioEngine::setDrumAcceleration, &CorvantheAudioEngine::setDrumDeceleration,
};
// Checks the count, 23 - 16 + 1 = 8, but not the order: two swapped entries would still compile
// and drive the wrong rotor setting.
static_assert(std::size(rotorSetters) == LeslieParameters::drumDeceleration - LeslieParameters::hornRpmSlow + 1);

} // namespace

LeslieController::LeslieController() { resetToDefaults(); }

double LeslieController::defaultValue(int index)
{
    // The microphones start closed here, unlike a new preset or the dialog's Reset.
    if (index == LeslieParameters::drumMicWidth || index == LeslieParameters::hornMicWidth)
        return 0.0;
    return LeslieParameters::toStoredPrecision(index, LeslieParameters::parameters[static_cast<size_t>(index)].initial);
}

void LeslieController::resetToDefaults()
{
    for (int i = 0; i < LeslieParameters::numParameters; ++i)
        values[static_cast<size_t>(i)] = defaultValue(i);
}

void LeslieController::setValue(int index, double value)
{
    // The engine gets the stored value, not the argument, so both sides start from the same
    // number.
    const double stored = LeslieParameters::toStoredPrecision(index, value);
    values[static_cast<size_t>(index)] = stored;
    // The range test keeps the subscript within the table: drumRpmSlow gives 18 - 16 = 2.
    if (audioEngine != nullptr && LeslieParameters::reachesEngine(index))
        (audioEngine->*rotorSetters[index - LeslieParameters::hornRpmSlow])(static_cast<float>(stored));
}

void LeslieController::setValues(const LeslieParameters::Values& newValues)
{
    for (int i = 0; i < LeslieParameters::numParameters; ++i)
        setValue(i, newValues[static_cast<size_t>(i)]);
}
