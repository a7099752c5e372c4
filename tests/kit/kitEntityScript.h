#pragma once
// Builder calls for the entity layer's controller variable and navigation
// nodes, over the script kit: one call per class, made in the kit's pool
// with the operands that matter set and the others at their defaults (the
// target is the initiator). References and expressions given are owned by
// the node; null leaves them empty.
#include "cCore/cObjectHandle.h"
#include "game/entity/gcControllerVariableValues.h"
#include "game/entity/gcNavigationValues.h"
#include "tests/kit/kitScript.h"

#include <cstdint>

namespace kit {

gcValEntityControllerVariable* EntityControllerVariable(ScriptKit& script, uint32_t variable);
gcValBipedControllerVariable* BipedControllerVariable(ScriptKit& script, uint32_t variable);
gcValFlyingControllerVariable* FlyingControllerVariable(ScriptKit& script, uint32_t variable);
gcValRigidBodyControllerVariable* RigidBodyControllerVariable(ScriptKit& script, uint32_t variable,
                                                              const char* part = "");
gcValEntityPartialControllerVariable* PartialControllerVariable(ScriptKit& script, const gcEnumerationEntryRef& name,
                                                                uint32_t variable);
gcValLookAtControllerVariable* LookAtControllerVariable(ScriptKit& script, const gcEnumerationEntryRef& name,
                                                        uint32_t variable);

// An explicit entity reference, for sources, targets and destinations.
gcDesiredEntity* EntityReference(cObjectHandle entity);
gcDoQueryNavMesh* QueryNavMesh(ScriptKit& script, uint32_t query, gcDesiredObject* source,
                               gcDesiredObject* target = nullptr, gcExpression* distance = nullptr,
                               gcExpression* headingOffset = nullptr);
gcValNavMeshDirection* NavMeshDirection(ScriptKit& script, gcDesiredObject* destination, uint32_t options,
                                        int32_t temporary = 0);
gcValEntityPathDirection* PathDirection(ScriptKit& script, int32_t mode, int32_t choice);
gcValEntityPathDistance* PathDistance(ScriptKit& script, int32_t mode, int32_t choice,
                                      gcExpression* position = nullptr);
// From a point object, or with an empty handle from the event location.
gcValPointValue* PointValue(ScriptKit& script, int32_t component, cObjectHandle point = {});

}  // namespace kit
