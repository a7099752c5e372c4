/*
 * Stores, copies and names the record that identifies a streamed cinematic, and finds such a
 * record in a group by its cinematic id. The record is also the owner of the streamed cinematics
 * made from it, so its destruction reaches them too.
 */
#include "game/flow/gcStreamedCinematicConfig.h"

#include "cCore/cChunkReader.h"
#include "cCore/cChunkWriter.h"
#include "cCore/cMemPool.h"
#include "cCore/cNameKey.h"
#include "cCore/cObject.h"
#include "cCore/cTypeTable.h"
#include "game/flow/gcCinematicSeams.h"
#include "game/flow/gcGame.h"
#include "game/flow/gcRegionSet.h"

#include <cstdio>

BRZ_IMPLEMENT_CLASS(gcStreamedCinematicConfig, cBase, TypeId::gcStreamedCinematicConfig);

// Streamed cinematics made for this record hold it as their owner, so they must be dealt with
// before its memory goes.
gcStreamedCinematicConfig::~gcStreamedCinematicConfig() {
    ForgetStreamedCinematicConfig(this);
}

void gcStreamedCinematicConfig::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    cinematicId.Write(chunk);
    object.Write(chunk);
    chunk.WriteBool(local);
    secondId.Write(chunk);
    chunk.WriteBool(usesCinematicPools);
    chunk.End();
}

bool gcStreamedCinematicConfig::Read(cObjectStream& stream, cMemPool*) {
    cChunkReader chunk;
    if (!chunk.BeginVersion(stream, kVersion, "gcStreamedCinematicConfig")) return false;
    cinematicId.Read(chunk);
    // The old handle is dropped first so that a failed read cannot leave it in place. The new one
    // is read with the pool this record lives in, not the one passed in.
    object = cObjectHandle{};
    bool ok = object.Read(chunk, cMemPool::FindOwner(this));
    local = chunk.ReadBool();
    secondId.Read(chunk);
    usesCinematicPools = chunk.ReadBool();
    return chunk.End() && ok;
}

// The buffer must have room for cNameKey::kTextSize characters, the limit used on both paths.
void gcStreamedCinematicConfig::GetDisplayName(char* buffer) const {
    const cObject* named = nullptr;
    // There is no early exit, so a match in a later slot replaces an earlier one.
    for (const cObject* slot : CinematicSlots) {
        if (slot != nullptr && slot->id == cinematicId) named = slot;
    }
    if (named != nullptr) {
        std::snprintf(buffer, cNameKey::kTextSize, "%s", named->name.text);
        return;
    }
    MakeObjectIdName(TypeId::gcStreamedCinematic, cinematicId, buffer, cNameKey::kTextSize);
}

// Only the object handle is visited; the two ids are plain values that name things without
// referring to them.
void gcStreamedCinematicConfig::VisitReferences(uint32_t mask, cBase*, cVisitCallback callback, void* context,
                                                void* context2) {
    VisitHandle(object, mask, this, callback, context, context2);
}

void gcStreamedCinematicConfig::CopyFrom(const cBase* other) {
    const gcStreamedCinematicConfig* source = Cast(other);
    if (source == nullptr || source == this) return;
    cinematicId = source->cinematicId;
    secondId = source->secondId;
    object = source->object;
    local = source->local;
    usesCinematicPools = source->usesCinematicPools;
}

gcStreamedCinematicConfig* FindConfigInGroup(cBase* group, const cGUID& id, int32_t* index) {
    // Set before any check, so each path that finds nothing leaves -1.
    if (index != nullptr) *index = -1;
    const gcStreamedCinematicConfigGroup* configs = gcStreamedCinematicConfigGroup::Cast(group);
    if (configs == nullptr) return nullptr;
    for (uint32_t i = 0; i < configs->GetCount(); ++i) {
        gcStreamedCinematicConfig* config = gcStreamedCinematicConfig::Cast(configs->elements.GetElement(i));
        // An element of another class is passed over but still counts: if element 0 does not cast
        // and element 1 matches, the index is 1.
        if (config != nullptr && config->cinematicId == id) {
            if (index != nullptr) *index = int32_t(i);
            return config;
        }
    }
    return nullptr;
}
