#pragma once
// Writes interleaved 24-byte vertices: position (x, y, z) at byte 0, colour at
// byte 12, texture coordinate (u, v) at byte 16. The caller owns the buffer
// and sizes it for every vertex it adds.
#include "cCore/cColor.h"
#include "cCore/cVector3.h"

constexpr size_t kVertexWriterStride = 24;

struct cVertexWriter {
    unsigned char* position;
    unsigned char* colour;
    unsigned char* texCoord;

    // Points the three pointers at the first vertex of buffer.
    void Start(void* buffer);
    void Add(const cVector3& p, cColor c, const cVector2& uv);
};

static_assert(std::is_trivially_copyable_v<cVertexWriter>);
