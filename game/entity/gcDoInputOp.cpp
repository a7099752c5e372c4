/*
 * Runs, stores and prints one script action that changes gamepad bindings, pad cursors or the
 * global input switches, depending on op. Evaluate deals with the two global switches first, then
 * has ResolveDevice turn the source into a pad number and checks that number per operation before
 * using it. Read upgrades older chunks to the present fields and operation numbers, so the rest of
 * the code handles only the present form, and Write stores that form.
 */
#include "game/entity/gcDoInputOp.h"

#include "cCore/cChunkWriter.h"
#include "cCore/cTypeTable.h"
#include "engine/audio_input/eGamepad.h"
#include "engine/audio_input/eInputState.h"
#include "engine/geometry/eSprite.h"
#include "game/entity/gcInputReceivers.h"
#include "game/flow/gcPlayer.h"

BRZ_IMPLEMENT_CLASS(gcDoInputOp, gcAction, TypeId::gcDoInputOp);

namespace {

// Guards the direct indexing of the gamepad records in Evaluate, so -1 must fail here even though
// the binding operations accept it.
bool IsPad(int32_t device) {
    return device >= 0 && device < kGamepadCount;
}

// The binding operations take one pad or, with -1, all four; the input
// layer would take any negative number for all.
bool IsPadOrAll(int32_t device) {
    return device == -1 || IsPad(device);
}

}  // namespace

// ---- Stored form ----

void gcDoInputOp::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    gcAction::Write(stream);
    target.Write(stream);
    chunk.WriteInt32(source);
    chunk.WriteInt32(op);
    chunk.WriteInt32(a);
    chunk.WriteInt32(b);
    chunk.WriteInt32(c);
    chunk.WriteInt32(control);
    number.WriteInChunk(chunk);
    first.WriteInChunk(chunk);
    second.WriteInChunk(chunk);
    cursorSprite.Write(stream);
    chunk.End();
}

bool gcDoInputOp::Read(cObjectStream& stream, cMemPool* pool) {
    gcNodeChunk chunk;
    if (!chunk.Open(stream, kOldestVersion, kVersion) || !gcAction::Read(stream, pool)) {
        return chunk.Abandon();
    }
    const uint32_t version = chunk.version;
    bool ok = target.Read(stream, pool);
    // Chunks before version 5 hold no source, so the target entity is taken, unless the cursor
    // conversion below replaces it.
    source = version >= 5 ? chunk.ReadInt32() : kTarget;
    op = chunk.ReadInt32();
    a = chunk.ReadInt32();
    b = chunk.ReadInt32();
    c = chunk.ReadInt32();
    control = chunk.ReadInt32();
    if (version >= 5) {
        ok = number.ReadInChunk(chunk) && ok;
    } else {
        // Operands the older chunk lacks are cleared, so that reading into a used object does not
        // keep its former expressions.
        number.Clear();
    }
    if (version >= 3) {
        ok = first.ReadInChunk(chunk) && ok;
        ok = second.ReadInChunk(chunk) && ok;
    } else {
        first.Clear();
        second.Clear();
    }
    if (version >= 4) ok = cursorSprite.Read(stream, pool) && ok;
    // Older chunks stored the pad of the cursor operations in B.
    if (version < 5 && (op == kOldShowCursor || op == kOldSetCursorSprite)) {
        source = kNumber;
        // The order matters: the pad must leave first before second moves in. A version 4 chunk
        // with op 11, pad in first and the shown value in second ends as op 9 with source kNumber,
        // the pad in number and the shown value in first. Op 13 only moves the pad and becomes op
        // 12.
        number.SetChild(static_cast<gcExpression*>(first.Detach()));
        if (op == kOldShowCursor) {
            op = kShowCursor;
            first.SetChild(static_cast<gcExpression*>(second.Detach()));
        } else {
            op = kSetCursorSprite;
        }
    }
    return chunk.End() && ok;
}

void gcDoInputOp::VisitReferences(uint32_t mask, cBase* owner, cVisitCallback callback, void* context,
                                  void* context2) {
    gcAction::VisitReferences(mask, owner, callback, context, context2);
    target.VisitReferences(mask, this, callback, context, context2);
    VisitOperand(number.Get(), mask, this, callback, context, context2);
    VisitOperand(first.Get(), mask, this, callback, context, context2);
    VisitOperand(second.Get(), mask, this, callback, context, context2);
    cursorSprite.VisitReferences(mask, this, callback, context, context2);
}

