/*
 * Checks that a vertex colour record survives being written as a chunk and read back, both in its
 * own array and in the device buffer made for it. The second test feeds hand-built chunks that
 * hold no record, carry another version or claim an impossible count. In each case the result
 * pointer, the stream position or the log shows how the read ended.
 */
#include "engine/geometry/eVertexColorStream.h"
#include "cCore/cMemoryStream.h"
#include "engine/geometry/eGeometryLog.h"
#include "tests/kit/kit.h"
#include "tests/kit/kitMeshes.h"

#include <gtest/gtest.h>

namespace {

class ColorStream : public testing::Test {
protected:
    // The sink captures this fixture, so TearDown has to replace it before the fixture is gone.
    void SetUp() override { SetGeometryLogSink([this](const std::string& line) { log.push_back(line); }); }
    void TearDown() override { SetGeometryLogSink({}); }
    std::vector<std::string> log;
};

TEST_F(ColorStream, ChunkRoundTripsColoursIntoTheDeviceBuffer) {
    kit::MeshDevice device(3);
    eVertexColorStream* record = eVertexColorStream::Create(nullptr, 3);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->colours[2], 0xFFFFFFFFu);
    record->colours[1] = 0x80402010u;
    cMemoryStream out;
    eVertexColorStream::WriteChunk(out, record);
    eVertexColorStream::Release(record);
    EXPECT_EQ(record, nullptr);

    cMemoryStream in(out.Bytes());
    eVertexColorStream* copy = nullptr;
    ASSERT_TRUE(eVertexColorStream::ReadChunk(in, nullptr, &copy));
    ASSERT_NE(copy, nullptr);
    ASSERT_EQ(copy->count, 3u);
    EXPECT_EQ(copy->colours[1], 0x80402010u);
    ASSERT_NE(copy->buffer, nullptr);
    void* data = nullptr;
    ASSERT_EQ(copy->buffer->Lock(0, 0, &data, 0), platform::VideoResult::Ok);
    EXPECT_EQ(static_cast<uint32_t*>(data)[1], 0x80402010u);
    EXPECT_EQ(copy->buffer->Unlock(), platform::VideoResult::Ok);
    eVertexColorStream::Release(copy);
}

TEST_F(ColorStream, AbsentSkippedAndDamagedChunks) {
    // A junk pointer that is not null: the null expected below can only come from ReadChunk
    // writing its result.
    eVertexColorStream* record = reinterpret_cast<eVertexColorStream*>(uintptr_t(1));
    cMemoryStream absent(kit::Bytes().Open(1).U8(0).Close().Get());
    EXPECT_TRUE(eVertexColorStream::ReadChunk(absent, nullptr, &record));
    EXPECT_EQ(record, nullptr);
    // Version 0 counts as read but gives no record, even with the presence byte set; its payload
    // is still passed over.
    cMemoryStream versionZero(kit::Bytes().Open(0).U8(1).U32(5).Close().Get());
    EXPECT_TRUE(eVertexColorStream::ReadChunk(versionZero, nullptr, &record));
    EXPECT_EQ(record, nullptr);
    EXPECT_EQ(versionZero.GetPosition(), versionZero.GetSize());
    // Any other version reads as version 1.
    cMemoryStream versionTwo(kit::Bytes().Open(2).U8(1).U32(1).U32(7).Close().Get());
    ASSERT_TRUE(eVertexColorStream::ReadChunk(versionTwo, nullptr, &record));
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->colours[0], 7u);
    eVertexColorStream::Release(record);

    // 0x40000000 colours of 4 bytes make 2^32 bytes, which is 0 in 32-bit arithmetic. The read
    // fails without a record, yet the stream ends up behind the chunk.
    cMemoryStream huge(kit::Bytes().Open(1).U8(1).U32(0x40000000).U32(1).Close().Get());
    EXPECT_FALSE(eVertexColorStream::ReadChunk(huge, nullptr, &record));
    EXPECT_EQ(record, nullptr);
    EXPECT_EQ(huge.GetPosition(), huge.GetSize());
    // The log covers the whole test, so the three reads before this one wrote nothing.
    EXPECT_EQ(log.size(), 1u);
}

}  // namespace
