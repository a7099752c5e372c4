/*
 * Answers two questions through one replaceable resolver: what the machine is called, and which
 * IPv4 address a name has. The host name is read afresh at each call, while an address answer,
 * failure included, is kept by name until the resolver is replaced. The current resolver and the
 * kept answers are shared without a lock.
 */
#include "platform/net/HostName.h"

#include <arpa/inet.h>
#include <cstdio>
#include <cstring>
#include <map>
#include <netdb.h>
#include <string>
#include <unistd.h>

namespace platform {

namespace {

class SystemResolver final : public HostResolver {
public:
    bool GetHostName(char* name, size_t size) override {
        if (size == 0 || ::gethostname(name, size) != 0) return false;
        name[size - 1] = '\0';  // a cut name is not terminated by the call
        return true;
    }
    bool FirstAddress(const char* name, uint8_t address[4]) override {
        // Asking for AF_INET alone is what makes the cast to sockaddr_in below valid.
        addrinfo hints{};
        hints.ai_family = AF_INET;
        hints.ai_socktype = SOCK_DGRAM;
        addrinfo* found = nullptr;
        if (::getaddrinfo(name, nullptr, &hints, &found) != 0 || found == nullptr) return false;
        const auto* in = reinterpret_cast<const sockaddr_in*>(found->ai_addr);
        std::memcpy(address, &in->sin_addr, 4);
        ::freeaddrinfo(found);
        return true;
    }
};

struct Kept {
    bool found;
    std::string text;
};

// With replace set, changes the resolver before returning it; null then means the system's. The
// pointer is not owned, so a replacement must outlive its use.
HostResolver* Current(HostResolver* replacement = nullptr, bool replace = false) {
    static SystemResolver system;
    static HostResolver* current = &system;
    if (replace) current = replacement != nullptr ? replacement : &system;
    return current;
}

std::map<std::string, Kept>& KeptAnswers() {
    static auto* answers = new std::map<std::string, Kept>;  // never destroyed
    return *answers;
}

}  // namespace

void SetHostResolver(HostResolver* resolver) {
    Current(resolver, true);
    KeptAnswers().clear();
}

bool GetLocalHostName(char* name, size_t size) {
    return Current()->GetHostName(name, size);
}

bool GetHostAddressText(const char* name, char* text, size_t size) {
    // Only a name's first call adds an entry and does the look-up; a failure leaves the text
    // empty.
    auto [entry, added] = KeptAnswers().try_emplace(name);
    if (added) {
        uint8_t address[4] = {};
        entry->second.found = Current()->FirstAddress(name, address);
        char dotted[INET_ADDRSTRLEN] = {};
        if (entry->second.found) ::inet_ntop(AF_INET, address, dotted, sizeof dotted);
        entry->second.text = dotted;
    }
    if (size > 0) std::snprintf(text, size, "%s", entry->second.text.c_str());
    return entry->second.found;
}

}  // namespace platform
