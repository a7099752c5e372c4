#pragma once
// The interface goldens' frame: the software device at 64 x 48 with the
// material classes and programs registered, a 2-D camera of one unit per
// pixel half a unit off the origin, solid sprites over the standard sprite
// material, and a check of every pixel against the colour a test computes.
#include "engine/geometry/eSprite.h"
#include "engine/video/eCamera.h"
#include "engine/video/eTexture.h"
#include "engine/video/materials/eStandardMtl.h"
#include "tests/engine/video/VideoTestKit.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace uikit {

inline constexpr int kGoldenWidth = 64, kGoldenHeight = 48;

// [left, right) x [bottom, top) of the interface plane.
struct Rect {
    float left, bottom, right, top;
    Rect Moved(float dx, float dy) const { return {left + dx, bottom + dy, right + dx, top + dy}; }
    // The camera sits half a unit right of and above the origin, so pixel
    // (i, j) (rows from the top) sees (i - 31.5, 24.5 - j).
    bool Covers(int i, int j) const {
        const float x = float(i) - 31.5f, y = 24.5f - float(j);
        return x > left && x < right && y > bottom && y < top;
    }
};

class InterfaceGolden : public videokit::VideoTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // A fresh device and the camera applied; the scene begun and cleared.
    void Start(uint32_t clear);
    // Ends the frame, checks it against the golden, releases the device and
    // gives its pixels.
    std::vector<uint32_t> Finish(const std::string& golden);
    // Every pixel within tolerance per channel of the colour expected of it;
    // one failure names the first wrong pixel and the count.
    static void ExpectPixels(const std::vector<uint32_t>& frame, const std::string& name,
                             const std::function<uint32_t(int, int)>& expected, int tolerance = 0);
    // A registered sprite of the size over a 2 x 2 texture of one colour.
    eSprite* Solid(uint32_t colour, float width = 2.0f, float height = 2.0f);
    // A registered standard sprite material over the texture.
    eStandardSpriteMtl* MaterialOver(std::unique_ptr<eTextureMap> texture);

    eCamera camera;
    std::vector<std::unique_ptr<eTextureMap>> textures;
    std::vector<std::unique_ptr<eStandardSpriteMtl>> materials;
    std::vector<std::unique_ptr<eSprite>> sprites;
};

}  // namespace uikit
