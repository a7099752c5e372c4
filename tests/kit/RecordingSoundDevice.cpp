/*
 * Wraps a sound device and the buffers it creates so that calls on either end up as text in one
 * shared list. CreateSoundBuffer and DuplicateSoundBuffer pass the inner buffer to Wrap, which
 * numbers it and puts a RecordingSoundBuffer around it. That wrapper forwards each playback call
 * first and then sends the device a line starting with "#number ", a prefix that Lines and
 * BufferLines depend on. Every wrapper holds a device reference, so the list outlives the buffers
 * that write to it. The list is guarded by a mutex that is not recursive, so Log must never be
 * called with it held.
 */
#include "tests/kit/RecordingSoundDevice.h"

#include <cstdarg>
#include <cstdio>

namespace kit {

using namespace platform;

namespace {

// The attribute has the compiler check the arguments against the format: the format is parameter 1
// and the values start at parameter 2. It sits on a separate declaration because GCC rejects it in
// this position on a definition.
std::string Text(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Text(const char* format, ...) {
    char buffer[256];
    va_list args;
    va_start(args, format);
    // vsnprintf never writes past the buffer and always terminates it, so a result longer than 255
    // characters is cut. Longer lines are therefore joined with + from several pieces.
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    return buffer;
}

// Joins the names of the set bits in table order, so Primary and Volume together give
// "Primary|Volume". Bits that are not in the table add nothing, and when no name applies the text
// is "0".
std::string FlagText(uint32_t flags) {
    static const struct {
        uint32_t bit;
        const char* name;
    } kNames[] = {{soundbuffer::Primary, "Primary"},
                  {soundbuffer::Control3D, "Control3D"},
                  {soundbuffer::ControlFrequency, "Frequency"},
                  {soundbuffer::ControlPan, "Pan"},
                  {soundbuffer::ControlVolume, "Volume"},
                  {soundbuffer::DeferLocation, "Defer"}};
    std::string text;
    for (const auto& entry : kNames) {
        if ((flags & entry.bit) == 0) continue;
        if (!text.empty()) text += "|";
        text += entry.name;
    }
    return text.empty() ? "0" : text;
}

// Has no reference count of its own: it borrows the inner buffer's count and deletes itself when
// that reaches zero. The creation reference of the inner buffer thus becomes the wrapper's first
// reference.
class RecordingSoundBuffer final : public SoundBuffer {
public:
    // Holds a reference to the device, which logs for it.
    RecordingSoundBuffer(RecordingSoundDevice* device, SoundBuffer* inner, uint32_t number)
        : inner(inner), device(device), number(number) {
        // Runs inside Wrap while the device mutex is held, which works only because the device's
        // AddRef neither locks nor logs.
        device->AddRef();
    }

    SoundBuffer* const inner;

    uint32_t AddRef() override {
        const uint32_t count = inner->AddRef();
        Log(Text("AddRef() = %u", count));
        return count;
    }
    uint32_t Release() override {
        // The order matters. The line is logged while the wrapper and its device still exist,
        // because delete this may drop the last device reference and destroy the log too. count is
        // a local, so it can still be returned afterwards.
        const uint32_t count = inner->Release();
        Log(Text("Release() = %u", count));
        if (count == 0) delete this;
        return count;
    }
    uint32_t GetCreationNumber() const override { return number; }
    SoundResult GetFormat(SoundFormat* outFormat) override {
        const SoundResult result = inner->GetFormat(outFormat);
        std::string detail;
        // The format is read only on success, since a failed call need not have filled it in.
        if (Succeeded(result)) detail.append(" ").append(FormatText(*outFormat));
        return Log("GetFormat()", result, detail);
    }
    SoundResult SetFormat(const SoundFormat& format) override {
        return Log("SetFormat(" + FormatText(format) + ")", inner->SetFormat(format));
    }
    SoundResult GetStatus(uint32_t* outStatus) override {
        const SoundResult result = inner->GetStatus(outStatus);
        return Log("GetStatus()", result, Succeeded(result) ? Text(" %u", *outStatus) : "");
    }
    SoundResult Play(uint32_t flags) override {
        return Log((flags & kSoundPlayLooping) != 0 ? "Play(Looping)" : "Play(0)", inner->Play(flags));
    }
    SoundResult Stop() override { return Log("Stop()", inner->Stop()); }
    SoundResult GetCurrentPosition(uint32_t* outPlay, uint32_t* outWrite) override {
        // A local receives the play position so that the line can show it even when the caller
        // passes null for outPlay.
        uint32_t play = 0;
        const SoundResult result = inner->GetCurrentPosition(&play, outWrite);
        if (outPlay != nullptr) *outPlay = play;
        return Log("GetCurrentPosition()", result, Succeeded(result) ? Text(" %u", play) : "");
    }
    SoundResult SetCurrentPosition(uint32_t byteOffset) override {
        return Log(Text("SetCurrentPosition(%u)", byteOffset), inner->SetCurrentPosition(byteOffset));
    }
    SoundResult SetVolume(int32_t volume) override {
        return Log(Text("SetVolume(%d)", volume), inner->SetVolume(volume));
    }
    SoundResult GetVolume(int32_t* outVolume) override {
        const SoundResult result = inner->GetVolume(outVolume);
        return Log("GetVolume()", result, Succeeded(result) ? Text(" %d", *outVolume) : "");
    }
    SoundResult SetPan(int32_t pan) override { return Log(Text("SetPan(%d)", pan), inner->SetPan(pan)); }
    SoundResult GetPan(int32_t* outPan) override {
        const SoundResult result = inner->GetPan(outPan);
        return Log("GetPan()", result, Succeeded(result) ? Text(" %d", *outPan) : "");
    }
    SoundResult SetFrequency(uint32_t hz) override {
        return Log(Text("SetFrequency(%u)", hz), inner->SetFrequency(hz));
    }
    SoundResult GetFrequency(uint32_t* outHz) override {
        const SoundResult result = inner->GetFrequency(outHz);
        return Log("GetFrequency()", result, Succeeded(result) ? Text(" %u", *outHz) : "");
    }
    SoundResult Lock(uint32_t offset, uint32_t bytes, void** outRegion1, uint32_t* outBytes1, void** outRegion2,
                     uint32_t* outBytes2, uint32_t flags) override {
        // Logs the requested range, not the regions handed back, whose addresses could differ from
        // run to run.
        return Log(Text("Lock(%u, %u, %s)", offset, bytes, (flags & kSoundLockEntireBuffer) != 0 ? "Entire" : "0"),
                   inner->Lock(offset, bytes, outRegion1, outBytes1, outRegion2, outBytes2, flags));
    }
    SoundResult Unlock(void* region1, uint32_t bytes1, void* region2, uint32_t bytes2) override {
        return Log(Text("Unlock(%u, %u)", bytes1, bytes2), inner->Unlock(region1, bytes1, region2, bytes2));
    }

private:
    // Pairs with the AddRef in the constructor and may destroy the device if this was its last
    // reference.
    ~RecordingSoundBuffer() override { device->Release(); }

    // The inner call is an argument here, so it has finished before the line is written, and no
    // lock is held while it runs.
    SoundResult Log(const std::string& call, SoundResult result, const std::string& detail = "") {
        device->Log(Text("#%u ", number) + call + " = " + SoundResultName(result) + detail);
        return result;
    }
    void Log(const std::string& text) { device->Log(Text("#%u ", number) + text); }

    RecordingSoundDevice* const device;
    const uint32_t number;
};

// A null pointer or a buffer of another class fails the cast and comes back unchanged. No
// reference is added.
SoundBuffer* Unwrap(SoundBuffer* buffer) {
    auto* recording = dynamic_cast<RecordingSoundBuffer*>(buffer);
    return recording != nullptr ? recording->inner : buffer;
}

}  // namespace

std::string FormatText(const SoundFormat& format) {
    std::string text = format.formatTag == kSoundFormatPcm ? "PCM" : Text("tag %u", format.formatTag);
    text += Text(" %ux%u %u", format.channels, format.bitsPerSample, format.samplesPerSecond);
    // Shows the alignment only when it differs from the computed one: 2 channels of 16 bits give
    // 4, so an align of 4 is left out and 2 adds " align 2". The division drops remainders, so 1
    // channel of 4 bits computes to 0.
    if (format.blockAlign != format.channels * format.bitsPerSample / 8) text += Text(" align %u", format.blockAlign);
    return text;
}

RecordingSoundDevice::~RecordingSoundDevice() {
    inner->Release();
}

std::vector<std::string> RecordingSoundDevice::Lines(std::string_view call) {
    std::lock_guard<std::mutex> hold(mutex);
    if (call.empty()) return lines;
    std::vector<std::string> matching;
    for (const std::string& line : lines) {
        std::string_view rest = line;
        // Skips the buffer prefix: in "#12 Stop()" the space is at 3, so 4 characters go. Without
        // a space, npos + 1 wraps to 0 and nothing is removed.
        if (!rest.empty() && rest[0] == '#') rest.remove_prefix(std::min(rest.size(), rest.find(' ') + 1));
        // Requiring "(" right after the name keeps "Set" from matching "SetPan(". The size test
        // comes first so that the index is valid.
        if (rest.size() > call.size() && rest.compare(0, call.size(), call) == 0 && rest[call.size()] == '(') {
            matching.push_back(line);
        }
    }
    return matching;
}

std::vector<std::string> RecordingSoundDevice::BufferLines(uint32_t number) {
    // The trailing space keeps buffer 1 from matching lines of buffer 12. The line that created
    // the buffer is not included, as it carries the number at its end.
    const std::string tag = Text("#%u ", number);
    std::lock_guard<std::mutex> hold(mutex);
    std::vector<std::string> matching;
    for (const std::string& line : lines) {
        if (line.compare(0, tag.size(), tag) == 0) matching.push_back(line.substr(tag.size()));
    }
    return matching;
}

void RecordingSoundDevice::ClearLines() {
    std::lock_guard<std::mutex> hold(mutex);
    lines.clear();
}

void RecordingSoundDevice::Log(std::string line) {
    std::lock_guard<std::mutex> hold(mutex);
    lines.push_back(std::move(line));
}

uint32_t RecordingSoundDevice::AddRef() {
    return references.fetch_add(1) + 1;
}

uint32_t RecordingSoundDevice::Release() {
    // Only the thread that takes the count from 1 to 0 sees left as 0, so the delete happens once.
    // The local is returned because members are gone by then.
    const uint32_t left = references.fetch_sub(1) - 1;
    if (left == 0) delete this;
    return left;
}

SoundResult RecordingSoundDevice::SetCooperativeLevel(Window* window, uint32_t level) {
    const SoundResult result = inner->SetCooperativeLevel(window, level);
    Log(Text("SetCooperativeLevel(%u) = %s", level, SoundResultName(result)));
    return result;
}

// Leaves the number at 0 when nothing was wrapped, which the callers read as a sign to omit the
// "-> #" part. The result passes through unchanged.
SoundResult RecordingSoundDevice::Wrap(SoundResult result, SoundBuffer* made, SoundBuffer** outBuffer,
                                       uint32_t* outNumber) {
    *outNumber = 0;
    if (outBuffer != nullptr) *outBuffer = nullptr;
    if (!Succeeded(result) || made == nullptr || outBuffer == nullptr) return result;
    // Covers both the increment and its use, so two threads creating buffers cannot get the same
    // number. It is released on return, before the caller logs.
    std::lock_guard<std::mutex> hold(mutex);
    *outNumber = ++created;
    *outBuffer = new RecordingSoundBuffer(this, made, created);
    return result;
}

SoundResult RecordingSoundDevice::CreateSoundBuffer(const SoundBufferDesc& desc, SoundBuffer** outBuffer) {
    SoundBuffer* made = nullptr;
    uint32_t number = 0;
    const SoundResult innerResult = inner->CreateSoundBuffer(desc, &made);
    const SoundResult result = Wrap(innerResult, made, outBuffer, &number);
    std::string line = "CreateSoundBuffer(" + FlagText(desc.flags);
    // A primary buffer is logged by its flags alone; others add size and format, as in
    // "CreateSoundBuffer(Volume, 8820, PCM 2x16 44100)".
    if ((desc.flags & soundbuffer::Primary) == 0) line += Text(", %u, ", desc.bytes) + FormatText(desc.format);
    line += ") = " + std::string(SoundResultName(result));
    if (number != 0) line += Text(" -> #%u", number);
    Log(line);
    return result;
}

SoundResult RecordingSoundDevice::DuplicateSoundBuffer(SoundBuffer* original, SoundBuffer** outBuffer) {
    SoundBuffer* made = nullptr;
    uint32_t number = 0;
    // The inner device must be given its own buffer, not the wrapper. The log line still uses the
    // wrapper's number, or #0 for a null original.
    const SoundResult innerResult = inner->DuplicateSoundBuffer(Unwrap(original), &made);
    const SoundResult result = Wrap(innerResult, made, outBuffer, &number);
    std::string line = Text("DuplicateSoundBuffer(#%u) = %s", original != nullptr ? original->GetCreationNumber() : 0,
                            SoundResultName(result));
    if (number != 0) line += Text(" -> #%u", number);
    Log(line);
    return result;
}

}  // namespace kit
