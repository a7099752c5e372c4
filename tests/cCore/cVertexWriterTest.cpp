/*
 * Checks that the writer packs vertices of 24 bytes one after another: three position floats at 0,
 * the colour at 12 and two texture floats at 16. Each Add moves the write position on by one
 * vertex, and the position's fourth lane is not stored.
 */
#include "cCore/cVertexWriter.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(cVertexWriter, AddFillsInterleavedVertices) {
    unsigned char buffer[3 * 24 + 4];
    std::memset(buffer, 0xEE, sizeof buffer);
    cVertexWriter writer;
    writer.Start(buffer);
    for (int i = 0; i < 3; ++i) {
        float f = static_cast<float>(i);
        writer.Add({f, f + 0.25f, f + 0.5f, 99}, cColor{0xA0B0C0D0u + static_cast<uint32_t>(i)},
                   {f + 2, f + 3});
    }
    for (int i = 0; i < 3; ++i) {
        const unsigned char* v = buffer + 24 * i;
        float xyz[3], uv[2];
        uint32_t colour;
        // Copied out with memcpy because a byte buffer promises no alignment for floats.
        std::memcpy(xyz, v, 12);
        std::memcpy(&colour, v + 12, 4);
        std::memcpy(uv, v + 16, 8);
        float f = static_cast<float>(i);
        EXPECT_EQ(xyz[0], f);
        EXPECT_EQ(xyz[2], f + 0.5f);
        EXPECT_EQ(colour, 0xA0B0C0D0u + static_cast<uint32_t>(i));
        EXPECT_EQ(uv[0], f + 2);
        EXPECT_EQ(uv[1], f + 3);
    }
    EXPECT_EQ(buffer[72], 0xEE);  // nothing past the third vertex
    EXPECT_EQ(writer.position, buffer + 72);
}
