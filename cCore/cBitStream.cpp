/*
 * Packs and unpacks integers, floats, fixed-point numbers, text and raw bytes as bit fields in a
 * buffer. Writes and reads share one position, so fields must be read in the order they were
 * written, with the same widths and compact flags. Running past the end sets overflow: writes then
 * store nothing yet still move the position, while reads fill in zeros and stop at the end.
 * Compact forms spend a leading bit to send 0 and 1 in two bits.
 */
#include "cCore/cBitStream.h"

#include "cCore/cCrc32.h"
#include "cCore/cFloatConvert.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <cstring>
#include <type_traits>

// Fields are moved as little-endian words: bit k of a word is bit k of the stream.
static_assert(std::endian::native == std::endian::little);

namespace {

// Stores the low n (0..32) bits of value at bit pos; the caller has checked the bounds.
void StoreBits(uint8_t* data, int64_t pos, uint32_t value, int32_t n) {
    // Goes byte by byte and leaves neighbouring bits alone. The five bits 10110 at position 6 put
    // 10 into bits 6 and 7 of the first byte, then 101 into bits 0 to 2 of the next.
    while (n > 0) {
        const int32_t offset = int32_t(pos & 7);
        const int32_t k = std::min(8 - offset, n);
        const uint32_t mask = ((1u << k) - 1u) << offset;
        uint8_t& byte = data[pos >> 3];
        byte = uint8_t((byte & ~mask) | ((value << offset) & mask));
        value >>= k;
        pos += k;
        n -= k;
    }
}

uint32_t LoadBits(const uint8_t* data, int64_t pos, int32_t n) {
    uint32_t value = 0;
    int32_t shift = 0;
    while (n > 0) {
        const int32_t offset = int32_t(pos & 7);
        const int32_t k = std::min(8 - offset, n);
        const uint32_t bits = (uint32_t(data[pos >> 3]) >> offset) & ((1u << k) - 1u);
        value |= bits << shift;
        shift += k;
        pos += k;
        n -= k;
    }
    return value;
}

int32_t ClampWidth(int32_t n) {
    return std::clamp(n, 0, 32);
}

uint32_t SignExtend(uint32_t value, int32_t n) {
    // Bit n - 1 is the sign: the 4-bit value 1101 becomes 0xFFFFFFFD, which is -3. Widths 0 and 32
    // are kept out because their shifts would be undefined.
    if (n > 0 && n < 32 && ((value >> (n - 1)) & 1u)) {
        value |= ~((1u << n) - 1u);
    }
    return value;
}

int32_t SaturatedPosition(int64_t position) {
    return int32_t(std::min<int64_t>(position, INT32_MAX));
}

// Reads through the 32-bit form and keeps the low bits.
template <typename Narrow, typename Wide>
bool ReadNarrow(cBitStream& stream, bool (cBitStream::*read)(Wide*, int32_t, bool), Narrow* out, int32_t n,
                bool compact) {
    Wide value;
    const bool ok = (stream.*read)(&value, n, compact);
    *out = Narrow(value);
    return ok;
}

}  // namespace

cBitStream::cBitStream(void* buffer, int32_t sizeBytes, bool crcTracking) {
    Init(buffer, sizeBytes, crcTracking);
}

void cBitStream::Init(void* buffer, int32_t sizeBytes, bool crcTracking) {
    data = static_cast<uint8_t*>(buffer);
    // Bit positions are 32-bit: a buffer is used up to 256 MB.
    size = buffer != nullptr ? std::clamp(sizeBytes, 0, INT32_MAX / 8) : 0;
    position = 0;
    crc = 0xFFFFFFFFu;
    crcEnabled = crcTracking ? 1 : 0;
    overflow = 0;
    crcPosition = 0;
    changed = 0;
    send = 0;
    // Marks the whole buffer as needing no clearing; InitUncleared sets this to 0 instead, so that
    // bytes are zeroed as the stream gets to them.
    clearedBytes = INT32_MAX;
}

void cBitStream::InitUncleared(void* buffer, int32_t sizeBytes) {
    Init(buffer, sizeBytes, false);
    clearedBytes = 0;
}

const uint8_t* cBitStream::Content() {
    Reach(position);
    return data;
}

