/*
 * Builds sound fixtures as stored bytes and passes them through the engine's own reading code. A
 * sound data is laid down by its Write, gets a wave chunk spliced in and is read back, so its
 * buffer comes from the device in use. RiffWriter gathers chunks in a body and puts the file
 * header before them only in Bytes. SoundRig starts the sound system on a mixer wrapped by a
 * recording device, whose recorded calls the fixture then searches.
 */
#include "tests/kit/kitSound.h"

#include "cCore/cChunkWriter.h"
#include "cCore/cMemoryStream.h"
#include "engine/audio_input/eSound.h"
#include "engine/audio_input/eSoundSystem.h"
#include "cCore/cTypeTable.h"

#include <cstdio>
#include <fstream>
#include <sstream>

namespace kit {

namespace {

uint32_t Get32(const std::vector<uint8_t>& bytes, size_t at) {
    return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
           uint32_t(bytes[at + 3]) << 24;
}

void Put32(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + size_t(i)] = uint8_t(value >> (8 * i));
}

void Append32(std::vector<uint8_t>& bytes, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes.push_back(uint8_t(value >> (8 * i)));
}

// Reads exactly four characters without looking for a terminator, so a shorter id has to be
// padded, as "fmt " is with its space.
void AppendId(std::vector<uint8_t>& bytes, const char* id) {
    for (int i = 0; i < 4; ++i) bytes.push_back(uint8_t(id[i]));
}

std::vector<uint8_t> WaveChunkBytes(const WaveSpec& wave) {
    cMemoryStream stream;
    cChunkWriter chunk;
    chunk.Begin(stream, wave.version);
    chunk.WriteUInt8(wave.present);
    uint8_t format[platform::kSoundFormatBytes];
    platform::WriteSoundFormat(wave.format, format);
    chunk.WriteBytes(sizeof format, format);
    chunk.WriteUInt32(wave.statedSize >= 0 ? uint32_t(wave.statedSize) : uint32_t(wave.samples.size()));
    chunk.WriteBytes(wave.samples.size(), wave.samples.data());
    chunk.End();
    return stream.Bytes();
}

}  // namespace

std::vector<uint8_t> SoundDataBytes(const eSoundData& data, const WaveSpec* wave) {
    cMemoryStream stream;
    data.Write(stream);
    std::vector<uint8_t> bytes = stream.Bytes();
    if (wave == nullptr) return bytes;
    // Descend while a chunk's payload is one chunk that fills it (a wrapper).
    std::vector<size_t> endFields;
    // A chunk has a 12-byte head whose second word is the absolute position of its 4-byte end
    // marker. With an inner chunk at 12 holding 20 bytes, its marker lies at 44 and the outer one
    // at 48; 44 + 4 == 48 shows that it fills the outer chunk, so the loop descends.
    size_t start = 0;
    for (;;) {
        endFields.push_back(start + 4);
        const uint32_t end = Get32(bytes, start + 4);
        const size_t inner = start + 12;
        // The bounds test comes first, so a payload too short for another chunk head is not read
        // as one.
        if (inner + 12 > end || Get32(bytes, inner) != cChunkWriter::kBeginMarker || Get32(bytes, inner + 4) + 4 != end) {
            break;
        }
        start = inner;
    }
    const uint32_t at = Get32(bytes, endFields.back());  // the innermost chunk's end marker
    std::vector<uint8_t> inserted = WaveChunkBytes(*wave);
    // The wave chunk was written at position 0 of its own stream, so its end position has to move
    // by the place it is inserted at.
    Put32(inserted, 4, Get32(inserted, 4) + at);
    bytes.insert(bytes.begin() + at, inserted.begin(), inserted.end());
    // Each enclosing chunk now ends later by the inserted size. The fields themselves lie before
    // the insertion point, so their recorded positions still hold.
    for (size_t field : endFields) Put32(bytes, field, Get32(bytes, field) + uint32_t(inserted.size()));
    return bytes;
}

std::vector<uint8_t> PatternBytes(size_t count, uint8_t salt) {
    std::vector<uint8_t> bytes(count);
    for (size_t i = 0; i < count; ++i) bytes[i] = uint8_t(i * 7 + salt);
    return bytes;
}

RiffWriter& RiffWriter::Fmt(const platform::SoundFormat& format, uint32_t size) {
    uint8_t record[platform::kSoundFormatBytes];
    platform::WriteSoundFormat(format, record);
    std::vector<uint8_t> data(size, 0);
    for (uint32_t i = 0; i < size && i < sizeof record; ++i) data[i] = record[i];
    return Chunk("fmt ", data);
}

RiffWriter& RiffWriter::Chunk(const char* id, const std::vector<uint8_t>& data) {
    AppendId(body, id);
    Append32(body, uint32_t(data.size()));
    body.insert(body.end(), data.begin(), data.end());
    // Chunks are padded to an even length, and the stated size leaves the pad byte out: 3 bytes of
    // data state 3 and take up 4.
    if ((data.size() & 1) != 0) body.push_back(0);
    return *this;
}

RiffWriter& RiffWriter::Data(const std::vector<uint8_t>& samples, int64_t statedSize) {
    if (statedSize < 0) return Chunk("data", samples);
    AppendId(body, "data");
    Append32(body, uint32_t(statedSize));
    body.insert(body.end(), samples.begin(), samples.end());
    return *this;
}

