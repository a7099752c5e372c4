/*
 * Puts a logging layer between code that draws and the device that does the work, so that a test
 * can check which calls were made and in what order. The class stands in wherever a
 * platform::VideoDevice pointer is expected and keeps three things of its own: the inner device, a
 * reference count and the list of lines. A test drives the code through this object, then reads
 * the list with Lines or empties it with ClearLines before the next step. Calls made straight on
 * the pointer from Inner bypass the log.
 */
#pragma once
// A video device that forwards every call to an inner device and logs one line
// per call: "Call(arguments) = RESULT", states and results by name, resources by
// their creation number ("#3"), never by address.
#include "platform/video/VideoDevice.h"
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace kit {

// Must be created with new and given up through Release: the private destructor means that a local
// variable, a plain std::unique_ptr or a delete from outside does not compile.
class RecordingDevice final : public platform::VideoDevice {
public:
    // Takes over one reference to inner.
    explicit RecordingDevice(platform::VideoDevice* inner) : inner(inner) {}
    // Hands out the stored pointer without adding a reference, so the caller must not release it,
    // and must call AddRef on it to keep it beyond the life of this object.
    platform::VideoDevice* Inner() const { return inner; }
    // Every line, or only those of one call.
    std::vector<std::string> Lines(std::string_view call = {});
    void ClearLines();

    // The wrapper counts its own references in refs, apart from those the inner device counts for
    // itself. A holder of the wrapper therefore pairs AddRef and Release on the wrapper, not on
    // the pointer from Inner.
    uint32_t AddRef() override;
    uint32_t Release() override;
    platform::VideoResult TestCooperativeLevel() override;
    // params is not const, so the inner device is free to change it. The values that were asked
    // for can only be read from it before the call is forwarded; afterwards it may hold adjusted
    // ones.
    platform::VideoResult Reset(platform::VideoPresentParams* params) override;
    platform::VideoResult Present(const platform::VideoRect* sourceRect, const platform::VideoRect* destRect,
                                  uint64_t destWindow) override;
    platform::VideoResult GetDeviceCaps(platform::DeviceCaps* outCaps) override;
    platform::VideoResult GetDisplayMode(uint32_t swapChain, platform::VideoDisplayMode* outMode) override;
    // The two gamma ramp calls return nothing, so they have no VideoResult to give to Log, which
    // requires one. They are the exceptions to the "= RESULT" part of the line format.
    void SetGammaRamp(uint32_t swapChain, uint32_t flags, const platform::VideoGammaRamp* ramp) override;
    void GetGammaRamp(uint32_t swapChain, platform::VideoGammaRamp* outRamp) override;
    // The texture exists only once the inner call has returned, so its creation number cannot be
    // known, or logged, before that. The same order applies to the other Create calls.
    platform::VideoResult CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
                                        platform::VideoFormat format, platform::VideoPool pool,
                                        platform::VideoTexture** outTexture) override;
    platform::VideoResult CreateDepthStencilSurface(uint32_t width, uint32_t height, platform::VideoFormat format,
                                                    uint32_t multiSample, uint32_t multiSampleQuality, bool discard,
                                                    platform::VideoSurface** outSurface) override;
    platform::VideoResult CreateOffscreenPlainSurface(uint32_t width, uint32_t height, platform::VideoFormat format,
                                                      platform::VideoPool pool, platform::VideoSurface** outSurface) override;
    platform::VideoResult CreateVertexBuffer(uint32_t length, uint32_t usage, uint32_t fvf, platform::VideoPool pool,
                                             platform::VideoVertexBuffer** outBuffer) override;
    platform::VideoResult CreateIndexBuffer(uint32_t length, uint32_t usage, platform::VideoFormat format,
                                            platform::VideoPool pool, platform::VideoIndexBuffer** outBuffer) override;
    // No element count is passed, so the end of the array has to be recognisable from the elements
    // themselves. Code that walks elements must stop at that end mark.
    platform::VideoResult CreateVertexDeclaration(const platform::VideoVertexElement* elements,
                                                  platform::VideoVertexLayout** outLayout) override;
    platform::VideoResult GetBackBuffer(uint32_t swapChain, uint32_t index, platform::VideoSurface** outSurface) override;
    platform::VideoResult SetRenderTarget(uint32_t index, platform::VideoSurface* surface) override;
    platform::VideoResult GetRenderTarget(uint32_t index, platform::VideoSurface** outSurface) override;
    platform::VideoResult SetDepthStencilSurface(platform::VideoSurface* surface) override;
    platform::VideoResult GetDepthStencilSurface(platform::VideoSurface** outSurface) override;
    platform::VideoResult BeginScene() override;
    platform::VideoResult EndScene() override;
    platform::VideoResult Clear(uint32_t rectCount, const platform::VideoRect* rects, uint32_t flags, uint32_t color, float z,
                                uint32_t stencil) override;
    platform::VideoResult StretchRect(platform::VideoSurface* source, const platform::VideoRect* sourceRect,
                                      platform::VideoSurface* dest, const platform::VideoRect* destRect,
                                      platform::TextureFilter filter) override;
    platform::VideoResult SetViewport(const platform::VideoViewport* viewport) override;
    // What a getter such as this one writes is known only after the inner call, and should be read
    // for the log only when the result reports success.
    platform::VideoResult GetViewport(platform::VideoViewport* outViewport) override;
    platform::VideoResult SetScissorRect(const platform::VideoRect* rect) override;
    platform::VideoResult GetScissorRect(platform::VideoRect* outRect) override;
    platform::VideoResult SetRenderState(platform::RenderState state, uint32_t value) override;
    platform::VideoResult GetRenderState(platform::RenderState state, uint32_t* outValue) override;
    platform::VideoResult SetSamplerState(uint32_t sampler, platform::SamplerState state, uint32_t value) override;
    platform::VideoResult GetSamplerState(uint32_t sampler, platform::SamplerState state, uint32_t* outValue) override;
    platform::VideoResult SetTextureStageState(uint32_t stage, platform::StageState state, uint32_t value) override;
    platform::VideoResult GetTextureStageState(uint32_t stage, platform::StageState state, uint32_t* outValue) override;
    platform::VideoResult SetTransform(platform::TransformKind kind, const platform::VideoMatrix* matrix) override;
    platform::VideoResult GetTransform(platform::TransformKind kind, platform::VideoMatrix* outMatrix) override;
    platform::VideoResult SetMaterial(const platform::VideoMaterial* material) override;
    platform::VideoResult GetMaterial(platform::VideoMaterial* outMaterial) override;
    platform::VideoResult SetLight(uint32_t index, const platform::VideoLight* light) override;
    platform::VideoResult GetLight(uint32_t index, platform::VideoLight* outLight) override;
    platform::VideoResult LightEnable(uint32_t index, bool enable) override;
    platform::VideoResult GetLightEnable(uint32_t index, bool* outEnable) override;
    // data is a bare pointer whose readable length depends on count alone, so a change that logs
    // the values must derive its loop bound from count.
    platform::VideoResult SetVertexShaderConstantF(uint32_t start, const float* data, uint32_t count) override;
    platform::VideoResult GetVertexShaderConstantF(uint32_t start, float* outData, uint32_t count) override;
    platform::VideoResult SetPixelShaderConstantF(uint32_t start, const float* data, uint32_t count) override;
    platform::VideoResult GetPixelShaderConstantF(uint32_t start, float* outData, uint32_t count) override;
    platform::VideoResult SetTexture(uint32_t stage, platform::VideoTexture* texture) override;
    platform::VideoResult GetTexture(uint32_t stage, platform::VideoTexture** outTexture) override;
    platform::VideoResult SetVertexDeclaration(platform::VideoVertexLayout* layout) override;
    platform::VideoResult GetVertexDeclaration(platform::VideoVertexLayout** outLayout) override;
    platform::VideoResult SetFVF(uint32_t fvf) override;
    platform::VideoResult GetFVF(uint32_t* outFvf) override;
    platform::VideoResult SetStreamSource(uint32_t stream, platform::VideoVertexBuffer* buffer, uint32_t offset,
                                          uint32_t stride) override;
    platform::VideoResult GetStreamSource(uint32_t stream, platform::VideoVertexBuffer** outBuffer, uint32_t* outOffset,
                                          uint32_t* outStride) override;
    platform::VideoResult SetIndices(platform::VideoIndexBuffer* buffer) override;
    platform::VideoResult GetIndices(platform::VideoIndexBuffer** outBuffer) override;
    platform::VideoResult CreateVertexShader(const platform::pipeline::VertexProgram* program,
                                             platform::VideoVertexShader** outShader) override;
    platform::VideoResult CreatePixelShader(const platform::pipeline::PixelProgram* program,
                                            platform::VideoPixelShader** outShader) override;
    platform::VideoResult SetVertexShader(platform::VideoVertexShader* shader) override;
    platform::VideoResult GetVertexShader(platform::VideoVertexShader** outShader) override;
    platform::VideoResult SetPixelShader(platform::VideoPixelShader* shader) override;
    platform::VideoResult GetPixelShader(platform::VideoPixelShader** outShader) override;
    platform::VideoResult DrawPrimitive(platform::PrimitiveKind kind, uint32_t startVertex, uint32_t primitiveCount) override;
    // baseVertex is the one signed argument here and needs a signed conversion when it is turned
    // into text: a base of -1 printed as unsigned 32-bit would read 4294967295.
    platform::VideoResult DrawIndexedPrimitive(platform::PrimitiveKind kind, int32_t baseVertex, uint32_t minIndex,
                                               uint32_t vertexCount, uint32_t startIndex, uint32_t primitiveCount) override;

private:
    // Defaulted, so destroying the object does nothing to inner, which is a raw pointer. The
    // reference taken over by the constructor has to be given back explicitly before the object
    // goes away.
    ~RecordingDevice() override = default;
    // Takes the result and has a VideoResult as its own return type, which lets an override log
    // and return in a single statement. The call name is separate from the argument text because
    // Lines selects by name.
    platform::VideoResult Log(const char* call, const std::string& arguments, platform::VideoResult result);

    // Holds the one reference taken over in the constructor. The constructor adds none, so a
    // caller who wants to go on using the device independently needs a reference of its own.
    platform::VideoDevice* inner;
    // Starts at 1 because the code that creates the object already owns a reference; it calls
    // Release once without a matching AddRef.
    uint32_t refs = 1;
    // Not mutable, so a member function that locks it cannot be const; this is why Lines is not
    // const although it only reports.
    std::mutex mutex;
    // Lines returns a vector by value, so what a test has already fetched stays unchanged when
    // later calls add to this list or ClearLines empties it.
    std::vector<std::string> lines;
};

}  // namespace kit
