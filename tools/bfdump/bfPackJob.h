#pragma once
// The main job's round trip: a sample object saved as an object file under a
// data root, and an object file read back through the data root's "data.pak".
#include <string>

namespace bfdump {

// Saves the sample record under root; outRelative is its path below root.
bool SaveSampleObject(const char* root, std::string* outRelative, std::string* error);

// Opens root's "data.pak" and reads root/relative through the file layer
// (from the pack when it holds the path); the object's bytes go to outBytes.
bool ReadThroughDataFile(const char* root, const char* relative, std::string* outBytes, std::string* error);

}  // namespace bfdump
