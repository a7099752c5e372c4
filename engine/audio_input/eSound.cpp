#include "engine/audio_input/eSound.h"

#include "cCore/cTypeTable.h"

cType* eSound::GetStaticType() {
    static cType* type = RegisterTableType(TypeId::eSound, cBase::GetStaticType(), FactoryOf<eSound>());
    return type;
}

cType* eSound::GetType() const {
    return GetStaticType();
}

void eSound::CopyFrom(const cBase*) {
    // A copy gets no channel: the channel belongs to the sound that plays.
}
