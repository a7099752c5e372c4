/*
 * Script statements that change the player records: they assign and release controllers, set join
 * values, and give a player an entity or a viewport. Operands arrive as floats and become unsigned
 * indices, so one upper bound also turns away negatives, and a bad index changes no player.
 * Indices count from 0 here, unlike those of gcPlayerStrings. Every Read takes its fields in the
 * order Write put them, after the base's data, so the two must be changed together.
 */
#include "game/flow/gcPlayerStatements.h"

#include "cCore/cChunkWriter.h"
#include "cCore/cFloatConvert.h"
#include "cCore/cObject.h"
#include "cCore/cTypeTable.h"
#include "engine/audio_input/eInputState.h"
#include "game/flow/gcPlayer.h"
#include "game/script/gcScriptGlobals.h"

BRZ_IMPLEMENT_CLASS(gcDoPlayerAssignController, gcAction, TypeId::gcDoPlayerAssignController);
BRZ_IMPLEMENT_CLASS(gcDoPlayerSetEntity, gcAction, TypeId::gcDoPlayerSetEntity);
BRZ_IMPLEMENT_CLASS(gcDoPlayerSetViewport, gcAction, TypeId::gcDoPlayerSetViewport);
BRZ_IMPLEMENT_CLASS(gcDoPlayerWarp, gcAction, TypeId::gcDoPlayerWarp);

namespace {

constexpr uint32_t kResolveWord = 1;
constexpr uint32_t kLastPlayer = 7;
constexpr uint32_t kLastViewport = 4;

// The operand truncated toward zero and compared unsigned: negatives and NaN
// land far above any index.
uint32_t IndexOf(const gcOperand& operand) {
    // An unset operand reads as 0 and so names the first player. -1 becomes 4294967295 and fails
    // the test against 7, while -0.5 truncates to 0 and passes.
    return static_cast<uint32_t>(FloatToInt32(operand.IsSet() ? operand.Evaluate() : 0.0f));
}

// Every player loses its controller without events (which empties the
// player's own seat), then every seat and join value is emptied; seat 0 and
// its join value come back when kept.
void ReleaseControllers(bool keepSeat0) {
    // Saved before the loop, because releasing player 0 already empties seat 0.
    const int32_t seat0 = SeatControllers[0];
    const float value0 = SeatJoinValues[0];
    for (int32_t i = 0; i < kPlayerCount; ++i) GetPlayer(i).AssignController(-1, false);
    for (int32_t seat = 0; seat < kPlayerCount; ++seat) {
        SeatControllers[seat] = -1;
        SeatJoinValues[seat] = 0.0f;
    }
    // Only the seat comes back; player 0 itself stays without a controller until the seat is
    // assigned again. With seat 0 filled, AssignPendingControllers uses it and does not fall back
    // on PrimaryController.
    if (keepSeat0) {
        SeatControllers[0] = seat0;
        SeatJoinValues[0] = value0;
    }
}

}  // namespace

// ---- gcDoPlayerAssignController ----

void gcDoPlayerAssignController::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    gcAction::Write(stream);
    chunk.WriteInt32(operation);
    first.WriteInChunk(chunk);
    second.WriteInChunk(chunk);
    chunk.End();
}

bool gcDoPlayerAssignController::Read(cObjectStream& stream, cMemPool* pool) {
    gcNodeChunk chunk;
    // The base is read only if the chunk opened, and either failure leaves through Abandon.
    if (!chunk.Open(stream, kVersion) || !gcAction::Read(stream, pool)) return chunk.Abandon();
    operation = chunk.ReadInt32();
    bool ok = first.ReadInChunk(chunk);
    // The second operand is read even when the first failed, and End below runs before ok is
    // looked at, so the chunk is closed in both cases.
    ok = second.ReadInChunk(chunk) && ok;
    return chunk.End() && ok;
}

