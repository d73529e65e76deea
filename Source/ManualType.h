// The organ's divisions, numbered as the engine's channels, the preset files
// and the remote wire number them.
#pragma once

enum class ManualType { Upper = 0, Lower = 1, Pedal = 2 };
