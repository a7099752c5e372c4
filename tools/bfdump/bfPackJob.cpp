/*
 * Saves one sample record as an object file below a data folder, and reads a file back through the
 * pack layer. Both functions first set the data folder from root, and each failure returns false
 * with error filled in, so error must not be null.
 */
#include "tools/bfdump/bfPackJob.h"

#include "cCore/cApplication.h"
#include "cCore/cFile.h"
#include "cCore/cFileStream.h"
#include "cCore/cPackFile.h"
#include "tests/kit/kitClasses.h"

#include <memory>

namespace bfdump {

// The relative path is cut by skipping root and one separator: for root "out" the first 4
// characters go.
bool SaveSampleObject(const char* root, std::string* outRelative, std::string* error) {
    if (!SetDataFolder(root)) {
        *error = "the data root is too long";
        return false;
    }
    kit::RegisterKitClasses();
    auto record = std::make_unique<kit::Record>();
    record->id = cGUID{0x00000012u, 0xABCDEF01u};
    record->SetName("sample");
    record->value = 7;
    char path[kObjectPathSize];
    if (!record->GetObjectFilePath(path)) {
        *error = "no object file path";
        return false;
    }
    CreateFolders(path);
    if (!record->SaveToFile()) {
        *error = std::string("saving ") + path + " failed";
        return false;
    }
    *outRelative = path + std::string(root).size() + 1;
    return true;
}

bool ReadThroughDataFile(const char* root, const char* relative, std::string* outBytes, std::string* error) {
    if (!SetDataFolder(root) || !cPackFile::Open()) {
        *error = std::string("cannot open the data file of ") + root;
        return false;
    }
    // Open can succeed with no pack there, so that case gets its own check and message.
    if (!cPackFile::IsOpen()) {
        *error = std::string(root) + " has no data.pak";
        return false;
    }
    const std::string path = std::string(root) + "/" + relative;
    cFile* file = cFile::Open(path.c_str());
    if (file == nullptr) {
        *error = "the data file does not hold " + std::string(relative);
        cPackFile::Close();
        return false;
    }
    outBytes->assign(file->size, '\0');
    const uint32_t read = cFile::Read(file, outBytes->data(), file->size);
    // File and pack are closed before the count is compared, so a short read leaves neither open.
    cFile::Close(file);
    cPackFile::Close();
    if (read != outBytes->size()) {
        *error = "short read of " + std::string(relative);
        return false;
    }
    return true;
}

}  // namespace bfdump
