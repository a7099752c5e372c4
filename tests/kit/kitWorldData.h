#pragma once
// World fixtures written with the project's writers and the chunk builder:
// configuration chunks of every stored version.
#include "engine/world/eConfigBase.h"

#include <cstdint>
#include <vector>

namespace kit {

// A configuration chunk of the given version (1 to 11, or any other number
// with the newest layout) holding the fields of values that version stores;
// before version 11 the 2-D size is stored as resolutionIndex2D.
std::vector<uint8_t> ConfigChunk(uint32_t version, const eConfigValues& values, uint32_t resolutionIndex2D = 0);

}  // namespace kit