bool cBitStream::WriteFits(int64_t bitCount) {
    // Overflow sticks: once set, a later write is refused even if it would fit.
    if (overflow) {
        return false;
    }
    // Rounds up to whole bytes in 64-bit arithmetic. In a 4-byte buffer at bit 30, two more bits
    // give 39 / 8 = 4 and fit; three give 5 and do not.
    if ((int64_t(position) + bitCount + 7) / 8 > size) {
        overflow = 1;
        return false;
    }
    Reach(int64_t(position) + bitCount);
    return true;
}

void cBitStream::ClearAhead(int64_t endBit) {
    // A line of 8-byte words at a time, on the words that Store merges into,
    // so that Store's loads find whole stores to forward from.
    constexpr int64_t kLine = 64;
    // Rounds up to whole 64-byte lines but not past the buffer: an end at bit 520 clears up to
    // byte 128, or up to size if that is less.
    const int32_t bytes = int32_t(std::min<int64_t>(size, ((endBit + 8 * kLine - 1) / (8 * kLine)) * kLine));
    const uint64_t zero = 0;
    int32_t at = clearedBytes;
    for (; at + 8 <= bytes; at += 8) std::memcpy(data + at, &zero, sizeof zero);
    for (; at < bytes; ++at) data[at] = 0;
    clearedBytes = std::max(at, clearedBytes);
}

void cBitStream::Store(int64_t pos, uint32_t value, int32_t n) {
    const int64_t first = (pos >> 6) * 8;
    const int32_t offset = int32_t(pos & 63);
    // A 10-bit field at bit 60 runs into a second 8-byte word and needs 16 bytes of buffer; in a
    // 12-byte buffer the bytewise StoreBits takes over, so nothing past the end is touched.
    if (first + (offset + n > 64 ? 16 : 8) > size) {
        StoreBits(data, pos, value, n);
        return;
    }
    MergeField(uint32_t(first), offset, value, n);
}

void cBitStream::PutRawAtEdge(uint32_t value, int32_t n) {
    const int64_t end = int64_t(position) + n;
    if (overflow == 0 && end <= EndBit()) {
        Reach(end);
        Store(position, value, n);
    } else {
        overflow = 1;
    }
    // The position moves on even when nothing was stored, so it goes on counting the bits the
    // whole data would take, up to INT32_MAX.
    position = SaturatedPosition(end);
}

bool cBitStream::GetRawAtEdge(uint32_t* out, int32_t n) {
    const int64_t end = int64_t(position) + n;
    if (end <= EndBit() || n == 0) {
        Reach(end);
        const int64_t byte = position >> 3;
        // At most 7 bits of offset and 32 of field lie within the 64 loaded. Nearer the end such a
        // load would run past the buffer, so LoadBits goes bytewise.
        if (byte + 8 <= size) {
            uint64_t word;
            std::memcpy(&word, data + byte, sizeof word);
            *out = uint32_t((word >> (position & 7)) & ((uint64_t(1) << n) - 1u));
        } else {
            *out = LoadBits(data, position, n);
        }
        position = int32_t(end);
        return true;
    }
    // With 5 bits left and 8 asked for, the 5 become the low bits of the result and the upper
    // three are 0.
    const int64_t available = std::clamp<int64_t>(EndBit() - position, 0, n);
    Reach(int64_t(position) + available);
    *out = available > 0 ? LoadBits(data, position, int32_t(available)) : 0;
    overflow = 1;
    position = int32_t(EndBit());
    return false;
}

void cBitStream::AlignToByte() {
    position = SaturatedPosition((int64_t(position) + 7) & ~int64_t(7));
}

void cBitStream::WriteBit(bool bit) {
    PutRaw(bit ? 1u : 0u, 1);
}

void cBitStream::WriteBits(const void* source, int32_t n) {
    n = std::max(n, 0);
    const auto* bytes = static_cast<const uint8_t*>(source);
    if (WriteFits(n) && bytes != nullptr) {
        for (int32_t done = 0; done < n; done += 32) {
            const int32_t k = std::min(32, n - done);
            uint32_t value = 0;
            std::memcpy(&value, bytes + done / 8, size_t(k + 7) / 8);
            Store(int64_t(position) + done, value, k);
        }
    }
    position = SaturatedPosition(int64_t(position) + n);
}

