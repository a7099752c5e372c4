#pragma once
// The demo data set written and packed for the tests that load it back.
#include "cCore/cObject.h"
#include "cCore/cObjectHandle.h"
#include "tests/kit/TempFolder.h"
#include "tools/bfpack/PackBuilder.h"
#include "tools/demodata/ArenaData.h"
#include "tools/demodata/DemoData.h"

#include <gtest/gtest.h>

#include <string>

// The demo set written under loose, packed into packed's "data.pak", the raw
// height files copied loose beside it.
inline void WriteAndPack(const kit::TempFolder& loose, const kit::TempFolder& packed) {
    std::string error;
    ASSERT_TRUE(demodata::WriteDemoData(loose.Path().c_str(), &error)) << error;
    ASSERT_TRUE(tools::BuildPack(loose.Path(), packed / "data.pak", 2048).ok);
    for (const char* raw : {demodata::kHillRawPath, demodata::kArenaRawPath}) {
        ASSERT_TRUE(packed.WriteFile(raw, loose.ReadFile(raw)));
    }
}

// The object a handle names, loaded (no placeholder) and of class T; else null.
template <class T>
T* Loaded(const cObjectHandle& handle) {
    cObject* object = handle.Get();
    return object != nullptr && (object->flags & cObject::kPlaceholder) == 0 ? T::Cast(object) : nullptr;
}
