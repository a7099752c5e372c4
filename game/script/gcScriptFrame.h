#pragma once
// The records a script run works with: the event context (who caused and who
// takes part in the event), the event parameter block (arguments, scratch
// numbers and objects, enumeration arguments, result and the return and break
// flags), and the call frame that makes both and the running statement
// reachable from every node. Objects here are borrowed for one run.
#include "cCore/cEntryRef.h"
#include "game/script/gcScriptGlobals.h"

#include <cstdint>

class cBase;
class cBitStream;
struct cTransform;
class gcAction;
class gcEvent;

struct gcEventContext {
    cBase* initiator = nullptr;
    cBase* participant1 = nullptr;
    cBase* participant2 = nullptr;
    cBase* participant3 = nullptr;
    const cTransform* eventLocation = nullptr;  // "EventLocation", or null
    const char16_t* eventString = nullptr;      // zero-terminated, or null
    uint8_t eventHandled = 1;

    // Characters of the event string the bit form keeps.
    static constexpr int32_t kBitsTextKept = 127;

    gcEventContext() = default;
    gcEventContext(cBase* initiator, cBase* participant1, const cTransform* eventLocation)
        : initiator(initiator), participant1(participant1), eventLocation(eventLocation) {}

    // The bit form posted and networked messages carry: the four objects as
    // handles (0 for none or one that is not a cObject), one bit for the
    // location and then its translation (14.11, saturated) and Euler angles
    // (9.2, compact), and at most kBitsTextKept characters of the event
    // string. A location that is not finite travels as none. EventHandled
    // is not carried.
    void WriteBits(cBitStream& stream) const;
    // The mirror: unknown ids give no object, the location goes into
    // location (the context points at it, or null without one) and the
    // string into text (textSize characters, terminator included). False
    // when the stream ran short.
    bool ReadBits(cBitStream& stream, cTransform& location, char16_t* text, int32_t textSize);
};

// An enumeration entry reference: the enumeration's handle and the entry key.
void CopyEnumerationEntryRef(cEntryRef& destination, const cEntryRef& source);

struct gcEventParams {
    static constexpr uint32_t kReturnFlag = 0x1;
    static constexpr uint32_t kBreakFlag = 0x2;
    static constexpr uint32_t kParamCount = 4;
    static constexpr uint32_t kTempCount = 5;
    static constexpr uint32_t kTempObjectCount = 5;

    uint32_t flags = 0;  // bits 2-31 are carried and left alone
    float result = 0.0f;
    float param[kParamCount] = {};
    float temp[kTempCount] = {};
    cBase* iterator = nullptr;
    cBase* tempObject[kTempObjectCount] = {};
    cEntryRef enumParam[2];

    gcEventParams() = default;
    // A new block: everything zero, the four arguments in Param1 to Param4.
    gcEventParams(float p1, float p2, float p3, float p4) : param{p1, p2, p3, p4} {}
    gcEventParams(const gcEventParams& other) { Assign(*this, other); }
    gcEventParams& operator=(const gcEventParams& other) {
        Assign(*this, other);
        return *this;
    }

    // Everything zero, the four arguments in Param1 to Param4.
    gcEventParams& InitWithArguments(float p1, float p2, float p3, float p4);
    // Field by field; the enumeration parameters with CopyEnumerationEntryRef.
    static void Assign(gcEventParams& destination, const gcEventParams& source);
};

struct gcScriptFrame {
    gcScriptFrame* previous = nullptr;
    gcAction* statement = nullptr;  // the statement Execute runs at this level
    gcEvent* event = nullptr;
    gcEventContext* context = nullptr;
    gcEventParams* params = nullptr;

    // Makes frame current for code that runs lists itself; Pop restores the
    // frame that was current before.
    static void Push(gcScriptFrame& frame, gcEventContext* context, gcEventParams* params, gcEvent* event) {
        frame.previous = CurrentScriptFrame;
        frame.statement = nullptr;
        frame.event = event;
        frame.context = context;
        frame.params = params;
        CurrentScriptFrame = &frame;
    }
    static void Pop(gcScriptFrame& frame) { CurrentScriptFrame = frame.previous; }
    static gcScriptFrame* Current() { return CurrentScriptFrame; }
    // Of the current frame; null without one.
    static gcEvent* GetEvent() { return CurrentScriptFrame != nullptr ? CurrentScriptFrame->event : nullptr; }
    static gcEventContext* GetContext() { return CurrentScriptFrame != nullptr ? CurrentScriptFrame->context : nullptr; }
    static gcEventParams* GetParams() { return CurrentScriptFrame != nullptr ? CurrentScriptFrame->params : nullptr; }
};
