#pragma once
// The event parameters of a function call: up to four object references that
// the called event sees as its initiator and participants, two entry
// references for its enumeration parameters, and a string value for its
// event string. Unset items leave what the caller's context had.
#include "cCore/cBase.h"
#include "cCore/cObjectArray.h"
#include "cCore/cOwnedPtr.h"

#include <cstdint>
#include <string>

struct gcEventContext;
struct gcEventParams;
class gcDesiredEnumerationEntry;
class gcDesiredObject;

class gcDesiredEventParams final : public cBase {
public:
    static constexpr uint32_t kVersion = 3;
    static constexpr uint32_t kObjectCount = 4;
    static constexpr uint32_t kEntryCount = 2;

    cObjectArray objects{this};  // gcDesiredObject or null
    cObjectArray entries{this};  // gcDesiredEnumerationEntry or null
    cOwnedPtr string{this};      // a gcStringValue, or empty

    explicit gcDesiredEventParams(cBase* owner = nullptr);

    BRZ_DECLARE_CLASS(gcDesiredEventParams);
    // Version 3: the objects, the entries, the string value.
    void Write(cObjectStream& stream) const override;                          // 4
    // Versions 1 (objects, one bare entry) and 2 (with the string value);
    // afterwards the arrays hold 4 and 2 elements.
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;   // 5
    void VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                         void* context2) override;                             // 11
    void CopyFrom(const cBase* other) override;                                // 12

    gcDesiredObject* GetObject(uint32_t index) const;
    gcDesiredEnumerationEntry* GetEntry(uint32_t index) const;
    // Each set object reference resolves into the context's initiator and
    // participants, each set entry into an enumeration parameter, and the
    // string's text into buffer (size characters), which becomes the event string.
    void Evaluate(gcEventContext& context, gcEventParams& params, char16_t* buffer, uint32_t size) const;
    // ", " before each item once anything was written: "???=" and the
    // target text, "Enum=" and the entry text, "String=" and the string
    // value's display name. True when it wrote anything.
    bool ToString(std::string& text, bool writtenBefore) const;

private:
    void SizeArrays();
};

// Installs the two operations the script language's calls need.
void InstallEventParamsServices();
