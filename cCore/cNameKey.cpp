/*
 * Builds, compares and stores short fixed-size names. Text from Format, Clear and ReadBits passes
 * through SetText, which cuts it, zeroes the field and ends in ComputeHash, so text, length and
 * hash change together. Read fills the fields from the chunk instead and adjusts only the length
 * and the tail. IsEqual relies on that zero tail when it compares whole words.
 */
#include "cCore/cNameKey.h"

#include "cCore/cBitStream.h"
#include "cCore/cChunkReader.h"
#include "cCore/cChunkWriter.h"
#include "cCore/cString.h"

#include <cstdarg>
#include <cstring>

namespace {

constexpr size_t kFormatBufferSize = 40;

}  // namespace

void cNameKey::Format(const char* format, ...) {
    char buffer[kFormatBufferSize];
    va_list args;
    va_start(args, format);
    StrFormatV(buffer, sizeof(buffer), format, args);
    va_end(args);
    SetText(buffer);
}

void cNameKey::SetText(const char* source) {
    std::memset(text, 0, sizeof(text));
    size_t count = 0;
    if (source != nullptr) {
        while (count < kMaxLength && source[count] != '\0') {
            text[count] = source[count];
            ++count;
        }
    }
    length = static_cast<uint16_t>(count);
    ComputeHash();
}

void cNameKey::Clear() {
    SetText(nullptr);
}

void cNameKey::ComputeHash() {
    uint32_t sum = 0;
    for (uint32_t i = 0; i < kTextSize; ++i) {
        if (i >= length) {
            text[i] = 0;
        }
        // Sign extension gives the same sum whether char is signed or not. Even positions weigh 7,
        // odd ones 3: "AB" gives 65*7 + 66*3 = 653.
        int32_t value = static_cast<int8_t>(text[i]);
        sum += static_cast<uint32_t>(value * ((i & 1) != 0 ? 3 : 7));
    }
    hash = static_cast<uint16_t>(sum);
}

bool cNameKey::IsEqual(const cNameKey& other) const {
    // Two empty names match whatever their hashes, since Read keeps a stored one.
    if (length == 0 && other.length == 0) {
        return true;
    }
    if (length != other.length || hash != other.hash) {
        return false;
    }
    // Rounds up to whole words, 5 becoming 8; the extra bytes are zero in both.
    size_t words = (static_cast<size_t>(length) + 3) / 4 * 4;
    if (words > kTextSize) {
        words = kTextSize;
    }
    return std::memcmp(text, other.text, words) == 0;
}

void cNameKey::Write(cChunkWriter& writer) const {
    writer.WriteUInt32(kTextSize);
    writer.WriteBytes(kTextSize, text);
    writer.WriteUInt16(length);
    writer.WriteUInt16(hash);
}

void cNameKey::Read(cChunkReader& reader) {
    reader.ReadUInt32();
    reader.ReadBytes(kTextSize, text);
    length = reader.ReadUInt16();
    hash = reader.ReadUInt16();
    if (length > kMaxLength) {
        length = kMaxLength;
    }
    for (uint32_t i = length; i < kTextSize; ++i) {
        text[i] = 0;
    }
}

void cNameKey::WriteBits(cBitStream& stream) const {
    stream.WriteString(text);
}

bool cNameKey::ReadBits(cBitStream& stream) {
    char buffer[kTextSize];
    const bool ok = stream.ReadString(buffer, sizeof(buffer));
    SetText(buffer);
    return ok;
}
