/*
 * Wraps another video device: each call is forwarded to inner, then written down as one text line
 * of name, arguments and result. The helpers at the top turn resources, rectangles and state
 * numbers into text, and Log puts the line together, stores it and returns the result so that a
 * method can pass it straight on. Calls that hand out a resource run the inner call first, because
 * the line also names what came back. The lines and the reference count share one mutex, which is
 * not held during the inner calls.
 */
#include "tests/kit/RecordingDevice.h"
#include "platform/video/DefaultStates.h"
#include <cstdarg>
#include <cstdio>

namespace kit {

using namespace platform;

namespace {

// Declared apart from the definition because GCC does not accept the attribute after the
// parameters of a definition. With it the compiler checks the arguments against the format.
std::string Text(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Text(const char* format, ...) {
    char buffer[256];
    va_list args;
    va_start(args, format);
    // vsnprintf cuts longer text to 255 characters and still terminates it. The limit holds for
    // each piece, not for the line, since the pieces are joined as strings.
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    return buffer;
}

// Uses the creation number and not the address, which could change from run to run. Resource 7
// reads "#7", a null pointer "null".
std::string Id(VideoResource* resource) { return resource ? Text("#%u", resource->GetCreationNumber()) : "null"; }
// The part of a line that names a resource handed out, such as " -> #7". The order of the tests
// matters: the out pointer is read only after a success and only if the caller gave one. A
// failure, or a success that yields null, adds nothing.
template <class T>
std::string Out(VideoResult result, T** out) {
    return Succeeded(result) && out && *out ? " -> " + Id(*out) : "";
}
// Prints the edges as left, top, right, bottom, not as a position and size.
std::string Rect(const VideoRect* r) {
    return r ? Text("(%d, %d, %d, %d)", r->left, r->top, r->right, r->bottom) : "null";
}
// Uses the name from the table of defaults. A state the table lacks is printed as its number, so
// an unknown value still gives a readable line. The two overloads below do the same with their own
// tables.
std::string State(RenderState state) {
    const RenderStateDefault* entry = FindRenderState(uint32_t(state));
    return entry ? entry->name : Text("%u", uint32_t(state));
}
std::string State(SamplerState state) {
    const SamplerStateDefault* entry = FindSamplerState(uint32_t(state));
    return entry ? entry->name : Text("%u", uint32_t(state));
}
std::string State(StageState state) {
    const StageStateDefault* entry = FindStageState(uint32_t(state));
    return entry ? entry->name : Text("%u", uint32_t(state));
}

}  // namespace

// An empty call name gives every line, otherwise those of exactly that call, oldest first. The
// result is a copy, so later calls on the device do not change it.
std::vector<std::string> RecordingDevice::Lines(std::string_view call) {
    std::lock_guard<std::mutex> hold(mutex);
    if (call.empty()) return lines;
    std::vector<std::string> matching;
    for (const std::string& line : lines) {
        // The bracket after the name must match too. Without it "SetTexture" would also pick up
        // the lines of SetTextureStageState.
        if (line.size() > call.size() && line.compare(0, call.size(), call) == 0 && line[call.size()] == '(') {
            matching.push_back(line);
        }
    }
    return matching;
}

void RecordingDevice::ClearLines() {
    std::lock_guard<std::mutex> hold(mutex);
    lines.clear();
}

// Takes the mutex itself, so no caller may hold it. Arguments "0, #5" for SetTexture give
// "SetTexture(0, #5) = " and then the name of the result. When several threads use the device,
// lines stand in the order they reach this lock, which need not be the order in which the inner
// calls finished.
VideoResult RecordingDevice::Log(const char* call, const std::string& arguments, VideoResult result) {
    std::lock_guard<std::mutex> hold(mutex);
    lines.push_back(std::string(call) + "(" + arguments + ") = " + VideoResultName(result));
    return result;
}

// The wrapper keeps its own count; taking a reference here adds none to the inner device.
uint32_t RecordingDevice::AddRef() {
    std::lock_guard<std::mutex> hold(mutex);
    return ++refs;
}

uint32_t RecordingDevice::Release() {
    // The count is copied out under the lock, because after the block another thread may change
    // it, or the object may be gone.
    uint32_t left;
    {
        std::lock_guard<std::mutex> hold(mutex);
        left = --refs;
    }
    // Must stand outside the block above: the mutex is a member, and deleting the object while the
    // guard holds it would destroy a locked mutex. The inner device gives up one reference here,
    // at the end, and not one for each Release.
    if (left == 0) {
        inner->Release();
        delete this;
    }
    return left;
}

// The inner call is an argument of Log, so it has finished before the line is added. The methods
// below written this way share that order.
VideoResult RecordingDevice::TestCooperativeLevel() { return Log("TestCooperativeLevel", "", inner->TestCooperativeLevel()); }

VideoResult RecordingDevice::Reset(VideoPresentParams* params) {
    // The text is made before the inner call and so shows the values the caller passed, even if
    // the device writes to params. A 640 by 480 window reads "640 x 480, windowed".
    const std::string args = params ? Text("%u x %u, %s", params->backBufferWidth, params->backBufferHeight,
                                           params->windowed ? "windowed" : "full screen")
                                    : "null";
    return Log("Reset", args, inner->Reset(params));
}

// The line shows both rectangles but not destWindow, which is only passed on.
VideoResult RecordingDevice::Present(const VideoRect* sourceRect, const VideoRect* destRect, uint64_t destWindow) {
    return Log("Present", Rect(sourceRect) + ", " + Rect(destRect), inner->Present(sourceRect, destRect, destWindow));
}

VideoResult RecordingDevice::GetDeviceCaps(DeviceCaps* outCaps) { return Log("GetDeviceCaps", "", inner->GetDeviceCaps(outCaps)); }

VideoResult RecordingDevice::GetDisplayMode(uint32_t swapChain, VideoDisplayMode* outMode) {
    return Log("GetDisplayMode", Text("%u", swapChain), inner->GetDisplayMode(swapChain, outMode));
}

// The inner call returns nothing, so the line carries Ok as a fixed result and says nothing about
// whether the ramp took effect. The same goes for GetGammaRamp.
void RecordingDevice::SetGammaRamp(uint32_t swapChain, uint32_t flags, const VideoGammaRamp* ramp) {
    inner->SetGammaRamp(swapChain, flags, ramp);
    (void)Log("SetGammaRamp", Text("%u, %u, %s", swapChain, flags, ramp ? "ramp" : "null"), VideoResult::Ok);
}

void RecordingDevice::GetGammaRamp(uint32_t swapChain, VideoGammaRamp* outRamp) {
    inner->GetGammaRamp(swapChain, outRamp);
    (void)Log("GetGammaRamp", Text("%u", swapChain), VideoResult::Ok);
}

VideoResult RecordingDevice::CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
                                           VideoFormat format, VideoPool pool, VideoTexture** outTexture) {
    // Runs as a statement of its own, not as an argument of Log: C++ leaves the order of arguments
    // open, and Out must read outTexture after the device has filled it. The other methods that
    // hand out resources follow the same pattern.
    const VideoResult result = inner->CreateTexture(width, height, levels, usage, format, pool, outTexture);
    return Log("CreateTexture",
               Text("%u, %u, %u, 0x%X, %s, %s", width, height, levels, usage, VideoFormatName(format), VideoPoolName(pool)) +
                   Out(result, outTexture),
               result);
}

VideoResult RecordingDevice::CreateOffscreenPlainSurface(uint32_t width, uint32_t height, VideoFormat format,
                                                        VideoPool pool, VideoSurface** outSurface) {
    const VideoResult result = inner->CreateOffscreenPlainSurface(width, height, format, pool, outSurface);
    return Log("CreateOffscreenPlainSurface",
               Text("%u, %u, %s, %s", width, height, VideoFormatName(format), VideoPoolName(pool)) + Out(result, outSurface),
               result);
}

VideoResult RecordingDevice::CreateDepthStencilSurface(uint32_t width, uint32_t height, VideoFormat format,
                                                       uint32_t multiSample, uint32_t multiSampleQuality, bool discard,
                                                       VideoSurface** outSurface) {
    const VideoResult result =
        inner->CreateDepthStencilSurface(width, height, format, multiSample, multiSampleQuality, discard, outSurface);
    // The multisample settings and the discard flag are passed on but left out of the line, so two
    // calls that differ only there log alike apart from the surface number.
    return Log("CreateDepthStencilSurface", Text("%u, %u, %s", width, height, VideoFormatName(format)) + Out(result, outSurface),
               result);
}

VideoResult RecordingDevice::CreateVertexBuffer(uint32_t length, uint32_t usage, uint32_t fvf, VideoPool pool,
                                                VideoVertexBuffer** outBuffer) {
    const VideoResult result = inner->CreateVertexBuffer(length, usage, fvf, pool, outBuffer);
    return Log("CreateVertexBuffer", Text("%u, 0x%X, 0x%X, %s", length, usage, fvf, VideoPoolName(pool)) + Out(result, outBuffer),
               result);
}

VideoResult RecordingDevice::CreateIndexBuffer(uint32_t length, uint32_t usage, VideoFormat format, VideoPool pool,
                                               VideoIndexBuffer** outBuffer) {
    const VideoResult result = inner->CreateIndexBuffer(length, usage, format, pool, outBuffer);
    return Log("CreateIndexBuffer",
               Text("%u, 0x%X, %s, %s", length, usage, VideoFormatName(format), VideoPoolName(pool)) + Out(result, outBuffer),
               result);
}

// Logs how many elements there are, not what they hold.
VideoResult RecordingDevice::CreateVertexDeclaration(const VideoVertexElement* elements, VideoVertexLayout** outLayout) {
    const VideoResult result = inner->CreateVertexDeclaration(elements, outLayout);
    // Counts up to the end marker, which is not included. The limit is tested before the element
    // is read, so a list without a marker is read for 16 entries at most. A null list counts 0.
    uint32_t count = 0;
    while (elements && count < 16 && elements[count].stream != kDeclEndStream) ++count;
    return Log("CreateVertexDeclaration", Text("%u elements", count) + Out(result, outLayout), result);
}

VideoResult RecordingDevice::GetBackBuffer(uint32_t swapChain, uint32_t index, VideoSurface** outSurface) {
    const VideoResult result = inner->GetBackBuffer(swapChain, index, outSurface);
    return Log("GetBackBuffer", Text("%u, %u", swapChain, index) + Out(result, outSurface), result);
}

// A null surface is logged as "null" and still forwarded; the inner device decides what it means.
VideoResult RecordingDevice::SetRenderTarget(uint32_t index, VideoSurface* surface) {
    return Log("SetRenderTarget", Text("%u, ", index) + Id(surface), inner->SetRenderTarget(index, surface));
}

VideoResult RecordingDevice::GetRenderTarget(uint32_t index, VideoSurface** outSurface) {
    const VideoResult result = inner->GetRenderTarget(index, outSurface);
    return Log("GetRenderTarget", Text("%u", index) + Out(result, outSurface), result);
}

VideoResult RecordingDevice::SetDepthStencilSurface(VideoSurface* surface) {
    return Log("SetDepthStencilSurface", Id(surface), inner->SetDepthStencilSurface(surface));
}

// With no arguments, the resource follows the opening bracket directly: surface 4 gives
// "GetDepthStencilSurface( -> #4)".
VideoResult RecordingDevice::GetDepthStencilSurface(VideoSurface** outSurface) {
    const VideoResult result = inner->GetDepthStencilSurface(outSurface);
    return Log("GetDepthStencilSurface", Out(result, outSurface), result);
}

VideoResult RecordingDevice::BeginScene() { return Log("BeginScene", "", inner->BeginScene()); }
VideoResult RecordingDevice::EndScene() { return Log("EndScene", "", inner->EndScene()); }

VideoResult RecordingDevice::Clear(uint32_t rectCount, const VideoRect* rects, uint32_t flags, uint32_t color, float z,
                                   uint32_t stencil) {
    // Shows the first rectangle only; the count in front tells whether there were more. A count of
    // 0 or a null list reads "null", and the list is not touched then.
    std::string args = Text("%u, ", rectCount) + (rectCount && rects ? Rect(rects) : Rect(nullptr));
    // Clearing target and depth to opaque black and 1 without rectangles gives "0, null,
    // TARGET|ZBUFFER, 0xFF000000, 1, 0". Flag bits other than these three are forwarded but not
    // shown.
    args += Text(", %s%s%s, 0x%08X, %g, %u", (flags & clearflags::Target) ? "TARGET" : "",
                 (flags & clearflags::ZBuffer) ? "|ZBUFFER" : "", (flags & clearflags::Stencil) ? "|STENCIL" : "", color,
                 z, stencil);
    return Log("Clear", args, inner->Clear(rectCount, rects, flags, color, z, stencil));
}

VideoResult RecordingDevice::StretchRect(VideoSurface* source, const VideoRect* sourceRect, VideoSurface* dest,
                                         const VideoRect* destRect, TextureFilter filter) {
    // Source and its rectangle come first, then destination and its rectangle, and last the filter
    // as a number.
    return Log("StretchRect", Id(source) + ", " + Rect(sourceRect) + ", " + Id(dest) + ", " + Rect(destRect) +
                                  Text(", %u", uint32_t(filter)),
               inner->StretchRect(source, sourceRect, dest, destRect, filter));
}

VideoResult RecordingDevice::SetViewport(const VideoViewport* v) {
    // Position and size come first, then the depth range: a full 640 by 480 view reads "0, 0, 640,
    // 480, 0, 1".
    const std::string args = v ? Text("%u, %u, %u, %u, %g, %g", v->x, v->y, v->width, v->height, v->minZ, v->maxZ) : "null";
    return Log("SetViewport", args, inner->SetViewport(v));
}

VideoResult RecordingDevice::GetViewport(VideoViewport* outViewport) { return Log("GetViewport", "", inner->GetViewport(outViewport)); }

VideoResult RecordingDevice::SetScissorRect(const VideoRect* rect) {
    return Log("SetScissorRect", Rect(rect), inner->SetScissorRect(rect));
}

VideoResult RecordingDevice::GetScissorRect(VideoRect* outRect) { return Log("GetScissorRect", "", inner->GetScissorRect(outRect)); }

// The state appears by name where the table knows it, the value in plain decimal whatever it
// means: a value of 0xFF000000 reads 4278190080.
VideoResult RecordingDevice::SetRenderState(RenderState state, uint32_t value) {
    return Log("SetRenderState", State(state) + Text(", %u", value), inner->SetRenderState(state, value));
}

// Only the question is logged. The value that came back goes to the caller and does not appear in
// the line, as in the two other state getters.
VideoResult RecordingDevice::GetRenderState(RenderState state, uint32_t* outValue) {
    return Log("GetRenderState", State(state), inner->GetRenderState(state, outValue));
}

// The sampler number leads the line, so a test can tell apart the same state set on different
// samplers.
VideoResult RecordingDevice::SetSamplerState(uint32_t sampler, SamplerState state, uint32_t value) {
    return Log("SetSamplerState", Text("%u, ", sampler) + State(state) + Text(", %u", value),
               inner->SetSamplerState(sampler, state, value));
}

VideoResult RecordingDevice::GetSamplerState(uint32_t sampler, SamplerState state, uint32_t* outValue) {
    return Log("GetSamplerState", Text("%u, ", sampler) + State(state), inner->GetSamplerState(sampler, state, outValue));
}

VideoResult RecordingDevice::SetTextureStageState(uint32_t stage, StageState state, uint32_t value) {
    return Log("SetTextureStageState", Text("%u, ", stage) + State(state) + Text(", %u", value),
               inner->SetTextureStageState(stage, state, value));
}

VideoResult RecordingDevice::GetTextureStageState(uint32_t stage, StageState state, uint32_t* outValue) {
    return Log("GetTextureStageState", Text("%u, ", stage) + State(state), inner->GetTextureStageState(stage, state, outValue));
}

// Logs which transform was set but not the matrix, so a test that needs the numbers must ask the
// device for them.
VideoResult RecordingDevice::SetTransform(TransformKind kind, const VideoMatrix* matrix) {
    return Log("SetTransform", Text("%u", uint32_t(kind)), inner->SetTransform(kind, matrix));
}

VideoResult RecordingDevice::GetTransform(TransformKind kind, VideoMatrix* outMatrix) {
    return Log("GetTransform", Text("%u", uint32_t(kind)), inner->GetTransform(kind, outMatrix));
}

// Without arguments in the line, all that can be seen is that a material was set, and with what
// result.
VideoResult RecordingDevice::SetMaterial(const VideoMaterial* material) { return Log("SetMaterial", "", inner->SetMaterial(material)); }
VideoResult RecordingDevice::GetMaterial(VideoMaterial* outMaterial) { return Log("GetMaterial", "", inner->GetMaterial(outMaterial)); }

// As with transforms, the index is logged and the contents of the light are not.
VideoResult RecordingDevice::SetLight(uint32_t index, const VideoLight* light) {
    return Log("SetLight", Text("%u", index), inner->SetLight(index, light));
}

VideoResult RecordingDevice::GetLight(uint32_t index, VideoLight* outLight) {
    return Log("GetLight", Text("%u", index), inner->GetLight(index, outLight));
}

VideoResult RecordingDevice::LightEnable(uint32_t index, bool enable) {
    // The flag is printed as 1 or 0.
    return Log("LightEnable", Text("%u, %d", index, int(enable)), inner->LightEnable(index, enable));
}

VideoResult RecordingDevice::GetLightEnable(uint32_t index, bool* outEnable) {
    return Log("GetLightEnable", Text("%u", index), inner->GetLightEnable(index, outEnable));
}

// Logs the range, first register and count, without the floats. The three other constant calls log
// the same two numbers.
VideoResult RecordingDevice::SetVertexShaderConstantF(uint32_t start, const float* data, uint32_t count) {
    return Log("SetVertexShaderConstantF", Text("%u, %u", start, count), inner->SetVertexShaderConstantF(start, data, count));
}

VideoResult RecordingDevice::GetVertexShaderConstantF(uint32_t start, float* outData, uint32_t count) {
    return Log("GetVertexShaderConstantF", Text("%u, %u", start, count), inner->GetVertexShaderConstantF(start, outData, count));
}

VideoResult RecordingDevice::SetPixelShaderConstantF(uint32_t start, const float* data, uint32_t count) {
    return Log("SetPixelShaderConstantF", Text("%u, %u", start, count), inner->SetPixelShaderConstantF(start, data, count));
}

VideoResult RecordingDevice::GetPixelShaderConstantF(uint32_t start, float* outData, uint32_t count) {
    return Log("GetPixelShaderConstantF", Text("%u, %u", start, count), inner->GetPixelShaderConstantF(start, outData, count));
}

// Unbinding shows as a null texture: "SetTexture(0, null)".
VideoResult RecordingDevice::SetTexture(uint32_t stage, VideoTexture* texture) {
    return Log("SetTexture", Text("%u, ", stage) + Id(texture), inner->SetTexture(stage, texture));
}

// If the call succeeds with no texture bound, the line has no arrow, just as after a failure; the
// result at its end tells the two apart.
VideoResult RecordingDevice::GetTexture(uint32_t stage, VideoTexture** outTexture) {
    const VideoResult result = inner->GetTexture(stage, outTexture);
    return Log("GetTexture", Text("%u", stage) + Out(result, outTexture), result);
}

VideoResult RecordingDevice::SetVertexDeclaration(VideoVertexLayout* layout) {
    return Log("SetVertexDeclaration", Id(layout), inner->SetVertexDeclaration(layout));
}

VideoResult RecordingDevice::GetVertexDeclaration(VideoVertexLayout** outLayout) {
    const VideoResult result = inner->GetVertexDeclaration(outLayout);
    return Log("GetVertexDeclaration", Out(result, outLayout), result);
}

// In hex, as in CreateVertexBuffer, so the vertex formats in the two lines can be compared as
// text.
VideoResult RecordingDevice::SetFVF(uint32_t fvf) { return Log("SetFVF", Text("0x%X", fvf), inner->SetFVF(fvf)); }
VideoResult RecordingDevice::GetFVF(uint32_t* outFvf) { return Log("GetFVF", "", inner->GetFVF(outFvf)); }

VideoResult RecordingDevice::SetStreamSource(uint32_t stream, VideoVertexBuffer* buffer, uint32_t offset, uint32_t stride) {
    // The order is stream, buffer, offset, stride: buffer 3 on stream 0 with stride 24 reads "0,
    // #3, 0, 24".
    return Log("SetStreamSource", Text("%u, ", stream) + Id(buffer) + Text(", %u, %u", offset, stride),
               inner->SetStreamSource(stream, buffer, offset, stride));
}

VideoResult RecordingDevice::GetStreamSource(uint32_t stream, VideoVertexBuffer** outBuffer, uint32_t* outOffset,
                                             uint32_t* outStride) {
    const VideoResult result = inner->GetStreamSource(stream, outBuffer, outOffset, outStride);
    // Offset and stride are filled in for the caller but not logged; only the buffer is named.
    return Log("GetStreamSource", Text("%u", stream) + Out(result, outBuffer), result);
}

VideoResult RecordingDevice::SetIndices(VideoIndexBuffer* buffer) { return Log("SetIndices", Id(buffer), inner->SetIndices(buffer)); }

VideoResult RecordingDevice::GetIndices(VideoIndexBuffer** outBuffer) {
    const VideoResult result = inner->GetIndices(outBuffer);
    return Log("GetIndices", Out(result, outBuffer), result);
}

// Programs are native objects: logged only as present or absent.
VideoResult RecordingDevice::CreateVertexShader(const platform::pipeline::VertexProgram* program,
                                                VideoVertexShader** outShader) {
    const VideoResult result = inner->CreateVertexShader(program, outShader);
    // The number after the arrow is what ties a later SetVertexShader line to this program.
    return Log("CreateVertexShader", std::string(program ? "program" : "null") + Out(result, outShader), result);
}

VideoResult RecordingDevice::CreatePixelShader(const platform::pipeline::PixelProgram* program,
                                               VideoPixelShader** outShader) {
    const VideoResult result = inner->CreatePixelShader(program, outShader);
    return Log("CreatePixelShader", std::string(program ? "program" : "null") + Out(result, outShader), result);
}

// Null is logged as "null" and forwarded like any other value.
VideoResult RecordingDevice::SetVertexShader(VideoVertexShader* shader) {
    return Log("SetVertexShader", Id(shader), inner->SetVertexShader(shader));
}

VideoResult RecordingDevice::GetVertexShader(VideoVertexShader** outShader) {
    const VideoResult result = inner->GetVertexShader(outShader);
    return Log("GetVertexShader", Out(result, outShader), result);
}

VideoResult RecordingDevice::SetPixelShader(VideoPixelShader* shader) {
    return Log("SetPixelShader", Id(shader), inner->SetPixelShader(shader));
}

VideoResult RecordingDevice::GetPixelShader(VideoPixelShader** outShader) {
    const VideoResult result = inner->GetPixelShader(outShader);
    return Log("GetPixelShader", Out(result, outShader), result);
}

// The primitive kind is logged as its number, followed by the first vertex and the count of
// primitives, not of vertices.
VideoResult RecordingDevice::DrawPrimitive(PrimitiveKind kind, uint32_t startVertex, uint32_t primitiveCount) {
    return Log("DrawPrimitive", Text("%u, %u, %u", uint32_t(kind), startVertex, primitiveCount),
               inner->DrawPrimitive(kind, startVertex, primitiveCount));
}

VideoResult RecordingDevice::DrawIndexedPrimitive(PrimitiveKind kind, int32_t baseVertex, uint32_t minIndex,
                                                  uint32_t vertexCount, uint32_t startIndex, uint32_t primitiveCount) {
    return Log("DrawIndexedPrimitive",
               Text("%u, %d, %u, %u, %u, %u", uint32_t(kind), baseVertex, minIndex, vertexCount, startIndex, primitiveCount),
               inner->DrawIndexedPrimitive(kind, baseVertex, minIndex, vertexCount, startIndex, primitiveCount));
}

}  // namespace kit
