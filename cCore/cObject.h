#pragma once
// A named object with a 64-bit id, a flag word, a handle in the global handle
// table and the links of its group ring and id-hash bucket. The handle field is
// atomic: handles resolve without the object table lock.
#include "cCore/cGUID.h"
#include "cCore/cNamed.h"
#include "cCore/cObjectHandle.h"

#include <atomic>
#include <cstdint>

class cGroup;

class cObject : public cNamed {
public:
    static constexpr uint32_t kVersion = 2;
    // Flag bits.
    static constexpr uint16_t kNamesLeftOut = 0x0001;  // read from a stream without names
    static constexpr uint16_t kPlatformFile = 0x0002;
    static constexpr uint16_t kListed = 0x0004;
    static constexpr uint16_t kPlaceholder = 0x0008;
    static constexpr uint16_t kLoaded = 0x0010;
    static constexpr uint16_t kNeverSaved = 0x0020;
    static constexpr uint16_t kKeptByCopy = 0x0040;
    static constexpr uint16_t kLocalised = 0x0080;     // object file in the language's folder
    static constexpr uint16_t kMediaByLanguage = 0x0100;
    static constexpr uint16_t kReferenceMarks = 0xFE00;
    static constexpr uint16_t kStoredFlags = kNeverSaved | kKeptByCopy;

    cGUID id;
    uint16_t flags = 0;
    uint16_t stamp = 0;
    uint32_t loadSize = 0;
    std::atomic<uint32_t> handle{0};  // 0 while not registered
    cObject* groupNext = nullptr;
    cObject* groupPrev = nullptr;
    cObject* hashNext = nullptr;
    cObject* hashPrev = nullptr;

    explicit cObject(cBase* owner = nullptr) : cNamed(owner) {}

    BRZ_DECLARE_CLASS(cObject);
    cBase* Clone(cMemPool* pool, cBase* owner) const override;               // 1
    bool CanSave() const override;                                           // 3
    void Write(cObjectStream& stream) const override;                        // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override; // 5
    void GetDisplayName(char* buffer) const override;                        // 7
    ~cObject() override;                                                     // 9
    void VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                         void* context2) override;                           // 11
    void CopyFrom(const cBase* other) override = 0;                          // 12
    virtual bool SaveToFile();                                               // 14
    virtual bool LoadFromFile();                                             // 15
    virtual void GetFilePath(uint32_t kind, char* buffer);                   // 16
    virtual bool HasFilePath() const;                                        // 17
    virtual uint32_t GetInfoTag() const;                                     // 18

    // Gives the object a handle and enters it into the handle table and the
    // id hash; false when the table is full.
    [[nodiscard]] bool RegisterHandle();
    void UnregisterHandle();
    // A copy under a new id in group, with this object's flags 0x0002 and
    // 0x0004, registered and filled by CopyFrom; null when the class has no
    // factory or the handle table is full.
    cObject* CloneInto(cGroup* group) const;
    // The path of the object's own file: the platform folder with flag
    // 0x0002, the language folder with flag 0x0080. False when it does not fit.
    [[nodiscard]] bool GetObjectFilePath(char* out) const;
    cObjectHandle GetHandle() const { return cObjectHandle{handle.load(std::memory_order_acquire)}; }
    // The name as it is stored: a placeholder's without the "*" its reading
    // added, so saving and loading never grows it.
    cNameKey StoredName() const;
};

// Hands a reference on as VisitReferences does: nothing when it does not
// resolve; to the callback when the object carries a mark of mask (within
// 0xFE00); otherwise into the object's own VisitReferences.
void VisitHandle(const cObjectHandle& handle, uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                 void* context2);
// VisitHandle for each of count handles, in order.
void VisitHandles(const cObjectHandle* handles, int32_t count, uint32_t mask, cBase* parent, cVisitCallback callback,
                  void* context, void* context2);

// The first object, from object itself along the owner chain, that is a cObject.
cObject* FindEnclosingObject(cBase* object);

// Whether a pointer to object must be dropped when pool is emptied or the
// reference marks in mask are withdrawn.
bool IsReferenceReleased(cBase* object, cMemPool* pool, uint32_t mask);
