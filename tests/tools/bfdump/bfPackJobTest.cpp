#include "tools/bfdump/bfPackJob.h"

#include "tests/kit/TempFolder.h"
#include "tools/bfpack/PackBuilder.h"

#include <gtest/gtest.h>

// The main job's round trip: what is saved loose comes back byte for byte
// from the pack, and a root without a pack is refused.
TEST(bfPackJob, SavedObjectReadsBackThroughTheDataFile) {
    kit::TempFolder loose, packed;
    std::string relative, error;
    ASSERT_TRUE(bfdump::SaveSampleObject(loose.Path().c_str(), &relative, &error)) << error;
    EXPECT_EQ(relative, "Records/00000012ABCDEF01.rec");
    bool ok = false;
    const std::string saved = loose.ReadFile(relative, &ok);
    ASSERT_TRUE(ok);
    ASSERT_TRUE(tools::BuildPack(loose.Path(), packed / "data.pak", 2048).ok);

    std::string bytes;
    ASSERT_TRUE(bfdump::ReadThroughDataFile(packed.Path().c_str(), relative.c_str(), &bytes, &error)) << error;
    EXPECT_EQ(bytes, saved);

    EXPECT_FALSE(bfdump::ReadThroughDataFile(loose.Path().c_str(), relative.c_str(), &bytes, &error));
    EXPECT_NE(error.find("no data.pak"), std::string::npos) << error;
}
