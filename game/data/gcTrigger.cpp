/*
 * Saves, loads, copies and switches a trigger. The trigger holds the settings, while its volume
 * holds the running state: IsActive reads the volume's flag, and SetActive turns mode and object
 * into the volume's mask and owner filter as it switches on. A change to either setting on an
 * active trigger does not reach the volume through SetActive until it has been switched off and on
 * again. Read takes the fields by position, so it must follow the order of Write.
 */
#include "game/data/gcTrigger.h"

#include "cCore/cChunkReader.h"
#include "cCore/cChunkWriter.h"
#include "cCore/cMemPool.h"
#include "cCore/cTypeTable.h"
#include "game/data/gcDataLog.h"
#include "game/data/gcDataServices.h"

BRZ_IMPLEMENT_CLASS(gcTrigger, cObject, TypeId::gcTrigger);
BRZ_IMPLEMENT_CLASS(gcTriggerGroup, cGroup, TypeId::gcTriggerGroup);

void gcTrigger::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    cObject::Write(stream);
    chunk.WriteBool(startsActive);
    for (const gcEvent* event : {&onEnter, &onInside, &onExit}) event->Write(stream);
    volume.Write(stream);
    chunk.WriteInt32(mode);
    object.Write(chunk);
    categories.Write(chunk);
    chunk.WriteUInt32(spareWord);
    chunk.End();
}

bool gcTrigger::Read(cObjectStream& stream, cMemPool* pool) {
    cChunkReader chunk;
    if (!chunk.Begin(stream, kVersion, 0)) return false;
    if (chunk.version != 3 && chunk.version != 4) return chunk.SkipUnknownVersion("gcTrigger");
    if (!cObject::Read(stream, pool)) {
        chunk.Skip();
        return false;
    }
    cMemPool* own = cMemPool::FindOwner(this);
    startsActive = chunk.ReadBool();
    bool ok = true;
    // The call stands left of && so that a failed event does not keep the later ones, and the
    // fields behind them, from being read in their turn.
    for (gcEvent* event : {&onEnter, &onInside, &onExit}) ok = event->Read(stream, own) && ok;
    ok = volume.Read(stream, own) && ok;
    mode = chunk.ReadInt32();
    object = cObjectHandle{};
    ok = object.Read(chunk, own) && ok;
    // The count is checked against the chunk before the array is sized by it. On a mismatch the
    // fields read so far stay, the categories are emptied and the load reports failure.
    const uint32_t count = chunk.ReadUInt32();
    // Each category takes at least a null reference and its key.
    if (!ArrayCheckStoredCount(chunk, count, cArrayElement<cEntryRef>::kLeastStoredBytes) ||
        !categories.Resize(static_cast<int32_t>(count))) {
        DataLog("gcTrigger \"%s\": %u categories do not fit, skipped", name.text, count);
        categories.Clear();
        chunk.End();
        return false;
    }
    for (int32_t i = 0; i < categories.GetCount(); ++i) ok = categories.data[i].ReadAndMark(chunk) && ok;
    // Version 3 ends at the categories, so the word gets the all-ones value a new trigger starts
    // with.
    spareWord = chunk.version >= 4 ? chunk.ReadUInt32() : 0xFFFFFFFFu;
    return chunk.End() && ok;
}

void gcTrigger::VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context, void* context2) {
    cObject::VisitReferences(mask, parent, callback, context, context2);
    for (gcEvent* event : {&onEnter, &onInside, &onExit}) event->VisitReferences(mask, this, callback, context, context2);
    VisitHandle(object, mask, this, callback, context, context2);
    for (int32_t i = 0; i < categories.GetCount(); ++i) {
        VisitHandle(categories.data[i].container, mask, this, callback, context, context2);
    }
    volume.VisitReferences(mask, this, callback, context, context2);
}

void gcTrigger::CopyFrom(const cBase* other) {
    const gcTrigger* source = Cast(other);
    if (source == nullptr || source == this) return;
    cObject::CopyFrom(source);
    // The two arrays are paired by position and must list the events in the same order.
    gcEvent* mine[] = {&onEnter, &onInside, &onExit};
    const gcEvent* theirs[] = {&source->onEnter, &source->onInside, &source->onExit};
    for (int i = 0; i < 3; ++i) {
        mine[i]->list.Assign(theirs[i]->list);
        mine[i]->name = theirs[i]->name;
    }
    categories.Assign(source->categories);
    spareWord = source->spareWord;
    startsActive = source->startsActive;
    mode = source->mode;
    object = source->object;
    volume.CopyFrom(&source->volume);
}

// The numbering follows gcTriggerEvent, not the enter, inside, exit order used for saving and
// copying.
gcEvent* gcTrigger::GetEvent(int32_t which) {
    switch (which) {
        case 0: return &onExit;
        case 1: return &onEnter;
        case 2: return &onInside;
        default: return nullptr;
    }
}

void gcTrigger::SetActive(bool active) {
    if (IsActive() == active) return;
    if (!active) {
        volume.SetFlags(0, eVolume::kActive);
        gcEntityServices::RetestTrigger(&volume, false);
        return;
    }
    // Without a current map the volume stays where it was.
    eScene* scene = gcFlowServices::CurrentMapScene();
    if (scene != nullptr && scene != volume.scene) {
        volume.SetScene(scene);
        volume.SetTransform(volume.transform);
    }
    volume.SetFlags(eVolume::kActive, 0);
    switch (mode) {
        case kModeOne:
        case kModePlayers:
            volume.mask = static_cast<uint8_t>(mode);
            // Without this, a filter left from an earlier switch-on in object mode would stay in
            // force.
            volume.ownerFilter = nullptr;
            break;
        case kModeObject:
            volume.mask = kModeObject;
            // The handle is resolved once, at switch-on.
            volume.ownerFilter = object.Get();
            break;
        default: break;  // mask and filter kept
    }
    // The test comes last so that it sees the final scene, flag, mask and filter.
    gcEntityServices::RetestTrigger(&volume, true);
}