void cBitStream::WriteInt(int32_t value, int32_t n, bool compact) {
    n = ClampWidth(n);
    // Below 3 bits the flag would save nothing: a 2-bit field would take two or three. With n = 8,
    // the value 1 takes 2 bits and 5 takes 9.
    if (compact && n >= 3) {
        if (value == 0 || value == 1) {
            PutRawPair(1u, 1, uint32_t(value), 1);
            return;
        }
        PutRawPair(0u, 1, uint32_t(value), n);
        return;
    }
    PutRaw(uint32_t(value), n);
}

void cBitStream::WriteFloat(float value, bool compact) {
    if (compact) {
        // Negative zero compares equal to 0 and so comes back as positive zero; a NaN matches
        // neither and goes out with its full bit pattern.
        if (value == 0.0f || value == 1.0f) {
            PutRawPair(1u, 1, value == 1.0f ? 1u : 0u, 1);
            return;
        }
        PutRawPair(0u, 1, std::bit_cast<uint32_t>(value), 32);
        return;
    }
    PutRaw(std::bit_cast<uint32_t>(value), 32);
}

void cBitStream::WriteFixed(float value, int32_t integerBits, int32_t fractionBits, bool compact) {
    const int32_t f = ClampWidth(fractionBits);
    const int32_t n = ClampWidth(integerBits + f);
    // With 3 integer and 4 fraction bits, 1.5 becomes 24 sixteenths in a 7-bit field.
    const float product = value * std::ldexp(1.0f, f);
    const int32_t q = FloatToInt32(std::round(product));
    if (compact) {
        // The test is on the rounded units, so 0.01 with 4 fraction bits also goes out as zero.
        // Here the second bit is 1 for zero, the reverse of WriteInt and WriteFloat.
        if (q == 0 || int64_t(q) == (int64_t(1) << f)) {
            WriteBit(true);
            WriteBit(q == 0);
            return;
        }
        WriteBit(false);
    }
    PutRaw(uint32_t(q), n);
}

bool cBitStream::WriteFixedSaturated(float value, int32_t integerBits, int32_t fractionBits, bool compact) {
    const int32_t f = ClampWidth(fractionBits);
    const int32_t n = ClampWidth(integerBits + f);
    // The field's extremes in units, and as floats whose units stay inside.
    const double scale = std::ldexp(1.0, f);
    // For 7 bits with 4 of fraction the range is -64 to 63 units, or -4 to 3.9375.
    const double highestUnits = std::ldexp(1.0, n - 1) - 1.0;
    const double lowestUnits = -std::ldexp(1.0, n - 1);
    float highest = float(highestUnits / scale);
    // A float cannot hold every limit: with 32 bits and no fraction, 2147483647 rounds up to
    // 2147483648, so the next float towards zero, 2147483520, is used.
    if (double(highest) * scale > highestUnits) highest = std::nextafter(highest, 0.0f);
    const float lowest = float(lowestUnits / scale);
    float clamped = value;
    if (std::isnan(value)) {
        clamped = 0.0f;
    } else if (double(value) * scale > highestUnits) {
        clamped = highest;
    } else if (double(value) * scale < lowestUnits) {
        clamped = lowest;
    }
    WriteFixed(clamped, integerBits, fractionBits, compact);
    // True means the value was changed: in 7 bits with 4 of fraction, 3.95 is 63.2 units and is
    // lowered to 3.9375.
    return std::isnan(value) || clamped != value;
}

void cBitStream::WriteBytes(int32_t n, const void* source) {
    AlignToByte();
    if (n <= 0) {
        return;
    }
    if (WriteFits(int64_t(n) * 8)) {
        if (source != nullptr) {
            std::memcpy(data + position / 8, source, size_t(n));
        } else {
            std::memset(data + position / 8, 0, size_t(n));
        }
    }
    position = SaturatedPosition(int64_t(position) + int64_t(n) * 8);
}

template <typename Char>
void cBitStream::WriteText(const Char* text, int32_t bitsPerChar) {
    size_t length = 0;
    if (text != nullptr) {
        // The length field has 16 bits, so longer text is cut at 65535 characters.
        while (length < 0xFFFF && text[length] != 0) {
            ++length;
        }
    }
    WriteInt(int32_t(length), 16, true);
    for (size_t i = 0; i < length; ++i) {
        // Going through the unsigned type keeps a char such as 0xE9 from widening to 0xFFFFFFE9
        // where char is signed.
        PutRaw(std::make_unsigned_t<Char>(text[i]), bitsPerChar);
    }
}

