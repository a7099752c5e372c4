#pragma once
// A bounded run of the program (demo runs, end-to-end tests): after a given
// number of frames the last one is written as a picture and the program
// quits as a window close makes it quit. Read once at start-up from the
// environment: BRAZENFALL_FRAMES (frames, a decimal in 1 to 10^7),
// BRAZENFALL_DUMP_LAST (the picture's path) and BRAZENFALL_FRAME_LOG (the
// path of a log with a line per presented frame). Main thread only.
#include <cstdint>
#include <string>

inline constexpr int32_t kMaxRunLimitFrames = 10000000;

struct cRunLimit {
    int32_t frames = 0;    // 0: the run is not bounded
    std::string dumpPath;  // empty: no picture; else an absolute path
    std::string frameLogPath;  // empty: no frame log; else an absolute path
};

// Reads the variables. A frame count that is not a decimal in 1 to 10^7 is
// ignored with one line; a relative path is taken from the working folder
// at the call (the core's start-up moves it to the program's folder).
void ReadRunLimit();
const cRunLimit& GetRunLimit();
void SetRunLimit(const cRunLimit& limit);  // tests

// Parses a frame count: 1 to 10^7 in decimal digits only, else 0.
int32_t ParseRunLimitFrames(const char* text);
