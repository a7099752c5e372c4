/*
 * Exercises a single sound object and the ring it is linked into, without a running sound system.
 * Setting the active flag through SetFlags links a sound at the tail of its list, provided its
 * sound data is alive; clearing the flag or destroying the sound takes it out again. While active,
 * Update moves the play position on. The remaining tests cover creation through the type record,
 * the serialized chunk, copying and the visiting of references. The fixture shares one registered
 * sound data and one list among the sounds of a test.
 */
#include "engine/audio_input/eSound.h"

#include "cCore/cMemoryStream.h"
#include "engine/audio_input/eSoundData.h"
#include "tests/kit/kit.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

class Sounds : public testing::Test {
protected:
    // Activation looks the sound data up through its handle, so without registration every
    // Activate would be refused.
    void SetUp() override { ASSERT_TRUE(data.RegisterHandle()); }

    eSoundDataMap data;
    eSoundList list;

    // List and sound data must be set before the flag, because SetFlags checks the data and links
    // the sound during the call.
    void Activate(eSound& sound) {
        sound.list = &list;
        sound.soundData = data.GetHandle();
        sound.SetFlags(eSound::kActive, 0);
    }

    // Walks from the head until it comes round again, checking the back link of each step. The
    // limit of 10 ends the walk if a broken ring never returns to its head.
    std::vector<eSound*> Ring() const {
        std::vector<eSound*> ring;
        if (list.head == nullptr) return ring;
        eSound* sound = list.head;
        do {
            EXPECT_EQ(sound->next->prev, sound);
            ring.push_back(sound);
            sound = sound->next;
        } while (sound != list.head && ring.size() < 10);
        return ring;
    }
};

TEST(eSound, RecordFactoryAndAlignment) {
    const cType* type = eSound::GetStaticType();
    EXPECT_EQ(type->parent, cBase::GetStaticType());
    ASSERT_NE(type->factory, nullptr);
    cBase* made = type->factory(nullptr, nullptr);
    ASSERT_NE(made, nullptr);
    // The object must be aligned to 16 bytes even when the factory is given no pool.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(made) % 16, 0u);
    const eSound* sound = static_cast<eSound*>(made);
    EXPECT_EQ(sound->channelIndex, -1);
    EXPECT_EQ(sound->boneIndex, -1);
    EXPECT_EQ(sound->playerIndex, -1);
    EXPECT_EQ(sound->volume, 1.0f);
    EXPECT_EQ(sound->volumeScale, 1.0f);
    EXPECT_EQ(sound->rate, 0.0f);
    delete made;
}

TEST(eSound, ChunkIsAnEmptyFirstVersion) {
    eSound sound;
    cMemoryStream stream;
    sound.Write(stream);
    EXPECT_TRUE(kit::SameBytes(kit::FromHex("BBBBBBBB 0C000000 01000000 BEBEBEBE"), stream.Bytes()));
    cMemoryStream in(stream.Bytes());
    EXPECT_TRUE(eSound().Read(in, nullptr));
    std::vector<uint8_t> other = stream.Bytes();
    // Byte 8 is the low byte of the third word, the version, which goes from 1 to 2.
    other[8] = 2;
    cMemoryStream unknown(other);
    EXPECT_FALSE(eSound().Read(unknown, nullptr));
    // A refused chunk is still skipped to its end, so the reader can go on with what follows it.
    EXPECT_EQ(unknown.GetPosition(), other.size());
}

TEST_F(Sounds, ActivationNeedsALiveSoundData) {
    eSound sound;
    sound.list = &list;
    // The whole change is refused: the smooth volume flag is not set either, although it does not
    // itself concern the sound data.
    sound.SetFlags(eSound::kActive | eSound::kSmoothVolume, 0);
    EXPECT_EQ(sound.flags, 0);
    EXPECT_FALSE(sound.IsLinked());
    EXPECT_EQ(list.head, nullptr);
}

