#pragma once
// Stored forms for the effect tests, and older chunk versions made from a written chunk: the fields a version lacks,
// found by their distinct bit patterns, are cut out and the chunk's end
// offset and version patched.
#include "cCore/cMemoryStream.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace effectkit {

// What an object's own Write stores.
template <class T>
std::vector<uint8_t> Written(const T& object) {
    cMemoryStream stream;
    object.Write(stream);
    return stream.Bytes();
}

inline uint32_t Bits(float value) {
    uint32_t bits = 0;
    std::memcpy(&bits, &value, 4);
    return bits;
}

// Each pattern is removed once, searching from the end of the chunk.
inline std::vector<uint8_t> OlderChunk(std::vector<uint8_t> bytes, uint32_t version,
                                       const std::vector<uint32_t>& dropped) {
    size_t removed = 0;
    for (uint32_t pattern : dropped) {
        for (size_t at = bytes.size() - 4; at > 12; --at) {
            if (std::memcmp(&bytes[at], &pattern, 4) == 0) {
                bytes.erase(bytes.begin() + long(at), bytes.begin() + long(at) + 4);
                removed += 4;
                break;
            }
        }
    }
    uint32_t end = 0;
    std::memcpy(&end, &bytes[4], 4);
    end -= uint32_t(removed);
    std::memcpy(&bytes[4], &end, 4);
    std::memcpy(&bytes[8], &version, 4);
    return bytes;
}

// The chunk up to and including the first 4-byte pattern found from its
// start after the header, closed there: the later fields are gone.
inline std::vector<uint8_t> CutAfter(std::vector<uint8_t> bytes, uint32_t version, uint32_t pattern) {
    size_t at = 12;
    while (at + 4 <= bytes.size() && std::memcmp(&bytes[at], &pattern, 4) != 0) ++at;
    bytes.resize(at + 4);
    while (bytes.size() % 4 != 0) bytes.push_back(0);
    const uint32_t end = uint32_t(bytes.size());
    const uint32_t marker = 0xBEBEBEBEu;
    bytes.insert(bytes.end(), reinterpret_cast<const uint8_t*>(&marker), reinterpret_cast<const uint8_t*>(&marker) + 4);
    std::memcpy(&bytes[4], &end, 4);
    std::memcpy(&bytes[8], &version, 4);
    return bytes;
}

}  // namespace effectkit
