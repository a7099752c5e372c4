#pragma once
// The stored forms several material families share, each inside a chunk of
// the class's own: the base class's chunk, some texture references, (for
// trails and sprites) the texture-coordinate mode and the owned generator,
// then the plain platform sub-chunk. Readers fail on another version with the
// chunk skipped; the caller runs its set-up after a successful read.
#include "cCore/cChunkReader.h"
#include "cCore/cChunkWriter.h"
#include "engine/video/eTexture.h"
#include "engine/video/eVideoDevice_Local.h"
#include "engine/video/materials/eMaterial.h"

namespace materialchunk {

template <class Base, class Material>
void WritePlainForm(const Material& material, cObjectStream& stream, uint32_t version, int textureCount) {
    cChunkWriter chunk;
    chunk.Begin(stream, version);
    material.Base::Write(stream);
    for (int i = 0; i < textureCount; ++i) material.textures[i].Write(chunk);
    platformchunk::WritePlain(stream);
    chunk.End();
}

template <class Base, class Material>
[[nodiscard]] bool ReadPlainForm(Material& material, cObjectStream& stream, cMemPool* pool, uint32_t version,
                                 int textureCount, const char* what) {
    cChunkReader chunk;
    if (!OpenVideoChunk(chunk, stream, version, version, what)) return false;
    bool ok = material.Base::Read(stream, pool);
    for (int i = 0; ok && i < textureCount; ++i) ok = material.textures[i].Read(chunk, pool);
    if (!ok || !platformchunk::ReadPlain(stream)) {
        chunk.Skip();
        return false;
    }
    return chunk.End();
}

// Trails and sprites: one texture, the mode, the generator (-1 for none).
template <class Base, class Material>
void WriteAnimatedForm(const Material& material, cObjectStream& stream, uint32_t version) {
    cChunkWriter chunk;
    chunk.Begin(stream, version);
    material.Base::Write(stream);
    material.textures[0].Write(chunk);
    chunk.WriteInt32(material.texCoordMode);
    chunk.WriteObject(material.generator);
    platformchunk::WritePlain(stream);
    chunk.End();
}

// A generator that fails to read is deleted, so the set-up that runs later
// makes one with its defaults.
template <class Base, class Material>
[[nodiscard]] bool ReadAnimatedForm(Material& material, cObjectStream& stream, cMemPool* pool, uint32_t version,
                                    const char* what) {
    cChunkReader chunk;
    if (!OpenVideoChunk(chunk, stream, version, version, what)) return false;
    bool ok = material.Base::Read(stream, pool) && material.textures[0].Read(chunk, pool);
    if (ok) {
        material.texCoordMode = chunk.ReadInt32();
        cBase* read = material.generator;
        ok = chunk.ReadObject(pool, &material, &read, eTexCoordGen::GetStaticType());
        material.generator = static_cast<eTexCoordGen*>(read);
        if (!ok) {
            delete material.generator;
            material.generator = nullptr;
        }
    }
    if (!ok || !platformchunk::ReadPlain(stream)) {
        chunk.Skip();
        return false;
    }
    return chunk.End();
}

}  // namespace materialchunk
