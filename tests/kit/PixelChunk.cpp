/*
 * Chains the Bytes calls in file order, from the leading bytes to the closing of the chunk.
 */
#include "tests/kit/PixelChunk.h"

namespace kit {

Bytes PixelChunk(const std::vector<uint8_t>& before, uint8_t present, uint32_t levelCount, const std::vector<std::vector<uint8_t>>& levels,
                 uint32_t version) {
    Bytes bytes;
    bytes.Append(before).Open(version).U8(present);
    if (present != 0) {
        // The count is written as given and not compared with levels.size(), so the two can
        // differ.
        bytes.U32(levelCount);
        for (const std::vector<uint8_t>& level : levels) bytes.Append(level);
    }
    bytes.Close();
    return bytes;
}

}  // namespace kit
