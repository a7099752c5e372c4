#pragma once
// The base of maps and regions: a factory whose groups hold what a part of
// the world brings with it. Its fields, chunk and activation come with the
// regions; here it carries the type record maps and regions derive from.
#include "cCore/cFactory.h"

class gcRegionBase : public cFactory {
public:
    explicit gcRegionBase(cBase* owner = nullptr) : cFactory(owner) {}

    BRZ_DECLARE_CLASS(gcRegionBase);
};