void gcDoPlayerAssignController::CopyFrom(const cBase* other) {
    const gcDoPlayerAssignController* from = Cast(other);
    if (from == nullptr || from == this) return;
    CopyActionFlags(*from);
    operation = from->operation;
    first.Assign(from->first);
    second.Assign(from->second);
}

// The result depends on the operation: the two joins and the device search return a controller or
// seat number, with -1 for none, and the others return 1.0 even when their operands were out of
// range.
float gcDoPlayerAssignController::Evaluate() {
    switch (operation) {
        case kAssignPrimaryController: return float(SetPrimaryControllerFromInput());
        case kJoinNextPlayer: return float(JoinFromInput());
        case kResetAllControllers:
            ReleaseControllers(false);
            // With the primary at -1 and all seats empty, AssignPendingControllers assigns nobody
            // until a controller is chosen or joins.
            PrimaryController = -1;
            return 1.0f;
        case kSetJoinValue: {
            const uint32_t seat = IndexOf(first);
            // The value is evaluated before the seat is tested, so its expression runs even for a
            // bad seat. It reaches a player only when AssignPendingController copies it, so it has
            // to be set before the join.
            const float value = second.IsSet() ? second.Evaluate() : 0.0f;
            if (seat <= kLastPlayer) SeatJoinValues[seat] = value;
            return 1.0f;
        }
        case kResetSecondaryControllers: ReleaseControllers(true); return 1.0f;
        case kAssignController: {
            const uint32_t index = IndexOf(first);
            // An unset operand means controller 0, not a release; a script must pass -1 to release
            // the player.
            const int32_t device = FloatToInt32(second.IsSet() ? second.Evaluate() : 0.0f);
            // No controller, or one of the pads; nothing else is assigned.
            if (index <= kLastPlayer && device >= -1 && device < kGamepadCount)
                AssignControllerToPlayer(static_cast<int32_t>(index), device);
            return 1.0f;
        }
        // Only looks: unlike kAssignPrimaryController it leaves PrimaryController unchanged, and
        // unlike a join it takes no seat.
        case kFindActiveDevice: return float(FindJoinPressedController());
        default: return 1.0f;
    }
}

void gcDoPlayerAssignController::ToScriptText(std::string& text) const {
    // The question marks are escaped because two of them before a parenthesis form a trigraph,
    // which older C++ standards turn into a square bracket.
    text += "\?\?\?(";
    if (operation == kSetJoinValue || operation == kAssignController) {
        text += " ";
        gcExpression::AppendOptionalText(first, text);
        text += ", ";
        gcExpression::AppendOptionalText(second, text);
    }
    text += " )";
}

// ---- gcDoPlayerSetEntity ----

void gcDoPlayerSetEntity::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    gcAction::Write(stream);
    player.WriteInChunk(chunk);
    // The entity reference goes to the stream itself, but before End, so it still lies inside this
    // statement's chunk.
    entity.Write(stream);
    chunk.End();
}

bool gcDoPlayerSetEntity::Read(cObjectStream& stream, cMemPool* pool) {
    gcNodeChunk chunk;
    if (!chunk.Open(stream, kVersion) || !gcAction::Read(stream, pool)) return chunk.Abandon();
    bool ok = player.ReadInChunk(chunk);
    ok = entity.Read(stream, pool) && ok;
    return chunk.End() && ok;
}

void gcDoPlayerSetEntity::VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                                          void* context2) {
    gcAction::VisitReferences(mask, parent, callback, context, context2);
    // The operand and the entity are visited with this statement as their parent, while the base
    // gets the parent passed in.
    VisitOperand(player.Get(), mask, this, callback, context, context2);
    entity.VisitReferences(mask, this, callback, context, context2);
}

void gcDoPlayerSetEntity::CopyFrom(const cBase* other) {
    const gcDoPlayerSetEntity* from = Cast(other);
    if (from == nullptr || from == this) return;
    CopyActionFlags(*from);
    player.Assign(from->player);
    entity.CopyFrom(&from->entity);
}

