#include "engine/world/nav/eNavMesh.h"

#include "cCore/cTypeTable.h"

namespace {

ActiveNavMeshTable activeNavMeshes;

}  // namespace

ActiveNavMeshTable& GetActiveNavMeshTable() {
    return activeNavMeshes;
}

eNavMesh::eNavMesh(cBase* owner) : cObject(owner) {
    if (activeNavMeshes.count < 0) {
        for (eNavMesh*& slot : activeNavMeshes.slots) slot = nullptr;
        activeNavMeshes.count = 0;
    }
}

BRZ_IMPLEMENT_CLASS(eNavMesh, cObject, TypeId::eNavMesh);

eNavMesh::~eNavMesh() {
    SetRegistered(false);
}

void eNavMesh::CopyFrom(const cBase* other) {
    cObject::CopyFrom(other);
}

void eNavMesh::SetRegistered(bool isRegistered) {
    ActiveNavMeshTable& table = activeNavMeshes;
    if (isRegistered) {
        // A second slot would keep the mesh after its first unregistration.
        if (registered != 0 || table.count >= ActiveNavMeshTable::kSlotCount) return;
        for (eNavMesh*& slot : table.slots) {
            if (slot == nullptr) {
                slot = this;
                ++table.count;
                registered = 1;
                return;
            }
        }
        return;
    }
    for (eNavMesh*& slot : table.slots) {
        if (slot == this) {
            slot = nullptr;
            --table.count;
            registered = 0;
            return;
        }
    }
}
