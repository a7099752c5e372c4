/*
 * Applies one operation to a single entity or to the members of the map's groups that match a bit
 * mask. Evaluation picks the entities and hands each to Apply, which checks local control again
 * and carries out the operation. The remaining methods store, copy, visit and print the same
 * operands, and reading must follow the order of writing.
 */
#include "game/entity/gcDoEntityActivate.h"

#include "cCore/cChunkWriter.h"
#include "cCore/cGroup.h"
#include "cCore/cObject.h"
#include "cCore/cTypeTable.h"
#include "engine/physics/eSimulatedController.h"
#include "game/data/gcDataServices.h"
#include "game/entity/gcEntity.h"
#include "game/script/gcTicks.h"

BRZ_IMPLEMENT_CLASS(gcDoEntityActivate, gcAction, TypeId::gcDoEntityActivate);

void gcDoEntityActivate::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    gcAction::Write(stream);
    entity.Write(stream);
    chunk.WriteUInt32(mask);
    chunk.WriteInt32(op);
    time.WriteInChunk(chunk);
    chunk.WriteInt32(target);
    chunk.End();
}

bool gcDoEntityActivate::Read(cObjectStream& stream, cMemPool* pool) {
    gcNodeChunk chunk;
    if (!chunk.Open(stream, kVersion) || !gcAction::Read(stream, pool)) {
        return chunk.Abandon();
    }
    bool ok = entity.Read(stream, pool);
    mask = chunk.ReadUInt32();
    op = chunk.ReadInt32();
    // Time is read before the && with ok, so a failed entity read doesn't skip its sub-chunk.
    ok = time.ReadInChunk(chunk) && ok;
    target = chunk.ReadInt32();
    return chunk.End() && ok;
}

void gcDoEntityActivate::VisitReferences(uint32_t visitMask, cBase* parent, cVisitCallback callback, void* context,
                                         void* context2) {
    gcAction::VisitReferences(visitMask, parent, callback, context, context2);
    entity.VisitReferences(visitMask, this, callback, context, context2);
    VisitOperand(time.Get(), visitMask, this, callback, context, context2);
}

void gcDoEntityActivate::CopyFrom(const cBase* other) {
    const gcDoEntityActivate* source = Cast(other);
    if (source == nullptr || source == this) return;
    CopyActionFlags(*source);
    entity.CopyFrom(&source->entity);
    mask = source->mask;
    target = source->target;
    op = source->op;
    time.Assign(source->time);
}

void gcDoEntityActivate::Apply(gcEntity& e) const {
    if (!e.IsLocallyControlled()) return;
    // The time operand is evaluated anew for each entity this machine controls, so a mask that
    // matches five of them evaluates it five times.
    const int32_t ticks = SecondsToTicks(time.Evaluate());
    switch (op) {
        case kActivate:
            e.SetActive(true);
            e.SetFadeIn(ticks, true);
            break;
        case kDeactivate:
            // A fade-out needs a positive tick count; at zero or below the entity is switched off
            // at once. Activation has no such split and sets the fade-in even for 0 ticks.
            if (ticks > 0) {
                e.SetFadeOut(ticks, true);
            } else {
                e.SetActive(false);
            }
            break;
        case kDestroy: e.Destroy(ticks); break;
        case kReinitialise: e.Reinitialise(true); break;
        case kWakePhysics:
        case kSleepPhysics:
            // The cast yields null when the active controller is not a simulated one, and the
            // operation then does nothing. Both operations share this branch: the comparison
            // passes true for sleep and false for wake.
            if (eSimulatedController* physics = eSimulatedController::Cast(e.model.GetActiveController())) {
                static_cast<void>(physics->SetAsleep(op == kSleepPhysics));
            }
            break;
        default: break;
    }
}

float gcDoEntityActivate::Evaluate() {
    if (target != kTargetMask) {
        gcEntity* e = gcEntity::Cast(entity.GetLocalEntity(1));
        if (e == nullptr) return 0.0f;
        Apply(*e);
        return 1.0f;
    }
    cGroup* groups[3] = {};
    const int32_t count = gcFlowServices::MapEntityGroups(groups);
    if (count <= 0) return 0.0f;
    // Destroying marks and queues an entity; it stays linked while the ring is walked.
    for (int32_t i = 0; i < count && i < 3; ++i) {
        cObject* first = groups[i] != nullptr ? groups[i]->firstMember : nullptr;
        // The members form a ring, so the walk ends when the next link is the first member again:
        // A, B, C, then A stops it. An empty group has a null first member and is skipped.
        for (cObject* member = first; member != nullptr;) {
            // The group mask is the value stored with the entity: its spawn value.
            gcEntity* e = gcEntity::Cast(member);
            // One shared bit is enough: mask 5 takes spawn values 1, 4 and 6 but not 2. Mask 0
            // matches nothing, though the statement still returns 1.0.
            if (e != nullptr && (e->spawnValue & mask) != 0) Apply(*e);
            member = member->groupNext != first ? member->groupNext : nullptr;
        }
    }
    return 1.0f;
}

void gcDoEntityActivate::ToScriptText(std::string& text) const {
    if (target == kTargetEntity) {
        entity.AppendTargetText(text);
        // The question marks are escaped because two of them before a parenthesis form a trigraph,
        // which compilers that honour trigraphs turn into a square bracket.
        text += ".\?\?\?(";
    } else {
        text += "Entity\?\?\?( ";
        if (mask == 0) {
            text += "<none>";
        } else {
            bool first = true;
            // Bits are shown counting from 1, so mask 5 prints as "1, 3".
            for (uint32_t bit = 0; bit < 32; ++bit) {
                if ((mask & (1u << bit)) == 0) continue;
                if (!first) text += ", ";
                text += std::to_string(bit + 1);
                first = false;
            }
        }
    }
    // The range test relies on the enum order: activate, deactivate and destroy come first and are
    // the operations that use the time.
    if (time.IsSet() && op >= kActivate && op <= kDestroy) {
        if (mask != 0) text += ",";
        text += " over ";
        time.Get()->AppendText(text);
        text += " seconds";
    }
    text += " )";
}
