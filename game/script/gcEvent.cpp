/*
 * Stores, loads, visits and copies a named statement list, and builds the short text an event
 * holder is shown by. The chunk holds the list first and the id after it, and reading takes them
 * in the same order. The name is not part of the chunk, so a load leaves it as it was; a copy
 * shares the source's name pointer.
 */
#include "game/script/gcEvent.h"

#include "cCore/cChunkReader.h"
#include "cCore/cChunkWriter.h"
#include "cCore/cNameKey.h"
#include "cCore/cString.h"
#include "cCore/cTypeTable.h"
#include "game/script/gcAction.h"

BRZ_IMPLEMENT_CLASS(gcEvent, cBase, TypeId::gcEvent);

void gcEvent::Write(cObjectStream& stream) const {
    if (id.IsNull()) {
        id.Generate();
    }
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    list.Write(chunk);
    id.Write(chunk);
    chunk.End();
}

bool gcEvent::Read(cObjectStream& stream, cMemPool*) {
    cChunkReader chunk;
    if (!chunk.Begin(stream, kVersion, 0)) {
        return false;
    }
    if (chunk.version != kVersion) {
        chunk.Skip();
        return false;
    }
    // The id is read even when the list failed, and End runs before ok is looked at, so the chunk
    // is closed on either outcome.
    bool ok = list.Read(chunk);
    id.Read(chunk);
    return chunk.End() && ok;
}

void gcEvent::GetDisplayName(char* buffer) const {
    StrCopyN(buffer, name, cNameKey::kTextSize);
}

void gcEvent::VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                              void* context2) {
    if (callback != nullptr) {
        callback(parent, this, context);
    }
    list.VisitReferences(mask, this, callback, context, context2);
}

void gcEvent::CopyFrom(const cBase* other) {
    const gcEvent* source = Cast(other);
    if (source == nullptr) {
        return;
    }
    list.Assign(source->list);
    name = source->name;
}

void AppendEventDisplayName(const gcStatementList& list, std::string& text) {
    if (list.head == nullptr) {
        text += "<empty>";
        return;
    }
    std::string rendered;
    list.head->AppendText(rendered);
    // At most 4095 characters survive this cut, and the append then takes 79 of them: a text of
    // 100 characters gives 79, one of 10 gives all 10.
    if (rendered.size() > kEventDisplayTextSize - 1) rendered.resize(kEventDisplayTextSize - 1);
    text.append(rendered, 0, kEventDisplayNameLength);
}
