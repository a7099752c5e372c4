#pragma once
// Text dump of a chunk stream or an object file, printed from what the core's
// own readers read: each chunk they open (offset, version, end offset, depth,
// and the class whose id they read before it), the bytes between chunks in
// hex, and an object file's header and end marker. What the readers skip
// without opening shows as bytes.
#include <cstddef>
#include <cstdint>
#include <string>

namespace bfdump {

// Appends the dump of the bytes to out; name stands for them in reports.
// An object file (either magic) is read as the core loads one: the magic and
// version 5, the header and info chunks, then the object of the info's class.
// Anything else is read as the core reads a stream: objects (a class id and
// the class's chunks), one after another to the end, at least one. True when
// the core reads them whole; otherwise false, with error naming the offset of
// the first damage the core met (or of the object it could not read).
bool DumpBytes(const uint8_t* bytes, size_t size, const char* name, std::string* out, std::string* error);

}  // namespace bfdump
