#include "engine/audio_input/eSound.h"

#include "cCore/cTypeTable.h"

BRZ_IMPLEMENT_CLASS(eSound, cBase, TypeId::eSound);

void eSound::CopyFrom(const cBase*) {
    // A copy gets no channel: the channel belongs to the sound that plays.
}