void cBitStream::WriteString(const char* text) {
    WriteText(text, 8);
}

void cBitStream::WriteWideString(const char16_t* text) {
    WriteText(text, 16);
}

bool cBitStream::ReadBit(uint8_t* out) {
    uint32_t value;
    const bool ok = GetRaw(&value, 1);
    *out = uint8_t(value);
    return ok;
}

bool cBitStream::ReadBits(void* destination, int32_t n) {
    auto* bytes = static_cast<uint8_t*>(destination);
    bool ok = true;
    for (int32_t done = 0; done < n; done += 32) {
        const int32_t k = std::min(32, n - done);
        uint32_t value;
        // GetRaw stands before && so that it runs for every part and fills the rest of the
        // destination with zeros after the end.
        ok = GetRaw(&value, k) && ok;
        std::memcpy(bytes + done / 8, &value, size_t(k + 7) / 8);
    }
    return ok;
}

bool cBitStream::ReadUInt(uint32_t* out, int32_t n, bool compact) {
    n = ClampWidth(n);
    uint64_t bits;
    // One peeked word holds the flag and up to 32 bits of value, so the position is moved by hand:
    // 2 for the short form, 1 + n otherwise.
    if (compact && n >= 3 && Peek(&bits)) {
        const bool small = (bits & 1u) != 0;
        *out = uint32_t((bits >> 1) & LowBits(small ? 1 : n));
        position += small ? 2 : 1 + n;
        return true;
    }
    if (compact && n >= 3) {
        uint32_t small;
        bool ok = GetRaw(&small, 1);
        if (small) {
            ok = GetRaw(out, 1) && ok;
            return ok;
        }
        if (!ok) {
            *out = 0;
            return false;
        }
    }
    return GetRaw(out, n);
}

bool cBitStream::ReadInt(int32_t* out, int32_t n, bool compact) {
    n = ClampWidth(n);
    uint32_t value;
    bool ok;
    uint64_t bits;
    if (compact && n >= 3 && Peek(&bits)) {
        const bool small = (bits & 1u) != 0;
        value = uint32_t((bits >> 1) & LowBits(small ? 1 : n));
        position += small ? 2 : 1 + n;
        *out = small ? int32_t(value) : int32_t(SignExtend(value, n));  // the small form is never sign-extended
        return true;
    }
    if (compact && n >= 3) {
        uint32_t small;
        ok = GetRaw(&small, 1);
        if (small) {
            ok = GetRaw(&value, 1) && ok;  // 0 or 1, never sign-extended
            *out = int32_t(value);
            return ok;
        }
        ok = GetRaw(&value, n) && ok;
    } else {
        ok = GetRaw(&value, n);
    }
    *out = int32_t(SignExtend(value, n));
    return ok;
}

bool cBitStream::ReadInt8(int8_t* out, int32_t n, bool compact) {
    return ReadNarrow(*this, &cBitStream::ReadInt, out, n, compact);
}

bool cBitStream::ReadUInt8(uint8_t* out, int32_t n, bool compact) {
    return ReadNarrow(*this, &cBitStream::ReadUInt, out, n, compact);
}

bool cBitStream::ReadInt16(int16_t* out, int32_t n, bool compact) {
    return ReadNarrow(*this, &cBitStream::ReadInt, out, n, compact);
}

bool cBitStream::ReadUInt16(uint16_t* out, int32_t n, bool compact) {
    return ReadNarrow(*this, &cBitStream::ReadUInt, out, n, compact);
}

bool cBitStream::ReadFloat(float* out, bool compact) {
    uint32_t value;
    uint64_t bits;
    if (compact && Peek(&bits)) {
        const bool small = (bits & 1u) != 0;
        *out = small ? ((bits >> 1) & 1u ? 1.0f : 0.0f) : std::bit_cast<float>(uint32_t(bits >> 1));
        position += small ? 2 : 33;
        return true;
    }
    if (compact) {
        uint32_t small;
        bool ok = GetRaw(&small, 1);
        if (small) {
            ok = GetRaw(&value, 1) && ok;
            *out = value ? 1.0f : 0.0f;
            return ok;
        }
        ok = GetRaw(&value, 32) && ok;
        *out = std::bit_cast<float>(value);
        return ok;
    }
    const bool ok = GetRaw(&value, 32);
    *out = std::bit_cast<float>(value);
    return ok;
}

