#pragma once
// Localised files: the localisation file a factory reads before its own
// file (references to the objects it holds in the current language, which
// get the localised flag 0x0080 and so load from the language's folder), and
// media files looked for in the language folders first.
#include <cstddef>

class cFactory;
class cType;
struct cGUID;

// "%s/%s/%s/%s.loc" of the data root, the factory class's folder, the current
// language's code and the factory's id ("%08X%08X"). False, with out empty,
// when it does not fit 256 characters.
[[nodiscard]] bool BuildLocalisationPath(const cFactory* factory, char* out);
// The same path for an object of the class with the id that is not loaded yet.
[[nodiscard]] bool BuildLocalisationPath(const cType* type, const cGUID* id, char* out);

// Reads the file at path: one chunk of groups, each introduced by the byte 1
// and the sequence ended by 0; each group a chunk of references, each
// introduced by 1 and ended by 0. Every referenced object is looked up or
// created with the factory's pool and flagged localised. A missing or invalid
// file is skipped: the result says only whether one was read.
bool ReadLocalisationFile(cFactory* factory, const char* path);

// Tries data root/folder/<language>/file with the data language's English
// name, then its code, then the current language's name and code, then
// data root/folder/file. out (256 characters) holds the last path tried; true
// when it exists.
bool FindLocalisedFile(const char* folder, const char* fileName, char* out);
