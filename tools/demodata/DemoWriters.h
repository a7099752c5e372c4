#pragma once
// The writers the demo data set shares: object files laid down as
// cObject::SaveToFile does with a body of the caller's, texture files with
// their pixels, loose files, and new objects listed in a factory's groups.
#include "cCore/cFactory.h"
#include "cCore/cGroup.h"
#include "cCore/cMemPool.h"
#include "cCore/cObject.h"
#include "engine/geometry/eDynamicModelLookAtTemplate.h"
#include "engine/video/materials/eOnePassModelMtl.h"
#include "engine/video/eTexture.h"
#include "game/data/gcEnumeration.h"
#include "game/flow/gcRegionBase.h"
#include "game/script/gcResource.h"
#include "game/script/gcValNumber.h"
#include "tools/demodata/DemoData.h"
#include "tools/meshbuild/MeshBuilder.h"

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

class eGeomTemplate;
class eStaticMesh;
class gcStaticInstance;

namespace demodata {

// An object file as cObject::SaveToFile lays it down, with the body from
// writeBody: the mesh builder's whole meshes, a texture map with its pixels.
bool SaveObjectFile(cObject& object, const std::function<void(cObjectStream&)>& writeBody);
// A texture map's file: its record, then one level of A8R8G8B8 pixels.
bool SaveTextureFile(eTextureMap& texture, const std::vector<uint8_t>& pixels);
// side x side texels of one A8R8G8B8 colour.
std::vector<uint8_t> SolidPixels(int32_t side, uint32_t argb);
// Writes bytes to path, its folders made as needed.
bool WriteLooseFile(const std::string& path, const std::vector<uint8_t>& bytes);
std::string Describe(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The look-at settings of the two-bone skeleton's aim node "look": 60
// degrees of heading and 30 of pitch either way.
eDynamicModelLookAtTemplate* NewLookAt();

// A new object of class T in the group of its class (or of a base of it) of
// a map or the game, listed there (the owner writes a reference to it and
// loads it from its own file), with the slot's id and the name; null when
// the owner has no such group or no room.
template <class T>
T* ListedObject(cFactory& owner, Slot slot, const char* name) {
    cGroup* group = owner.FindGroup(T::GetStaticType());
    const cGUID id = IdOf(slot);
    cObject* made = group != nullptr
                        ? group->CreateItem(T::GetStaticType(), &id, cMemPool::FindOwner(group), false, true)
                        : nullptr;
    T* object = made != nullptr ? T::Cast(made) : nullptr;
    if (object != nullptr) object->SetName(name);
    return object;
}

// The member of group with the slot's id, when it is of class T and no placeholder; else null.
template <class T>
T* GroupMember(cGroup* group, Slot slot) {
    const cGUID id = IdOf(slot);
    cObject* object = group != nullptr ? group->FindById(&id) : nullptr;
    return object != nullptr && (object->flags & cObject::kPlaceholder) == 0 ? T::Cast(object) : nullptr;
}

// The member of class T with the slot's id in owner's group of its class.
template <class T>
T* ListedMember(cFactory& owner, Slot slot) {
    return GroupMember<T>(owner.FindGroup(T::GetStaticType()), slot);
}

// A solid texture through a one-pass material (colour and emissive white, so
// the texel shows) into a set holding it for each of parts parts (a model
// part draws with the set's material of its index); slots first to first + 2
// of owner. All null when the owner has no room.
struct Surface {
    eTextureMap* texture = nullptr;
    eOnePassModelMtl* material = nullptr;
    eModelMtlSet* set = nullptr;
};
Surface MakeSurface(cFactory& owner, Slot first, const char* name, int32_t parts = 1);
// The surface's three files, its texture's texels all texel.
bool SaveSurface(const Surface& s, uint32_t texel);

// A static instance of source listed in owner (a map or a region) at (x, y, z); null without room.
gcStaticInstance* PlaceInstance(cFactory& owner, Slot slot, eGeomTemplate& source, float x, float y, float z);
// A box of half-size half seen from inside: each triangle's winding and each normal reversed.
void BuildInsideBox(float half, eStaticMesh& mesh, meshbuild::StaticGeometry& g);

// The loaded object a handle names, when it is of class T and no placeholder.
template <class T>
T* Loaded(const cObjectHandle& handle) {
    cObject* object = handle.Get();
    return object != nullptr && (object->flags & cObject::kPlaceholder) == 0 ? T::Cast(object) : nullptr;
}

// The loaded member of owner's group for the class of typeId with the slot's id, when it is of class T.
template <class T>
T* Member(gcRegionBase& owner, uint32_t typeId, Slot slot) {
    return GroupMember<T>(owner.FindGroupOf(typeId), slot);
}

// An enumeration listed in owner with the slot's id and name, one entry per
// name of entries; null as ListedObject.
gcEnumeration* Names(cFactory& owner, Slot slot, const char* name, std::initializer_list<const char*> entries);

// A number expression of value, owned by owner.
inline gcValNumber* Number(cBase* owner, float value) {
    auto* number = new gcValNumber(owner);
    number->value = value;
    return number;
}

// A script variable of owner (a map or the game) holding value at the start; null as ListedObject.
inline gcVariable* ListedVariable(cFactory& owner, Slot slot, const char* name, float value) {
    gcVariable* variable = ListedObject<gcVariable>(owner, slot, name);
    if (variable != nullptr) variable->value = value;
    return variable;
}

}  // namespace demodata
