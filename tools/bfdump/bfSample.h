#pragma once
// The sample stream: a holder object with an owned named child, an object
// array with a null element and a reference to a registered object.
#include <cstdint>
#include <vector>

namespace bfdump {

std::vector<uint8_t> MakeSample();

}  // namespace bfdump
