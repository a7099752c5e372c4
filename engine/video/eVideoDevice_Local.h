#pragma once
// Helpers the video units share: option and setting parsing, chunk opening,
// fatal ends.
#include <cstdint>

namespace platform {
struct VideoPresentParams;
}
class cChunkReader;
class cObjectStream;

// The option's value as a number; false (with a log line when the option is
// there but is no number) otherwise. Parsing uses the C locale.
bool ReadIntOption(const char* name, int32_t* outValue);
bool ReadFloatOption(const char* name, float* outValue);
bool HasOption(const char* name);
[[noreturn]] void VideoFatal(const char* text);
// Opens a chunk whose version lies in [oldest, newest]; any other version is
// logged under what, skipped, and fails.
[[nodiscard]] bool OpenVideoChunk(cChunkReader& chunk, cObjectStream& stream, uint32_t oldest, uint32_t newest,
                                  const char* what);
// The present parameters for the main window's state: a 60 Hz refresh only
// for a full-screen start-up, the 16-bit depth format under "z16".
void BuildPresentParams(bool fullScreen, bool startUp, int32_t width, int32_t height,
                        platform::VideoPresentParams* outParams);
