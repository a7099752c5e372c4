/*
 * Checks static lights in three areas: saving, loading and copying their fields; the direction and
 * distance that Sample picks; and the colour that Illuminate makes from them. The fixture gives
 * each test a fixed random seed, a restarted sky sample counter and an in-memory log, so results
 * do not depend on test order. Most lighting tests either pass one sample from Sample to
 * Illuminate or fill the sample by hand to isolate a single factor. The expected colours are
 * worked out from distance 10, where a head-on point light of intensity 1 gives its colour over
 * pi.
 */
#include "engine/geometry/eStaticLight.h"

#include "cCore/cMath.h"
#include "cCore/cMemoryStream.h"
#include "cCore/cRandom.h"
#include "engine/geometry/eGeometryLog.h"
#include "tests/kit/kit.h"
#include "tests/kit/kitClasses.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr float kPi = 3.14159265f;

class StaticLight : public testing::Test {
protected:
    void SetUp() override {
        SetGeometryLogSink([this](const std::string& line) { log.push_back(line); });
        // The sky counter is shared by the whole program, so without this reset the first stratum
        // would depend on how many samples earlier tests took.
        eStaticSkyLight::ResetStratification();
        SeedRandom(1234, 0);
    }
    // The sink captures this fixture, so it has to be replaced before the fixture and its log are
    // destroyed.
    void TearDown() override { SetGeometryLogSink({}); }
    std::vector<std::string> log;
};

cVector3 V(float x, float y, float z) { return {x, y, z, 0.0f}; }

void ExpectColour(const cVector3& c, float r, float g, float b) {
    EXPECT_NEAR(c.x, r, 1e-6f);
    EXPECT_NEAR(c.y, g, 1e-6f);
    EXPECT_NEAR(c.z, b, 1e-6f);
}

// Each kind, made with every stored field away from its default.
struct KindCase {
    const char* name;
    std::function<std::unique_ptr<eStaticLight>()> make;
    std::function<void(const eStaticLight&, const eStaticLight&)> sameOwn;
};

// Sets the fields that all kinds share and hands the same object back. The three angles differ
// from one another, so mixed-up axes would show after a reload.
std::unique_ptr<eStaticLight> Filled(std::unique_ptr<eStaticLight> light) {
    light->intensity = 2.5f;
    light->colour.value = 0x80402010u;
    light->transform.SetFromEulerScaleTranslation(V(10, 20, 30), V(1, 1, 1), V(1, 2, 3));
    return light;
}

// Each row builds a new light on every call. The comparison casts without a check, so both
// arguments must be of the row's own kind.
const KindCase kKinds[] = {
    {"Point", [] { return Filled(std::make_unique<eStaticPointLight>()); },
     [](const eStaticLight&, const eStaticLight&) {}},
    {"Spot",
     [] {
         auto l = std::make_unique<eStaticSpotLight>();
         l->coneAngle = 33.0f;
         return Filled(std::move(l));
     },
     [](const eStaticLight& a, const eStaticLight& b) {
         EXPECT_EQ(static_cast<const eStaticSpotLight&>(a).coneAngle, static_cast<const eStaticSpotLight&>(b).coneAngle);
     }},
    {"Surface",
     [] {
         auto l = std::make_unique<eStaticSurfaceLight>();
         l->width = 3.0f;
         l->height = 5.0f;
         return Filled(std::move(l));
     },
     [](const eStaticLight& a, const eStaticLight& b) {
         EXPECT_EQ(static_cast<const eStaticSurfaceLight&>(a).width, static_cast<const eStaticSurfaceLight&>(b).width);
         EXPECT_EQ(static_cast<const eStaticSurfaceLight&>(a).height,
                   static_cast<const eStaticSurfaceLight&>(b).height);
     }},
    {"Sky",
     [] {
         auto l = std::make_unique<eStaticSkyLight>();
         l->spread = 120.0f;
         return Filled(std::move(l));
     },
     [](const eStaticLight& a, const eStaticLight& b) {
         EXPECT_EQ(static_cast<const eStaticSkyLight&>(a).spread, static_cast<const eStaticSkyLight&>(b).spread);
     }},
    {"Sun",
     [] {
         auto l = std::make_unique<eStaticSunLight>();
         l->heading = 30.0f;
         l->pitch = -20.0f;
         return Filled(std::move(l));
     },
     [](const eStaticLight& a, const eStaticLight& b) {
         const auto& x = static_cast<const eStaticSunLight&>(a);
         const auto& y = static_cast<const eStaticSunLight&>(b);
         EXPECT_EQ(x.heading, y.heading);
         EXPECT_EQ(x.pitch, y.pitch);
     }},
};

