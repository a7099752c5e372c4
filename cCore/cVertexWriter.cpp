/*
 * Fills a caller's buffer with interleaved vertices through three pointers that advance together.
 * Start must run before the first Add.
 */
#include "cCore/cVertexWriter.h"

#include <cstring>

void cVertexWriter::Start(void* buffer) {
    auto* bytes = static_cast<unsigned char*>(buffer);
    position = bytes;
    colour = bytes + 12;
    texCoord = bytes + 16;
}

void cVertexWriter::Add(const cVector3& p, cColor c, const cVector2& uv) {
    // Going through a local array leaves out w and needs no alignment of the buffer.
    const float xyz[3] = {p.x, p.y, p.z};
    const float st[2] = {uv.x, uv.y};
    std::memcpy(position, xyz, sizeof xyz);
    std::memcpy(colour, &c.value, sizeof c.value);
    std::memcpy(texCoord, st, sizeof st);
    position += kVertexWriterStride;
    colour += kVertexWriterStride;
    texCoord += kVertexWriterStride;
}
