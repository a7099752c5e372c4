#pragma once
// Text dump of a chunk stream or an object file: each chunk's offset, version,
// end offset and depth, the bytes between chunks in hex, the class name where a
// class id precedes a chunk, and an object file's header and end marker.
#include <cstddef>
#include <cstdint>
#include <string>

namespace bfdump {

// Appends the dump to out. On damage returns false and sets error to a line
// that names the offset.
bool DumpStream(const uint8_t* bytes, size_t size, std::string* out, std::string* error);

}  // namespace bfdump
