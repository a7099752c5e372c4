#include "cCore/cApplication.h"

#include "cCore/cString.h"

namespace {

char dataRoot[kDataRootSize] = {};

}  // namespace

const char* DataFolder() {
    return dataRoot;
}

bool SetDataFolder(const char* path) {
    if (StrLen(path) >= static_cast<int32_t>(kDataRootSize)) return false;
    StrCopy(dataRoot, path);
    return true;
}
