// The bit stream as a peer's datagram meets it, then as both ends of a link
// use it. Input: an operation count, three bytes per operation (kind, width,
// flags), then the payload. First the operations read the payload as a
// received message: every read stays inside the buffer and a string read
// always ends inside its buffer. Then the payload gives the values, the same
// operations write them and read them back: each value, and the running CRC
// both ends compute, must come back as written.
#include "cCore/cBitStream.h"
#include "cCore/cObjectHandle.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr size_t kMaxOperations = 48;
constexpr int32_t kLinkBufferBytes = 4096;
constexpr int32_t kMaxTextBuffer = 64;

// KindCount is the divisor that turns an input byte into a kind, so a new kind goes before it and
// needs a case in Receive, Send and ReceiveSent. Adding one also changes what existing inputs
// mean.
enum Kind : uint8_t { Bit, Bits, Int, UInt, Float, Fixed, Bytes, String, WideString, Compact, Handle, KindCount };

struct Operation {
    Kind kind;
    int32_t width;  // bits; bytes for Bytes; buffer size for texts
    bool compact;
    int32_t fraction;
};

[[noreturn]] void Stop(const char* what, size_t index) {
    std::fprintf(stderr, "fuzz: bit stream operation %zu: %s\n", index, what);
    std::abort();
}

// Values for the writes, taken from the payload in turn (zeros when it runs out).
class Values {
public:
    Values(const uint8_t* data, size_t size) : data(data), size(size) {}
    // Lowest byte first: payload bytes 01 02 00 00 give 0x0201.
    uint32_t Word() {
        uint32_t value = 0;
        for (int i = 0; i < 4; ++i) value |= uint32_t(Byte()) << (8 * i);
        return value;
    }
    uint8_t Byte() { return at < size ? data[at++] : 0; }

private:
    // Borrowed, so the payload must outlive this object.
    const uint8_t* data;
    size_t size;
    size_t at = 0;
};

// What a signed read of n bits should give. For n = 4, 0x1D is cut to 0x0D, bit 3 is set, and the
// result is 0xFFFFFFFD, or -3. Widths of 32 and more return early because shifting a 32-bit value
// that far is undefined.
uint32_t SignExtended(uint32_t value, int32_t n) {
    if (n <= 0) return 0;
    if (n >= 32) return value;
    value &= (1u << n) - 1u;
    return (value >> (n - 1)) & 1u ? value | ~((1u << n) - 1u) : value;
}

// The unsigned counterpart: for n = 4, 0x1D gives 0x0D.
uint32_t Masked(uint32_t value, int32_t n) {
    return n <= 0 ? 0 : n >= 32 ? value : value & ((1u << n) - 1u);
}

// position counts bits and size counts bytes, hence the 8, taken in 64 bits so a large size can't
// overflow. Equality is allowed: it means the buffer is used up.
void CheckInside(const cBitStream& stream, size_t index) {
    if (stream.position < 0 || int64_t(stream.position) > int64_t(stream.size) * 8) Stop("position left the buffer", index);
}

// One read as a receiver makes it; the result only has to be sound.
void Receive(cBitStream& stream, const Operation& op, size_t index) {
    // Large enough for both users: Bytes asks for at most 64 bytes and Bits for at most 127 bits.
    uint8_t bytes[kMaxTextBuffer + 8] = {};
    char text[kMaxTextBuffer + 1];
    char16_t wide[kMaxTextBuffer + 1];
    uint32_t u = 0;
    int32_t i = 0;
    float f = 0.0f;
    switch (op.kind) {
    case Bit: stream.ReadBit(bytes); break;
    case Bits: stream.ReadBits(bytes, op.width); break;
    case Int: stream.ReadInt(&i, op.width, op.compact); break;
    case UInt: stream.ReadUInt(&u, op.width, op.compact); break;
    case Float: stream.ReadFloat(&f, op.compact); break;
    case Fixed: stream.ReadFixed(&f, op.width, op.fraction, op.compact); break;
    case Bytes: stream.ReadBytes(op.width, bytes); break;
    case String:
        // Filled with a non-zero character so that a terminator found below must come from the
        // read. The search covers op.width characters, the size the reader was told, not the whole
        // array.
        std::memset(text, 'x', sizeof text);
        stream.ReadString(text, op.width);
        if (std::memchr(text, 0, size_t(op.width)) == nullptr) Stop("a string read did not end in its buffer", index);
        break;
    case WideString: {
        std::fill(std::begin(wide), std::end(wide), u'x');
        stream.ReadWideString(wide, op.width);
        if (std::find(wide, wide + op.width, u'\0') == wide + op.width) Stop("a wide string did not end in its buffer", index);
        break;
    }
    case Compact: ReadCompactUInt32(stream, &u); break;
    case Handle: {
        cObjectHandle handle;
        handle.ReadBits(stream);
        break;
    }
    default: break;
    }
    CheckInside(stream, index);
    // The result is dropped; the CRC only has to be computable wherever the read left the
    // position.
    stream.GetCrc();
}

