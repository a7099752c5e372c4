#include "engine/audio_input/eSound.h"

#include <gtest/gtest.h>

TEST(eSound, StartsWithoutAChannelAndHasItsRecord) {
    eSound sound;
    EXPECT_EQ(sound.channelIndex, -1);
    const cType* type = eSound::GetStaticType();
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(type->parent, cBase::GetStaticType());
    ASSERT_NE(type->factory, nullptr);
    cBase* made = type->factory(nullptr, nullptr);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->GetType(), type);
    EXPECT_EQ(static_cast<eSound*>(made)->channelIndex, -1);
    delete made;
}
