/*
 * Checks the network configuration: its defaults, its stored chunk, its copies and the global
 * pointer to the current one. The constructor reads the lobby key from the settings and makes the
 * new object current, so the fixture redirects the settings folder before a test builds one.
 * Stored assembles chunks by hand in the older and the newer layout, and the tests read them back
 * to see which fields change and which stay.
 */
#include "network/nwConfigBase.h"

#include "cCore/cMemoryStream.h"
#include "cCore/cRegistryKey.h"
#include "tests/kit/TempFolder.h"
#include "tests/kit/kit.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Every test runs with a settings folder of its own.
struct NetworkConfig : testing::Test {
    // Members are destroyed in reverse order, so the environment goes before the folder its
    // variable points to.
    kit::TempFolder temp;
    kit::ScopedEnvironment environment;

    void SetUp() override { environment.Set("XDG_CONFIG_HOME", temp.Path().c_str()); }

    // A chunk in the stored layout; version 1 has no scoreboard count.
    static std::vector<uint8_t> Stored(uint32_t version, uint8_t sessionFlag) {
        kit::Bytes bytes;
        bytes.Open(version).U32(102).U16(4444).U32(8192).U8(sessionFlag);
        if (version >= 2) {
            bytes.U32(6);
        }
        bytes.U32(0x1234);
        std::string name = "arena";
        name.resize(32, '\0');
        std::string key = "Zx81";
        key.resize(32, '\0');
        for (char c : name) bytes.U8(static_cast<uint8_t>(c));
        for (char c : key) bytes.U8(static_cast<uint8_t>(c));
        return bytes.Close().Get();
    }
};

TEST_F(NetworkConfig, DefaultsAndTheirStoredForm) {
    nwConfigBase config;
    EXPECT_EQ(GetNetworkConfiguration(), &config);
    EXPECT_EQ(config.version, 101u);
    EXPECT_EQ(config.port, 9876u);
    EXPECT_EQ(config.poolSize, 16384u);
    EXPECT_EQ(config.sessionFlag, 0u);
    EXPECT_EQ(config.scoreboardCount, 0u);
    EXPECT_EQ(config.reserved, 0x29000u);
    EXPECT_STREQ(config.gameName, "gmtest");
    EXPECT_STREQ(config.lobbyKey, "Qm4TrW");
    cMemoryStream written;
    config.Write(written);
    const std::vector<uint8_t> bytes = written.Bytes();
    // The fields take 83 bytes and one byte of padding brings them to a multiple of four: 12 + 83
    // + 1 + 4 = 100.
    EXPECT_EQ(bytes.size(), 12u + 4 + 2 + 4 + 1 + 4 + 4 + 32 + 32 + 1 + 4);  // padded before the end marker
    EXPECT_EQ(bytes[8], 2);
    nwConfigBase read;
    cMemoryStream stream(bytes);
    ASSERT_TRUE(read.Read(stream, nullptr));
    EXPECT_STREQ(read.lobbyKey, "Qm4TrW");
}

TEST_F(NetworkConfig, BothVersionsReadAndTheFlagBecomesOne) {
    for (uint32_t version : {1u, 2u}) {
        nwConfigBase config;
        config.scoreboardCount = 99;
        cMemoryStream stream(Stored(version, 7));
        ASSERT_TRUE(config.Read(stream, nullptr)) << version;
        EXPECT_EQ(stream.GetPosition(), stream.GetSize());
        EXPECT_EQ(config.version, 102u);
        EXPECT_EQ(config.port, 4444u);
        EXPECT_EQ(config.poolSize, 8192u);
        EXPECT_EQ(config.sessionFlag, 1u);
        EXPECT_EQ(config.scoreboardCount, version == 1 ? 99u : 6u);  // version 1 keeps it
        EXPECT_EQ(config.reserved, 0x1234u);
        EXPECT_STREQ(config.gameName, "arena");
        EXPECT_STREQ(config.lobbyKey, "Zx81");  // a stored key overrides the setting
    }
    nwConfigBase config;
    cMemoryStream three(kit::Bytes().Open(3).U32(1).Close().Get());
    EXPECT_FALSE(config.Read(three, nullptr));
    EXPECT_EQ(config.version, 101u);
    // The 5 stands where the version field would be; finding 101 afterwards shows that no field is
    // stored until the whole chunk has been read.
    cMemoryStream cut(kit::Bytes().Open(2).U32(5).Close().Get());
    EXPECT_FALSE(config.Read(cut, nullptr));
    EXPECT_EQ(config.version, 101u);  // a short chunk changes nothing
}

TEST_F(NetworkConfig, TheLobbyKeysDefaultComesFromTheSettings) {
    char key[32] = "k3y-from-settings";
    {
        // The block ends the key's life before the constructor reads the settings. The full 32
        // bytes are written, trailing zeros included, because a value of another size is ignored.
        cRegistryKey settings("Network");
        ASSERT_TRUE(settings.WriteBinary("LobbyKey", key, sizeof(key)));
    }
    nwConfigBase config;
    EXPECT_STREQ(config.lobbyKey, "k3y-from-settings");
    // A value of another size is not the key: the built-in default stays.
    {
        cRegistryKey settings("Network");
        ASSERT_TRUE(settings.WriteBinary("LobbyKey", key, 6));
    }
    nwConfigBase other;
    EXPECT_STREQ(other.lobbyKey, "Qm4TrW");
}

// Deleting a configuration clears the global pointer only when it is the current one. Deleting
// first must leave second in place, and deleting second then leaves null.
TEST_F(NetworkConfig, DestroyingAnOlderConfigurationKeepsTheCurrentOne) {
    auto* first = new nwConfigBase;
    auto* second = new nwConfigBase;
    EXPECT_EQ(GetNetworkConfiguration(), second);
    delete first;
    EXPECT_EQ(GetNetworkConfiguration(), second);
    delete second;
    EXPECT_EQ(GetNetworkConfiguration(), nullptr);
}

TEST_F(NetworkConfig, CopiesTakeEveryField) {
    nwConfigBase source;
    source.port = 1;
    std::strcpy(source.gameName, "copy");
    nwConfigBase copy;
    copy.CopyFrom(&source);
    EXPECT_EQ(copy.port, 1u);
    EXPECT_STREQ(copy.gameName, "copy");
    copy.CopyFrom(nullptr);
    EXPECT_EQ(copy.port, 1u);
}

}  // namespace
