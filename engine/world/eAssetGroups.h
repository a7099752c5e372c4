/*
 * Gives fifteen asset kinds a container class of their own, so that code can ask for a group of
 * rooms and have a group of portals refused at compile time. The classes share one shape: whatever
 * a group does is inherited from the cGroupOf template, and each class adds just a constructor
 * that passes its owner on and its class declaration. Including this header brings in the full
 * definition of each element type, so a source that needs one group still depends on all of those
 * headers.
 */
#pragma once
// The typed groups of the engine's asset kinds that their element classes do
// not declare themselves (textures, materials, material sets, meshes,
// geometry templates, skins, sound data, sprites and fonts do). Each holds
// one element type.
#include "cCore/cGroup.h"
#include "engine/geometry/eAnimation.h"
#include "engine/geometry/eCameraEffect.h"
#include "engine/geometry/eLensFlare.h"
#include "engine/geometry/eSky.h"
#include "engine/geometry/eStaticLight.h"
#include "engine/world/ePortal.h"
#include "engine/world/eRoom.h"
#include "engine/world/eRoomEnvironment.h"
#include "engine/world/eRoomSet.h"
#include "engine/world/eSurface.h"
#include "engine/world/eSurfacePropertyTable.h"
#include "engine/world/eSurfaceSet.h"
#include "engine/world/nav/eNavMesh.h"
#include "engine/world/path/ePath.h"
#include "engine/world/path/ePoint.h"

// Groups of different elements are unrelated instantiations of the template: an eSurfaceGroup
// cannot be passed where an eSurfaceSetGroup is wanted, close as the names are. The class is
// final, so behaviour meant for several groups belongs in cGroupOf, not in a class derived from
// this one.
class eSurfaceGroup final : public cGroupOf<eSurface> {
public:
    // Bare cGroupOf names the base with this class's element type, so that type is written once,
    // in the class line. The constructor is explicit, so an owner pointer does not silently
    // convert to a group; without an argument the owner is null.
    explicit eSurfaceGroup(cBase* owner = nullptr) : cGroupOf(owner) {}
    BRZ_DECLARE_CLASS(eSurfaceGroup);
};

class eStaticLightGroup final : public cGroupOf<eStaticLight> {
public:
    explicit eStaticLightGroup(cBase* owner = nullptr) : cGroupOf(owner) {}
    BRZ_DECLARE_CLASS(eStaticLightGroup);
};

class ePointGroup final : public cGroupOf<ePoint> {
public:
    explicit ePointGroup(cBase* owner = nullptr) : cGroupOf(owner) {}
    BRZ_DECLARE_CLASS(ePointGroup);
};

class eLensFlareGroup final : public cGroupOf<eLensFlare> {
public:
    explicit eLensFlareGroup(cBase* owner = nullptr) : cGroupOf(owner) {}
    BRZ_DECLARE_CLASS(eLensFlareGroup);
};

class ePortalGroup final : public cGroupOf<ePortal> {
public:
    explicit ePortalGroup(cBase* owner = nullptr) : cGroupOf(owner) {}
    BRZ_DECLARE_CLASS(ePortalGroup);
};

class eRoomEnvironmentGroup final : public cGroupOf<eRoomEnvironment> {
public:
    explicit eRoomEnvironmentGroup(cBase* owner = nullptr) : cGroupOf(owner) {}
    BRZ_DECLARE_CLASS(eRoomEnvironmentGroup);
};

class eCameraEffectGroup final : public cGroupOf<eCameraEffect> {
public:
    explicit eCameraEffectGroup(cBase* owner = nullptr) : cGroupOf(owner) {}
    BRZ_DECLARE_CLASS(eCameraEffectGroup);
};

class eAnimationGroup final : public cGroupOf<eAnimation> {
public:
    explicit eAnimationGroup(cBase* owner = nullptr) : cGroupOf(owner) {}
    BRZ_DECLARE_CLASS(eAnimationGroup);
};

class ePathGroup final : public cGroupOf<ePath> {
public:
    explicit ePathGroup(cBase* owner = nullptr) : cGroupOf(owner) {}
    BRZ_DECLARE_CLASS(ePathGroup);
};

class eSurfaceSetGroup final : public cGroupOf<eSurfaceSet> {
public:
    explicit eSurfaceSetGroup(cBase* owner = nullptr) : cGroupOf(owner) {}
    BRZ_DECLARE_CLASS(eSurfaceSetGroup);
};

class eNavMeshGroup final : public cGroupOf<eNavMesh> {
public:
    explicit eNavMeshGroup(cBase* owner = nullptr) : cGroupOf(owner) {}
    BRZ_DECLARE_CLASS(eNavMeshGroup);
};

class eSkyGroup final : public cGroupOf<eSky> {
public:
    explicit eSkyGroup(cBase* owner = nullptr) : cGroupOf(owner) {}
    BRZ_DECLARE_CLASS(eSkyGroup);
};

class eRoomGroup final : public cGroupOf<eRoom> {
public:
    explicit eRoomGroup(cBase* owner = nullptr) : cGroupOf(owner) {}
    BRZ_DECLARE_CLASS(eRoomGroup);
};

class eRoomSetGroup final : public cGroupOf<eRoomSet> {
public:
    explicit eRoomSetGroup(cBase* owner = nullptr) : cGroupOf(owner) {}
    BRZ_DECLARE_CLASS(eRoomSetGroup);
};

class eSurfacePropertyTableGroup final : public cGroupOf<eSurfacePropertyTable> {
public:
    explicit eSurfacePropertyTableGroup(cBase* owner = nullptr) : cGroupOf(owner) {}
    BRZ_DECLARE_CLASS(eSurfacePropertyTableGroup);
};

// The records of the groups above.
void RegisterAssetGroups();
