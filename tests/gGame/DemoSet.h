#pragma once
// The demo data set for end-to-end runs of the program.
#include "cCore/cApplication.h"
#include "tools/demodata/DemoData.h"

#include <string>

// Writes the demo set under root; the data folder is left as it was.
inline bool WriteDemoSet(const std::string& root, std::string* error) {
    const std::string saved = DataFolder();
    const bool written = demodata::WriteDemoData(root.c_str(), error);
    static_cast<void>(SetDataFolder(saved.c_str()));
    return written;
}
