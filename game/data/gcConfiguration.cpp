/*
 * Owns the four configuration records, repairs them after loading and reports at start-up whether
 * the game has a usable configuration. CreateGameConfiguration drives this: it makes the object,
 * whose constructor fills the slots and publishes it in current, loads it, and then makes the game
 * globals. Read and Initialise both end in InitialiseRecords, which puts a record of the right
 * class in each slot before initialising it. The static pointer current is shared by the
 * constructor, the destructor and the two free functions.
 */
#include "game/data/gcConfiguration.h"

#include "cCore/cApplication.h"
#include "cCore/cChunkReader.h"
#include "cCore/cChunkWriter.h"
#include "cCore/cConfigBase.h"
#include "cCore/cFileStream.h"
#include "cCore/cPackFile.h"
#include "cCore/cTypeTable.h"
#include "game/data/gcConfig.h"
#include "game/data/gcDataLog.h"
#include "game/data/gcGameGlobals.h"

#include <cstring>

namespace {

gcConfiguration* current = nullptr;

// The class of record index: the core's and the game's are always there; the
// engine's and the network's only when their layers registered them.
const cType* RecordType(uint32_t index) {
    // Index 1 looks up id 651 and index 2 id 652 at run time, so this code needs no header of the
    // engine or network classes.
    switch (index) {
        case 0: return cConfigBase::GetStaticType();
        case 3: return gcConfig::GetStaticType();
        default: return cType::Find(gcConfiguration::kRecordTypeIds[index]);
    }
}

// A new record of the class in the configuration's pool; null without a class.
cBase* NewRecord(gcConfiguration& configuration, const cType* type) {
    return type != nullptr && type->factory != nullptr ? type->factory(cMemPool::FindOwner(&configuration), &configuration)
                                                       : nullptr;
}

}  // namespace

BRZ_IMPLEMENT_CLASS(gcConfiguration, cObject, TypeId::gcConfiguration);

gcConfiguration::gcConfiguration(cBase* owner) : cObject(owner) {
    SetName(GetPlatformName(GetPlatform()));
    for (uint32_t i = 0; i < kRecordCount; ++i) {
        // A class that is unknown here gives a null record; InitialiseRecords looks the class up
        // again, so one registered in between still gets its record.
        Record(i).Set(NewRecord(*this, RecordType(i)));
    }
    current = this;
}

gcConfiguration::~gcConfiguration() {
    // Deleting an older configuration must not clear the pointer of a newer one that has taken its
    // place.
    if (current == this) {
        current = nullptr;
    }
}

cOwnedPtr& gcConfiguration::Record(uint32_t index) {
    cOwnedPtr* records[kRecordCount] = {&core, &engine, &network, &game};
    // An index past the end is clamped to the last slot: Record(9) returns game.
    return *records[index < kRecordCount ? index : kRecordCount - 1];
}

void gcConfiguration::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    // The order is the file format: Read takes the object part first and then records 0 to 3.
    cObject::Write(stream);
    core.Write(chunk);
    engine.Write(chunk);
    network.Write(chunk);
    game.Write(chunk);
    chunk.End();
}

bool gcConfiguration::Read(cObjectStream& stream, cMemPool* pool) {
    cChunkReader chunk;
    if (!chunk.Begin(stream, kVersion, 0)) {
        return false;
    }
    // No slot has been touched yet, so an unknown version leaves the records as they were.
    if (chunk.version != kVersion) {
        DataLog("gcConfiguration: chunk version %u unknown, skipped", chunk.version);
        chunk.Skip();
        return false;
    }
    bool ok = cObject::Read(stream, pool);
    for (uint32_t i = 0; i < kRecordCount; ++i) {
        if (!Record(i).Read(chunk)) {
            DataLog("gcConfiguration: record %u (class %u) not read", i, kRecordTypeIds[i]);
            // One failed record does not end the loop; the later ones are still read and the
            // failure is kept in ok.
            ok = false;
        }
    }
    ok = chunk.End() && ok;
    // InitialiseRecords stands before ok so that it runs after a failed read too, and no slot
    // keeps a record of the wrong class.
    return InitialiseRecords() && ok;
}

void gcConfiguration::Initialise(cMemPool*, uint32_t) {
    static_cast<void>(InitialiseRecords());
}

// The result speaks for the game record alone: derived starts false and only Apply can set it,
// while Initialise on the other records returns nothing.
bool gcConfiguration::InitialiseRecords() {
    cMemPool* pool = cMemPool::FindOwner(this);
    bool derived = false;
    for (uint32_t i = 0; i < kRecordCount; ++i) {
        cOwnedPtr& slot = Record(i);
        const cType* type = RecordType(i);
        if (type == nullptr) {
            DataLog("gcConfiguration: record class %u is not registered, left empty", kRecordTypeIds[i]);
            slot.Clear();
            continue;
        }
        if (slot.Get() == nullptr || !slot.Get()->IsExactly(type)) {
            // The new record is made first, so it stays current when the old one goes.
            slot.Set(NewRecord(*this, type));
        }
        if (gcConfig* config = gcConfig::Cast(slot.Get())) {
            derived = config->Apply();
        } else if (cBase* record = slot.Get()) {
            record->Initialise(pool, 0);
        }
    }
    return derived;
}

void gcConfiguration::CopyFrom(const cBase* other) {
    const gcConfiguration* source = Cast(other);
    if (source == nullptr || source == this) {
        return;
    }
    cObject::CopyFrom(source);
    core.Assign(source->core);
    engine.Assign(source->engine);
    network.Assign(source->network);
    game.Assign(source->game);
}

gcConfiguration* GetGameConfiguration() {
    return current;
}

bool CreateGameConfiguration(cMemPool* pool) {
    // The old object goes before the new one is made, so after a failure below
    // GetGameConfiguration gives null.
    delete current;
    current = nullptr;
    auto* configuration = static_cast<gcConfiguration*>(CreateInPool<gcConfiguration>(pool, nullptr));
    if (configuration == nullptr) {
        DataLog("gcConfiguration: no room in the pool \"%s\"", pool != nullptr ? pool->name : "");
        return false;
    }
    if (!configuration->LoadFromFile()) {
        char path[kObjectPathSize] = {};
        static_cast<void>(configuration->GetObjectFilePath(path));
        if (!cPackFile::IsOpen() && LastObjectLoadOpenFailure() == cFile::OpenFailure::NotOpened) {
            // Nothing to read the data from: say so, rather than name one file of it.
            const char* folder = DataFolder();
            const size_t length = std::strlen(folder);
            // With folder "/game" the length is 5, so "/game/Configurations/a.cfg" is shown as
            // "Configurations/a.cfg". The slash test keeps "/gamedata/a.cfg" whole, since its
            // character 5 is "d".
            const char* relative = std::strncmp(path, folder, length) == 0 && path[length] == '/' ? path + length + 1 : path;
            DataLog("gcConfiguration: no data.pak and no loose %s in the program folder \"%s\"", relative, folder);
        } else {
            DataLog("gcConfiguration: \"%s\" is missing or unreadable", path);
        }
        delete configuration;
        return false;
    }
    // The result is dropped, so start-up succeeds even when the globals are not made.
    static_cast<void>(CreateGameGlobals(pool));
    return true;
}
