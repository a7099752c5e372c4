/*
 * Checks a fluid template made of six floats: its defaults, its stored form, its copying and the
 * geometry built from it. The fixture fills a template with known values and catches the geometry
 * log, so a test can tell a quiet read from a refused one. Streams live in memory, where one is
 * altered to force a failure.
 */
#include "engine/geometry/eDynamicFluidTemplate.h"

#include "cCore/cMemoryStream.h"
#include "cCore/cTypeTable.h"
#include "engine/geometry/eGeom.h"
#include "engine/geometry/eGeometryLog.h"
#include "tests/kit/kit.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

class FluidTemplate : public testing::Test {
protected:
    void SetUp() override {
        SetGeometryLogSink([this](const std::string& line) { log.push_back(line); });
        // Each value differs from its field's default and from the other five, so a skipped or
        // swapped field shows.
        t.lodDistance = 7.0f;
        t.sizeX = 1.0f;
        t.sizeY = 2.0f;
        t.sizeZ = 3.0f;
        t.fluidParameter1 = 4.0f;
        t.fluidParameter2 = 5.0f;
    }
    // The sink captures this fixture's address, so it is removed before the fixture is destroyed.
    void TearDown() override { SetGeometryLogSink({}); }
    std::vector<std::string> log;
    eDynamicFluidTemplate t;
};

float FloatAt(const std::vector<uint8_t>& bytes, size_t at) {
    float f;
    std::memcpy(&f, &bytes[at], 4);
    return f;
}

TEST_F(FluidTemplate, DefaultsAndStoredOrderXZY) {
    const eDynamicFluidTemplate fresh;
    EXPECT_EQ(fresh.lodDistance, 50.0f);
    EXPECT_EQ(fresh.sizeX, 4.0f);
    EXPECT_EQ(fresh.sizeY, 3.0f);
    EXPECT_EQ(fresh.sizeZ, 4.0f);
    EXPECT_EQ(fresh.fluidParameter1, 1.0f);
    EXPECT_EQ(fresh.fluidParameter2, 0.0f);

    cMemoryStream out;
    t.Write(out);
    const std::vector<uint8_t>& bytes = out.Bytes();
    // The five floats end the chunk, before its end marker: x, z, y, then the parameters.
    const size_t first = bytes.size() - 4 - 20;
    EXPECT_EQ(FloatAt(bytes, first), 1.0f);
    EXPECT_EQ(FloatAt(bytes, first + 4), 3.0f);
    EXPECT_EQ(FloatAt(bytes, first + 8), 2.0f);
    EXPECT_EQ(FloatAt(bytes, first + 12), 4.0f);
    EXPECT_EQ(FloatAt(bytes, first + 16), 5.0f);

    eDynamicFluidTemplate read;
    cMemoryStream in(bytes);
    ASSERT_TRUE(read.Read(in, nullptr));
    EXPECT_EQ(in.GetPosition(), in.GetSize());
    EXPECT_EQ(read.lodDistance, 7.0f);
    EXPECT_EQ(read.sizeX, 1.0f);
    EXPECT_EQ(read.sizeY, 2.0f);
    EXPECT_EQ(read.sizeZ, 3.0f);
    EXPECT_EQ(read.fluidParameter1, 4.0f);
    EXPECT_EQ(read.fluidParameter2, 5.0f);
    EXPECT_TRUE(log.empty());
}

TEST_F(FluidTemplate, VersionTwoFailsWithTheStreamAfterIt) {
    cMemoryStream out;
    t.Write(out);
    std::vector<uint8_t> bytes = out.Bytes();
    // Changes the stored version to 2. Read must refuse it and still move past the chunk, so that
    // whatever follows in a stream could be read.
    bytes[8] = 2;
    cMemoryStream in(bytes);
    eDynamicFluidTemplate read;
    EXPECT_FALSE(read.Read(in, nullptr));
    EXPECT_EQ(in.GetPosition(), in.GetSize());
    // The default 3 is still there, not the stored 2.
    EXPECT_EQ(read.sizeY, 3.0f);
    EXPECT_EQ(log.size(), 1u);
}

TEST_F(FluidTemplate, CopiesAllSixFloats) {
    eDynamicFluidTemplate copy;
    copy.CopyFrom(&t);
    EXPECT_EQ(copy.lodDistance, 7.0f);
    EXPECT_EQ(copy.sizeX, 1.0f);
    EXPECT_EQ(copy.sizeY, 2.0f);
    EXPECT_EQ(copy.sizeZ, 3.0f);
    EXPECT_EQ(copy.fluidParameter1, 4.0f);
    EXPECT_EQ(copy.fluidParameter2, 5.0f);
}

TEST_F(FluidTemplate, MakesNoInstanceWhileTheFluidClassIsMissing) {
    // A precondition: with the class registered, the null type and the empty slot below would not
    // be expected.
    ASSERT_EQ(cType::Find(TypeId::eDynamicFluid), nullptr);  // the physics' fluids register it
    EXPECT_EQ(t.GetInstanceType(), nullptr);
    eGeom* slot = nullptr;
    UpdateGeomFromTemplate(nullptr, nullptr, &t, &slot);
    EXPECT_EQ(slot, nullptr);
}

}  // namespace
