/*
 * Gives the group classes for world assets their run-time types and registers them together. The
 * classes differ here only in name and type id, since all of them derive directly from cGroup.
 */
#include "engine/world/eAssetGroups.h"

// The class and the TypeId on a line must belong together, and each id may appear only once, or
// two groups would share one identity.
BRZ_IMPLEMENT_CLASS(eSurfaceGroup, cGroup, TypeId::eSurfaceGroup);
BRZ_IMPLEMENT_CLASS(eStaticLightGroup, cGroup, TypeId::eStaticLightGroup);
BRZ_IMPLEMENT_CLASS(ePointGroup, cGroup, TypeId::ePointGroup);
BRZ_IMPLEMENT_CLASS(eLensFlareGroup, cGroup, TypeId::eLensFlareGroup);
BRZ_IMPLEMENT_CLASS(ePortalGroup, cGroup, TypeId::ePortalGroup);
BRZ_IMPLEMENT_CLASS(eRoomEnvironmentGroup, cGroup, TypeId::eRoomEnvironmentGroup);
BRZ_IMPLEMENT_CLASS(eCameraEffectGroup, cGroup, TypeId::eCameraEffectGroup);
BRZ_IMPLEMENT_CLASS(eAnimationGroup, cGroup, TypeId::eAnimationGroup);
BRZ_IMPLEMENT_CLASS(ePathGroup, cGroup, TypeId::ePathGroup);
BRZ_IMPLEMENT_CLASS(eSurfaceSetGroup, cGroup, TypeId::eSurfaceSetGroup);
BRZ_IMPLEMENT_CLASS(eNavMeshGroup, cGroup, TypeId::eNavMeshGroup);
BRZ_IMPLEMENT_CLASS(eSkyGroup, cGroup, TypeId::eSkyGroup);
BRZ_IMPLEMENT_CLASS(eRoomGroup, cGroup, TypeId::eRoomGroup);
BRZ_IMPLEMENT_CLASS(eRoomSetGroup, cGroup, TypeId::eRoomSetGroup);
BRZ_IMPLEMENT_CLASS(eSurfacePropertyTableGroup, cGroup, TypeId::eSurfacePropertyTableGroup);

// Touches the static type of every class implemented above, in the same order, and ignores the
// results. A group added above needs a matching line here to be registered with the rest.
void RegisterAssetGroups() {
    eSurfaceGroup::GetStaticType();
    eStaticLightGroup::GetStaticType();
    ePointGroup::GetStaticType();
    eLensFlareGroup::GetStaticType();
    ePortalGroup::GetStaticType();
    eRoomEnvironmentGroup::GetStaticType();
    eCameraEffectGroup::GetStaticType();
    eAnimationGroup::GetStaticType();
    ePathGroup::GetStaticType();
    eSurfaceSetGroup::GetStaticType();
    eNavMeshGroup::GetStaticType();
    eSkyGroup::GetStaticType();
    eRoomGroup::GetStaticType();
    eRoomSetGroup::GetStaticType();
    eSurfacePropertyTableGroup::GetStaticType();
}