// Compares the shared fields only; a kind's own fields are left to its sameOwn. Intensity is
// compared exactly, because storing a float must not change it.
void ExpectSameLight(const eStaticLight& a, const eStaticLight& b) {
    EXPECT_EQ(a.intensity, b.intensity);
    EXPECT_EQ(a.colour.value, b.colour.value);
    EXPECT_FALSE(TransformDiffers(a.transform, b.transform));
}

class StaticLightKinds : public StaticLight, public testing::WithParamInterface<KindCase> {};

TEST_P(StaticLightKinds, RoundTripCopyAndOnlyTheirOwnVersion) {
    const KindCase& c = GetParam();
    std::unique_ptr<eStaticLight> light = c.make();
    cMemoryStream out;
    light->Write(out);

    // The light is made through its type's factory, so the test needs no switch on the kind. The
    // unique_ptr takes ownership of the raw pointer.
    std::unique_ptr<eStaticLight> read(static_cast<eStaticLight*>(light->GetType()->factory(nullptr, nullptr)));
    cMemoryStream in(out.Bytes());
    ASSERT_TRUE(read->Read(in, nullptr));
    // Ending exactly at the end shows that the reader consumes as many bytes as the writer
    // produced, neither more nor fewer.
    EXPECT_EQ(in.GetPosition(), in.GetSize());
    ExpectSameLight(*light, *read);
    c.sameOwn(*light, *read);

    std::unique_ptr<eStaticLight> copy(static_cast<eStaticLight*>(light->GetType()->factory(nullptr, nullptr)));
    copy->CopyFrom(light.get());
    ExpectSameLight(*light, *copy);
    c.sameOwn(*light, *copy);
    EXPECT_TRUE(log.empty());

    // The kind's own chunk one version on: refused whole, the stream after it, one line.
    std::vector<uint8_t> bytes = out.Bytes();
    // A chunk starts with a 12-byte head, and byte 8 is the low byte of its last word, the
    // version. Adding one there leaves the rest of the stream intact.
    bytes[8] += 1;
    cMemoryStream wrong(bytes);
    std::unique_ptr<eStaticLight> fresh(static_cast<eStaticLight*>(light->GetType()->factory(nullptr, nullptr)));
    EXPECT_FALSE(fresh->Read(wrong, nullptr));
    EXPECT_EQ(wrong.GetPosition(), wrong.GetSize());
    // The stream holds 2.5, so finding the default 1.0 shows that the refused read did not reach
    // the shared fields either.
    EXPECT_EQ(fresh->intensity, 1.0f);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].find("version"), std::string::npos) << log[0];
}
INSTANTIATE_TEST_SUITE_P(Kinds, StaticLightKinds, testing::ValuesIn(kKinds), kit::CaseName());

TEST_F(StaticLight, AVersionThreeChunkDropsItsExtraWordAndVersionFiveFails) {
    eStaticPointLight light;
    light.intensity = 0.75f;
    light.colour.value = 0xFF112233u;
    light.transform.translation = V(4, 5, 6);
    // A quarter turn about z, with row2 left at its default. The matrix is not symmetric, so
    // swapping rows and columns would be noticed.
    light.transform.rotation.row0 = V(0, 1, 0);
    light.transform.rotation.row1 = V(-1, 0, 0);
    cMemoryStream out;
    // The qualified call bypasses the point light's override, so the stream holds the base light's
    // chunk alone.
    static_cast<const eStaticLight&>(light).eStaticLight::Write(out);
    // The cObject chunk inside the light's chunk: after the 12-byte head, before 56 bytes of fields and the end marker.
    const std::vector<uint8_t>& v4 = out.Bytes();
    // The 60 bytes cut from the end are 4 for intensity, 4 for colour, 48 for twelve transform
    // floats and 4 for the end marker.
    const std::vector<uint8_t> objectChunk(v4.begin() + 12, v4.end() - 60);
    // Builds the base chunk by hand for a given version. Version 3 has one more word between
    // colour and transform; if the reader kept it as data, translation.x would be wrong and every
    // later float would shift by one.
    auto chunkOf = [&](uint32_t version) {
        kit::Bytes b;
        b.Open(version).Append(objectChunk).F32(0.75f).U32(0xFF112233u);
        if (version == 3) b.U32(0xDEADBEEF);
        for (float f : {4.0f, 5.0f, 6.0f, 0.0f, 1.0f, 0.0f, -1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f}) b.F32(f);
        return b.Close().Get();
    };
    // Proves the hand-made layout against the real writer first, so the other two versions differ
    // from a valid chunk only where intended.
    EXPECT_TRUE(kit::SameBytes(chunkOf(4), v4));

    eStaticPointLight read;
    cMemoryStream three(chunkOf(3));
    ASSERT_TRUE(read.eStaticLight::Read(three, nullptr));
    EXPECT_EQ(three.GetPosition(), three.GetSize());
    EXPECT_EQ(read.intensity, 0.75f);
    EXPECT_EQ(read.colour.value, 0xFF112233u);
    EXPECT_FALSE(TransformDiffers(read.transform, light.transform));

    eStaticPointLight other;
    // This chunk has the same fields as version 4, so only the version number can cause the
    // refusal.
    cMemoryStream five(chunkOf(5));
    EXPECT_FALSE(other.eStaticLight::Read(five, nullptr));
    EXPECT_EQ(five.GetPosition(), five.GetSize());
    // One line for both reads together.
    EXPECT_EQ(log.size(), 1u);
}

