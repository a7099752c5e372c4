/*
 * Performs one mouse operation per evaluation, chosen by op: the selection drag is begun, moved or
 * ended, or the cursor sprite is set or reset. Evaluate takes the cursor position from the shared
 * input record and puts the sprite choice back into that same record. Write and Read must keep the
 * same field order, since the stored form carries no field names.
 */
#include "game/entity/gcDoMouseOp.h"

#include "cCore/cChunkWriter.h"
#include "cCore/cObject.h"
#include "cCore/cTypeTable.h"
#include "engine/audio_input/eInput.h"
#include "engine/audio_input/eInputState.h"
#include "engine/geometry/eSprite.h"
#include "game/flow/gcGame.h"

BRZ_IMPLEMENT_CLASS(gcDoMouseOp, gcAction, TypeId::gcDoMouseOp);

// ---- Stored form ----

void gcDoMouseOp::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    gcAction::Write(stream);
    chunk.WriteInt32(op);
    chunk.WriteUInt32(drawValue);
    material.Write(chunk);
    cursorSprite.Write(stream);
    chunk.End();
}

bool gcDoMouseOp::Read(cObjectStream& stream, cMemPool* pool) {
    gcNodeChunk chunk;
    if (!chunk.Open(stream, kOldestVersion, kVersion) || !gcAction::Read(stream, pool)) {
        return chunk.Abandon();
    }
    op = chunk.ReadInt32();
    drawValue = chunk.ReadUInt32();
    material = cObjectHandle{};
    bool ok = material.Read(chunk, pool);
    // A version 1 chunk ends after the material, so reading a sprite from it would run past its
    // data. The read stands left of the && so that it still happens when the material failed.
    if (chunk.version >= 2) ok = cursorSprite.Read(stream, pool) && ok;
    return chunk.End() && ok;
}

void gcDoMouseOp::VisitReferences(uint32_t mask, cBase* owner, cVisitCallback callback, void* context,
                                  void* context2) {
    gcAction::VisitReferences(mask, owner, callback, context, context2);
    VisitHandle(material, mask, this, callback, context, context2);
    cursorSprite.VisitReferences(mask, this, callback, context, context2);
}

void gcDoMouseOp::CopyFrom(const cBase* other) {
    const gcDoMouseOp* from = Cast(other);
    if (from == nullptr || from == this) return;
    CopyActionFlags(*from);
    op = from->op;
    drawValue = from->drawValue;
    material = from->material;
    cursorSprite.CopyFrom(&from->cursorSprite);
}

// ---- Running ----

float gcDoMouseOp::Evaluate() {
    eMouseState& mouse = GetInputRecords().mouse;
    const float x = float(mouse.cursorX);
    const float y = float(mouse.cursorY);
    switch (op) {
        case kBeginSelection:
            BeginMouseDrag(x, y, drawValue, material);
            mouse.dragEndMark = 0;
            break;
        case kUpdateSelection: UpdateMouseDrag(x, y); break;
        case kEndSelection: EndMouseDrag(); break;
        case kSetCursorSprite: {
            const eSprite* sprite = eSprite::Cast(cursorSprite.FindTarget(1));
            // A target that is missing or is not an eSprite stores an empty handle, replacing the
            // previous sprite.
            mouse.cursorSprite = sprite != nullptr ? sprite->GetHandle() : cObjectHandle{};
            break;
        }
        case kResetCursorSprite: {
            const gcGame* game = GetCurrentGame();
            mouse.cursorSprite = game != nullptr ? game->defaultCursor : cObjectHandle{};
            break;
        }
        default: break;
    }
    return 0.0f;
}

// ---- Text ----

void gcDoMouseOp::ToScriptText(std::string& text) const {
    text += "Mouse.???" "( ";
    if (op == kSetCursorSprite) {
        cursorSprite.AppendTargetText(text);
        text += " ";
    }
    text += ")";
}
