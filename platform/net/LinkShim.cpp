/*
 * Simulates a poor network between UdpSocket and the system calls, and parses the text that
 * configures it. Send ages the datagrams held back earlier, then rolls for drop, duplicate and
 * hold-back in that order; what goes out passes through Deliver, which may cut it or flip a bit
 * before SendDirect. The rolls draw from one seeded generator, so the same seed, settings and
 * sends repeat the same outcomes. Receives are separate: TakeQueued hands out datagrams queued by
 * port, even while the shim is disabled.
 */
#include "platform/net/LinkShim.h"

#include "platform/net/NetLog.h"
#include "platform/os/Environment.h"

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace platform {

namespace {

bool ParseProbability(std::string_view text, double* out) {
    double value = 0.0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be a number, so "0.5x" fails. The negated range test also refuses NaN,
    // for which both comparisons are false.
    if (error != std::errc() || end != text.data() + text.size() || !(value >= 0.0 && value <= 1.0)) return false;
    *out = value;
    return true;
}

template <typename Int>
bool ParseWhole(std::string_view text, Int* out, Int least, Int most) {
    Int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < least || value > most) return false;
    *out = value;
    return true;
}

#if BRZ_NET_LINK_SHIM
void LogCountsAtExit() {
    const LinkShimCounts& c = GetLinkShim().Counts();
    NetLog("link shim: %llu sent, %llu dropped, %llu duplicated, %llu held back, %llu truncated, %llu flipped, "
           "%llu spoofed",
           (unsigned long long)c.sent, (unsigned long long)c.dropped, (unsigned long long)c.duplicated,
           (unsigned long long)c.reordered, (unsigned long long)c.truncated, (unsigned long long)c.flipped,
           (unsigned long long)c.spoofed);
}
#endif

}  // namespace

bool ParseLinkShimSettings(const char* text, LinkShimSettings* out) {
    LinkShimSettings parsed;
    // Null or empty text succeeds with the defaults. A trailing comma is accepted and a repeated
    // name takes its last value, but an empty pair before a comma fails for want of an equals
    // sign.
    std::string_view rest = text != nullptr ? text : "";
    while (!rest.empty()) {
        const size_t comma = rest.find(',');
        const std::string_view pair = rest.substr(0, comma);
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
        const size_t equals = pair.find('=');
        if (equals == std::string_view::npos) return false;
        const std::string_view name = pair.substr(0, equals), value = pair.substr(equals + 1);
        bool ok = false;
        if (name == "drop") ok = ParseProbability(value, &parsed.drop);
        else if (name == "dup") ok = ParseProbability(value, &parsed.duplicate);
        else if (name == "trunc") ok = ParseProbability(value, &parsed.truncate);
        else if (name == "flip") ok = ParseProbability(value, &parsed.flip);
        else if (name == "reorder") ok = ParseWhole<int32_t>(value, &parsed.reorder, 0, 64);
        else if (name == "seed") ok = ParseWhole<uint32_t>(value, &parsed.seed, 0, UINT32_MAX);
        if (!ok) return false;
    }
    *out = parsed;
    return true;
}

LinkShim& GetLinkShim() {
    static LinkShim* shim = new LinkShim;  // never destroyed: exit handlers still log through it
    return *shim;
}

void LinkShim::Enable(const LinkShimSettings& newSettings) {
    settings = newSettings;
    // Restarts the sequence, so enabling again with the same seed repeats the same draws; counts
    // and held datagrams are left alone.
    state = 0x9E3779B97F4A7C15ull ^ newSettings.seed;
    enabled = true;
}

void LinkShim::Disable() {
    enabled = false;
    std::vector<Held> release;
    release.swap(held);
    // Goes straight to the socket, past the chances in Deliver. The result is dropped because Send
    // has already reported Sent for these.
    for (Held& h : release) h.socket->SendDirect(h.to, h.bytes.data(), h.bytes.size());
}

void LinkShim::Reset() {
    counts = {};
    // Held datagrams are discarded here, not sent as in Disable.
    held.clear();
    queued.clear();
    queuedTotal = 0;
    recorded.clear();
    recording = false;
}

void LinkShim::QueueReceive(uint16_t port, const UdpEndpoint& from, const void* bytes, size_t length) {
    const auto* first = static_cast<const uint8_t*>(bytes);
    queued.push_back({port, {from, std::vector<uint8_t>(first, first + length)}});
    ++queuedTotal;
}

size_t LinkShim::QueuedCount(uint16_t port) const {
    size_t n = 0;
    for (const Queued& q : queued) n += q.port == port;
    return n;
}