TEST_F(StaticLight, APointLightAtTenHeadOnGivesTheColourOverPi) {
    eStaticPointLight light;
    light.colour.value = 0xFFFF8040u;
    light.transform.translation = V(0, 0, 10);
    eStaticLightSample sample;
    cVector3 lightNormal = V(0, 0, 0);
    light.Sample(sample, lightNormal, V(0, 0, 0));
    EXPECT_EQ(sample.distance, 10.0f);
    // The direction runs from the lit point towards the light, here straight up, and has unit
    // length.
    EXPECT_TRUE(sample.direction.IsNearlyEqual(V(0, 0, 1), 0.0f));
    cVector3 c;
    light.Illuminate(c, V(0, 0, 1), sample, lightNormal);
    ExpectColour(c, 1.0f / kPi, 128.0f / 255.0f / kPi, 64.0f / 255.0f / kPi);
    // Twice the intensity, a normal 60 degrees off: 2 x cos 60 = 1 of the head-on value.
    light.intensity = 2.0f;
    light.Illuminate(c, V(0, SinDegrees(60.0f), CosDegrees(60.0f)), sample, lightNormal);
    EXPECT_NEAR(c.x, 1.0f / kPi, 1e-6f);
    // Facing away: nothing.
    light.Illuminate(c, V(0, 0, -1), sample, lightNormal);
    ExpectColour(c, 0, 0, 0);
}

TEST_F(StaticLight, TheSpotConeIsStrict) {
    eStaticSpotLight light;  // at the origin, shining along +y, cone 90
    cVector3 c;
    // Only the surface light test relies on this normal; here it is just passed through.
    cVector3 lightNormal = V(0, 0, 0);
    // A head-on point 10 away, the given angle off the axis: the direction
    // towards the light is minus (sin a, cos a), exactly as the light's own
    // arithmetic gives the cone's half angle.
    auto at = [&](float degreesOffAxis) {
        eStaticLightSample sample;
        sample.direction = V(-SinDegrees(degreesOffAxis), -CosDegrees(degreesOffAxis), 0);
        sample.distance = 10.0f;
        // The surface normal equals the direction, so the cosine is 1 at every angle and only the
        // cone can change the result.
        light.Illuminate(c, sample.direction, sample, lightNormal);
        return c.x;
    };
    EXPECT_NEAR(at(0.0f), 1.0f / kPi, 1e-6f);
    EXPECT_NEAR(at(44.9f), 1.0f / kPi, 1e-6f);
    // A cone of 90 has a half angle of 45, and a point exactly on that edge already counts as
    // outside.
    EXPECT_EQ(at(45.0f), 0.0f);
    EXPECT_EQ(at(45.1f), 0.0f);
    EXPECT_EQ(at(-45.0f), 0.0f);
    // The half angle becomes 46, so the same 45 degree point now lies inside.
    light.coneAngle = 92.0f;
    EXPECT_GT(at(45.0f), 0.0f);
    // Sampled from a point on the axis, the direction is the axis reversed.
    eStaticLightSample sample;
    light.Sample(sample, lightNormal, V(0, 10, 0));
    EXPECT_TRUE(sample.direction.IsNearlyEqual(V(0, -1, 0), 0.0f));
    EXPECT_EQ(sample.distance, 10.0f);
}