// What one write put down, to compare with what reading it gives.
struct Sent {
    uint32_t word = 0;
    float number = 0.0f;
    std::vector<uint8_t> bytes;
    std::vector<char16_t> text;
};

// Draws a value, writes it and returns what the reader should see. Each draw advances values, so
// the operations must run in input order.
Sent Send(cBitStream& stream, const Operation& op, Values& values) {
    Sent sent;
    switch (op.kind) {
    case Bit: sent.word = values.Byte() & 1u; stream.WriteBit(sent.word != 0); break;
    case Bits:
        for (int32_t k = 0; k < (op.width + 7) / 8; ++k) sent.bytes.push_back(values.Byte());
        // Clears the bits that aren't sent, so the bytes can be compared whole with a zeroed
        // buffer. Width 13 takes two bytes and keeps 5 bits of the second. A negative width has no
        // bytes, and the empty test then also prevents a negative shift.
        if (op.width % 8 != 0 && !sent.bytes.empty()) sent.bytes.back() &= uint8_t((1u << (op.width % 8)) - 1u);
        stream.WriteBits(sent.bytes.data(), op.width);
        break;
    case Int:
    // Both kinds are written by the same call; only the reading side differs in how it extends the
    // bits.
    case UInt: sent.word = values.Word(); stream.WriteInt(int32_t(sent.word), op.width, op.compact); break;
    case Float:
    case Fixed:
        sent.word = values.Word();
        // The raw bits become the float, so NaNs, infinities and denormals occur as well.
        std::memcpy(&sent.number, &sent.word, 4);
        if (op.kind == Float) stream.WriteFloat(sent.number, op.compact);
        else stream.WriteFixed(sent.number, op.width, op.fraction, op.compact);
        break;
    case Bytes:
        for (int32_t k = 0; k < op.width; ++k) sent.bytes.push_back(values.Byte());
        stream.WriteBytes(op.width, sent.bytes.data());
        break;
    case String:
    case WideString: {
        // 0 to 71 characters, more than the largest buffer of 64 holds, so that cut texts are
        // covered too.
        const size_t length = values.Byte() % (kMaxTextBuffer + 8);
        std::vector<char> narrow;
        for (size_t k = 0; k < length; ++k) {
            const uint8_t c = values.Byte();
            // A wide character takes a second payload byte as its high half: 0x41 then 0x30 give
            // 0x3041.
            const char16_t w = op.kind == String ? char16_t(c) : char16_t(c | values.Byte() << 8);
            // The writers take terminated texts, so a zero ends the text here and the expected
            // copy stops at the same place.
            if (w == 0) break;
            sent.text.push_back(w);
            narrow.push_back(char(c));
        }
        sent.text.push_back(0);
        narrow.push_back(0);
        if (op.kind == String) stream.WriteString(narrow.data());
        else stream.WriteWideString(sent.text.data());
        break;
    }
    case Compact: sent.word = values.Word(); WriteCompactUInt32(stream, sent.word); break;
    default: break;  // handles need an object table the link shares: received above only
    }
    return sent;
}

bool IsSmall(uint32_t word) {
    return word == 0 || word == 1;
}

