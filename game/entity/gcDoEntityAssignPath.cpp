/*
 * A script action that sets an entity's current controller following a world path, or stops the
 * path being followed. Evaluate resolves the entity, then its controller, then the path, and
 * answers 0.0 at the first one missing; a cancel needs no path. The flags and the two optional
 * fractions go to the controller in a single call, along with the completion event's list.
 */
#include "game/entity/gcDoEntityAssignPath.h"

#include "cCore/cChunkWriter.h"
#include "cCore/cTypeTable.h"
#include "engine/world/path/ePath.h"
#include "game/entity/gcEntity.h"
#include "game/entity/gcEntityController.h"

BRZ_IMPLEMENT_CLASS(gcDoEntityAssignPath, gcAction, TypeId::gcDoEntityAssignPath);

void gcDoEntityAssignPath::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    gcAction::Write(stream);
    chunk.WriteUInt32(pathFlags);
    entity.Write(stream);
    path.Write(stream);
    startFraction.WriteInChunk(chunk);
    endFraction.WriteInChunk(chunk);
    onCompleted.Write(stream);
    chunk.End();
}

bool gcDoEntityAssignPath::Read(cObjectStream& stream, cMemPool* pool) {
    gcNodeChunk chunk;
    if (!chunk.Open(stream, kVersion) || !gcAction::Read(stream, pool)) {
        return chunk.Abandon();
    }
    pathFlags = chunk.ReadUInt32();
    bool ok = entity.Read(stream, pool);
    // Later reads still run after a failed one, and the failure is kept in ok for the result.
    ok = path.Read(stream, pool) && ok;
    ok = startFraction.ReadInChunk(chunk) && ok;
    ok = endFraction.ReadInChunk(chunk) && ok;
    ok = onCompleted.Read(stream, pool) && ok;
    return chunk.End() && ok;
}

void gcDoEntityAssignPath::VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                                           void* context2) {
    gcAction::VisitReferences(mask, parent, callback, context, context2);
    entity.VisitReferences(mask, this, callback, context, context2);
    path.VisitReferences(mask, this, callback, context, context2);
    VisitOperand(startFraction.Get(), mask, this, callback, context, context2);
    VisitOperand(endFraction.Get(), mask, this, callback, context, context2);
    onCompleted.VisitReferences(mask, this, callback, context, context2);
}

void gcDoEntityAssignPath::CopyFrom(const cBase* other) {
    const gcDoEntityAssignPath* source = Cast(other);
    if (source == nullptr || source == this) return;
    CopyActionFlags(*source);
    pathFlags = source->pathFlags;
    entity.CopyFrom(&source->entity);
    path.CopyFrom(&source->path);
    startFraction.Assign(source->startFraction);
    endFraction.Assign(source->endFraction);
    onCompleted.CopyFrom(&source->onCompleted);
}

float gcDoEntityAssignPath::Evaluate() {
    cBase* found = entity.GetLocalEntity(1);
    gcEntity* mover = found != nullptr ? gcEntity::Cast(found) : nullptr;
    gcEntityController* controller = mover != nullptr ? mover->GetCurrentController() : nullptr;
    if (controller == nullptr) return 0.0f;
    // Tested before the path look-up, so a cancel works with the path left unset. It still needs a
    // current controller, because that check comes first.
    if ((pathFlags & kCancel) != 0) {
        mover->StopPath();
        return 1.0f;
    }
    cBase* target = path.FindTarget(1);
    ePath* followed = target != nullptr ? ePath::Cast(target) : nullptr;
    if (followed == nullptr) return 0.0f;
    // Empty fractions give 0 to 1, the whole path. The default pathFlags of 0x2 | 0x4 = 0x6 pass
    // true for kStartAtNearest and kLiftByBaseHeight and false for the other three. The event list
    // is passed by address and remains a member of this action.
    controller->FollowPath(followed, startFraction.IsSet() ? startFraction.Evaluate() : 0.0f,
                           endFraction.IsSet() ? endFraction.Evaluate() : 1.0f, (pathFlags & kStartAtNearest) != 0,
                           (pathFlags & kSnapToStart) != 0, (pathFlags & kLiftByBaseHeight) != 0,
                           (pathFlags & kNavigateToStart) != 0, (pathFlags & kNeverComplete) != 0, &onCompleted.list);
    return 1.0f;
}

void gcDoEntityAssignPath::ToScriptText(std::string& text) const {
    entity.AppendTargetText(text);
    // The cancel form leaves out the path and the event, which Evaluate does not use either.
    if ((pathFlags & kCancel) != 0) {
        text += ".CancelActivePath";
        return;
    }
    text += ".AssignPath( ";
    path.AppendTargetText(text);
    // The text marks just the presence of completion actions, not what they are.
    if (!onCompleted.list.IsEmpty()) text += ", onCompleted";
    text += " )";
}