TEST_F(StaticLight, ASurfaceLightLightsOnlyItsFrontAndSamplesItsRectangle) {
    eStaticSurfaceLight light;
    light.width = 4.0f;
    light.height = 2.0f;
    light.transform.translation = V(0, 0, 5);
    light.colour.value = 0xFFFFFFFFu;
    eStaticLightSample sample;
    cVector3 lightNormal = V(0, 0, 0);
    cVector3 c;
    // Each pass draws a new random point on the rectangle, so the bounds are tried at sixteen
    // places.
    for (int i = 0; i < 16; ++i) {
        light.Sample(sample, lightNormal, V(0, 10, 5));
        EXPECT_TRUE(lightNormal.IsNearlyEqual(V(0, 1, 0), 0.0f));
        // The sampled point lies in the rectangle: x within half the width, z within half the height.
        cVector3 on;
        // Walks from the lit point along the sample by its distance, which gives back the chosen
        // point on the light.
        on.SetAddScaled(V(0, 10, 5), sample.direction, sample.distance);
        EXPECT_LE(std::fabs(on.x), 2.0f + 1e-5f);
        EXPECT_NEAR(on.y, 0.0f, 1e-5f);
        EXPECT_LE(std::fabs(on.z - 5.0f), 1.0f + 1e-5f);
    }
    // In front, head-on through the centre: w = m = 1 at distance 10.
    sample.point = V(0, 10, 5);
    sample.direction = V(0, -1, 0);
    sample.distance = 10.0f;
    light.Illuminate(c, V(0, -1, 0), sample, V(0, 1, 0));
    ExpectColour(c, 1.0f / kPi, 1.0f / kPi, 1.0f / kPi);
    // Behind its own plane: m <= 0 gives nothing even where the surface faces the light.
    sample.point = V(0, -10, 5);
    sample.direction = V(0, 1, 0);
    // The surface cosine is 1 here, but the light's normal against the reversed direction gives
    // -1, so the light's own facing alone must bring the colour to zero.
    light.Illuminate(c, V(0, 1, 0), sample, V(0, 1, 0));
    ExpectColour(c, 0, 0, 0);
}

TEST_F(StaticLight, APointOnTheLightGetsNoColour) {
    eStaticPointLight point;
    eStaticSpotLight spot;
    eStaticSurfaceLight surface;
    for (eStaticLight* light : std::initializer_list<eStaticLight*>{&point, &spot, &surface}) {
        SCOPED_TRACE(light->GetType()->id);
        eStaticLightSample sample;
        cVector3 lightNormal = V(0, 1, 0);
        cVector3 c;
        // If the surface light picks a point off its centre, the direction lies in the plane y =
        // 0, at right angles to the normal used below, so the cosine is still 0.
        light->Sample(sample, lightNormal, V(0, 0, 0));  // the light's own position (the rectangle's centre may be missed)
        light->Illuminate(c, V(0, 1, 0), sample, V(0, 1, 0));
        ExpectColour(c, 0, 0, 0);
        // A sample that points along the normal but lies at distance 0 would divide by zero.
        sample.direction = V(0, -1, 0);
        sample.distance = 0.0f;
        light->Illuminate(c, V(0, -1, 0), sample, V(0, 1, 0));
        EXPECT_TRUE(std::isfinite(c.x));
        ExpectColour(c, 0, 0, 0);
    }
}

// Brings negative headings into 0 to 360, so that dividing by 90 gives a quadrant from 0 to 3: -90
// becomes 270, which is quadrant 3.
float HeadingOf(const cVector3& d) {
    float h = HeadingDegreesFromXY(d.x, d.y);
    return h < 0.0f ? h + 360.0f : h;
}

TEST_F(StaticLight, EightSkySamplesVisitEachQuadrantUpperBandFirst) {
    eStaticSkyLight light;
    EXPECT_EQ(light.GetSampleCount(), 8);
    eStaticLightSample sample;
    cVector3 lightNormal;
    // The second round shows that the counter wraps to stratum 0 after eight samples.
    for (int round = 0; round < 2; ++round) {
        for (int k = 0; k < 8; ++k) {
            SCOPED_TRACE(k);
            light.Sample(sample, lightNormal, V(1, 2, 3));
            // The value -1 stands for a light with no finite distance.
            EXPECT_EQ(sample.distance, -1.0f);
            EXPECT_NEAR(sample.direction.Length(), 1.0f, 1e-6f);
            // Two samples in a row share a quadrant: k = 5 gives 2, a heading from 180 to 270, and
            // being odd it falls in the lower band.
            EXPECT_EQ(int(HeadingOf(sample.direction) / 90.0f), k / 2);
            const float elevation = AsinDegrees(sample.direction.z);
            if (k % 2 == 0) {
                EXPECT_GE(elevation, 45.0f - 1e-3f);  // nearer the zenith
            } else {
                EXPECT_LE(elevation, 45.0f + 1e-3f);
                EXPECT_GE(elevation, 0.0f);
            }
        }
    }
    // One counter for the whole program: another sky light goes on where this one stopped.
    light.Sample(sample, lightNormal, V(0, 0, 0));
    eStaticSkyLight other;
    other.Sample(sample, lightNormal, V(0, 0, 0));
    EXPECT_LT(AsinDegrees(sample.direction.z), 45.0f + 1e-3f);  // stratum 1: the lower band
    // Half the spread keeps every sample within 45 degrees of the zenith.
    eStaticSkyLight::ResetStratification();
    other.spread = 90.0f;
    for (int k = 0; k < 8; ++k) {
        other.Sample(sample, lightNormal, V(0, 0, 0));
        EXPECT_GE(AsinDegrees(sample.direction.z), 45.0f - 1e-3f);
    }
    // Illumination is the colour times intensity times the cosine, with no falloff.
    sample.direction = V(0, 0, 1);
    cVector3 c;
    other.intensity = 0.5f;
    other.Illuminate(c, V(0, 0, 1), sample, lightNormal);
    // 1 x 0.5 x 1 = 0.5: unlike the point light, the sky's colour is not divided by pi.
    ExpectColour(c, 0.5f, 0.5f, 0.5f);
}