void gcDoInputOp::CopyFrom(const cBase* other) {
    const gcDoInputOp* from = Cast(other);
    if (from == nullptr || from == this) return;
    CopyActionFlags(*from);
    target.CopyFrom(&from->target);
    source = from->source;
    op = from->op;
    a = from->a;
    b = from->b;
    c = from->c;
    control = from->control;
    number.Assign(from->number);
    first.Assign(from->first);
    second.Assign(from->second);
    cursorSprite.CopyFrom(&from->cursorSprite);
}

// ---- Running ----

int32_t gcDoInputOp::ResolveDevice() {
    switch (source) {
        case kTarget: return TargetController(target);
        case kNumber: return OperandInt(number);
        case kPlayer: return GetPlayerInputDevice(OperandInt(number));
        // Covers kDefault and any unknown source value.
        default: return PrimaryController;
    }
}

float gcDoInputOp::Evaluate() {
    eInputGlobals& globals = GetInputGlobals();
    // The two switches are global, so they are handled before ResolveDevice; the target and number
    // operands are not evaluated for them.
    if (op == kEnableCursors) {
        globals.padCursorSwitch = first.Evaluate() != 0.0f ? 1 : 0;
        return 0.0f;
    }
    if (op == kEnableInput) {
        globals.enabled = first.Evaluate() != 0.0f ? 1 : 0;
        return 0.0f;
    }
    if (op < 0 || op > kEnableInput) return 0.0f;
    const int32_t device = ResolveDevice();
    switch (op) {
        case kCalibrate:
            if (IsPadOrAll(device)) SnapshotGamepadState(device);
            break;
        case kLearnAxis:
            if (IsPadOrAll(device)) LearnGamepadAxis(device, a, b, c);
            break;
        case kLearnButton:
        case kClearButton:
            if (IsPadOrAll(device)) LearnGamepadButton(device, control, op == kClearButton);
            break;
        case kResetBindings:
            if (IsPadOrAll(device)) ResetGamepadMap(device);
            break;
        case 5:
        case 6:
            // The results are dropped, but the operands still run, first before second, so any
            // effects of evaluating them take place.
            static_cast<void>(first.Evaluate());
            static_cast<void>(second.Evaluate());
            break;
        case 10:
            static_cast<void>(first.Evaluate());
            break;
        case kShowCursor: {
            // The operand stands on the left, so it is evaluated even with the switch off. The
            // switch counts only at this moment: turning it on later through kEnableCursors does
            // not show a cursor refused here.
            const bool shown = first.Evaluate() != 0.0f && globals.padCursorSwitch != 0;
            if (IsPad(device)) GetInputRecords().gamepads[device].cursorShown = shown ? 1 : 0;
            break;
        }
        case kSetCursorSprite:
            if (IsPad(device)) {
                // If the cast yields no sprite, an empty handle replaces the one the pad had.
                const eSprite* sprite = eSprite::Cast(cursorSprite.FindTarget(1));
                GetInputRecords().gamepads[device].cursorSprite = sprite != nullptr ? sprite->GetHandle() : cObjectHandle{};
            }
            break;
        default: break;
    }
    return 0.0f;
}

// ---- Text ----

void gcDoInputOp::ToScriptText(std::string& text) const {
    // The global switches act on no controller, so their text has no receiver in front.
    if (op != kEnableCursors && op != kEnableInput) {
        switch (source) {
            case kTarget: AppendTargetReceiver(target, text); break;
            case kNumber: AppendNumberReceiver("Controller", number, text); break;
            case kPlayer: AppendNumberReceiver("Player", number, text); break;
            default: text += "<Default>"; break;
        }
        text += ".";
    }
    // The literal is split because two question marks followed by an opening parenthesis form a
    // trigraph, which compilers that honour trigraphs would turn into a square bracket.
    text += "Input.???" "( ";
    switch (op) {
        case kLearnAxis: text += "???, ???, ???"; break;
        case kLearnButton:
        case kClearButton: text += "???"; break;
        case kShowCursor:
        case 10:
        case kEnableCursors:
        case kEnableInput: AppendOptionalText(first, text); break;
        case 5:
        case 6:
            AppendOptionalText(first, text);
            text += ", ";
            AppendOptionalText(second, text);
            break;
        case kSetCursorSprite: cursorSprite.AppendTargetText(text); break;
        default: break;
    }
    text += " )";
}
