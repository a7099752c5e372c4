#pragma once
// The owned, singly linked list of statements that every body, event and
// function holds, embedded in its holder. Statements read or cloned into the
// list get the list's owner as their owner and live in the holder's pool.
// Executing walks the next words in the running frame and stops once the
// frame's return or break flag is set; it allocates nothing.
#include "cCore/cBase.h"

#include <cstdint>

class cChunkReader;
class cChunkWriter;
class cObjectStream;
class gcAction;
class gcEvent;
struct gcEventContext;
struct gcEventParams;

class gcStatementList {
public:
    static constexpr uint32_t kVersion = 1;
    // Event runs nest at most this deep; a deeper run is dropped.
    static constexpr uint32_t kMaxRunDepth = 256;

    gcAction* head = nullptr;
    cBase* owner = nullptr;

    explicit gcStatementList(cBase* owner) : owner(owner) {}
    gcStatementList(const gcStatementList&) = delete;
    gcStatementList& operator=(const gcStatementList&) = delete;
    ~gcStatementList() { Clear(); }

    bool IsEmpty() const { return head == nullptr; }
    uint32_t GetCount() const;

    // Runs the statements in the current frame; the frame's result, or 0.0
    // with no frame or parameter block.
    float Execute() const;
    void Clear();
    // Takes the chain starting at first; the statements it held before are
    // given up to the caller.
    void SetHead(gcAction* first);
    // Links statement after the last one.
    void Append(gcAction* statement);
    void Write(cChunkWriter& writer) const;
    // A count larger than the chunk's bytes could hold fails the read with an
    // empty list, skipped to the chunk's end.
    bool Read(cChunkReader& reader);
    void Assign(const gcStatementList& other);
    void VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                         void* context2) const;

    // The event runner: runs event's list under a frame of its own with the
    // context and parameter block, while ScriptEnableCount is exactly 1.
    // Returns the block's result, or 0.0 when nothing ran.
    static float RunWithArgs(gcEvent* event, gcEventContext* context, gcEventParams* params);
};
