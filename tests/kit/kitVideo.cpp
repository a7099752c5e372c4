/*
 * Turns calls on a texture filter and three kinds of material into data that can be compared
 * afterwards. Filter runs go into a counter and a list of output handles, while passes and draws
 * become text lines in the string list a material's log points to. Materials sharing one list
 * therefore leave their lines in call order.
 */
#include "tests/kit/kitVideo.h"

#include <cstdio>

namespace kit {

KIT_IMPLEMENT_CLASS(CountingFilter, eTextureFilter, nullptr, nullptr, 0);
KIT_IMPLEMENT_CLASS(RecordingSpriteMtl, eSpriteMtl, "Materials", "mtl", 0);
KIT_IMPLEMENT_CLASS(RecordingParticleMtl, eParticleSystemMtl, "Materials", "mtl", 0);
KIT_IMPLEMENT_CLASS(RecordingTrailMtl, eGeomTrailMtl, "Materials", "mtl", 0);

void CountingFilter::Apply(const cObjectHandle& output, eCamera*, eScene*) {
    ++applied;
    outputs.push_back(output.value);
}

std::string DescribeDraw(const eCamera* camera, const cMatrix4& world) {
    cMatrix4 identity;
    identity.SetIdentity();
    bool isIdentity = true;
    // The comparison is exact, so an element that is off by rounding already gives "other".
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) isIdentity = isIdentity && world.m[r][c] == identity.m[r][c];
    return std::string(camera != nullptr ? "camera" : "null") + (isIdentity ? " identity" : " other");
}

namespace {

std::string Numbers(float a, float b) {
    char text[48];
    // Each number brings its own leading space and %g drops trailing zeros: 1 and 0.5 give " 1
    // 0.5".
    std::snprintf(text, sizeof text, " %g %g", a, b);
    return text;
}

void Log(std::vector<std::string>* log, const std::string& label, const std::string& line) {
    // With a null list the call simply goes unrecorded.
    if (log != nullptr) log->push_back(label + " " + line);
}

}  // namespace

void RecordingSpriteMtl::BeginPass(eCamera*, eScene*) { Log(log, label, "begin"); }
void RecordingSpriteMtl::EndPass() { Log(log, label, "end"); }
void RecordingSpriteMtl::Draw(eCamera* camera, const cMatrix4& world, const cColor& color, float opacity) {
    char tail[32];
    // The colour is padded to eight hex digits: value 0xFF at opacity 0.5 gives " 000000FF 0.5".
    std::snprintf(tail, sizeof tail, " %08X %g", color.value, opacity);
    Log(log, label, "draw " + DescribeDraw(camera, world) + tail);
}

void RecordingParticleMtl::BeginPass(eCamera*, eScene*) { Log(log, label, "begin"); }
void RecordingParticleMtl::EndPass() { Log(log, label, "end"); }
void RecordingParticleMtl::Draw(eCamera* camera, const cMatrix4& world, float scale, float opacity) {
    Log(log, label, "draw " + DescribeDraw(camera, world) + Numbers(scale, opacity));
}

void RecordingTrailMtl::BeginPass(eCamera*, eScene*) { Log(log, label, "begin"); }
void RecordingTrailMtl::EndPass() { Log(log, label, "end"); }
void RecordingTrailMtl::Draw(eCamera* camera, const cMatrix4& world, float scale, float opacity) {
    Log(log, label, "draw " + DescribeDraw(camera, world) + Numbers(scale, opacity));
}

}  // namespace kit
