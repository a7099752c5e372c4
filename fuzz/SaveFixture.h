#pragma once
// The game settings the save target reads into and the seeds are written
// from: one profile ("Profile1") with float arrays of 3 and 2 values and a
// text array of 2 in group A, one of each in group B, a table of three
// column slots (a float column, an empty slot, a float column) named by
// both groups, two save slots and one game-state block of 4096 bytes.
#include "game/data/gcGameSettings.h"
#include "game/data/gcNamedSet.h"
#include "game/data/gcTableColumn.h"
#include "game/data/gcTableTemplate.h"
#include "game/script/gcResource.h"

#include <cstdint>

namespace fuzz {

inline constexpr uint32_t kSaveBlockBytes = 4096;

struct SaveFixture {
    gcGameSettings settings;
    gcTableTemplate table;

    SaveFixture() {
        bool ok = table.columns.Resize(3) && table.rows.Resize(4);
        for (uint32_t c : {0u, 2u}) {
            auto* column = new gcTableColumnFloat;
            ok = ok && column->Resize(4);
            table.columns.SetElement(c, column);
        }
        // Sets without an enumeration keep their sizes: the profile's arrays follow them.
        ok = ok && AddFloats(settings.floatSetsA, 3) && AddFloats(settings.floatSetsA, 2) &&
             AddFloats(settings.floatSetsB, 1) && AddTexts(settings.stringSetsA, 2) &&
             AddTexts(settings.stringSetsB, 1);
        ok = ok && table.RegisterHandle() && settings.tablesA.Resize(1, table.GetHandle()) &&
             settings.tablesB.Resize(1, table.GetHandle()) && settings.profiles.Resize(1, nullptr) &&
             settings.saveSlots.Resize(2) && settings.blocks.Resize(1);
        settings.Initialise(nullptr, 0);
        settings.blocks[0].Clear();
        ok = ok && settings.GetProfile(0) != nullptr && settings.blocks[0].Resize(kSaveBlockBytes, 0);
        if (!ok) __builtin_trap();
    }
    ~SaveFixture() { table.UnregisterHandle(); }

private:
    static bool AddFloats(cObjectArray& sets, int32_t count) {
        auto* set = new gcFloatSet;
        const uint32_t at = sets.GetCount();
        if (!set->values.Resize(count, 0.5f) || !sets.Resize(at + 1)) return false;
        sets.SetElement(at, set);
        return true;
    }
    static bool AddTexts(cObjectArray& sets, int32_t count) {
        auto* set = new gcStringSet;
        const uint32_t at = sets.GetCount();
        if (!set->values.Resize(count) || !sets.Resize(at + 1)) return false;
        sets.SetElement(at, set);
        return true;
    }
};

// The statistics files' owners: a group of three external variables, ids
// (1, 2), (0xABCDEF01, 7) and (123, 123), and the fixture's table as both
// score tables.
struct StatisticsFixture {
    SaveFixture saves;
    gcExternalVariableGroup externals;

    StatisticsFixture() {
        const cGUID ids[] = {{1, 2}, {0xABCDEF01u, 7}, {123, 123}};
        for (const cGUID& id : ids) {
            auto* variable = new gcExternalVariable;
            variable->value = float(id.word0 & 0xFF) / 4.0f;
            if (!externals.AddItem(variable, &id, false, true)) __builtin_trap();
        }
        saves.settings.highScoreTable = saves.table.GetHandle();
        saves.settings.tournamentTable = saves.table.GetHandle();
    }
};

}  // namespace fuzz
