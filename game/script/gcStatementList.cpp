/*
 * Builds, stores, copies and runs statement chains. Read and Assign both empty the list, then
 * create statements in the holder's pool and link them behind a running last pointer, which spares
 * the walk that Append makes. RunWithArgs is the way in for events: it checks the gates, pushes a
 * frame, runs the event's list and pops the frame again. The list deletes its statements in Clear,
 * so a statement must belong to one list at a time.
 */
#include "game/script/gcStatementList.h"

#include "cCore/cChunkReader.h"
#include "cCore/cChunkWriter.h"
#include "cCore/cMemPool.h"
#include "cCore/cObject.h"
#include "cCore/cObjectStream.h"
#include "game/script/gcAction.h"
#include "game/script/gcEvaluateNode.h"
#include "game/script/gcEvent.h"
#include "game/script/gcScriptFrame.h"
#include "game/script/gcScriptGlobals.h"
#include "game/script/gcScriptLog.h"

namespace {

// Each stored statement takes at least its u32 class id.
constexpr uint64_t kLeastStoredStatement = 4;

}  // namespace

uint32_t gcStatementList::GetCount() const {
    uint32_t count = 0;
    for (const gcAction* statement = head; statement != nullptr; statement = statement->GetNext()) {
        ++count;
    }
    return count;
}

float gcStatementList::Execute() const {
    return ExecuteStatements(*this);
}

void gcStatementList::Clear() {
    gcAction* statement = head;
    // The list already reads as empty while its statements are being destroyed.
    head = nullptr;
    while (statement != nullptr) {
        // Fetched before the delete, since the link lives in the statement itself.
        gcAction* next = statement->GetNext();
        delete statement;
        statement = next;
    }
}

void gcStatementList::SetHead(gcAction* first) {
    head = first;
    for (gcAction* statement = first; statement != nullptr; statement = statement->GetNext()) {
        statement->owner = owner;
    }
}

void gcStatementList::Append(gcAction* statement) {
    if (statement == nullptr) {
        return;
    }
    statement->owner = owner;
    // Only this one statement joins; a link left from an earlier chain would pull its followers in
    // as well.
    statement->SetNext(nullptr);
    if (head == nullptr) {
        head = statement;
        return;
    }
    gcAction* last = head;
    while (last->GetNext() != nullptr) {
        last = last->GetNext();
    }
    last->SetNext(statement);
}

void gcStatementList::Write(cChunkWriter& writer) const {
    cChunkWriter chunk;
    chunk.Begin(*writer.stream, kVersion);
    chunk.WriteUInt32(GetCount());
    for (const gcAction* statement = head; statement != nullptr; statement = statement->GetNext()) {
        chunk.WriteObject(statement);
    }
    chunk.End();
}

bool gcStatementList::Read(cChunkReader& reader) {
    cChunkReader chunk;
    // Up to here the old statements are untouched; once the chunk has opened they are gone, even
    // if the read then fails.
    if (!chunk.Begin(*reader.stream, kVersion, 0)) {
        return false;
    }
    Clear();
    uint32_t count = chunk.ReadUInt32();
    if (!chunk.IsOk()) {
        return false;
    }
    // Checked before any statement is created: with 43 bytes left at most 10 statements fit (43 /
    // 4), so a count of 11 is refused.
    if (count > chunk.stream->BytesLeft() / kLeastStoredStatement) {
        ScriptLog("statement list at offset %u: count %u larger than its chunk, skipped",
                  static_cast<uint32_t>(chunk.stream->GetOffset()), count);
        chunk.Skip();
        return false;
    }
    cMemPool* pool = cMemPool::FindOwner(this);
    const cType* kind = gcAction::GetStaticType();
    gcAction* last = nullptr;
    bool ok = true;
    for (uint32_t i = 0; i < count && chunk.IsOk(); ++i) {
        cBase* object = nullptr;
        // The read stands before ok in the condition, so one failed statement does not keep the
        // following ones from being read.
        ok = chunk.ReadObject(pool, owner, &object, kind) && ok;
        // A statement whose own chunk failed keeps its defaults and its place.
        gcAction* statement = static_cast<gcAction*>(object);
        if (statement == nullptr) {
            continue;
        }
        statement->SetNext(nullptr);
        if (last == nullptr) {
            head = statement;
        } else {
            last->SetNext(statement);
        }
        last = statement;
    }
    return chunk.End() && ok;
}

void gcStatementList::Assign(const gcStatementList& other) {
    // Without this check Clear would delete the very statements about to be cloned.
    if (&other == this) {
        return;
    }
    Clear();
    cMemPool* pool = cMemPool::FindOwner(this);
    gcAction* last = nullptr;
    for (const gcAction* source = other.head; source != nullptr; source = source->GetNext()) {
        gcAction* copy = static_cast<gcAction*>(source->Clone(pool, owner));
        if (copy == nullptr) {
            continue;
        }
        copy->SetNext(nullptr);
        if (last == nullptr) {
            head = copy;
        } else {
            last->SetNext(copy);
        }
        last = copy;
    }
}

void gcStatementList::VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                                      void* context2) const {
    for (gcAction* statement = head; statement != nullptr; statement = statement->GetNext()) {
        VisitOperand(statement, mask, parent, callback, context, context2);
    }
}

float gcStatementList::RunWithArgs(gcEvent* event, gcEventContext* context, gcEventParams* params) {
    // The context may be null, but the parameter block may not, because its flags are written
    // below.
    if (event == nullptr || event->list.IsEmpty() || ScriptEnableCount != 1 || params == nullptr) {
        return 0.0f;
    }
    if (ScriptRunDepth == 0) {
        // A new outermost run may report again; within one, only the first dropped run writes a
        // line.
        ScriptRunDepthReported = false;
    }
    // Depths 0 to 255 pass, so 256 runs can be nested and the next one is dropped.
    if (ScriptRunDepth >= kMaxRunDepth) {
        // Endless recursion: dropped like an event while scripts are held back.
        if (!ScriptRunDepthReported) {
            ScriptRunDepthReported = true;
            ScriptLog("event \"%s\" nested deeper than %u runs, dropped", event->name != nullptr ? event->name : "",
                      kMaxRunDepth);
        }
        return 0.0f;
    }
    gcScriptFrame frame;
    gcScriptFrame::Push(frame, context, params, event);
    ++ScriptRunDepth;
    // A block used before may still carry a return or break, which would stop this run at once.
    // Other bits stay: 0x7 becomes 0x4.
    params->flags &= ~(gcEventParams::kReturnFlag | gcEventParams::kBreakFlag);
    const float result = ExecuteStatements(event->list);
    --ScriptRunDepth;
    // The frame lives on this call's stack, so it must stop being current before the return.
    gcScriptFrame::Pop(frame);
    return result;
}
