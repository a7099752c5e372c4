/*
 * Switches an entity's partial controllers on or off by an enumeration entry. Evaluation resolves
 * the entity, then steps through the matching controllers one search at a time. Storing and
 * reading share one field order, with the operation between the two operands.
 */
#include "game/entity/gcDoEntityActivatePartialController.h"

#include "cCore/cChunkWriter.h"
#include "cCore/cTypeTable.h"
#include "game/entity/gcEntity.h"
#include "game/entity/gcEntityController.h"

BRZ_IMPLEMENT_CLASS(gcDoEntityActivatePartialController, gcAction, TypeId::gcDoEntityActivatePartialController);

void gcDoEntityActivatePartialController::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    gcAction::Write(stream);
    entity.Write(stream);
    chunk.WriteInt32(op);
    controller.Write(stream);
    chunk.End();
}

bool gcDoEntityActivatePartialController::Read(cObjectStream& stream, cMemPool* pool) {
    gcNodeChunk chunk;
    if (!chunk.Open(stream, kVersion) || !gcAction::Read(stream, pool)) return chunk.Abandon();
    bool ok = entity.Read(stream, pool);
    op = chunk.ReadInt32();
    // The controller entry is read even if the entity failed, since the call comes before the &&
    // with ok.
    ok = controller.Read(stream, pool) && ok;
    return chunk.End() && ok;
}

void gcDoEntityActivatePartialController::VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback,
                                                          void* context, void* context2) {
    gcAction::VisitReferences(mask, parent, callback, context, context2);
    entity.VisitReferences(mask, this, callback, context, context2);
    controller.VisitReferences(mask, this, callback, context, context2);
}

void gcDoEntityActivatePartialController::CopyFrom(const cBase* other) {
    const gcDoEntityActivatePartialController* source = Cast(other);
    if (source == nullptr || source == this) return;
    CopyActionFlags(*source);
    entity.CopyFrom(&source->entity);
    op = source->op;
    controller.CopyFrom(&source->controller);
}

float gcDoEntityActivatePartialController::Evaluate() {
    const gcEntity* e = gcEntity::Cast(entity.GetLocalEntity(1));
    if (e == nullptr) return 0.0f;
    const cEntryRef name = controller.GetEntry();
    // Each search takes the controller found last and continues from there until it gets null, so
    // that controller must still belong to the entity after SetActive. The result is 1.0 even when
    // no controller matches.
    for (gcPartialEntityController* partial = e->FindPartialController(name, nullptr, nullptr); partial != nullptr;
         partial = e->FindPartialController(name, partial, nullptr)) {
        // Only 0 activates: op 1, or any other value read from a stream, deactivates.
        partial->SetActive(op == 0);
    }
    return 1.0f;
}

void gcDoEntityActivatePartialController::ToScriptText(std::string& text) const {
    entity.AppendTargetText(text);
    text += ".\?\?\?PartialController( ";
    controller.AppendText(text, true);
    text += " )";
}