bool cBitStream::ReadFixed(float* out, int32_t integerBits, int32_t fractionBits, bool compact) {
    const int32_t f = ClampWidth(fractionBits);
    const int32_t n = ClampWidth(integerBits + f);
    bool ok = true;
    if (compact) {
        uint32_t small;
        ok = GetRaw(&small, 1);
        if (small) {
            uint32_t isZero;
            ok = GetRaw(&isZero, 1) && ok;
            *out = isZero ? 0.0f : 1.0f;
            return ok;
        }
    }
    uint32_t value;
    // Undoes WriteFixed: 24 in a 7-bit field with 4 fraction bits gives 24 / 16 = 1.5.
    ok = GetRaw(&value, n) && ok;
    *out = std::ldexp(float(int32_t(SignExtend(value, n))), -f);
    return ok;
}

bool cBitStream::ReadBytes(int32_t n, void* destination) {
    AlignToByte();
    if (n <= 0) {
        return true;
    }
    auto* bytes = static_cast<uint8_t*>(destination);
    const int64_t first = position / 8;
    const int64_t available = std::clamp<int64_t>(size - first, 0, n);
    Reach((first + available) * 8);
    if (available > 0) {
        std::memcpy(bytes, data + first, size_t(available));
    }
    if (available < n) {
        std::memset(bytes + available, 0, size_t(n - available));
        overflow = 1;
        position = int32_t(EndBit());
        return false;
    }
    // Cannot overflow: n is at most size here, and Init holds size to INT32_MAX / 8.
    position += n * 8;
    return true;
}

template <typename Char>
bool cBitStream::ReadText(Char* buffer, int32_t bufferSize, int32_t bitsPerChar) {
    uint32_t length;
    bool ok = ReadUInt(&length, 16, true);
    // Keeps one place for the terminator: a buffer of 4 gets "hel" from "hello". A null buffer or
    // a size of 0 gives -1, and nothing is stored.
    const int32_t keepLimit = buffer != nullptr ? bufferSize - 1 : -1;
    int32_t kept = 0;
    for (uint32_t i = 0; ok && i < length; ++i) {
        uint32_t c;
        ok = GetRaw(&c, bitsPerChar);  // stops at the end: whatever is missing would be 0
        // Characters that do not fit are still read, so that the next field starts in the right
        // place.
        if (kept < keepLimit) {
            buffer[kept++] = Char(c);
        }
    }
    if (keepLimit >= 0) {
        buffer[kept] = 0;
    }
    return ok;
}

bool cBitStream::ReadString(char* buffer, int32_t bufferSize) {
    return ReadText(buffer, bufferSize, 8);
}

bool cBitStream::ReadWideString(char16_t* buffer, int32_t bufferSize) {
    return ReadText(buffer, bufferSize, 16);
}

uint32_t cBitStream::GetCrc() {
    // Adds just the bits passed since the last call; with tracking off, the starting value is
    // returned unchanged.
    if (crcEnabled && position != crcPosition) {
        // Bits past the buffer were never stored; going back counts nothing.
        const int32_t end = int32_t(std::min<int64_t>(position, EndBit()));
        const int32_t first = int32_t(std::min<int64_t>(crcPosition, EndBit()));
        Reach(end);
        crc = Crc32OfBits(data, first, end, crc);
        crcPosition = position;
    }
    return crc;
}

void WriteCompactUInt32(cBitStream& stream, uint32_t value) {
    // 0 and 1 take 2 bits, other values 33. The cast keeps the bit pattern, so 0xFFFFFFFF reads
    // back whole.
    stream.WriteInt(int32_t(value), 32, true);
}

bool ReadCompactUInt32(cBitStream& stream, uint32_t* out) {
    return stream.ReadUInt(out, 32, true);
}

bool ReadCompactInt32(cBitStream& stream, int32_t* out) {
    return stream.ReadInt(out, 32, true);
}
