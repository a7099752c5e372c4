/*
 * Keeps short-lived textured squares in a fixed ring and draws them in one batch per material.
 * AddDecal takes the place after the newest ring entry, links it at the tail of its material
 * slot's circular list and works out four world-space corners. Update ages the decals and frees
 * places and slots, and must run for AddDecal to find room again once the ring is full. Submit
 * queues one item per occupied slot, carrying the slot index, and Draw uses that index to find the
 * list and build its vertices.
 */
#include "engine/geometry/eDecalSystem.h"

#include "cCore/cMatrix3.h"
#include "cCore/cMatrix4.h"
#include "cCore/cRandom.h"
#include "cCore/cTypeTable.h"
#include "cCore/cVertexWriter.h"
#include "engine/geometry/eDynamicGeom.h"
#include "engine/geometry/eGeometryLog.h"
#include "engine/video/eRenderQueue.h"
#include "engine/video/eScene.h"
#include "engine/video/eVideoResources.h"
#include "engine/video/materials/eMaterial.h"

#include <cmath>
#include <cstdint>

namespace {

bool IsFinite(const cVector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

bool IsFinite(const cTransform& t) {
    return IsFinite(t.rotation.row0) && IsFinite(t.rotation.row1) && IsFinite(t.rotation.row2) &&
           IsFinite(t.translation);
}

// If either array can't be sized, both are cleared, so AddDecal's count checks refuse every decal
// and the loops over slots do nothing.
void ResetRing(eDecalSystem& system) {
    if (system.decals.Resize(kDecalRingSize) && system.slots.Resize(kDecalSlotCount)) {
        for (int32_t i = 0; i < kDecalRingSize; ++i) system.decals[i] = eDecal{};
        for (int32_t i = 0; i < kDecalSlotCount; ++i) system.slots[i] = eDecalSlot{};
    } else {
        system.decals.Clear();
        system.slots.Clear();
    }
    system.ringStart = 0;
    system.decalCount = 0;
}

// Out of the slot's list; the head moves on when it leaves.
void Unlink(eDecalSlot& slot, eDecal* decal) {
    // A decal that is its own neighbour is the last in the list, so the head becomes null instead
    // of pointing at a removed place.
    if (decal->next == decal) {
        slot.first = nullptr;
    } else {
        if (slot.first == decal) slot.first = decal->next;
        decal->previous->next = decal->next;
        decal->next->previous = decal->previous;
    }
    decal->next = decal->previous = nullptr;
}

// The place in to's ring of a pointer into from's ring; null for null.
eDecal* Rebase(eDecal* pointer, const cArray<eDecal>& from, cArray<eDecal>& to) {
    if (pointer == nullptr) return nullptr;
    // The distance from the source's base, divided by the element size, is the index: a pointer
    // three elements in maps to to[3]. Pointers below the base or past to's count give null.
    const uintptr_t base = reinterpret_cast<uintptr_t>(from.data);
    const uintptr_t at = reinterpret_cast<uintptr_t>(pointer);
    const uintptr_t index = (at - base) / sizeof(eDecal);
    return at >= base && index < uintptr_t(to.GetCount()) ? &to[int32_t(index)] : nullptr;
}

// Opaque until the last 600 ticks, then linear: 300 ticks left give 300 * 255 / 600 = 127, and 0
// gives 0.
uint32_t DecalAlpha(int32_t life) {
    if (life >= kDecalFadeTicks) return 255;
    if (life < 0) return 0;
    return uint32_t(life * 255 / kDecalFadeTicks);
}

}  // namespace

BRZ_IMPLEMENT_CLASS(eDecalSystem, eGeom, TypeId::eDecalSystem);

eDecalSystem::eDecalSystem(cBase* owner) : eGeom(owner) {
    materialFlags = 1;
    ResetRing(*this);
}

void eDecalSystem::Write(cObjectStream& stream) const { WriteDynamicGeomForm(*this, stream); }

bool eDecalSystem::Read(cObjectStream& stream, cMemPool* pool) {
    return ReadDynamicGeomForm(*this, stream, pool, "eDecalSystem");
}

void eDecalSystem::Initialise(cMemPool*, uint32_t) { ResetRing(*this); }

void eDecalSystem::CopyFrom(const cBase* other) {
    const eDecalSystem* source = Cast(other);
    if (source == nullptr || source == this) return;
    eGeom::CopyFrom(source);
    decals = source->decals;
    slots = source->slots;
    // A count that differs after assignment means the copy failed. The ring is then emptied, as
    // links into the source's memory must not stay behind.
    if (decals.GetCount() != source->decals.GetCount() || slots.GetCount() != source->slots.GetCount()) {
        ResetRing(*this);  // no room for the copy
        return;
    }
    ringStart = source->ringStart;
    decalCount = source->decalCount;
    // The copied links still point into the source's ring.
    for (int32_t i = 0; i < decals.GetCount(); ++i) {
        decals[i].next = Rebase(decals[i].next, source->decals, decals);
        decals[i].previous = Rebase(decals[i].previous, source->decals, decals);
    }
    for (int32_t i = 0; i < slots.GetCount(); ++i) slots[i].first = Rebase(slots[i].first, source->decals, decals);
}

bool eDecalSystem::AddDecal(const cTransform& transform, float size, bool randomAngle, float angle,
                            const cObjectHandle& material) {
    // The angle is tested only when it will be used; with randomAngle it is overwritten below.
    if (!IsFinite(transform) || !std::isfinite(size) || (!randomAngle && !std::isfinite(angle))) {
        GeometryLog("eDecalSystem: decal with a value that is not finite refused");
        return false;
    }
    if (decalCount >= uint32_t(kDecalRingSize) || decals.GetCount() != kDecalRingSize ||
        slots.GetCount() != kDecalSlotCount) {
        return false;
    }
    int32_t slotIndex = -1;
    // A slot already holding this material wins, so one material fills one batch. Only then is a
    // slot claimed that has no decals and whose handle resolves to nothing.
    for (int32_t i = 0; i < kDecalSlotCount && slotIndex < 0; ++i) {
        if (slots[i].material == material) slotIndex = i;
    }
    for (int32_t i = 0; i < kDecalSlotCount && slotIndex < 0; ++i) {
        if (slots[i].count == 0 && slots[i].material.Get() == nullptr) {
            slotIndex = i;
            slots[i].material = material;
        }
    }
    if (slotIndex < 0) return false;

    eDecalSlot& slot = slots[slotIndex];
    // The first place past those in use, wrapping at the end: ringStart 498 with 5 decals gives
    // 503 % 500 = 3.
    eDecal& decal = decals[int32_t((uint32_t(ringStart) + decalCount) % uint32_t(kDecalRingSize))];
    if (slot.first == nullptr) {
        slot.first = decal.next = decal.previous = &decal;
    } else {
        // In a circular list the place before the head is the tail, so inserting there keeps first
        // on the oldest decal.
        decal.next = slot.first;
        decal.previous = slot.first->previous;
        slot.first->previous->next = &decal;
        slot.first->previous = &decal;
    }
    ++slot.count;
    ++decalCount;
    decal.slotIndex = slotIndex;
    decal.life = kDecalLifeTicks;

    // side and up are copies because the turn below changes them; the normal is the axis of that
    // turn and stays as it is.
    cVector3 side = transform.rotation.row0;
    const cVector3& normal = transform.rotation.row1;
    cVector3 up = transform.rotation.row2;
    // Maps a unit value to degrees between 180 and -180: 0.25 gives (1 - 0.5) * 180 = 90.
    if (randomAngle) angle = (1.0f - 2.0f * UnitFromWord(Random())) * 180.0f;
    if (angle != 0.0f) {
        cMatrix3 turn;
        turn.SetFromAxisAngle(normal, angle);
        // The source is passed as a temporary copy, so writing the result can't disturb the vector
        // being rotated.
        side.SetRotated(cVector3(side), turn);
        up.SetRotated(cVector3(up), turn);
    }
    cVector3 centre;
    centre.SetAddScaled(transform.translation, normal, 0.02f);  // floats off the surface
    // Corners lie half the size from the centre along each axis: size 2 gives h = 1 and a square 2
    // units across.
    const float h = size / 2.0f;
    decal.corners[0].SetWeightedSum(centre, 1.0f, side, h, up, h);
    decal.corners[1].SetWeightedSum(centre, 1.0f, side, -h, up, h);
    decal.corners[2].SetWeightedSum(centre, 1.0f, side, h, up, -h);
    decal.corners[3].SetWeightedSum(centre, 1.0f, side, -h, up, -h);
    return true;
}

void eDecalSystem::Update(int32_t ticks) {
    if (decalCount == 0) return;
    for (int32_t s = 0; s < slots.GetCount(); ++s) {
        eDecalSlot& slot = slots[s];
        if (slot.material.Get() != nullptr) {
            eDecal* decal = slot.first;
            // The count is taken before the walk because slot.count drops as decals expire; it
            // also ends the walk, since a circular list has no null end.
            const int32_t count = slot.count;
            for (int32_t i = 0; i < count && decal != nullptr; ++i) {
                // Read before Unlink, which clears the decal's links.
                eDecal* next = decal->next;
                // Subtracted in 64 bits and clamped, so an extreme tick count can't overflow the
                // life.
                const int64_t life = int64_t(decal->life) - ticks;
                decal->life = int32_t(life < INT32_MIN ? INT32_MIN : life > INT32_MAX ? INT32_MAX : life);
                if (decal->life <= 0) {
                    // Every decal lives as long and ages alike: the expired one is the ring's oldest.
                    --slot.count;
                    ringStart = (ringStart + 1) % kDecalRingSize;
                    --decalCount;
                    Unlink(slot, decal);
                }
                decal = next;
            }
            // An emptied slot gives up its material, which lets AddDecal claim it for another one.
            if (slot.count == 0) {
                slot.material = {};
                slot.first = nullptr;
            }
        } else if (slot.count > 0) {
            // A lost material: its decals keep their places and their count, undrawn and unaged.
            eDecal* decal = slot.first;
            for (int32_t i = 0; i < slot.count && decal != nullptr; ++i, decal = decal->next) decal->slotIndex = -1;
            slot.count = 0;
            slot.first = nullptr;
        }
    }
}

void eDecalSystem::Submit(const eSubmitArgs& args) {
    // A second visit with the same stamp queues nothing, so the slots are not drawn twice.
    if (args.stamp == visitStamp) return;
    visitStamp = args.stamp;
    if (args.overrideCount != 0 || args.overrides != nullptr) return;  // no part in special passes
    if (decalCount == 0 || args.queue == nullptr) return;
    for (int32_t s = 0; s < slots.GetCount(); ++s) {
        if (slots[s].count <= 0) continue;
        eGeomMtl* material = eGeomMtl::Cast(slots[s].material.Get());
        if (material == nullptr) continue;
        // The slot index travels as the item's part, and Draw reads it back to find the list.
        args.queue->Add(material, material->vertexFormat, material->passMask, itemflag::Blended, args.camera, this,
                        uint16_t(s), 0.0f, args.argument, 1.0f);
    }
}

void eDecalSystem::Draw(const void* data) {
    const auto* item = static_cast<const eRenderQueueItem*>(data);
    // The slot is looked up and tested afresh, as its decals or material may have gone since the
    // item was queued.
    if (item == nullptr || int32_t(item->part) >= slots.GetCount()) return;
    const eDecalSlot& slot = slots[int32_t(item->part)];
    eMaterial* material = eMaterial::Cast(slot.material.Get());
    if (slot.count <= 0 || material == nullptr || slot.first == nullptr) return;
    eDynamicVertBatch batch;
    // Four vertices per decal: 10 decals ask for 40.
    if (!batch.Begin(uint32_t(slot.count) * 4)) return;
    cVertexWriter writer;
    writer.Start(batch.position);
    const eDecal* decal = slot.first;
    for (int32_t i = 0; i < slot.count; ++i, decal = decal->next) {
        // The fade goes into the top byte over white: 300 ticks left give 0x7FFFFFFF.
        const cColor colour{DecalAlpha(decal->life) << 24 | 0xFFFFFFu};
        // Corners go out as 0, 2, 1, 3, so the first texture coordinate grows against the up axis
        // and the second against the side axis.
        writer.Add(decal->corners[0], colour, cVector2{0.0f, 0.0f});
        writer.Add(decal->corners[2], colour, cVector2{1.0f, 0.0f});
        writer.Add(decal->corners[1], colour, cVector2{0.0f, 1.0f});
        writer.Add(decal->corners[3], colour, cVector2{1.0f, 1.0f});
    }
    DynamicVertexBufferUnlock(0);
    // The corners are already in world space, hence the identity matrix.
    if (!DrawDynamicMaterial(material, item->camera, cMatrix4::GetIdentity(), 1.0f, 1.0f)) return;
    batch.kind = batchkind::Quads;
    batch.Draw();
}

void eDecalSystem::OnAddedToScene() {
    if (scene != nullptr) scene->AddGeomToList(this, 2);
}

void eDecalSystem::OnRemovedFromScene() { eScene::UnlinkGeom(scene, this, 2); }
