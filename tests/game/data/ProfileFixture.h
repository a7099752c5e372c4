#pragma once
// Game settings built in code, as the fixture of the profile and save-slot
// tests: group A holds float sets over "Volumes" (0.25, 0.5) and "Speeds"
// (0, 0, 0.75) and a text set over "Texts" ("Ann", an unresolved string);
// group B a float set over "GroupB" (9, 8) and a text set ("bob"); one
// table per group (one float column of four rows), a table whose second
// column slot is empty, three profiles, four save slots and one game-state
// block. The layers above answer from the fixture: player 0 plays with pad
// 1 and keeps progressWord, the profile event records its runs, the map has
// id (5, 6) and counts its region-state clears.
#include "game/data/gcGameSettings.h"
#include "game/data/gcTableTemplate.h"
#include "tests/kit/kitData.h"
#include "tests/kit/kitScript.h"

#include <gtest/gtest.h>

namespace kit {

class ProfileFixture : public testing::Test {
protected:
    DataKit kit;
    ScriptKit script;
    gcEnumeration* volumes = nullptr;
    gcEnumeration* speeds = nullptr;
    gcEnumeration* texts = nullptr;
    gcEnumeration* groupB = nullptr;
    gcEnumeration* unused = nullptr;
    gcStringTable* strings = nullptr;
    gcTableTemplate* tableA = nullptr;
    gcTableTemplate* tableB = nullptr;
    gcTableTemplate* tableGap = nullptr;
    gcEvent profileEvent;
    gcVariable* runs = nullptr;
    gcVariable* param1 = nullptr;
    gcGameSettings settings;

    static gcGameSettings* current;
    static uint32_t progressWord;
    static int32_t regionClears;
    static bool hasMap;
    static gcEvent* event;

    ProfileFixture();
    ~ProfileFixture() override;

    gcEnumerationEntryRef Entry(gcEnumeration* enumeration, int32_t index) const;
    static gcTableColumn* column(gcTableTemplate* table, int32_t index) { return table->GetColumn(index); }
    int32_t EventRuns() const;
    float LastParam1() const;

private:
    gcTableTemplate* Table(const char* name, int32_t slots, bool gap);
};

}  // namespace kit
