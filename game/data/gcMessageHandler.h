#pragma once
// A message handler of an entity or an interface widget: the message it
// answers and what it does with it: run a script of its own, run a function
// object's event, or only mark the message handled.
#include "cCore/cBase.h"
#include "cCore/cObjectArray.h"
#include "cCore/cObjectHandle.h"
#include "cCore/cOwnedPtr.h"
#include "game/data/gcEnumeration.h"

#include <cstdint>

class gcEvent;
struct gcEventContext;
struct gcEventParams;

class gcMessageHandler final : public cBase {
public:
    static constexpr uint32_t kVersion = 2;
    enum Kind : int32_t { kRunScript = 0, kRunFunction = 1, kMarkHandled = 2 };

    gcEnumerationEntryRef message;
    int32_t kind = kRunScript;
    cObjectHandle function;   // a gcFunction, for kRunFunction
    cOwnedPtr script{this};   // gcEvent, for kRunScript

    explicit gcMessageHandler(cBase* owner = nullptr) : cBase(owner) {}
    BRZ_DECLARE_CLASS(gcMessageHandler);
    // Version 2: message, kind, function, the script (an empty one as none).
    void Write(cObjectStream& stream) const override;                          // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;   // 5
    // The message's text.
    void GetDisplayName(char* buffer) const override;                          // 7
    void VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                         void* context2) override;                             // 11
    void CopyFrom(const cBase* other) override;                                // 12

    // Runs the handler while scripts run: whether it took the message, with
    // its value in *result (left alone while scripts are disabled and by a
    // script kind without a script).
    bool Invoke(gcEventContext& context, gcEventParams& params, float* result);
    // The handler cannot act: its message names no entry, or its kind has
    // nothing to run.
    bool IsEmpty() const;
    gcEvent* GetScript() const;
};

// The first handler of the array with exactly this message that is not empty; null.
gcMessageHandler* FindMessageHandler(const cObjectArray& handlers, const cEntryRef& message);

// A message's text for a display name: cut to the name's size.
void MessageDisplayName(const gcEnumerationEntryRef& message, char* buffer);
