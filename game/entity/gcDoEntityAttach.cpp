/*
 * A script action that attaches an entity to a node of a parent, or detaches it with an optional
 * throw along its forward axis. Evaluate needs a local child entity for both operations, then
 * branches on op; the parent and node serve the attach, the speed serves the detach. The remaining
 * methods store, copy, visit and print these same operands.
 */
#include "game/entity/gcDoEntityAttach.h"

#include "cCore/cChunkWriter.h"
#include "cCore/cTypeTable.h"
#include "game/entity/gcEntity.h"

#include <cmath>

BRZ_IMPLEMENT_CLASS(gcDoEntityAttach, gcAction, TypeId::gcDoEntityAttach);

gcDoEntityAttach::gcDoEntityAttach(cBase* owner) : gcAction(owner) {
    // The parent names nothing at first; entity keeps the default of its own type.
    parent.objectSelector.kind = gcObjectSelector::kNone;
}

// ---- Stored form ----

void gcDoEntityAttach::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    gcAction::Write(stream);
    chunk.WriteInt32(op);
    entity.Write(stream);
    parent.Write(stream);
    node.Write(chunk);
    speed.WriteInChunk(chunk);
    chunk.End();
}

bool gcDoEntityAttach::Read(cObjectStream& stream, cMemPool* pool) {
    gcNodeChunk chunk;
    if (!chunk.Open(stream, kVersion) || !gcAction::Read(stream, pool)) {
        return chunk.Abandon();
    }
    op = chunk.ReadInt32();
    bool ok = entity.Read(stream, pool);
    ok = parent.Read(stream, pool) && ok;
    ok = node.Read(chunk) && ok;
    ok = speed.ReadInChunk(chunk) && ok;
    return chunk.End() && ok;
}

void gcDoEntityAttach::VisitReferences(uint32_t mask, cBase* owner, cVisitCallback callback, void* context,
                                       void* context2) {
    gcAction::VisitReferences(mask, owner, callback, context, context2);
    entity.VisitReferences(mask, this, callback, context, context2);
    parent.VisitReferences(mask, this, callback, context, context2);
    node.VisitReferences(mask, this, callback, context, context2);
    VisitOperand(speed.Get(), mask, this, callback, context, context2);
}

void gcDoEntityAttach::CopyFrom(const cBase* other) {
    const gcDoEntityAttach* source = Cast(other);
    if (source == nullptr || source == this) return;
    CopyActionFlags(*source);
    op = source->op;
    entity.CopyFrom(&source->entity);
    parent.CopyFrom(&source->parent);
    node.CopyFrom(source->node);
    speed.Assign(source->speed);
}

// ---- Running ----

float gcDoEntityAttach::Evaluate() {
    cBase* found = entity.GetLocalEntity(1);
    gcEntity* child = found != nullptr ? gcEntity::Cast(found) : nullptr;
    if (child == nullptr) return 0.0f;
    if (op == kAttachTo) {
        cBase* foundParent = parent.GetEntity(1);
        gcEntity* newParent = foundParent != nullptr ? gcEntity::Cast(foundParent) : nullptr;
        // If the parent cannot be found, the child's present attachment is left alone and the
        // action still answers 1.0.
        if (newParent != nullptr) child->AttachToNode(newParent, node.Resolve(), false);
    } else if (op == kDetach) {
        // An empty speed counts as 0, and 0 skips the velocity write. Detaching at speed 0
        // therefore does not stop the child; it leaves its velocity as it was.
        const float value = speed.IsSet() ? speed.Evaluate() : 0.0f;
        // A speed that is not a number or infinite would carry into the
        // physics step: the velocity is left alone, the detach still happens.
        if (value != 0.0f && std::isfinite(value) && child->movementState != nullptr) {
            // The direction is taken before Detach, from the pose the child has while attached.
            // The old velocity is replaced, not added to: speed 5 along (0, 1, 0, 0) gives (0, 5,
            // 0, 0).
            const cVector3& forward = child->GetTransform().rotation.row1;
            child->movementState->velocity =
                cVector3{value * forward.x, value * forward.y, value * forward.z, value * forward.w};
        }
        child->Detach(false, false);
    }
    return 1.0f;
}

// ---- Text ----

void gcDoEntityAttach::ToScriptText(std::string& text) const {
    if (op == kAttachTo) {
        entity.AppendTargetText(text);
        text += ".AttachTo( ";
        parent.AppendTargetText(text);
        node.AppendNodeText(text);
        text += " )";
    } else if (op == kDetach) {
        entity.AppendTargetText(text);
        text += ".Detach(";
        // A speed whose text is 5 prints ".Detach( speed=5 )"; an empty operand, or one that
        // yields no text, prints ".Detach( )".
        if (speed.IsSet()) {
            std::string value;
            speed.Get()->AppendText(value);
            if (!value.empty()) text += " speed=" + value;
        }
        text += " )";
    }
}
