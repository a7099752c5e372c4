/*
 * Holds a message as raw bytes with its terminator, beside a mode and a fixed set of argument
 * slots, and turns them into script text. The mode picks between two printed forms, and whether
 * the first argument slot is filled decides how the second form ends. Write and Read must handle
 * the fields in the same order, since the chunk is read back in sequence.
 */
#include "game/script/gcDoLog.h"

#include "cCore/cChunkWriter.h"
#include "cCore/cString.h"
#include "cCore/cTypeTable.h"

#include <cstring>

BRZ_IMPLEMENT_CLASS(gcDoLog, gcAction, TypeId::gcDoLog);

gcDoLog::gcDoLog(cBase* owner) : gcAction(owner) {
    arguments.Resize(kArgumentCount);
    SetDisabled(true);
}

void gcDoLog::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    gcAction::Write(stream);
    text.Write(chunk);
    chunk.WriteUInt32(mode);
    WriteElements(chunk, arguments);
    chunk.End();
}

bool gcDoLog::Read(cObjectStream& stream, cMemPool* pool) {
    gcNodeChunk chunk;
    if (!chunk.Open(stream, kVersion) || !gcAction::Read(stream, pool)) {
        return chunk.Abandon();
    }
    bool ok = text.Read(chunk);
    mode = chunk.ReadUInt32();
    // The read stands left of && so that the arguments are taken from the chunk even when the text
    // failed.
    ok = ReadElements(chunk, arguments) && ok;
    return chunk.End() && ok;
}

void gcDoLog::CopyFrom(const cBase* other) {
    if (const gcDoLog* source = Cast(other)) {
        CopyActionFlags(*source);
        mode = source->mode;
        text = source->text;
        arguments.CopyFrom(source->arguments);
    }
}

bool gcDoLog::SetText(const char* message) {
    const size_t length = message != nullptr ? std::strlen(message) : 0;
    // The extra byte holds the terminator, so "abc" takes 4 bytes and a null message takes 1, the
    // terminator alone.
    if (!text.Resize(static_cast<int32_t>(length + 1))) {
        return false;
    }
    std::memcpy(text.data, message != nullptr ? message : "", length + 1);
    return true;
}

void gcDoLog::SetChild(uint32_t index, gcExpression* child) {
    SetArrayChild(arguments, index, child);
}

gcExpression* gcDoLog::GetChild(uint32_t index) const {
    return ExpressionAt(arguments, index);
}

uint32_t gcDoLog::GetTextFlags() const {
    // This test must stay the same as the one in ToScriptText, which leaves its bracket open in
    // just this case and relies on the flag to have it closed.
    if (mode != 0 && ExpressionAt(arguments, 0) != nullptr) {
        return kTextCloseBracket | kTextLabelFirst;
    }
    return kTextLabelFirst;
}

void gcDoLog::ToScriptText(std::string& out) const {
    // A stored text may lack its terminator: never read past its length.
    const char* bytes = reinterpret_cast<const char*>(text.data);
    const size_t length = bytes != nullptr ? strnlen(bytes, static_cast<size_t>(text.GetCount())) : 0;
    if (mode == 0) {
        // An enabled node writes the slashes itself: the text hi gives "// hi" when enabled and
        // plain "hi" when disabled.
        if (!IsDisabled()) {
            out += "// ";
        }
        out.append(bytes != nullptr ? bytes : "", length);
        return;
    }
    out += "???";
    out += "( \"";
    out.append(bytes != nullptr ? bytes : "", length);
    // With no first argument the text hp ends as "hp" ) and is complete; with one it ends as "hp",
    // and the arguments are still to follow.
    out += ExpressionAt(arguments, 0) != nullptr ? "\", " : "\" )";
}

uint32_t* gcDoLog::GetTextColour(uint32_t* colour) const {
    *colour = kTextColour;
    return colour;
}
