/*
 * Turns a selector's kind byte into an entity taken from the running script frame, the players,
 * the current map or a stored handle. Resolve finds the starting entity and rejects anything that
 * is not one, then ResolveWithRelations follows up to two hops from it. AppendText renders the
 * same kind and hops as text, and Write and Read keep them as three bytes and a handle in a nested
 * chunk. The numeric order of the kinds matters throughout, since player numbers, temporary slots
 * and names are all computed from it.
 */
#include "game/data/gcObjectSelector.h"

#include "cCore/cChunkReader.h"
#include "cCore/cChunkWriter.h"
#include "cCore/cFloatConvert.h"
#include "cCore/cMemPool.h"
#include "cCore/cObject.h"
#include "cCore/cTypeTable.h"
#include "game/data/gcDataServices.h"
#include "game/data/gcDesiredObject.h"
#include "game/script/gcScriptFrame.h"

namespace {

constexpr int32_t kPlayerCount = 8;

// The entity of the player whose index is temporary value n truncated toward zero.
cBase* PlayerOfTemp(const gcEventParams& params, uint32_t n) {
    // Truncation comes before the range check: 2.9 selects player 2, -0.5 becomes 0 and selects
    // player 0, and 8.0 is refused.
    const int32_t player = FloatToInt32(params.temp[n]);
    return player >= 0 && player < kPlayerCount ? gcFlowServices::PlayerEntity(player) : nullptr;
}

cBase* ApplyRelation(uint32_t relation, cBase* entity) {
    if (relation == gcObjectSelector::kParent || relation == gcObjectSelector::kOriginator) {
        return gcEntityServices::ResolveRelation(relation, entity);
    }
    return entity;  // another value leaves the entity as it is
}

}  // namespace

bool IsEntity(const cBase* entity) {
    return gcDesiredObject::IsOfType(entity, cType::Find(TypeId::gcEntity));
}

cBase* gcObjectSelector::Resolve(uint32_t) const {
    const gcEventContext* context = gcScriptFrame::GetContext();
    const gcEventParams* params = gcScriptFrame::GetParams();
    // Even the explicit and map kinds need both records, so outside a script event every selector
    // resolves to null.
    if (context == nullptr || params == nullptr) {
        return nullptr;
    }
    cBase* found = nullptr;
    switch (kind) {
        case kInitiator: found = context->initiator; break;
        case kInitiator + 1: found = context->participant1; break;
        case kInitiator + 2: found = context->participant2; break;
        case kInitiator + 3: found = context->participant3; break;
        case kPlayer1:
        case kPlayer1 + 1:
        case kPlayer1 + 2:
        // The offset from kPlayer1 is the zero-based player index: kind 7 gives 7 - 5 = player 2.
        case kPlayer1 + 3: found = gcFlowServices::PlayerEntity(kind - kPlayer1); break;
        case kExplicit: found = object.Get(); break;
        case kIterator: found = params->iterator; break;
        case kTempObject1: found = params->tempObject[0]; break;
        case kTempObject2: found = params->tempObject[1]; break;
        case kPlayerTemp1:
        case kPlayerTemp1 + 1:
        case kPlayerTemp1 + 2: found = PlayerOfTemp(*params, kind - kPlayerTemp1); break;
        case kTempObject3:
        case kTempObject3 + 1:
        // Slots 0 and 1 belong to kTempObject1 and kTempObject2, so this run starts at slot 2:
        // kind 17 gives 2 + 17 - 16 = 3.
        case kTempObject3 + 2: found = params->tempObject[2 + kind - kTempObject3]; break;
        case kPlayerTemp4:
        // Continues after the three values of the kPlayerTemp1 run: kind 20 gives 3 + 20 - 19 =
        // temp[4].
        case kPlayerTemp4 + 1: found = PlayerOfTemp(*params, 3 + kind - kPlayerTemp4); break;
        case kMap: found = gcFlowServices::CurrentMapEntity(); break;
        default: break;
    }
    // One check covers every source, so an explicit handle or temporary object holding something
    // other than an entity also yields null.
    return IsEntity(found) ? found : nullptr;
}

cBase* gcObjectSelector::ResolveWithRelations(uint32_t word) const {
    cBase* entity = Resolve(word);
    // The second hop is nested in the first: with firstRelation unset, secondRelation has no
    // effect here or in AppendText. The result of a hop is not passed through IsEntity again.
    if (entity != nullptr && firstRelation != kNoRelation) {
        entity = ApplyRelation(firstRelation, entity);
        if (entity != nullptr && secondRelation != kNoRelation) {
            entity = ApplyRelation(secondRelation, entity);
        }
    }
    return entity;
}

const char* gcObjectSelector::KindName(uint32_t value) {
    // Indexed by Kind, so the order must match the enum. The null at index 9 is kExplicit, whose
    // text AppendText takes from the object's name; asked directly, KindName(9) gives "?".
    static const char* const kNames[kKindCount] = {
        "<none>",           "<Initiator>",      "<Participant1>",   "<Participant2>",   "<Participant3>",
        "<Player1>",        "<Player2>",        "<Player3>",        "<Player4>",        nullptr,
        "<Iterator>",       "<TempObject1>",    "<TempObject2>",    "<Player[Temp1]>",  "<Player[Temp2]>",
        "<Player[Temp3]>",  "<TempObject3>",    "<TempObject4>",    "<TempObject5>",    "<Player[Temp4]>",
        "<Player[Temp5]>",  "<Map>",
    };
    return value < kKindCount && kNames[value] != nullptr ? kNames[value] : "?";
}

const char* gcObjectSelector::RelationName(uint32_t relation) {
    switch (relation) {
        case kParent: return "Parent";
        case kOriginator: return "Originator";
        default: return "?";
    }
}

void gcObjectSelector::AppendText(std::string& text) const {
    text += kind == kExplicit ? object.GetName() : KindName(kind);
    if (firstRelation != kNoRelation) {
        text += ".";
        text += RelationName(firstRelation);
        if (secondRelation != kNoRelation) {
            text += ".";
            text += RelationName(secondRelation);
        }
    }
}

void gcObjectSelector::Write(cChunkWriter& writer) const {
    cChunkWriter chunk;
    chunk.Begin(*writer.stream, kVersion);
    chunk.WriteUInt8(kind);
    chunk.WriteUInt8(firstRelation);
    chunk.WriteUInt8(secondRelation);
    object.Write(chunk);
    chunk.End();
}

bool gcObjectSelector::Read(cChunkReader& reader) {
    cChunkReader chunk;
    if (!chunk.Begin(*reader.stream, kVersion, 0)) {
        return false;
    }
    object = cObjectHandle{};
    kind = chunk.ReadUInt8();
    firstRelation = chunk.ReadUInt8();
    secondRelation = chunk.ReadUInt8();
    // The handle is read after the three bytes, in the order Write stores them, and resolved
    // against the pool that owns this selector.
    bool ok = object.Read(chunk, cMemPool::FindOwner(this));
    return chunk.End() && ok;
}
