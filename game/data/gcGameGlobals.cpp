/*
 * Keeps one current factory that owns the game's two built-in enumerations. The constructor
 * registers the object as current and as the shared Globals factory, then creates the enumeration
 * group and fills it. The destructor undoes each registration only where it still names this
 * object. CreateGameGlobals replaces the current object and GetGameGlobals hands it out.
 */
#include "game/data/gcGameGlobals.h"

#include "cCore/cChunkReader.h"
#include "cCore/cChunkWriter.h"
#include "cCore/cTypeTable.h"
#include "game/data/gcDataLog.h"
#include "game/data/gcEnumeration.h"

namespace {

gcGameGlobals* current = nullptr;

constexpr cGUID kGlobalsId{1, 1};
constexpr cGUID kEventsId{1, 2};
constexpr cGUID kConnectionErrorsId{1, 3};

}  // namespace

BRZ_IMPLEMENT_CLASS(gcGameGlobals, cFactory, TypeId::gcGameGlobals);

gcGameGlobals::gcGameGlobals(cBase* owner) : cFactory(owner) {
    current = this;
    SetSharedFactory(cSharedFactory::Globals, this);  // stored references to the built-in enumerations find them
    SetName("GameInternal");  // the pool that holds the globals takes the name
    id = kGlobalsId;
    factoryFlags &= ~1u;
    cMemPool* pool = cMemPool::FindOwner(this);
    if (pool != nullptr) {
        pool->ownerFactory = this;
    }
    // The group has to exist before the two CreateBuiltIn calls, which put their enumerations into
    // it and give a null handle when there is none.
    groups[0] = static_cast<cGroup*>(CreateInPool<gcEnumerationGroup>(pool, this));
    eventsEnumeration = gcEnumeration::CreateBuiltIn(this, kEventCount, "Events", kEventsId);
    connectionErrorsEnumeration =
        gcEnumeration::CreateBuiltIn(this, kConnectionErrorCount, "ConnectionErrors", kConnectionErrorsId);
}

gcGameGlobals::~gcGameGlobals() {
    // The group array is a member of this class, so the group is deleted here, before the base
    // destructor runs and the array is gone.
    DeleteGroups();
    if (current == this) {
        current = nullptr;
    }
    if (GetSharedFactory(cSharedFactory::Globals) == this) SetSharedFactory(cSharedFactory::Globals, nullptr);
}

void gcGameGlobals::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    cFactory::Write(stream);
    chunk.End();
}

bool gcGameGlobals::Read(cObjectStream& stream, cMemPool* pool) {
    cChunkReader chunk;
    if (!chunk.Begin(stream, kVersion, 0)) {
        return false;
    }
    if (chunk.version != kVersion) {
        DataLog("gcGameGlobals: chunk version %u unknown, skipped", chunk.version);
        chunk.Skip();
        return false;
    }
    bool ok = cFactory::Read(stream, pool);
    // End runs even when the factory part failed, and either failure makes the result false.
    return chunk.End() && ok;
}

void gcGameGlobals::VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                                    void* context2) {
    cFactory::VisitReferences(mask, parent, callback, context, context2);
    VisitHandle(eventsEnumeration, mask, this, callback, context, context2);
    VisitHandle(connectionErrorsEnumeration, mask, this, callback, context, context2);
}

void gcGameGlobals::CopyFrom(const cBase* other) {
    if (const gcGameGlobals* source = Cast(other)) {
        cFactory::CopyFrom(source);
        eventsEnumeration = source->eventsEnumeration;
        connectionErrorsEnumeration = source->connectionErrorsEnumeration;
    }
}

cGroup** gcGameGlobals::GetGroups(uint32_t* count) {
    *count = 1;
    return groups;
}

gcEnumerationGroup* gcGameGlobals::Enumerations() const {
    return static_cast<gcEnumerationGroup*>(groups[0]);
}

gcGameGlobals* GetGameGlobals() {
    return current;
}

gcGameGlobals* CreateGameGlobals(cMemPool* pool) {
    // The old globals go before the new ones are made, so two never compete for the registrations.
    // The constructor sets current, which therefore stays null when creation fails.
    delete current;
    current = nullptr;
    auto* globals = static_cast<gcGameGlobals*>(CreateInPool<gcGameGlobals>(pool, nullptr));
    if (globals == nullptr) {
        DataLog("gcGameGlobals: no room in the pool \"%s\"", pool != nullptr ? pool->name : "");
    }
    return globals;
}