void ReceiveSent(cBitStream& stream, const Operation& op, const Sent& sent, size_t index) {
    uint8_t bytes[kMaxTextBuffer + 8] = {};
    uint32_t u = 0;
    int32_t i = 0;
    float f = 0.0f;
    bool same = true;
    // Below width 3 the expected value comes from the plain field even for 0 and 1: a signed 1 in
    // one bit is expected back as -1.
    const bool small = op.compact && op.width >= 3 && IsSmall(sent.word);
    switch (op.kind) {
    case Bit: stream.ReadBit(bytes); same = bytes[0] == sent.word; break;
    case Bits: stream.ReadBits(bytes, op.width); same = std::equal(sent.bytes.begin(), sent.bytes.end(), bytes); break;
    case Int:
        stream.ReadInt(&i, op.width, op.compact);
        same = uint32_t(i) == (small ? sent.word : SignExtended(sent.word, std::min(op.width, 32)));
        break;
    case UInt:
        stream.ReadUInt(&u, op.width, op.compact);
        same = u == (small ? sent.word : Masked(sent.word, std::min(op.width, 32)));
        break;
    case Float:
        stream.ReadFloat(&f, op.compact);
        // A compact 0 or 1 is compared by value, which lets -0.0 come back as 0.0. Other floats
        // are compared by their bits, since a NaN is unequal even to itself.
        if (op.compact && (sent.number == 0.0f || sent.number == 1.0f)) same = f == sent.number;
        else same = std::memcmp(&f, &sent.number, 4) == 0;
        break;
    // Still read, though not compared, so that the next operation starts at the right bit and the
    // CRC covers the same data.
    case Fixed: stream.ReadFixed(&f, op.width, op.fraction, op.compact); break;  // lossy by design
    case Bytes: stream.ReadBytes(op.width, bytes); same = std::equal(sent.bytes.begin(), sent.bytes.end(), bytes); break;
    case String: {
        char text[kMaxTextBuffer + 1];
        stream.ReadString(text, op.width);
        for (int32_t k = 0; same && k < op.width; ++k) {
            // The last place in the buffer belongs to the terminator, so a longer text is expected
            // cut: "hello" in a buffer of 4 gives "hel" and a zero. Characters after the
            // terminator aren't compared.
            const char16_t expected = k + 1 < op.width && size_t(k) < sent.text.size() ? sent.text[size_t(k)] : 0;
            // Through uint8_t because char may be signed, and 0xE9 would then widen to 0xFFE9.
            same = char16_t(uint8_t(text[k])) == expected;
            if (expected == 0) break;
        }
        break;
    }
    case WideString: {
        char16_t text[kMaxTextBuffer + 1];
        stream.ReadWideString(text, op.width);
        for (int32_t k = 0; same && k < op.width; ++k) {
            // The same cut as for narrow texts, counted in 16-bit units.
            const char16_t expected = k + 1 < op.width && size_t(k) < sent.text.size() ? sent.text[size_t(k)] : 0;
            same = text[k] == expected;
            if (expected == 0) break;
        }
        break;
    }
    case Compact: ReadCompactUInt32(stream, &u); same = u == sent.word; break;
    default: break;
    }
    if (!same) Stop("a value read back differs from the one written", index);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const size_t count = std::min<size_t>(data[0], kMaxOperations);
    // Every operation needs its three bytes, so a count of 2 takes at least 7 bytes of input. The
    // payload may be empty.
    if (size < 1 + count * 3) return 0;
    std::vector<Operation> ops;
    for (size_t k = 0; k < count; ++k) {
        const uint8_t* o = data + 1 + k * 3;
        Operation op;
        // With 11 kinds, a byte of 14 gives 3, which is UInt.
        op.kind = Kind(o[0] % KindCount);
        op.compact = (o[2] & 1) != 0;
        // The upper seven bits less 8, so -8 to 119: a flags byte of 0x15 gives compact and a
        // fraction of 2.
        op.fraction = int32_t(o[2] >> 1) - 8;  // a few negative widths too
        const int32_t raw = int32_t(int8_t(o[1]));
        switch (op.kind) {
        // The remainder keeps the sign, so widths run from -64 to 64 and the refusal of negative
        // counts is exercised too.
        case Bytes: op.width = raw % (kMaxTextBuffer + 1); break;
        case Bits: op.width = std::clamp(raw, -8, kMaxTextBuffer * 8); break;
        case String:
        // 1 to 64: at least one place for the terminator, and within the local arrays of 65.
        case WideString: op.width = 1 + std::abs(raw) % kMaxTextBuffer; break;
        default: op.width = raw % 40; break;  // past 32 and below 0 as well
        }
        ops.push_back(op);
    }
    const uint8_t* payload = data + 1 + count * 3;
    const size_t payloadSize = size - 1 - count * 3;

    std::vector<uint8_t> message(payload, payload + payloadSize);  // a reader may never write to it
    cBitStream received(message.data(), int32_t(message.size()), true);
    for (size_t k = 0; k < ops.size(); ++k) Receive(received, ops[k], k);
    // payload is the untouched original that the reader's copy is held against.
    if (!std::equal(message.begin(), message.end(), payload)) Stop("reading changed the message", ops.size());

    Values values(payload, payloadSize);
    std::vector<uint8_t> link(kLinkBufferBytes, 0);
    cBitStream writer(link.data(), kLinkBufferBytes, true);
    std::vector<Sent> sent;
    std::vector<uint32_t> writerCrcs;
    for (const Operation& op : ops) {
        sent.push_back(Send(writer, op, values));
        // Kept after each write, so a mismatch is reported at the first operation where the two
        // ends part.
        writerCrcs.push_back(writer.GetCrc());
    }
    // Once the link is full, later values may be missing from it, so there is nothing sound to
    // compare.
    if (writer.overflow) return 0;
    cBitStream reader(link.data(), kLinkBufferBytes, true);
    // The stream doesn't say what it holds; the reader relies on the same operations in the same
    // order. The CRC is compared after each read, when both ends have handled the same operations.
    for (size_t k = 0; k < ops.size(); ++k) {
        ReceiveSent(reader, ops[k], sent[k], k);
        if (reader.GetCrc() != writerCrcs[k]) Stop("the two ends' CRCs differ", k);
    }
    return 0;
}
