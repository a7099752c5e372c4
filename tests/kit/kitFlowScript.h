#pragma once
// Builder calls for the game flow's script nodes, over the script kit: one
// call per class, made in the kit's pool with the operands that matter set
// and the others at their defaults. Expressions given are owned by the node.
#include "cCore/cGUID.h"
#include "cCore/cObjectHandle.h"
#include "game/flow/gcCameraLookStatements.h"
#include "game/flow/gcCameraStatements.h"
#include "game/flow/gcConsoleNodes.h"
#include "game/flow/gcMapLoadStatements.h"
#include "game/flow/gcObjectLoadStatement.h"
#include "game/flow/gcPlayerStatements.h"
#include "game/flow/gcViewportConfigStatement.h"
#include "tests/kit/kitScript.h"

#include <cstdint>

namespace kit {

// Camera statements on the camera the reference mode names; a blend or time
// expression may be null (0 seconds). Entities and points are explicit handles.
gcDoCameraFollowEntity* FollowEntity(ScriptKit& script, uint32_t camera, cObjectHandle entity, int32_t variant,
                                     gcExpression* seconds = nullptr);
gcDoCameraLookFromEntityNode* LookFromEntityNode(ScriptKit& script, uint32_t camera, cObjectHandle entity,
                                                 const char* node, gcExpression* seconds = nullptr);
// No look-at entity (an empty handle) gives the fixed form.
gcDoCameraLookFromPoint* LookFromPoint(ScriptKit& script, uint32_t camera, cObjectHandle point, cObjectHandle lookAt,
                                       gcExpression* seconds = nullptr);
gcDoCameraOp* CameraOp(ScriptKit& script, uint32_t camera, int32_t operation, gcExpression* value = nullptr,
                       gcExpression* seconds = nullptr);
gcValCameraVariable* CameraVariable(ScriptKit& script, uint32_t camera, int32_t index, uint8_t override = 0);
gcValCameraIsValid* CameraIsValid(ScriptKit& script, uint32_t camera);

// Player and viewport statements.
gcDoPlayerAssignController* AssignController(ScriptKit& script, int32_t operation, gcExpression* first = nullptr,
                                             gcExpression* second = nullptr);
gcDoPlayerSetEntity* PlayerSetEntity(ScriptKit& script, gcExpression* player, cObjectHandle entity);
gcDoPlayerSetViewport* PlayerSetViewport(ScriptKit& script, gcExpression* player, gcExpression* viewport);
gcDoViewportSetConfig* ViewportSetConfig(ScriptKit& script, int32_t operation, int32_t layout = 0,
                                         gcExpression* viewport = nullptr);

// Console, map loading and object loading.
gcDoConsoleOp* ConsoleOp(ScriptKit& script, uint32_t code, gcExpression* first = nullptr,
                         gcExpression* second = nullptr);
gcValConsoleInfo* ConsoleInfo(ScriptKit& script, uint32_t query, gcExpression* operand = nullptr);
gcDoLoadMap* LoadMap(ScriptKit& script, uint32_t operation, const cGUID& mapId, const cGUID& loadingScreenId);
// The set by number, or by the group and set expressions when both are given.
gcDoLoadRegionSet* LoadRegionSet(ScriptKit& script, uint32_t setNumber, gcExpression* group = nullptr,
                                 gcExpression* set = nullptr);
gcValMapLoading* MapLoading(ScriptKit& script, uint32_t query, bool initial);
gcDoObjectLoad* ObjectLoad(ScriptKit& script, uint32_t operation, cObjectHandle table = {},
                           gcExpression* row = nullptr, gcExpression* column = nullptr,
                           gcExpression* priority = nullptr);

}  // namespace kit
