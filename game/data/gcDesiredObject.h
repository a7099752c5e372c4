#pragma once
// Desired-object references: how a statement, value, template or dialog names
// the object it works on without holding it. A reference is resolved on every
// use: through its relationship part when it owns one, else through its
// selector (a role of the running event, or an explicit object), and the
// object is kept only when it is of the reference's target class. Target
// classes are found by id: a class that is not registered never matches.
// References own what they hold. Main thread only.
#include "cCore/cBase.h"
#include "cCore/cEntryRef.h"
#include "cCore/cObjectHandle.h"
#include "cCore/cOwnedPtr.h"

#include <cstddef>
#include <cstdint>
#include <string>

class cChunkReader;
class cChunkWriter;

// Display names of references fit in this many bytes.
inline constexpr size_t kReferenceDisplaySize = 256;

// The relationship part of a reference: names a subject and a relation entry
// and reads or writes the related object. Its classes belong to the
// entities' layer.
class gcObjectRelationship : public cBase {
public:
    explicit gcObjectRelationship(cBase* owner = nullptr) : cBase(owner) {}

    BRZ_DECLARE_CLASS(gcObjectRelationship);
    // The related object when it is of type or derives from it, else null.
    virtual cBase* GetTarget(uint32_t word, const cType* type) = 0;  // 13
    virtual void SetTarget(cBase* object) = 0;                       // 14
};

// The selector part: a kind and the explicit object of kind 7.
struct gcDesiredObjectHelper {
    static constexpr uint32_t kVersion = 3;
    enum Kind : uint32_t {
        kNone = 0,
        kInitiator = 1,
        kParticipant1 = 2,
        kParticipant2 = 3,
        kParticipant3 = 4,
        kIterator = 5,
        kTempObject1 = 6,
        kExplicit = 7,
        kTempObject2 = 8,
        kTempObject3 = 9,
        kTempObject4 = 10,
        kTempObject5 = 11,
    };

    uint32_t kind = kExplicit;
    cObjectHandle object;  // meaningful for kind 7 only, stored for every kind

    // The object of kind in the current frame, which must carry an event
    // context and a parameter block; null without them and for kinds above 11.
    static cBase* GetSelectedObject(uint32_t kind, const cObjectHandle& object);
    cBase* GetSelectedObject() const { return GetSelectedObject(kind, object); }
    // "???", or for kind 7 the explicit object's name.
    void AppendText(std::string& text) const;

    // A chunk of version 3: u32 kind, the object.
    void Write(cChunkWriter& writer) const;
    // Any version: u32 kind, then the object (cleared first).
    bool Read(cChunkReader& reader);
    // The chunk's fields, from an opened chunk.
    bool ReadFields(cChunkReader& chunk);
};

// The event object of a kind in the general numbering (1 to 4 from the event
// context, 5, 6 and 8 to 11 from the parameter block), or null when the
// current frame lacks the record it needs or the kind is none of them.
cBase* SelectEventObject(uint32_t kind);

class gcDesiredObject : public cBase {
public:
    static constexpr uint32_t kRelationshipVersion = 1;

    cOwnedPtr relationship{this};  // a gcObjectRelationship, or empty
    gcDesiredObjectHelper selector;

    explicit gcDesiredObject(cBase* owner = nullptr) : cBase(owner) {}

    BRZ_DECLARE_CLASS(gcDesiredObject);
    bool CanSave() const override { return false; }                            // 3
    // "%s( ", the target class's name ("???" without one), the target text, " )".
    void GetDisplayName(char* buffer) const override;                          // 7
    void VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                         void* context2) override;                             // 11
    // Only from a reference of the same class.
    void CopyFrom(const cBase* other) override;                                // 12
    // The relationship's answer for the target class, else the selected
    // object when it is of the target class.
    virtual cBase* FindTarget(uint32_t word);                                  // 13
    // Nothing with a relationship part, else the selector's text.
    virtual void AppendTargetText(std::string& text) const;                    // 14
    virtual const cType* GetTargetType() const = 0;                            // 15
    virtual bool HasRelation(const cEntryRef& entry, bool mustHaveObject);     // 16: false
    virtual bool HasCategory(const cEntryRef& entry);                          // 17: false
    // The related objects of one relation enumeration, at most maximum of them.
    virtual int32_t GetRelatedObjects(const cObjectHandle& enumeration, int32_t maximum, cBase** out);  // 18: 0

    // The owned relationship, or null.
    gcObjectRelationship* GetRelationship() const;
    // The display name, appended.
    void AppendDisplayName(std::string& text) const;
    // A reference embedded in a record whose own chunk (reader) may be older
    // than firstVersion, the first that stored a whole reference: an older
    // one holds only an object handle, taken as kind 7.
    static bool ReadCompatible(gcDesiredObject& reference, cChunkReader& reader, uint32_t firstVersion);

    // object is of type or derives from it; false for null either way.
    static bool IsOfType(const cBase* object, const cType* type);
    // The name of a class record: the class table's, "???" without one.
    static const char* TypeName(const cType* type);

protected:
    // Begins the outer chunk of version and writes the relationship part in
    // its chunk of version 1; the kind writes its selector, then ends chunk.
    void BeginReferenceChunk(cChunkWriter& chunk, cObjectStream& stream, uint32_t version) const;
    // Opens the outer chunk and reads the relationship part. False, with the
    // outer chunk skipped and one line, when the outer chunk is not of
    // exactly version or the relationship chunk is not of version 1 or fails.
    bool OpenReferenceChunk(cChunkReader& chunk, cObjectStream& stream, uint32_t version);
    // The plain form: relationship chunk, then the selector chunk, in an
    // outer chunk of version.
    void WritePlain(cObjectStream& stream, uint32_t version) const;
    bool ReadPlain(cObjectStream& stream, uint32_t version);
};

// The plain kinds: a resolver names the target class, the chunk version and
// the selector kind a new reference starts with.
template <class Resolver>
class gcDesiredObjectT : public gcDesiredObject {
public:
    explicit gcDesiredObjectT(cBase* owner = nullptr) : gcDesiredObject(owner) {
        selector.kind = Resolver::kDefaultKind;
    }
    void Write(cObjectStream& stream) const override { WritePlain(stream, Resolver::kVersion); }  // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool*) override {                         // 5
        return ReadPlain(stream, Resolver::kVersion);
    }
    const cType* GetTargetType() const override { return cType::Find(Resolver::kTargetTypeId); }  // 15
};
