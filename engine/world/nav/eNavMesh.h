#pragma once
// Navigation meshes and the table of the active ones, which the world's
// navigation queries walk. A mesh stands in the table at most once, exactly
// while its registered flag is 1, and never after it is destroyed. Main
// thread only.
#include "cCore/cObject.h"

#include <cstdint>

class eNavMesh;

struct ActiveNavMeshTable {
    static constexpr int32_t kSlotCount = 64;

    eNavMesh* slots[kSlotCount] = {};  // null = free
    int32_t count = -1;                // -1 until the first mesh is built
};

// The table of active meshes.
ActiveNavMeshTable& GetActiveNavMeshTable();

class eNavMesh : public cObject {
public:
    uint8_t registered = 0;  // 1 exactly while the mesh stands in the table

    // Sets the table up on first use.
    explicit eNavMesh(cBase* owner = nullptr);

    BRZ_DECLARE_CLASS(eNavMesh);
    // Leaves the table.
    ~eNavMesh() override;              // 9
    void CopyFrom(const cBase* other) override;  // 12

    // Registering takes the first free slot; it does nothing when the table is
    // full or the mesh is registered already. Unregistering empties the
    // mesh's slot; nothing for a mesh that is not in the table.
    void SetRegistered(bool isRegistered);
};