std::vector<uint8_t> RiffWriter::Bytes() const {
    std::vector<uint8_t> bytes;
    AppendId(bytes, "RIFF");
    // The size counts the form id and the body but not the 8 bytes before them, so a 24-byte body
    // states 28 in a 36-byte file.
    Append32(bytes, uint32_t(4 + body.size()));
    AppendId(bytes, form.c_str());
    bytes.insert(bytes.end(), body.begin(), body.end());
    return bytes;
}

std::string MusicFileName(const cGUID& id) {
    char name[40];
    std::snprintf(name, sizeof name, "Sounds/%08X%08X.mus", id.word0, id.word1);
    return name;
}

bool WriteBinaryFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return bool(file);
}

// The test ids are all taken: it stands on the voice-over record of the id
// table, which no class of the engine registers.
BRZ_IMPLEMENT_CLASS(VoiceSoundData, eSoundData, TypeId::gcVoiceOver);

void VoiceSoundData::CopyFrom(const cBase* other) {
    if (const VoiceSoundData* source = Cast(other)) {
        cObject::CopyFrom(source);
        CopySoundDataFields(*source);
    }
}

SoundRig::SoundRig()
    : mixer(platform::MixerSoundDevice::Create()), recording(new RecordingSoundDevice(mixer)) {
    mixer->AddRef();      // the rig's own, besides the recording device's
    recording->AddRef();  // the rig's own, besides the sound system's
    // The maker and the pool are set only for the startup. The maker captures this rig, so it is
    // cleared again lest a later startup call into a destroyed one.
    SetSoundDeviceMaker([this] { return recording; });
    SetSoundChannelPool(&pool);
    started = SoundStartup(nullptr);
    SetSoundChannelPool(nullptr);
    SetSoundDeviceMaker({});
}

SoundRig::~SoundRig() {
    // The system shuts down before the rig drops its own references, and while the pool member for
    // the channel table still exists.
    SoundShutdown();
    recording->Release();
    mixer->Release();
}

std::vector<int16_t> SoundRig::Mix(uint32_t frames) {
    std::vector<int16_t> out(2 * size_t(frames));
    mixer->Mix(out.data(), frames);
    return out;
}

void ReadSound(eSoundDataMap& data, const SoundSpec& spec) {
    eSoundDataMap source;
    source.length = spec.length;
    source.bitsPerFrame = uint32_t(spec.bits) * spec.channels;
    source.sampleRate = spec.rate;
    source.looping = spec.looping;
    source.streamed = spec.streamed;
    source.minDistance = spec.minDistance;
    source.maxDistance = spec.maxDistance;
    source.instanceLimit = spec.instanceLimit;
    const platform::SoundFormat format = platform::PcmFormat(spec.channels, spec.rate, spec.bits);
    // Lengths count 600 ticks to the second. For 7 ticks of 16-bit stereo at 22050 Hz, 88200 bytes
    // a second give 1029 bytes, which the next line cuts to 1028, a whole number of 4-byte frames.
    const uint64_t bytes = uint64_t(spec.length) * format.averageBytesPerSecond / 600;
    WaveSpec wave{format, PatternBytes(size_t(bytes) / format.blockAlign * format.blockAlign)};
    const std::vector<uint8_t> stored = SoundDataBytes(source, spec.streamed ? nullptr : &wave);
    cMemoryStream stream(stored);
    EXPECT_TRUE(data.Read(stream, cMemPool::FindOwner(&data)));
    data.id = cGUID{NewUniqueWord(), NewUniqueWord()};
    data.flags |= cObject::kLoaded;  // found by its network id
    EXPECT_TRUE(data.RegisterHandle());
}

std::unique_ptr<eSoundDataMap> LoadSound(const SoundSpec& spec) {
    auto data = std::make_unique<eSoundDataMap>();
    ReadSound(*data, spec);
    return data;
}

// The sounds are held by pointer, so the result stays valid as the vector grows. Declared after
// the rig, they are destroyed before it shuts the sound system down.
eSoundData* SoundFixture::MakeSound(const SoundSpec& spec) {
    sounds.push_back(LoadSound(spec));
    return sounds.back().get();
}

void SoundFixture::AddSound(eSound& sound, eSoundData* data, const cVector3& position) {
    sound.Prepare(data->GetHandle(), 1.0f, 1.0f, 0, -1);
    sound.position = position;
    sound.list = &list;
    sound.SetFlags(eSound::kActive, 0);
}

eSoundChannel& SoundFixture::Channel(int32_t index) {
    EXPECT_TRUE(index >= 0 && index < GetSoundChannelTable().channelCount) << index;
    return GetSoundChannelTable().channels[index];
}

void SoundFixture::Update(int32_t dtTicks) {
    UpdateSoundSystem(dtTicks, 0, nullptr, nullptr);
}

uint32_t SoundFixture::DuplicateNumber() {
    const std::vector<std::string> lines = rig.recording->Lines("DuplicateSoundBuffer");
    if (lines.empty()) return 0;
    // The number follows the last # of the newest matching line, so one ending in #12 gives 12;
    // without a line or a # the result is 0.
    const size_t at = lines.back().rfind('#');
    return at == std::string::npos ? 0 : uint32_t(std::stoul(lines.back().substr(at + 1)));
}

}  // namespace kit
