#pragma once
// The physics broad phase; for now the entries of its pool and their
// construction. An entry's word groups are plain fields in their stored
// order; the groups the broad phase fills when it takes an entry into use
// are left alone by the construction.
#include <cstdint>

class ePhysicsBroadPhase {
public:
    struct Entry {
        uint32_t usedWords[6];     // filled when the entry is used
        uint32_t words[10];
        uint8_t bytes[6];
        uint32_t moreWords[5];
        uint32_t usedWord;         // filled when the entry is used
        uint32_t lastWords[3];
        uint32_t lastUsedWord;     // filled when the entry is used
    };

    // Zeroes the ten words, the six bytes, the five words and the three words.
    static void EntryInit(Entry& entry);
};
