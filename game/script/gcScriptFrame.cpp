/*
 * Copies parameter blocks. The copy constructor, operator= and InitWithArguments all go through
 * Assign, so a new field of gcEventParams is carried only once it is copied there.
 */
#include "game/script/gcScriptFrame.h"


void CopyEnumerationEntryRef(cEntryRef& destination, const cEntryRef& source) {
    destination.container = source.container;
    destination.key = source.key;
}

gcEventParams& gcEventParams::InitWithArguments(float p1, float p2, float p3, float p4) {
    // Overwrites the whole block: arguments 1, 2, 0, 0 leave flags and result at zero too,
    // whatever they held before.
    Assign(*this, gcEventParams(p1, p2, p3, p4));
    return *this;
}

void gcEventParams::Assign(gcEventParams& destination, const gcEventParams& source) {
    if (&destination == &source) {
        return;
    }
    destination.flags = source.flags;
    destination.result = source.result;
    for (uint32_t i = 0; i < kParamCount; ++i) {
        destination.param[i] = source.param[i];
    }
    for (uint32_t i = 0; i < kTempCount; ++i) {
        destination.temp[i] = source.temp[i];
    }
    // Objects are copied as pointers; both blocks then refer to the same ones.
    destination.iterator = source.iterator;
    for (uint32_t i = 0; i < kTempObjectCount; ++i) {
        destination.tempObject[i] = source.tempObject[i];
    }
    CopyEnumerationEntryRef(destination.enumParam[0], source.enumParam[0]);
    CopyEnumerationEntryRef(destination.enumParam[1], source.enumParam[1]);
}
