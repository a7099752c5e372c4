#pragma once
// The sound device on SDL's audio output: 44100 Hz, signed 16-bit, two
// channels from our callback, which runs the mixer (SDL converts for the
// hardware). A machine without sound output runs silent: when no output
// opens, SDL's "dummy" driver is opened instead, with one log line.
// Main thread only; the callback runs on SDL's audio thread.
#include "platform/audio/SoundDevice.h"

namespace platform {

// A device with one reference; null only when not even the dummy driver opens.
// Releasing the last reference closes the output and waits for the callback.
SoundDevice* OpenSoundOutput();

}  // namespace platform
