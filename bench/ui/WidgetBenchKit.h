#pragma once
// The widget benchmarks' shared pieces: the grid's shape, hashes of the
// presented frame and of recorded sprite draws, solid textures, the classes
// and the software device, and the button grid's cases.
#include "tests/kit/kitSprites.h"

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class eCamera;
class eTextureMap;

namespace widgetbench {

inline constexpr int32_t kRows = 10, kColumns = 20;
inline constexpr int32_t kWidgets = kRows * kColumns;
inline constexpr uint64_t kFnvStart = 1469598103934665603ull;

uint64_t Fnv(uint64_t hash, const void* data, size_t size);
// The presented frame's pixels (kept when asked) and their hash; 0 without a frame.
uint64_t HashFrame(std::vector<uint32_t>* kept = nullptr);
// The recorded draws' matrices, colours and opacities, from hash on.
uint64_t HashDraws(const std::vector<kit::SpriteDrawRecorder::DrawCall>& draws, uint64_t hash = kFnvStart);
// A registered texture of one colour.
std::unique_ptr<eTextureMap> SolidTexture(uint32_t argb, int16_t width = 8, int16_t height = 8);
// Names the check that failed and ends the program.
void Fail(const char* what, int32_t drawn, uint64_t ours, uint64_t baseline);
void RegisterClasses();
// The 640 x 480 software device, made on the first call.
void StartDevice();
// A cleared scene through the camera, and its end.
void BeginScene(eCamera& camera);
void EndScene();
// The recorded cases run before the device exists: with one, every sprite
// also goes to it.
bool DeviceInTheWay(benchmark::State& state, bool recorded);

// The button grid (ButtonBench.cpp): on the device, its baseline, the peer.
void BM_ButtonFrame(benchmark::State& state);
void BM_ButtonBaseline(benchmark::State& state);
void BM_PeerButtons(benchmark::State& state);

}  // namespace widgetbench