float gcDoPlayerSetEntity::Evaluate() {
    // A client leaves before any operand is evaluated; its players get their entities from the
    // blocks SyncState reads.
    if ((NetworkSessionFlags & NetworkSessionClient) != 0) return 0.0f;
    const uint32_t index = IndexOf(player);
    if (index > kLastPlayer) return 0.0f;
    cObject* found = cObject::Cast(entity.GetEntity(kResolveWord));
    // A reference that finds no entity is not an error: the player gets an empty handle, its old
    // entity is released, and the result is still 1.0.
    GetPlayer(static_cast<int32_t>(index)).SetEntity(found != nullptr ? found->GetHandle() : cObjectHandle{});
    return 1.0f;
}

void gcDoPlayerSetEntity::ToScriptText(std::string& text) const {
    text += "Player[";
    gcExpression::AppendOptionalText(player, text);
    text += "].SetEntity( ";
    entity.AppendTargetText(text);
    text += " )";
}

// ---- gcDoPlayerSetViewport ----

void gcDoPlayerSetViewport::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    gcAction::Write(stream);
    player.WriteInChunk(chunk);
    viewport.WriteInChunk(chunk);
    chunk.End();
}

bool gcDoPlayerSetViewport::Read(cObjectStream& stream, cMemPool* pool) {
    gcNodeChunk chunk;
    if (!chunk.Open(stream, kVersion) || !gcAction::Read(stream, pool)) return chunk.Abandon();
    bool ok = player.ReadInChunk(chunk);
    ok = viewport.ReadInChunk(chunk) && ok;
    return chunk.End() && ok;
}

void gcDoPlayerSetViewport::VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                                            void* context2) {
    // The base comes first, then both operands; an operand added to this class needs a visit here
    // as well as a place in Write, Read and CopyFrom.
    gcAction::VisitReferences(mask, parent, callback, context, context2);
    VisitOperand(player.Get(), mask, this, callback, context, context2);
    VisitOperand(viewport.Get(), mask, this, callback, context, context2);
}

void gcDoPlayerSetViewport::CopyFrom(const cBase* other) {
    const gcDoPlayerSetViewport* from = Cast(other);
    if (from == nullptr || from == this) return;
    CopyActionFlags(*from);
    player.Assign(from->player);
    viewport.Assign(from->viewport);
}

// Runs on clients too, since the viewport is not part of the block SyncState sends. The result is
// 0.0 whether or not it was set.
float gcDoPlayerSetViewport::Evaluate() {
    const uint32_t index = IndexOf(player);
    const uint32_t view = IndexOf(viewport);
    // Both must be in range or nothing changes: player 2 with view 4 is stored, player 2 with view
    // 5 is ignored.
    if (index <= kLastPlayer && view <= kLastViewport) {
        GetPlayer(static_cast<int32_t>(index)).viewport = static_cast<int32_t>(view);
    }
    return 0.0f;
}

void gcDoPlayerSetViewport::ToScriptText(std::string& text) const {
    text += "Player[";
    gcExpression::AppendOptionalText(player, text);
    text += "].SetViewport( ";
    gcExpression::AppendOptionalText(viewport, text);
    text += " )";
}

// ---- gcDoPlayerWarp ----

void gcDoPlayerWarp::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    gcAction::Write(stream);
    // The statement adds no fields of its own; the chunk holds its version and the base's data.
    chunk.End();
}

bool gcDoPlayerWarp::Read(cObjectStream& stream, cMemPool* pool) {
    gcNodeChunk chunk;
    if (!chunk.Open(stream, kVersion) || !gcAction::Read(stream, pool)) return chunk.Abandon();
    return chunk.End();
}

void gcDoPlayerWarp::CopyFrom(const cBase* other) {
    const gcDoPlayerWarp* from = Cast(other);
    // The action flags are all there is to copy.
    if (from != nullptr && from != this) CopyActionFlags(*from);
}
