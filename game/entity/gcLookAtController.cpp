/*
 * Turns one aim slot of the entity's model, chosen by the template, toward a target that depends
 * on the mode. The setters record the mode and its target, and Update works out a point from them
 * and hands it to the model; explicit angles skip that step and go to the model at once. Calls
 * that drive the model go through SlotModel, so without the slot they do nothing. SyncState sends
 * the mode with just the data it needs, in an order the reading side must match.
 */
#include "game/entity/gcLookAtController.h"

#include "cCore/cBitStream.h"
#include "cCore/cChunkReader.h"
#include "cCore/cChunkWriter.h"
#include "cCore/cTypeTable.h"
#include "engine/geometry/eDynamicModel.h"
#include "engine/geometry/eDynamicModelTemplate.h"
#include "engine/world/path/ePoint.h"
#include "game/entity/gcEntity.h"
#include "game/flow/gcSyncContext.h"

BRZ_IMPLEMENT_CLASS(gcLookAtControllerTemplate, gcPartialEntityControllerTemplate, TypeId::gcLookAtControllerTemplate);
BRZ_IMPLEMENT_CLASS(gcLookAtController, gcPartialEntityController, TypeId::gcLookAtController);

// ---- The template ----

void gcLookAtControllerTemplate::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    gcPartialEntityControllerTemplate::Write(stream);
    chunk.WriteInt8(slotIndex);
    chunk.End();
}

bool gcLookAtControllerTemplate::Read(cObjectStream& stream, cMemPool* pool) {
    cChunkReader chunk;
    if (!chunk.BeginVersion(stream, kVersion, "gcLookAtControllerTemplate")) return false;
    // A failure is remembered rather than returned, so the slot byte is still read and the chunk
    // is still ended.
    bool ok = gcPartialEntityControllerTemplate::Read(stream, pool);
    slotIndex = chunk.ReadInt8();
    // End stands before ok so that it runs even after a failed read.
    return chunk.End() && ok;
}

void gcLookAtControllerTemplate::CopyFrom(const cBase* other) {
    const gcLookAtControllerTemplate* source = Cast(other);
    if (source == nullptr || source == this) return;
    CopyPartialFrom(*source);
    // The slot is a signed byte, so 127 is the highest one a template can name.
    slotIndex = source->slotIndex;
}

cType* gcLookAtControllerTemplate::GetControllerType() const {
    return gcLookAtController::GetStaticType();
}

// ---- The controller ----

void gcLookAtController::Write(cObjectStream& stream) const {
    WriteKindChunk(stream);
}

bool gcLookAtController::Read(cObjectStream& stream, cMemPool* pool) {
    return ReadKindChunk(stream, pool, "gcLookAtController");
}

void gcLookAtController::CopyFrom(const cBase* other) {
    const gcLookAtController* source = Cast(other);
    if (source == nullptr || source == this) return;
    gcPartialEntityController::CopyFrom(source);
    pointTarget = source->pointTarget;
    entityTarget = source->entityTarget;
    mode = source->mode;
    pointIndex = source->pointIndex;
    lookRecord = source->lookRecord;
}

int32_t gcLookAtController::SlotIndex() const {
    const auto* own = gcLookAtControllerTemplate::Cast(controllerTemplate);
    // With no template of this class the slot is -1, which HasSlot turns down.
    return own != nullptr ? own->slotIndex : -1;
}

bool gcLookAtController::HasSlot() const {
    const eDynamicModelTemplate* model = GetModelTemplate();
    const int32_t slot = SlotIndex();
    // The sign is tested before the cast, and the count before the element is fetched. An entry
    // within the count may still be null, which also means no slot.
    return model != nullptr && slot >= 0 && uint32_t(slot) < model->aimSettings.GetCount() &&
           model->aimSettings.GetElement(uint32_t(slot)) != nullptr;
}

eDynamicModel* gcLookAtController::SlotModel() const {
    gcEntity* entity = GetEntity();
    return entity != nullptr && HasSlot() ? &entity->model : nullptr;
}

void gcLookAtController::SetTarget(const cObjectHandle& target, const char* pointName) {
    mode = kEntityPoint;
    entityTarget = target;
    pointTarget = cObjectHandle{};
    gcEntity* other = gcEntity::Cast(target.Get());
    // The name is looked up once, here; Update uses the number and does not search again if the
    // model changes later.
    pointIndex = int16_t(other != nullptr && pointName != nullptr ? other->model.FindBone(pointName, 0) : -1);
}

void gcLookAtController::SetPointTarget(const cObjectHandle& point) {
    mode = kWorldPoint;
    // pointIndex keeps its old value, as this mode neither uses nor sends it.
    pointTarget = point;
    entityTarget = cObjectHandle{};
}

void gcLookAtController::SetAheadOf(const char* pointName) {
    mode = kAhead;
    pointTarget = cObjectHandle{};
    entityTarget = cObjectHandle{};
    gcEntity* entity = GetEntity();
    pointIndex = int16_t(entity != nullptr && pointName != nullptr ? entity->model.FindBone(pointName, 0) : -1);
}

void gcLookAtController::SetAngles(float yaw, float pitch, bool snap) {
    mode = kAngles;
    pointTarget = cObjectHandle{};
    entityTarget = cObjectHandle{};
    // The model gets the angles now because Update returns early in this mode. Without the slot
    // the mode still changes, but the angles are kept nowhere.
    if (eDynamicModel* model = SlotModel()) model->SetAimAngles(SlotIndex(), yaw, pitch, snap);
}

