/*
 * Builds the path of a localisation file, reads such a file to flag the objects it references, and
 * looks for media files in the language folders. Paths go into a caller's buffer of
 * kObjectPathSize characters. The language is asked for at each call, so the same factory gives
 * another path once the language changes. Reading walks two nested levels of chunks on one stream,
 * with NextEntry deciding at both levels whether another entry follows.
 */
#include "cCore/cLocalisation.h"

#include "cCore/cApplication.h"
#include "cCore/cChunkReader.h"
#include "cCore/cFactory.h"
#include "cCore/cFileStream.h"
#include "cCore/cLanguage.h"
#include "cCore/cObjectHandle.h"
#include "cCore/cString.h"
#include "platform/os/FileSystem.h"
#include "platform/os/Path.h"

#include <cstring>
#include <string>

namespace {

// A list of entries each introduced by the byte 1: false at its closing 0,
// and at the chunk's end when the 0 is missing.
bool NextEntry(cObjectStream& stream, cChunkReader& chunk) {
    // The tests for remaining bytes and failure come first, so no marker is read past the end; a
    // marker other than 1 also ends the list.
    return stream.BytesLeft() != 0 && !stream.IsFailed() && chunk.ReadUInt8() == 1;
}

bool ExistsInAnyCase(const char* path) {
    std::string resolved;
    return platform::ResolvePath(path, platform::PathUse::Read, resolved) && platform::PathExists(resolved.c_str());
}

}  // namespace

bool BuildLocalisationPath(const cFactory* factory, char* out) {
    out[0] = '\0';
    const cType* type = factory != nullptr ? factory->GetType() : nullptr;
    if (type == nullptr) {
        return false;
    }
    // The format must stay in step with the overload below, or a path built from an id would
    // differ from the one built from its factory.
    return StrFormatWhole(out, kObjectPathSize, "%s/%s/%s/%08X%08X.loc", DataFolder(),
                          type->folder != nullptr ? type->folder : "", GetLanguageCode(GetCurrentLanguage()),
                          factory->id.word0, factory->id.word1);
}

bool BuildLocalisationPath(const cType* type, const cGUID* id, char* out) {
    out[0] = '\0';
    if (type == nullptr || id == nullptr) {
        return false;
    }
    return StrFormatWhole(out, kObjectPathSize, "%s/%s/%s/%08X%08X.loc", DataFolder(),
                          type->folder != nullptr ? type->folder : "", GetLanguageCode(GetCurrentLanguage()),
                          id->word0, id->word1);
}

bool ReadLocalisationFile(cFactory* factory, const char* path) {
    cFileStream stream;
    if (factory == nullptr || !stream.OpenForReading(path)) {
        return false;
    }
    cMemPool* pool = cMemPool::FindOwner(factory);
    stream.createdFlags = cObject::kLocalised;
    {
        cChunkReader outer;
        if (outer.Begin(stream, cChunkReader::kAnyVersion, 0)) {
            while (NextEntry(stream, outer)) {
                cChunkReader group;
                // A group that cannot begin ends the loop, yet the outer chunk is still ended and
                // the function returns true.
                if (!group.Begin(stream, cChunkReader::kAnyVersion, 0)) {
                    break;
                }
                while (NextEntry(stream, group)) {
                    cObjectHandle handle;
                    if (!handle.Read(group, pool)) {
                        break;
                    }
                    // Flags an object that was already there as well as a new one; a handle
                    // without an object is passed over.
                    if (cObject* object = handle.Get()) {
                        object->flags |= cObject::kLocalised;
                    }
                }
                group.End();
            }
            outer.End();
        }
    }
    stream.Close(true);
    return true;
}

bool FindLocalisedFile(const char* folder, const char* fileName, char* out) {
    const uint32_t data = GetDataLanguage();
    const uint32_t current = GetCurrentLanguage();
    const char* languages[4] = {GetLanguageName(data), GetLanguageCode(data), GetLanguageName(current),
                                GetLanguageCode(current)};
    for (const char* language : languages) {
        // A path that does not fit is skipped without a file check, and the next language name is
        // tried.
        if (StrFormatWhole(out, kObjectPathSize, "%s/%s/%s/%s", DataFolder(), folder, language, fileName) &&
            ExistsInAnyCase(out)) {
            return true;
        }
    }
    return StrFormatWhole(out, kObjectPathSize, "%s/%s/%s", DataFolder(), folder, fileName) && ExistsInAnyCase(out);
}
