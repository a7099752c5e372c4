/*
 * Checks how meshes enter and leave the table of active meshes, and that the class has a type
 * record. SetRegistered puts a mesh into the first free slot or empties its slot again, and the
 * destructor does the latter for a mesh still registered. The tests share the one table behind
 * GetActiveNavMeshTable: the first needs it empty at the start, the second compares with the count
 * it finds, and both leave no mesh of their own behind.
 */
#include "engine/world/nav/eNavMesh.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

// By address, so a destroyed mesh can still be looked for.
int SlotsHolding(uintptr_t mesh) {
    // The whole array is searched, not the first count slots, because unregistering leaves a null
    // gap in the middle.
    const ActiveNavMeshTable& table = GetActiveNavMeshTable();
    return static_cast<int>(std::count_if(std::begin(table.slots), std::end(table.slots),
                                          [mesh](eNavMesh* slot) { return reinterpret_cast<uintptr_t>(slot) == mesh; }));
}

int SlotsHolding(const eNavMesh* mesh) {
    return SlotsHolding(reinterpret_cast<uintptr_t>(mesh));
}

}  // namespace

TEST(eNavMesh, FillsItsSlotsInOrderUpToSixtyFour) {
    std::vector<std::unique_ptr<eNavMesh>> meshes;
    for (int i = 0; i < ActiveNavMeshTable::kSlotCount + 1; ++i) meshes.push_back(std::make_unique<eNavMesh>());
    ActiveNavMeshTable& table = GetActiveNavMeshTable();
    EXPECT_EQ(table.count, 0);
    for (int i = 0; i < ActiveNavMeshTable::kSlotCount; ++i) {
        meshes[static_cast<size_t>(i)]->SetRegistered(true);
        EXPECT_EQ(table.slots[i], meshes[static_cast<size_t>(i)].get());
    }
    EXPECT_EQ(table.count, 64);
    eNavMesh& extra = *meshes.back();
    extra.SetRegistered(true);  // full: nothing
    EXPECT_EQ(table.count, 64);
    EXPECT_EQ(extra.registered, 0);
    EXPECT_EQ(SlotsHolding(&extra), 0);

    meshes[3]->SetRegistered(false);
    EXPECT_EQ(table.slots[3], nullptr);
    EXPECT_EQ(meshes[3]->registered, 0);
    extra.SetRegistered(true);  // takes the first free slot
    EXPECT_EQ(table.slots[3], &extra);
    // 64 of the 65 meshes are registered now: the extra one and all the others but number 3. The
    // count reaches 0 only if destroying the unregistered one does not lower it as well.
    meshes.clear();
    EXPECT_EQ(table.count, 0);
}

TEST(eNavMesh, RegistersOnceAndNeverOutlivesUnregistrationOrDestruction) {
    ActiveNavMeshTable& table = GetActiveNavMeshTable();
    eNavMesh kept;
    eNavMesh never;
    const int32_t start = table.count;

    never.SetRegistered(false);  // not in the table: nothing
    EXPECT_EQ(table.count, start);
    EXPECT_EQ(never.registered, 0);

    kept.SetRegistered(true);
    kept.SetRegistered(true);  // registered already: no second slot
    EXPECT_EQ(SlotsHolding(&kept), 1);
    EXPECT_EQ(table.count, start + 1);
    kept.SetRegistered(false);
    EXPECT_EQ(SlotsHolding(&kept), 0);
    EXPECT_EQ(table.count, start);

    uintptr_t address = 0;
    {
        eNavMesh destroyed;
        destroyed.SetRegistered(true);
        address = reinterpret_cast<uintptr_t>(&destroyed);
        EXPECT_EQ(SlotsHolding(address), 1);
    }
    EXPECT_EQ(SlotsHolding(address), 0);  // the destructor unregistered it
    EXPECT_EQ(table.count, start);
}

TEST(eNavMesh, HasItsTypeRecord) {
    const cType* type = eNavMesh::GetStaticType();
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(type->parent, cObject::GetStaticType());
    EXPECT_NE(type->factory, nullptr);
}
