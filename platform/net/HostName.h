#pragma once
// The machine's host name and its first IPv4 address, through a resolver
// seam that tests replace. The address look-up can block, so each host
// name's answer is kept once found. Main thread only.
#include <cstddef>
#include <cstdint>

namespace platform {

class HostResolver {
public:
    virtual ~HostResolver() = default;
    // The terminated host name; false when it cannot be read.
    virtual bool GetHostName(char* name, size_t size) = 0;
    // The first IPv4 address of the name; false when the look-up fails.
    virtual bool FirstAddress(const char* name, uint8_t address[4]) = 0;
};

// The system's resolver, or null to restore it; a new resolver forgets the kept answers.
void SetHostResolver(HostResolver* resolver);
bool GetLocalHostName(char* name, size_t size);
// The dotted first address of the name, kept per name; false when it fails.
bool GetHostAddressText(const char* name, char* text, size_t size);

}  // namespace platform
