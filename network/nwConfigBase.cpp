/*
 * Keeps the network settings, stores and loads them as one versioned chunk, and tracks which
 * object is current. Construction settles the lobby key and registers the new object; a later Read
 * replaces the whole set of values, but only after the chunk has ended well. Write and Read must
 * walk the fields in the same order, because they are stored without names.
 */
#include "network/nwConfigBase.h"

#include "cCore/cChunkReader.h"
#include "cCore/cChunkWriter.h"
#include "cCore/cRegistryKey.h"
#include "cCore/cString.h"
#include "cCore/cTypeTable.h"

#include <cstdio>

namespace {

nwConfigBase* current = nullptr;

constexpr const char* kLobbyKeySubKey = "Network";
constexpr const char* kLobbyKeyValue = "LobbyKey";
constexpr const char* kDefaultLobbyKey = "Qm4TrW";

void ReadText(cChunkReader& chunk, char (&text)[nwConfigValues::kTextSize]) {
    chunk.ReadBytes(sizeof(text), text);
    // A stored text may fill all 32 bytes, so the last is forced to zero and at most 31 characters
    // survive.
    text[sizeof(text) - 1] = '\0';
}

}  // namespace

BRZ_IMPLEMENT_CLASS(nwConfigBase, cBase, TypeId::nwConfigBase);

nwConfigBase::nwConfigBase(cBase* owner) : cBase(owner) {
    cRegistryKey key(kLobbyKeySubKey);
    if (!key.ReadBinary(kLobbyKeyValue, lobbyKey, sizeof(lobbyKey))) {
        StrCopy(lobbyKey, kDefaultLobbyKey);
    }
    lobbyKey[sizeof(lobbyKey) - 1] = '\0';
    current = this;
}

nwConfigBase::~nwConfigBase() {
    // An older object destroyed after a newer one was made must leave the newer one registered.
    if (current == this) {
        current = nullptr;
    }
}

void nwConfigBase::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    chunk.WriteUInt32(version);
    // Only the low 16 bits are stored: 65537 would come back as 1.
    chunk.WriteUInt16(static_cast<uint16_t>(port));
    chunk.WriteUInt32(poolSize);
    chunk.WriteUInt8(static_cast<uint8_t>(sessionFlag));
    chunk.WriteUInt32(scoreboardCount);
    chunk.WriteUInt32(reserved);
    chunk.WriteBytes(sizeof(gameName), gameName);
    chunk.WriteBytes(sizeof(lobbyKey), lobbyKey);
    chunk.End();
}

bool nwConfigBase::Read(cObjectStream& stream, cMemPool*) {
    cChunkReader chunk;
    if (!chunk.Begin(stream, kVersion, 0)) {
        return false;
    }
    if (chunk.version < 1 || chunk.version > kVersion) {
        std::fprintf(stderr, "network: configuration chunk version %u unknown, skipped\n", chunk.version);
        chunk.Skip();
        return false;
    }
    // Read into a copy: a short chunk changes nothing.
    nwConfigValues read = *this;
    read.version = chunk.ReadUInt32();
    read.port = chunk.ReadUInt16();
    read.poolSize = chunk.ReadUInt32();
    read.sessionFlag = chunk.ReadUInt8() != 0 ? 1 : 0;
    // In a version 1 chunk the reserved word follows the session flag directly, so the count keeps
    // the value it had before the read.
    if (chunk.version >= 2) {
        read.scoreboardCount = chunk.ReadUInt32();
    }
    read.reserved = chunk.ReadUInt32();
    ReadText(chunk, read.gameName);
    ReadText(chunk, read.lobbyKey);
    if (!chunk.End()) {
        return false;
    }
    static_cast<nwConfigValues&>(*this) = read;
    return true;
}

void nwConfigBase::CopyFrom(const cBase* other) {
    const nwConfigBase* source = Cast(other);
    if (source == nullptr || source == this) {
        return;
    }
    static_cast<nwConfigValues&>(*this) = *source;
}

nwConfigBase* GetNetworkConfiguration() {
    return current;
}