TEST_F(StaticLight, SkyDrawsAreRandomOverTwoToTheThirtyTwo) {
    // Stratum 0 with spread 180: elevation = 90 - asin(sqrt(r1 / 2)), heading = r2 x 90.
    SeedRandom(77, 5);
    const double r1 = double(Random()) / 4294967296.0;
    const double r2 = double(Random()) / 4294967296.0;
    // Seeding again replays the two numbers just read, so Sample draws the same r1 and r2. The
    // order matters: the first sets the elevation, the second the heading.
    SeedRandom(77, 5);
    eStaticSkyLight light;
    eStaticLightSample sample;
    cVector3 lightNormal;
    light.Sample(sample, lightNormal, V(0, 0, 0));
    // For r1 = 0.5 the root is 0.5 and its arcsine 30, so the elevation is 60. As r1 nears 1 the
    // elevation falls to 45, the lower edge of the upper band.
    EXPECT_NEAR(AsinDegrees(sample.direction.z), 90.0 - std::asin(std::sqrt(r1 / 2.0)) * 180.0 / 3.14159265358979, 1e-3);
    EXPECT_NEAR(HeadingOf(sample.direction), r2 * 90.0, 1e-3);
}

TEST_F(StaticLight, TheSunShinesFromMinusHeadingPitchAndVisitsItsLinkedObject) {
    eStaticSunLight sun;
    sun.heading = 30.0f;
    sun.pitch = 40.0f;
    eStaticLightSample sample;
    cVector3 lightNormal;
    sun.Sample(sample, lightNormal, V(5, 5, 5));
    cVector3 forward;
    forward.SetFromHeadingPitch(30.0f, 40.0f);
    // The sample points towards the sun, against the way its light travels. The lit point plays no
    // part in the expected value.
    EXPECT_TRUE(sample.direction.IsNearlyEqual(V(-forward.x, -forward.y, -forward.z), 0.0f));
    EXPECT_EQ(sample.distance, -1.0f);
    EXPECT_EQ(sun.GetSampleCount(), 1);

    kit::StandaloneObject linked;
    // The sun stores its link as a handle, so the object must be registered before its handle is
    // taken.
    ASSERT_TRUE(linked.RegisterHandle());
    linked.flags |= 0x0800;
    sun.linkedObject = linked.GetHandle();
    std::vector<cBase*> reached;
    sun.VisitReferences(0x0800, nullptr,
                        [](cBase*, cBase* object, void* context) {
                            static_cast<std::vector<cBase*>*>(context)->push_back(object);
                        },
                        &reached, nullptr);
    // Comparing whole vectors also fixes the order, the sun before its linked object, and rules
    // out a second visit to either.
    EXPECT_EQ(reached, (std::vector<cBase*>{&sun, &linked}));
}

TEST_F(StaticLight, EveryKindButTheSkyTakesOneSample) {
    EXPECT_EQ(eStaticPointLight().GetSampleCount(), 1);
    EXPECT_EQ(eStaticSpotLight().GetSampleCount(), 1);
    EXPECT_EQ(eStaticSurfaceLight().GetSampleCount(), 1);
    // Eight is four quadrants times two bands, so one full set of samples covers each stratum
    // once.
    EXPECT_EQ(eStaticSkyLight().GetSampleCount(), 8);
    EXPECT_EQ(eStaticSunLight().GetSampleCount(), 1);
}

}  // namespace
