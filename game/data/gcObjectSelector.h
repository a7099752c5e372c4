#pragma once
// The object selector: how script-facing records name an entity relative to
// the running event (its initiator, participants, iterator and temporary
// objects, a player's entity, the current map's map entity) or explicitly,
// with up to two relation hops (parent, originator) after it. It resolves
// only inside a frame that carries an event context and a parameter block,
// and only to entities.
#include "cCore/cObjectHandle.h"

#include <cstdint>
#include <string>

class cBase;
class cChunkReader;
class cChunkWriter;

struct gcObjectSelector {
    static constexpr uint32_t kVersion = 2;
    enum Kind : uint8_t {
        kNone = 0,
        kInitiator = 1,     // 2 to 4: participants 1 to 3
        kPlayer1 = 5,       // 5 to 8: the entities of players 0 to 3
        kExplicit = 9,
        kIterator = 10,
        kTempObject1 = 11,
        kTempObject2 = 12,
        kPlayerTemp1 = 13,  // 13 to 15: the player indexed by temporary values 1 to 3
        kTempObject3 = 16,  // 16 to 18: temporary objects 3 to 5
        kPlayerTemp4 = 19,  // 19, 20: by temporary values 4 and 5
        kMap = 21,
        kKindCount = 22,
    };
    enum Relation : uint8_t { kNoRelation = 0, kParent = 1, kOriginator = 2 };

    uint8_t kind = kInitiator;
    uint8_t firstRelation = kNoRelation;
    uint8_t secondRelation = kNoRelation;
    cObjectHandle object;  // the explicit entity of kind 9

    // The entity the kind names, or null.
    cBase* Resolve(uint32_t word) const;
    // Resolve, then the first relation hop while an entity was found, then
    // the second when the first is set.
    cBase* ResolveWithRelations(uint32_t word) const;
    // The kind's name ("<Initiator>", the explicit object's name, "?" for an
    // unknown kind), then ".Parent", ".Originator" or ".?" for each hop.
    void AppendText(std::string& text) const;

    // A chunk of version 2: the three bytes and the object.
    void Write(cChunkWriter& writer) const;
    // Any version: the three bytes, then the object (cleared first).
    bool Read(cChunkReader& reader);

    static const char* KindName(uint32_t kind);
    static const char* RelationName(uint32_t relation);
};

// entity is an entity (record 140 or derived); false while that class is not registered.
bool IsEntity(const cBase* entity);
