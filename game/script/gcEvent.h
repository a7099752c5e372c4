#pragma once
// A named statement list, embedded by value in its holder (a function, timer,
// trigger, map, dialog ...), and run through gcStatementList::RunWithArgs.
// Its id is generated when it is first written and kept; a copy gets its own.
#include "cCore/cBase.h"
#include "cCore/cGUID.h"
#include "game/script/gcStatementList.h"

#include <cstddef>
#include <string>

class gcEvent final : public cBase {
public:
    static constexpr uint32_t kVersion = 2;

    gcStatementList list{this};
    const char* name = nullptr;  // owned elsewhere
    mutable cGUID id;            // (0, 0) until first written

    explicit gcEvent(cBase* owner = nullptr, const char* name = nullptr) : cBase(owner), name(name) {}

    BRZ_DECLARE_CLASS(gcEvent);
    void Write(cObjectStream& stream) const override;                          // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;   // 5
    void GetDisplayName(char* buffer) const override;                          // 7
    void VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                         void* context2) override;                             // 11
    void CopyFrom(const cBase* other) override;                                // 12
};

// The display name of an event holder: "<empty>" without a statement, else
// the first statement's script text (rendered up to 4096 characters), cut to
// its first 79 characters; appended to text.
inline constexpr size_t kEventDisplayTextSize = 4096;
inline constexpr size_t kEventDisplayNameLength = 79;
void AppendEventDisplayName(const gcStatementList& list, std::string& text);
