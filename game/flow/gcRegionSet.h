#pragma once
// The region-set catalogue of a map: a region set names the regions of the
// two region slots (a zero id leaves its slot empty) under a key unique in
// the map; a region-set group is a named list of sets; a streamed cinematic
// configuration group is a named list of configurations of the same layout.
// Main thread, except their reading on the background loader's thread.
#include "cCore/cGUID.h"
#include "cCore/cNamed.h"
#include "cCore/cObjectArray.h"

#include <cstdint>

class gcRegionSet final : public cBase {
public:
    static constexpr uint32_t kVersion = 2;
    static constexpr int32_t kIdCount = 2;

    cGUID regionIds[kIdCount];
    uint32_t key = 0;  // the next unique word with bit 0 set

    explicit gcRegionSet(cBase* owner = nullptr);

    BRZ_DECLARE_CLASS(gcRegionSet);
    void Write(cObjectStream& stream) const override;                          // 4
    // Version 2 only; ids past the two fields are read and dropped.
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;   // 5
    // Each id's region name ("%08X%08X" when none is known): "%s", then ", %s".
    void GetDisplayName(char* buffer) const override;                          // 7
    void CopyFrom(const cBase* other) override;                                // 12
};

// A named list of owned elements: the region sets of a map, or the
// configurations of streamed cinematics. No type record of its own.
class gcNamedObjectList : public cNamed {
public:
    static constexpr uint32_t kVersion = 1;

    cObjectArray elements{this};

    explicit gcNamedObjectList(cBase* owner = nullptr) : cNamed(owner) {}

    void Write(cObjectStream& stream) const override;                          // 4
    // Version 1 only; elements of classes that are not the list's kind stay empty.
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;   // 5
    void VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                         void* context2) override;                             // 11
    void CopyFrom(const cBase* other) override;                                // 12
    // The class of the elements; null: any.
    virtual const cType* GetElementKind() const = 0;

    uint32_t GetCount() const { return elements.GetCount(); }
};

class gcRegionSetGroup final : public gcNamedObjectList {
public:
    explicit gcRegionSetGroup(cBase* owner = nullptr) : gcNamedObjectList(owner) {}

    BRZ_DECLARE_CLASS(gcRegionSetGroup);
    const cType* GetElementKind() const override;

    // The set at the index, or null.
    gcRegionSet* GetSet(int32_t index) const;
    // Appends each non-zero id of each set, in set and slot order, that the
    // list does not hold yet, until the list holds limit ids.
    void CollectRegionIds(cGUID* list, int32_t* count, int32_t limit) const;
    // Drops the current map's stored states of both regions of the set at
    // the index, or of every set when the index is negative.
    void DropRegionStates(int32_t index) const;
};

// Elements are the streamed cinematics' configurations; while their class is
// not built they are skipped.
class gcStreamedCinematicConfigGroup final : public gcNamedObjectList {
public:
    explicit gcStreamedCinematicConfigGroup(cBase* owner = nullptr) : gcNamedObjectList(owner) {}

    BRZ_DECLARE_CLASS(gcStreamedCinematicConfigGroup);
    const cType* GetElementKind() const override;
};

// The name of the object of the class with the id, or the id as "%08X%08X".
void MakeObjectIdName(uint32_t typeId, const cGUID& id, char* out, size_t outSize);
