/*
 * Yields the state of an input control as a script number. Evaluate first turns source into a
 * device number through ResolveDevice, with target or number as its input, then hands query,
 * control and that device to the input code. Write and Read keep the fields in one shared order,
 * so a field added to one has to be added to the other under a new version.
 */
#include "game/entity/gcValControllerState.h"

#include "cCore/cChunkWriter.h"
#include "cCore/cTypeTable.h"
#include "engine/audio_input/eInputDeviceValues.h"
#include "game/entity/gcInputReceivers.h"
#include "game/flow/gcMap.h"
#include "game/flow/gcPlayer.h"
#include "game/flow/gcServices.h"

BRZ_IMPLEMENT_CLASS(gcValControllerState, gcValue, TypeId::gcValControllerState);

namespace {

constexpr int32_t kDeviceQuery = 10;

bool IsCinematicPlaying() {
    const gcMap* map = GetCurrentMap();
    return map != nullptr && map->IsCinematicPlaying();
}

}  // namespace

// ---- Stored form ----

void gcValControllerState::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    gcValue::Write(stream);
    chunk.WriteInt32(source);
    chunk.WriteInt32(query);
    chunk.WriteInt32(control);
    target.Write(stream);
    number.WriteInChunk(chunk);
    chunk.End();
}

bool gcValControllerState::Read(cObjectStream& stream, cMemPool* pool) {
    gcNodeChunk chunk;
    // The base is read only once the chunk has opened with an accepted version; if either fails,
    // the fields of this class keep their values.
    if (!chunk.Open(stream, kOldestVersion, kVersion) || !gcValue::Read(stream, pool)) {
        return chunk.Abandon();
    }
    const bool current = chunk.version >= 3;
    // Version 2 data goes straight to query, so source is set here rather than left at what the
    // object held before.
    source = current ? chunk.ReadInt32() : kTarget;
    query = chunk.ReadInt32();
    control = chunk.ReadInt32();
    bool ok = target.Read(stream, pool);
    if (current) {
        // The read stands before "&& ok" so that number is still taken from the chunk when target
        // failed.
        ok = number.ReadInChunk(chunk) && ok;
    } else {
        number.Clear();
    }
    // End comes first so that the chunk is closed even when ok is already false.
    return chunk.End() && ok;
}

void gcValControllerState::VisitReferences(uint32_t mask, cBase* owner, cVisitCallback callback, void* context,
                                           void* context2) {
    gcValue::VisitReferences(mask, owner, callback, context, context2);
    // The base gets the caller's owner, but target and number belong to this value and are visited
    // with it as their owner.
    target.VisitReferences(mask, this, callback, context, context2);
    VisitOperand(number.Get(), mask, this, callback, context, context2);
}

void gcValControllerState::CopyFrom(const cBase* other) {
    const gcValControllerState* from = Cast(other);
    if (from == nullptr || from == this) return;
    source = from->source;
    query = from->query;
    control = from->control;
    target.CopyFrom(&from->target);
    number.Assign(from->number);
}

// ---- Running ----

int32_t gcValControllerState::ResolveDevice() {
    switch (source) {
        case kDefault: return PrimaryController;
        case kTarget:
            // Without a selected object, or during a cinematic, the target is not consulted.
            if (target.objectSelector.kind == gcObjectSelector::kNone || IsCinematicPlaying()) return PrimaryController;
            return TargetController(target);
        case kNumber: return OperandInt(number);
        case kPlayer: return GetPlayerInputDevice(OperandInt(number));
        case kDialog: return Call(FlowServices().interface.topDialogController, -1);
        // Covers kAll and any unknown source, since Read accepts every number.
        default: return -1;
    }
}

float gcValControllerState::Evaluate() {
    const int32_t device = ResolveDevice();
    // Here the device number is itself the result and control is ignored: with kAll it gives -1.0.
    if (query == kDeviceQuery) return float(device);
    return GetControllerInputValue(query, control, device);
}

// ---- Text ----

void gcValControllerState::ToScriptText(std::string& text) const {
    switch (source) {
        case kDefault: text += "<Default>"; break;
        case kTarget: AppendTargetReceiver(target, text); break;
        case kNumber: AppendNumberReceiver("Controller", number, text); break;
        case kPlayer: AppendNumberReceiver("Player", number, text); break;
        case kDialog: text += "<CurrentDialog>"; break;
        default: text += "<All>"; break;
    }
    text += ".";
    switch (query) {
        case 7:
        case 8:
        case 9:
        case 15: text += "Controller.???"; break;
        case 5:
        case kDeviceQuery: text += "???"; break;
        default: text += "???.???"; break;
    }
}
