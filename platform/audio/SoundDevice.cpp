#include "platform/audio/SoundDevice.h"

namespace platform {

namespace {

uint16_t Get16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t Get32(const uint8_t* p) { return uint32_t(Get16(p)) | (uint32_t(Get16(p + 2)) << 16); }
void Put16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
void Put32(uint8_t* p, uint32_t v) {
    Put16(p, uint16_t(v));
    Put16(p + 2, uint16_t(v >> 16));
}

}  // namespace

const char* SoundResultName(SoundResult result) {
    switch (result) {
    case SoundResult::Ok: return "Ok";
    case SoundResult::InvalidParameter: return "InvalidParameter";
    case SoundResult::ControlUnavailable: return "ControlUnavailable";
    case SoundResult::OutOfMemory: return "OutOfMemory";
    case SoundResult::InvalidCall: return "InvalidCall";
    }
    return "?";
}

SoundFormat PcmFormat(uint16_t channels, uint32_t samplesPerSecond, uint16_t bitsPerSample) {
    SoundFormat format;
    format.formatTag = kSoundFormatPcm;
    format.channels = channels;
    format.samplesPerSecond = samplesPerSecond;
    format.bitsPerSample = bitsPerSample;
    format.blockAlign = uint16_t(channels * bitsPerSample / 8);
    format.averageBytesPerSecond = format.blockAlign * samplesPerSecond;
    return format;
}

SoundFormat ReadSoundFormat(const uint8_t* bytes) {
    SoundFormat format;
    format.formatTag = Get16(bytes);
    format.channels = Get16(bytes + 2);
    format.samplesPerSecond = Get32(bytes + 4);
    format.averageBytesPerSecond = Get32(bytes + 8);
    format.blockAlign = Get16(bytes + 12);
    format.bitsPerSample = Get16(bytes + 14);
    format.extraSize = Get16(bytes + 16);
    return format;
}

void WriteSoundFormat(const SoundFormat& format, uint8_t* outBytes) {
    Put16(outBytes, format.formatTag);
    Put16(outBytes + 2, format.channels);
    Put32(outBytes + 4, format.samplesPerSecond);
    Put32(outBytes + 8, format.averageBytesPerSecond);
    Put16(outBytes + 12, format.blockAlign);
    Put16(outBytes + 14, format.bitsPerSample);
    Put16(outBytes + 16, format.extraSize);
}

bool IsPlayableFormat(const SoundFormat& format) {
    if (format.formatTag != kSoundFormatPcm) return false;
    if (format.bitsPerSample != 8 && format.bitsPerSample != 16) return false;
    if (format.channels != 1 && format.channels != 2) return false;
    if (format.blockAlign != format.channels * format.bitsPerSample / 8) return false;
    return format.samplesPerSecond >= kSoundFrequencyMin && format.samplesPerSecond <= kSoundFrequencyMax;
}

}  // namespace platform