TEST_F(Sounds, RingLinksAtTheTailAndRemovalMovesTheHead) {
    eSound a, b, c;
    Activate(a);
    EXPECT_EQ(list.head, &a);
    EXPECT_EQ(a.next, &a);
    EXPECT_EQ(a.prev, &a);
    EXPECT_EQ(a.flags, eSound::kActive | eSound::kStartedThisFrame);
    Activate(b);
    Activate(c);
    EXPECT_EQ(Ring(), (std::vector<eSound*>{&a, &b, &c}));
    a.pitchOffset = 0.5f;
    // Deactivating the head makes the next sound the head and also clears the pitch offset.
    a.SetFlags(0, eSound::kActive);
    EXPECT_EQ(a.pitchOffset, 0.0f);
    EXPECT_FALSE(a.IsLinked());
    EXPECT_EQ(Ring(), (std::vector<eSound*>{&b, &c}));
    list.Remove(&c);
    list.Remove(&c);  // not linked any more: nothing
    EXPECT_EQ(Ring(), (std::vector<eSound*>{&b}));
    list.Remove(&b);
    EXPECT_EQ(list.head, nullptr);
}

TEST_F(Sounds, DestructionUnlinks) {
    eSound a;
    {
        eSound b;
        Activate(a);
        Activate(b);
    }
    EXPECT_EQ(Ring(), (std::vector<eSound*>{&a}));
}

TEST_F(Sounds, FirstUpdateAfterActivationKeepsThePosition) {
    eSound sound;
    sound.Prepare(data.GetHandle(), 0.5f, 1.5f, 40, 2);
    EXPECT_EQ(sound.volumeScale, 0.5f);
    EXPECT_EQ(sound.rate, 1.5f);
    EXPECT_EQ(sound.playPosition, 40);
    EXPECT_EQ(sound.playerIndex, 2);
    sound.Update(20);  // not active: nothing
    EXPECT_EQ(sound.playPosition, 40);
    Activate(sound);
    // An update of no time does not use up the started mark. The next one, with 20, clears it and
    // leaves the position at 40; only the third adds its 20 and gives 60.
    sound.Update(0);
    sound.Update(20);
    EXPECT_EQ(sound.playPosition, 40);
    EXPECT_EQ(sound.flags & eSound::kStartedThisFrame, 0);
    sound.Update(20);
    EXPECT_EQ(sound.playPosition, 60);
}

TEST_F(Sounds, CopyIsNeitherLinkedNorPlaying) {
    eSound original;
    Activate(original);
    original.flags |= eSound::kSmoothPitch;
    original.boneIndex = 7;
    original.position = {1, 2, 3, 0};
    original.playPosition = 90;
    original.channelIndex = 4;
    original.playerIndex = 1;
    original.pitchOffset = 0.25f;
    original.volume = 0.5f;
    original.volumeScale = 0.75f;
    original.rate = 2.0f;
    eSound copy;
    copy.CopyFrom(&original);
    // The copy takes over the smooth pitch flag but not the active one, which would claim a link
    // it does not have. It counts as just started.
    EXPECT_EQ(copy.flags, eSound::kStartedThisFrame | eSound::kSmoothPitch);
    EXPECT_EQ(copy.channelIndex, -1);
    EXPECT_FALSE(copy.IsLinked());
    EXPECT_EQ(copy.list, nullptr);
    EXPECT_EQ(copy.boneIndex, 7);
    EXPECT_EQ(copy.position.z, 3.0f);
    EXPECT_EQ(copy.playPosition, 90);
    EXPECT_EQ(copy.soundData, data.GetHandle());
    EXPECT_EQ(copy.playerIndex, 1);
    EXPECT_EQ(copy.pitchOffset, 0.25f);
    EXPECT_EQ(copy.volume, 0.5f);
    EXPECT_EQ(copy.volumeScale, 0.75f);
    EXPECT_EQ(copy.rate, 2.0f);
    EXPECT_EQ(Ring(), (std::vector<eSound*>{&original}));
    original.channelIndex = -1;  // no sound system here
}

TEST_F(Sounds, VisitReportsTheSoundAndItsData) {
    eSound sound;
    sound.soundData = data.GetHandle();
    std::vector<cBase*> reached;
    // The lambda captures nothing, so it can be passed as a plain function; the vector reaches it
    // through the context pointer.
    auto callback = [](cBase*, cBase* object, void* context) {
        static_cast<std::vector<cBase*>*>(context)->push_back(object);
    };
    sound.VisitReferences(0x0200, nullptr, callback, &reached, nullptr);
    EXPECT_EQ(reached, (std::vector<cBase*>{&sound, &data}));
    EXPECT_NE(data.flags & 0x0200, 0);  // visited through its own slot: marked
    reached.clear();
    sound.VisitReferences(0x0200, nullptr, callback, &reached, nullptr);  // marked: reported as it stands
    EXPECT_EQ(reached, (std::vector<cBase*>{&sound, &data}));
}

}  // namespace
