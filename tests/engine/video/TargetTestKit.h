#pragma once
// Render targets for the video tests: a registered target with its texture,
// its pixels read back, and its golden image.
#include "engine/video/eRenderTarget.h"
#include "tests/engine/video/VideoTestKit.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace videokit {

// A registered render target of the given size with its device texture.
std::unique_ptr<eRenderTarget> MakeTarget(int16_t width, int16_t height, bool withDepth = false,
                                          bool usesStencilTarget = false);
// The pixels of the target's texture (empty when there is none).
std::vector<uint32_t> ReadTargetPixels(const eRenderTarget& target);
// Its pixels, alpha included, against tests/golden/goldenName; BRZ_UPDATE_GOLDEN=1 rewrites it.
void ExpectTargetMatchesGolden(const eRenderTarget& target, const std::string& goldenName);

// The word tests put after an object's chunks to see where a read stopped.
inline constexpr uint32_t kTestMarker = 0xCAFEF00D;
// What the object's own Write gives, then the marker.
std::vector<uint8_t> WrittenWithMarker(const cBase& object);
// Reads object from bytes; *atMarker tells whether the marker follows what was read.
bool ReadWithMarker(cBase& object, const std::vector<uint8_t>& bytes, bool* atMarker);

// A video test with the core, texture, generated-texture and material
// classes and the screen programs registered; the device is the test's to start.
class GeneratedTest : public VideoTest {
protected:
    void SetUp() override;
    void TearDown() override;
};

}  // namespace videokit
