// Host-name queries through the resolver seam: the address answer is kept per name.
#include "platform/net/HostName.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

namespace {

class CountingResolver final : public platform::HostResolver {
public:
    // Counts address queries only; this is what tells a kept answer from a fresh one.
    int lookUps = 0;
    bool nameOk = true, addressOk = true;
    bool GetHostName(char* name, size_t size) override {
        if (!nameOk) return false;
        std::snprintf(name, size, "arena-host");
        return true;
    }
    // Fills in the address even when it reports failure, so only the return value marks the
    // failure.
    bool FirstAddress(const char*, uint8_t address[4]) override {
        ++lookUps;
        const uint8_t a[4] = {192, 168, 7, 9};
        std::memcpy(address, a, 4);
        return addressOk;
    }
};

TEST(HostNames, TheAddressOfANameIsLookedUpOnceAndFailuresAreKeptToo) {
    CountingResolver resolver;
    platform::SetHostResolver(&resolver);
    char name[64], text[32];
    ASSERT_TRUE(platform::GetLocalHostName(name, sizeof name));
    EXPECT_STREQ(name, "arena-host");
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(platform::GetHostAddressText(name, text, sizeof text));
        EXPECT_STREQ(text, "192.168.7.9");
    }
    EXPECT_EQ(resolver.lookUps, 1);
    // A name not asked for before is needed here, since the first one's answer is already kept.
    // Two failing calls add a single look-up: 1 + 1 = 2.
    resolver.addressOk = false;
    EXPECT_FALSE(platform::GetHostAddressText("other", text, sizeof text));
    EXPECT_FALSE(platform::GetHostAddressText("other", text, sizeof text));
    EXPECT_EQ(resolver.lookUps, 2);
    // The resolver is a local, so its pointer must not stay installed after the test.
    platform::SetHostResolver(nullptr);
}

}  // namespace