bool LinkShim::TakeQueued(uint16_t port, void* buffer, size_t capacity, UdpEndpoint* from, int32_t* length) {
    if (queuedTotal == 0) return false;
    for (auto it = queued.begin(); it != queued.end(); ++it) {
        if (it->port != port) continue;
        const std::vector<uint8_t>& bytes = it->datagram.bytes;
        if (!bytes.empty()) std::memcpy(buffer, bytes.data(), bytes.size() < capacity ? bytes.size() : capacity);
        *from = it->datagram.peer;
        *length = static_cast<int32_t>(bytes.size());
        // The reference bytes points into this entry, so contents and length must be taken before
        // the erase.
        queued.erase(it);
        --queuedTotal;
        ++counts.spoofed;
        return true;
    }
    return false;
}

// Held entries keep bare socket pointers; UdpSocket::Close calls this so that none outlives its
// socket.
void LinkShim::Forget(const UdpSocket& socket) {
    std::erase_if(held, [&](const Held& h) { return h.socket == &socket; });
}

uint64_t LinkShim::Next() {
    // splitmix64: the shim's own generator, independent of the game's.
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

bool LinkShim::Chance(double p) {
    // The top 53 bits scaled by 2^-53 give a value from 0 up to but not including 1, so a p of 1
    // always succeeds. A p of 0 draws nothing and leaves the sequence where it was.
    return p > 0.0 && double(Next() >> 11) * 0x1.0p-53 < p;
}

UdpSendResult LinkShim::Deliver(UdpSocket& socket, const UdpEndpoint& to, std::vector<uint8_t>& bytes) {
    if (Chance(settings.truncate) && bytes.size() > 1) {
        // The remainder is 0 to size - 1, so the result is always shorter and may be empty.
        bytes.resize(Next() % bytes.size());
        ++counts.truncated;
    }
    if (Chance(settings.flip) && !bytes.empty()) {
        // In a 3-byte datagram, for example, bit 13 of 24 is in byte 1 under mask 0x20.
        const uint64_t bit = Next() % (bytes.size() * 8);
        bytes[bit / 8] ^= uint8_t(1u << (bit % 8));
        ++counts.flipped;
    }
    return socket.SendDirect(to, bytes.data(), bytes.size());
}

void LinkShim::AgeHeld() {
    for (size_t i = 0; i < held.size();) {
        if (--held[i].sendsLeft > 0) {
            ++i;
            continue;
        }
        // Moved out and erased before delivery; i stays put because the next entry slides into its
        // place.
        Held h = std::move(held[i]);
        held.erase(held.begin() + static_cast<std::ptrdiff_t>(i));
        Deliver(*h.socket, h.to, h.bytes);
    }
}

UdpSendResult LinkShim::Send(UdpSocket& socket, const UdpEndpoint& to, const void* bytes, size_t length) {
    const auto* first = static_cast<const uint8_t*>(bytes);
    if (recording) recorded.push_back({to, std::vector<uint8_t>(first, first + length)});
    if (!enabled) return socket.SendDirect(to, bytes, length);
    ++counts.sent;
    // Runs before this datagram can be held, so a send never ages its own, and a send that is then
    // dropped still counts for the others.
    AgeHeld();
    if (Chance(settings.drop)) {
        ++counts.dropped;
        return UdpSendResult::Sent;  // lost on the way, as far as the sender can tell
    }
    std::vector<uint8_t> copy(first, first + length);
    // A twin leaves at once, whether or not the original is then held back.
    if (Chance(settings.duplicate)) {
        std::vector<uint8_t> twin = copy;
        ++counts.duplicated;
        Deliver(socket, to, twin);
    }
    if (settings.reorder > 0 && Chance(0.5)) {
        // With reorder=3 the count is 1 to 3; a count of 1 is released at the start of the next
        // send on any socket.
        held.push_back({&socket, to, std::move(copy), 1 + int32_t(Next() % uint64_t(settings.reorder))});
        ++counts.reordered;
        return UdpSendResult::Sent;
    }
    return Deliver(socket, to, copy);
}

void ApplyProcessNetSettings() {
    static bool applied = false;
    if (applied) return;
    // Set before anything is read, so settings that fail to parse are not tried again at the next
    // Open.
    applied = true;
    const char* guard = GetEnvironmentValue("BRAZENFALL_NET_GUARD");
    if (guard != nullptr && std::strcmp(guard, "1") == 0) SetNetDestinationGuard(true);
#if BRZ_NET_LINK_SHIM
    const char* link = GetEnvironmentValue("BRAZENFALL_NET_LINK");
    if (link == nullptr || *link == '\0') return;
    LinkShimSettings settings;
    if (!ParseLinkShimSettings(link, &settings)) {
        NetLog("BRAZENFALL_NET_LINK \"%s\" is not understood; the link shim stays off", link);
        return;
    }
    GetLinkShim().Enable(settings);
    NetLog("link shim on: drop=%g dup=%g reorder=%d trunc=%g flip=%g seed=%u", settings.drop, settings.duplicate,
           settings.reorder, settings.truncate, settings.flip, settings.seed);
    std::atexit(LogCountsAtExit);
#endif
}

}  // namespace platform
