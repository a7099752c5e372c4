/*
 * Wraps a name key in a versioned chunk and passes new text through the key's formatter. A
 * successful Read, SetName and SetNumberedName end by calling the virtual OnNameChanged, so a
 * subclass can react once the new name is in place; CopyFrom only assigns.
 */
#include "cCore/cNamed.h"

#include "cCore/cChunkReader.h"
#include "cCore/cChunkWriter.h"
#include "cCore/cGUID.h"
#include "cCore/cTypeTable.h"

#include <cstring>

BRZ_IMPLEMENT_CLASS(cNamed, cBase, TypeId::cNamed);

void cNamed::Write(cObjectStream& stream) const {
    WriteNameChunk(stream, name);
}

void cNamed::WriteNameChunk(cObjectStream& stream, const cNameKey& stored) {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    stored.Write(chunk);
    chunk.End();
}

bool cNamed::Read(cObjectStream& stream, cMemPool*) {
    cChunkReader chunk;
    if (!chunk.BeginVersion(stream, kVersion, "cNamed")) {
        return false;
    }
    cNameKey read;
    read.Read(chunk);
    if (!chunk.End()) {
        return false;
    }
    // Assigned only after the chunk has closed without error, so a failed read keeps the old name.
    name = read;
    OnNameChanged();
    return true;
}

void cNamed::CopyFrom(const cBase* other) {
    const cNamed* source = cNamed::Cast(other);
    if (source == nullptr) {
        return;
    }
    name = source->name;
}

void cNamed::OnNameChanged() {}

void cNamed::SetName(const char* text) {
    name.Format("%s", text != nullptr ? text : "");
    OnNameChanged();
}

void cNamed::SetNumberedName(const char* text) {
    size_t length = text != nullptr ? std::strlen(text) : 0;
    while (length > 0 && text[length - 1] >= '0' && text[length - 1] <= '9') {
        --length;
    }
    // 17 characters plus two digits fill the 19 allowed. "Tree12" is cut to "Tree", and a
    // generated remainder of 7 makes it "Tree07".
    if (length > 17) {
        length = 17;
    }
    name.Format("%.*s%02u", static_cast<int>(length), text != nullptr ? text : "", NewUniqueWord() % 100u);
    OnNameChanged();
}
