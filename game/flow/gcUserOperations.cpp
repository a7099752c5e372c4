/*
 * Lets scripts change the current user or the primary controller, and read back the controller
 * number or a user's status bit. Each node holds a plain number that selects what to do and one
 * operand that supplies the user or controller. Evaluate turns the operand into an integer and
 * works on UserSlots and PrimaryController, the state both nodes share. Write and Read must keep
 * the same order inside the chunk: base class, number, operand.
 */
#include "game/flow/gcUserOperations.h"

#include "cCore/cChunkWriter.h"
#include "cCore/cFloatConvert.h"
#include "cCore/cTypeTable.h"
#include "cCore/cUserSlots.h"
#include "game/flow/gcPlayer.h"

BRZ_IMPLEMENT_CLASS(gcDoUserOp, gcAction, TypeId::gcDoUserOp);
BRZ_IMPLEMENT_CLASS(gcValUserStatus, gcValue, TypeId::gcValUserStatus);

// ---- gcDoUserOp ----

void gcDoUserOp::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    gcAction::Write(stream);
    chunk.WriteInt32(operation);
    argument.WriteInChunk(chunk);
    chunk.End();
}

bool gcDoUserOp::Read(cObjectStream& stream, cMemPool* pool) {
    gcNodeChunk chunk;
    if (!chunk.Open(stream, kVersion) || !gcAction::Read(stream, pool)) return chunk.Abandon();
    operation = chunk.ReadInt32();
    const bool ok = argument.ReadInChunk(chunk);
    // End stands first in the test so that the chunk is closed even when the operand failed to
    // read.
    return chunk.End() && ok;
}

void gcDoUserOp::VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                                 void* context2) {
    gcAction::VisitReferences(mask, parent, callback, context, context2);
    VisitOperand(argument.Get(), mask, this, callback, context, context2);
}

void gcDoUserOp::CopyFrom(const cBase* other) {
    const gcDoUserOp* from = Cast(other);
    if (from == nullptr || from == this) return;
    CopyActionFlags(*from);
    operation = from->operation;
    argument.Assign(from->argument);
}

float gcDoUserOp::Evaluate() {
    // One narrowing serves both operations: 65537 gives user 1, while -1 gives 65535 as the
    // current user and -1 again as the signed controller. An unknown operation still evaluates the
    // argument but stores nothing.
    const auto low = static_cast<uint16_t>(FloatToInt32(argument.Evaluate()));
    if (operation == kSetCurrentUser) UserSlots.currentUser = low;
    if (operation == kSetPrimaryController) PrimaryController = static_cast<int16_t>(low);
    return 0.0f;
}

void gcDoUserOp::ToScriptText(std::string& text) const {
    // The escaped question marks keep a compiler that honours trigraphs from turning the last two
    // and the parenthesis into a square bracket.
    text += "User.\?\?\?( ";
    gcExpression::AppendOptionalText(argument, text);
    text += " )";
}

// ---- gcValUserStatus ----

void gcValUserStatus::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    gcValue::Write(stream);
    chunk.WriteInt32(status);
    user.WriteInChunk(chunk);
    chunk.End();
}

bool gcValUserStatus::Read(cObjectStream& stream, cMemPool* pool) {
    gcNodeChunk chunk;
    if (!chunk.Open(stream, kVersion) || !gcValue::Read(stream, pool)) return chunk.Abandon();
    status = chunk.ReadInt32();
    const bool ok = user.ReadInChunk(chunk);
    return chunk.End() && ok;
}

void gcValUserStatus::VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                                      void* context2) {
    gcValue::VisitReferences(mask, parent, callback, context, context2);
    VisitOperand(user.Get(), mask, this, callback, context, context2);
}

void gcValUserStatus::CopyFrom(const cBase* other) {
    const gcValUserStatus* from = Cast(other);
    if (from == nullptr || from == this) return;
    status = from->status;
    user.Assign(from->user);
}

float gcValUserStatus::Evaluate() {
    // Answered before the user operand is evaluated, so its expression does not run for this
    // status.
    if (status == kUserStatusPrimaryController) return static_cast<float>(PrimaryController);
    int32_t slot = FloatToInt32(user.Evaluate());
    // When the primary controller is -1 as well, the masking below gives bit 31 and the result is
    // 0.0.
    if (slot == -1) slot = PrimaryController;
    if (status < 0 || status >= kUserStatusCount) return 0.0f;
    // Bits 16 to 31 lie beyond the 16-bit mask; higher users wrap.
    const uint32_t bit = static_cast<uint32_t>(slot) & 31u;
    // User 33 wraps to bit 1 and is tested there; user 20 keeps bit 20 and gives 0.0.
    return bit < 16 && (UserSlots.statusMasks[status] & (1u << bit)) != 0 ? 1.0f : 0.0f;
}

void gcValUserStatus::ToScriptText(std::string& text) const {
    text += "User.\?\?\?( ";
    if (status != kUserStatusPrimaryController) gcExpression::AppendOptionalText(user, text);
    text += " )";
}
