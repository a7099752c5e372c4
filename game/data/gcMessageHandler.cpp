/*
 * Answers a game message by running a script the handler owns, running the body of a referenced
 * function object, or just flagging the event as handled. FindMessageHandler picks the first
 * usable handler for a message, and Invoke carries it out according to kind. Whether the message
 * was taken travels through eventHandled in the shared event context, while a script's value goes
 * into *result. IsEmpty makes the same choice by kind, so a handler with nothing to run is passed
 * over in the search.
 */
#include "game/data/gcMessageHandler.h"

#include "cCore/cChunkReader.h"
#include "cCore/cChunkWriter.h"
#include "cCore/cMemPool.h"
#include "cCore/cNameKey.h"
#include "cCore/cObject.h"
#include "cCore/cTypeTable.h"
#include "game/script/gcEvent.h"
#include "game/script/gcResource.h"
#include "game/script/gcScriptFrame.h"
#include "game/script/gcScriptGlobals.h"

#include <algorithm>
#include <cstring>
#include <string>

BRZ_IMPLEMENT_CLASS(gcMessageHandler, cBase, TypeId::gcMessageHandler);

void MessageDisplayName(const gcEnumerationEntryRef& message, char* buffer) {
    std::string text;
    message.ToString(text, false, false);
    // One byte is kept back for the terminator, so the buffer must hold kTextSize bytes; a longer
    // text is cut to kTextSize - 1.
    const size_t length = std::min<size_t>(text.size(), cNameKey::kTextSize - 1);
    std::memcpy(buffer, text.data(), length);
    buffer[length] = '\0';
}

gcEvent* gcMessageHandler::GetScript() const {
    return gcEvent::Cast(script.Get());
}

void gcMessageHandler::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    message.Write(chunk);
    chunk.WriteInt32(kind);
    function.Write(chunk);
    const gcEvent* event = GetScript();
    // An event without statements is stored as null; IsEmpty treats the two cases alike, so
    // nothing that could run is lost.
    chunk.WriteObject(event != nullptr && !event->list.IsEmpty() ? event : nullptr);
    chunk.End();
}

bool gcMessageHandler::Read(cObjectStream& stream, cMemPool*) {
    cChunkReader chunk;
    if (!chunk.BeginVersion(stream, kVersion, "gcMessageHandler")) return false;
    bool ok = message.ReadAndMark(chunk);
    kind = chunk.ReadInt32();
    function = cObjectHandle{};
    // Each read stands to the left of &&, so the remaining fields are still consumed after an
    // earlier one has failed.
    ok = function.Read(chunk, cMemPool::FindOwner(this)) && ok;
    ok = script.Read(chunk, gcEvent::GetStaticType()) && ok;
    return chunk.End() && ok;
}

void gcMessageHandler::GetDisplayName(char* buffer) const {
    MessageDisplayName(message, buffer);
}

void gcMessageHandler::VisitReferences(uint32_t mask, cBase*, cVisitCallback callback, void* context, void* context2) {
    VisitHandle(message.container, mask, this, callback, context, context2);
    VisitHandle(function, mask, this, callback, context, context2);
    if (cBase* event = script.Get()) event->VisitReferences(mask, this, callback, context, context2);
}

void gcMessageHandler::CopyFrom(const cBase* other) {
    const gcMessageHandler* source = Cast(other);
    if (source == nullptr || source == this) return;
    message = source->message;
    kind = source->kind;
    function = source->function;
    script.Assign(source->script);
}

bool gcMessageHandler::Invoke(gcEventContext& context, gcEventParams& params, float* result) {
    // Any count other than exactly 1 stops here, before *result or the event is touched.
    if (ScriptEnableCount != 1) return false;
    switch (kind) {
        case kRunScript:
            if (gcEvent* event = GetScript()) {
                // The script runs on a copy of the parameter block, so changes to the block's own
                // members do not reach the caller. The context is passed as it is, which is how
                // eventHandled comes back.
                gcEventParams block = params;
                *result = gcStatementList::RunWithArgs(event, &context, &block);
            }
            return context.eventHandled != 0;
        case kRunFunction:
            if (gcFunction* called = gcFunction::Cast(function.Get())) {
                gcEventParams block = params;
                *result = gcStatementList::RunWithArgs(&called->body, &context, &block);
                return context.eventHandled != 0;
            }
            *result = 0.0f;
            return false;
        case kMarkHandled:
            context.eventHandled = 1;
            return true;
        default:
            *result = 0.0f;
            return false;
    }
}

bool gcMessageHandler::IsEmpty() const {
    if (!message.IsValid(0)) return true;
    switch (kind) {
        case kRunScript: {
            const gcEvent* event = GetScript();
            return event == nullptr || event->list.IsEmpty();
        }
        case kRunFunction: return gcFunction::Cast(function.Get()) == nullptr;
        case kMarkHandled: return false;
        default: return true;
    }
}

gcMessageHandler* FindMessageHandler(const cObjectArray& handlers, const cEntryRef& message) {
    for (uint32_t i = 0, n = handlers.GetCount(); i < n; ++i) {
        gcMessageHandler* handler = gcMessageHandler::Cast(handlers.GetElement(i));
        // IsEmpty is part of the match: an empty handler for the message does not end the search,
        // and a later duplicate can still be found.
        if (handler != nullptr && handler->message.container == message.container && handler->message.key == message.key &&
            !handler->IsEmpty()) {
            return handler;
        }
    }
    return nullptr;
}