void gcLookAtController::SetLookAngle(int32_t which, float value) {
    mode = kAngles;
    pointTarget = cObjectHandle{};
    entityTarget = cObjectHandle{};
    if (eDynamicModel* model = SlotModel()) model->SetVariableStartValue(SlotIndex(), which, value);
}

void gcLookAtController::Update(int32_t ticks) {
    gcPartialEntityController::Update(ticks);
    gcEntity* entity = GetEntity();
    // In angle mode the slot already has its values, and aiming at a point here would override
    // them.
    if (entity == nullptr || mode == kAngles) return;
    cVector3 target = {0.0f, 0.0f, 0.0f, 0.0f};
    if (mode == kEntityPoint) {
        // Another class under the id counts as gone.
        gcEntity* other = gcEntity::Cast(entityTarget.Get());
        if (other == nullptr) {
            // This also sets the mode to kAngles and drops the handle, so the slot turns back to 0
            // without a snap and does not resume if the target returns.
            SetAngles(0.0f, 0.0f, false);
            return;
        }
        cTransform matrix;
        other->model.GetBoneMatrix(pointIndex, matrix);
        target = matrix.translation;
    } else if (mode == kWorldPoint) {
        const ePoint* point = ePoint::Cast(pointTarget.Get());
        if (point == nullptr) {
            SetAngles(0.0f, 0.0f, false);
            return;
        }
        target = point->transform.translation;
    } else {
        cTransform matrix;
        entity->model.GetBoneMatrix(pointIndex, matrix);
        // The point lies along the first rotation row: a bone at (10, 0, 2) whose row is (1, 0, 0)
        // gives (1000010, 0, 2). At that distance small moves of the model hardly change the
        // direction.
        target.SetAddScaled(matrix.translation, matrix.rotation.row1, kAheadDistance);
    }
    // The copied translations may carry something in w, so it is cleared for all three modes.
    target.w = 0.0f;
    if (eDynamicModel* model = SlotModel()) model->SetAimPoint(SlotIndex(), target);
}

int32_t gcLookAtController::SyncState(gcSyncContext& context) {
    gcPartialEntityController::SyncState(context);
    if (context.mode == gcSyncContext::kReset) {
        // A reset restarts this record without writing a mode or target, and comes before the slot
        // test so that it happens without a slot too.
        static_cast<void>(context.BeginWriteBlock(lookRecord, 1));
        return 0;
    }
    eDynamicModel* model = SlotModel();
    // Without the slot nothing is written or read here, so both ends need to agree on whether the
    // model has it.
    if (model == nullptr) return 0;
    if (context.IsWriting()) {
        cBitStream* stream = context.BeginWriteBlock(lookRecord, 0);
        if (stream == nullptr) return 0;
        const bool active = context.force != 0 || !IsInactive();
        stream->WriteBit(active);
        if (active) {
            // Two bits hold the four modes, 0 to 3. The mode goes first because the reader needs
            // it to know which fields follow.
            stream->WriteInt(mode & 3, 2, true);
            if (mode == kEntityPoint || mode == kAhead) stream->WriteInt(pointIndex, 8, true);
            if (mode == kEntityPoint) entityTarget.WriteBits(*stream);
            if (mode == kWorldPoint) pointTarget.WriteBits(*stream);
            if (mode == kAngles) {
                const eAimRecord* record = model->GetAimRecord(SlotIndex());
                // A missing record sends zeros, so the layout stays the same. Yaw takes 9 bits and
                // pitch 8, and the reader must use the same widths.
                stream->WriteFixedSaturated(record != nullptr ? record->target[0] : 0.0f, 9, 2, true);
                stream->WriteFixedSaturated(record != nullptr ? record->target[1] : 0.0f, 8, 2, true);
            }
        }
        context.EndWriteBlock();
    } else if (context.IsReading()) {
        cBitStream* stream = context.BeginReadBlock(lookRecord);
        uint8_t active = 0;
        uint32_t received = 0;
        // An inactive block, or one that ends early, returns before a field is assigned, so the
        // old target stays whole.
        if (stream == nullptr || !stream->ReadBit(&active) || active == 0 || !stream->ReadUInt(&received, 2, true)) {
            return 0;
        }
        int32_t index = -1;
        if ((received == kEntityPoint || received == kAhead) && !stream->ReadInt(&index, 8, true)) return 0;
        cObjectHandle handle;
        if ((received == kEntityPoint || received == kWorldPoint) && !handle.ReadBits(*stream)) return 0;
        if (received == kAngles) {
            float yaw = 0.0f, pitch = 0.0f;
            if (!stream->ReadFixed(&yaw, 9, 2, true) || !stream->ReadFixed(&pitch, 8, 2, true)) return 0;
            SetAngles(yaw, pitch, (context.mode & gcSyncContext::kFullModes) != 0);
            return 0;
        }
        mode = uint16_t(received);
        pointIndex = int16_t(index);
        // The one handle read goes to the field its mode uses and the other is cleared, which is
        // the state the setters leave.
        entityTarget = received == kEntityPoint ? handle : cObjectHandle{};
        pointTarget = received == kWorldPoint ? handle : cObjectHandle{};
    }
    return 0;
}

void gcLookAtController::OnActivated() {
    if (eDynamicModel* model = SlotModel()) {
        model->SetAimFlags(SlotIndex(), eAimRecord::kAiming | eAimRecord::kActive, 0);
    }
}

void gcLookAtController::OnDeactivated() {
    // Names kAiming alone, while activation also passes kActive; that flag is not touched here.
    if (eDynamicModel* model = SlotModel()) model->SetAimFlags(SlotIndex(), 0, eAimRecord::kAiming);
}
