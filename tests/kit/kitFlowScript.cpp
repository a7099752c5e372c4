/*
 * Makes script nodes for tests from plain arguments: a builder takes a node from script.Make,
 * fills in the members its caller cares about and hands the node back unrun. The camera builders
 * go through OnCamera, which also names the camera, while the others call Make themselves.
 * Expressions are attached through SetOptional and entity handles through SetExplicit, so a null
 * expression leaves the node's own operand as it was made. Operation, query and index codes are
 * copied without a range check, so a test can pass any code it wants to try.
 */
#include "tests/kit/kitFlowScript.h"

namespace kit {

namespace {

// A null expression leaves the operand untouched, which lets the builders pass their optional
// arguments straight through. The node owns what it is given, so one expression must not be handed
// to two operands.
void SetOptional(gcOperand& operand, gcExpression* expression) {
    if (expression != nullptr) operand.SetChild(expression);
}

// The selector holds its kind apart from its handle, so both are set together; a handle stored
// under another kind would not stand for an explicit object.
void SetExplicit(gcDesiredEntity& reference, cObjectHandle entity) {
    reference.objectSelector.kind = gcObjectSelector::kExplicit;
    reference.objectSelector.object = entity;
}

// Fits node classes that have a camera member with a mode. T appears only in the return type, so
// callers have to name it; it cannot be deduced from the arguments.
template <class T>
T* OnCamera(ScriptKit& script, uint32_t camera) {
    T* node = script.Make<T>();
    node->camera.mode = camera;
    return node;
}

}  // namespace

gcDoCameraFollowEntity* FollowEntity(ScriptKit& script, uint32_t camera, cObjectHandle entity, int32_t variant,
                                     gcExpression* seconds) {
    auto* node = OnCamera<gcDoCameraFollowEntity>(script, camera);
    SetExplicit(node->target, entity);
    node->variant = variant;
    SetOptional(node->blendTime, seconds);
    return node;
}

gcDoCameraLookFromEntityNode* LookFromEntityNode(ScriptKit& script, uint32_t camera, cObjectHandle entity,
                                                 const char* nodeName, gcExpression* seconds) {
    auto* node = OnCamera<gcDoCameraLookFromEntityNode>(script, camera);
    SetExplicit(node->entity, entity);
    node->nodeName.SetText(nodeName);
    // The hash is taken from the text, so this must follow SetText; in the other order it would
    // not cover nodeName.
    node->nodeName.ComputeHash();
    SetOptional(node->blendTime, seconds);
    return node;
}

gcDoCameraLookFromPoint* LookFromPoint(ScriptKit& script, uint32_t camera, cObjectHandle point, cObjectHandle lookAt,
                                       gcExpression* seconds) {
    auto* node = OnCamera<gcDoCameraLookFromPoint>(script, camera);
    // The point's handle is stored directly, whereas the look-at entity also needs its selector
    // kind set.
    node->point.selector.object = point;
    // An empty handle skips SetExplicit altogether. Storing it would turn the reference into an
    // explicit one with no object, which differs from a reference left at its default.
    if (!(lookAt == cObjectHandle{})) SetExplicit(node->lookAt, lookAt);
    SetOptional(node->blendTime, seconds);
    return node;
}

gcDoCameraOp* CameraOp(ScriptKit& script, uint32_t camera, int32_t operation, gcExpression* value,
                       gcExpression* seconds) {
    auto* node = OnCamera<gcDoCameraOp>(script, camera);
    node->operation = operation;
    SetOptional(node->value, value);
    SetOptional(node->time, seconds);
    return node;
}

gcValCameraVariable* CameraVariable(ScriptKit& script, uint32_t camera, int32_t index, uint8_t override) {
    auto* node = OnCamera<gcValCameraVariable>(script, camera);
    node->index = index;
    node->override = override;
    return node;
}

gcValCameraIsValid* CameraIsValid(ScriptKit& script, uint32_t camera) {
    return OnCamera<gcValCameraIsValid>(script, camera);
}

gcDoPlayerAssignController* AssignController(ScriptKit& script, int32_t operation, gcExpression* first,
                                             gcExpression* second) {
    auto* node = script.Make<gcDoPlayerAssignController>();
    node->operation = operation;
    SetOptional(node->first, first);
    SetOptional(node->second, second);
    return node;
}

gcDoPlayerSetEntity* PlayerSetEntity(ScriptKit& script, gcExpression* player, cObjectHandle entity) {
    auto* node = script.Make<gcDoPlayerSetEntity>();
    SetOptional(node->player, player);
    // Unlike the look-at entity of LookFromPoint, an empty handle is stored here too, giving an
    // explicit reference to no entity.
    SetExplicit(node->entity, entity);
    return node;
}

gcDoPlayerSetViewport* PlayerSetViewport(ScriptKit& script, gcExpression* player, gcExpression* viewport) {
    auto* node = script.Make<gcDoPlayerSetViewport>();
    SetOptional(node->player, player);
    SetOptional(node->viewport, viewport);
    return node;
}

gcDoViewportSetConfig* ViewportSetConfig(ScriptKit& script, int32_t operation, int32_t layout,
                                         gcExpression* viewport) {
    auto* node = script.Make<gcDoViewportSetConfig>();
    node->operation = operation;
    node->layout = layout;
    SetOptional(node->viewport, viewport);
    return node;
}

gcDoConsoleOp* ConsoleOp(ScriptKit& script, uint32_t code, gcExpression* first, gcExpression* second) {
    auto* node = script.Make<gcDoConsoleOp>();
    node->operation = code;
    SetOptional(node->first, first);
    SetOptional(node->second, second);
    return node;
}

gcValConsoleInfo* ConsoleInfo(ScriptKit& script, uint32_t query, gcExpression* operand) {
    auto* node = script.Make<gcValConsoleInfo>();
    node->query = query;
    SetOptional(node->operand, operand);
    return node;
}

gcDoLoadMap* LoadMap(ScriptKit& script, uint32_t operation, const cGUID& mapId, const cGUID& loadingScreenId) {
    auto* node = script.Make<gcDoLoadMap>();
    node->operation = operation;
    node->mapId = mapId;
    node->loadingScreenId = loadingScreenId;
    return node;
}

gcDoLoadRegionSet* LoadRegionSet(ScriptKit& script, uint32_t setNumber, gcExpression* group, gcExpression* set) {
    auto* node = script.Make<gcDoLoadRegionSet>();
    node->setNumber = setNumber;
    SetOptional(node->group, group);
    SetOptional(node->set, set);
    // Becomes 1 only when both expressions are given. With a group but no set, the group is still
    // attached to its operand, yet the flag stays 0 and the set is chosen by setNumber.
    node->byExpression = group != nullptr && set != nullptr ? 1 : 0;
    return node;
}

gcValMapLoading* MapLoading(ScriptKit& script, uint32_t query, bool initial) {
    auto* node = script.Make<gcValMapLoading>();
    node->query = query;
    node->initial = initial ? 1 : 0;
    return node;
}

gcDoObjectLoad* ObjectLoad(ScriptKit& script, uint32_t operation, cObjectHandle table, gcExpression* row,
                           gcExpression* column, gcExpression* priority) {
    auto* node = script.Make<gcDoObjectLoad>();
    node->operation = operation;
    node->table = table;
    SetOptional(node->row, row);
    SetOptional(node->column, column);
    SetOptional(node->priority, priority);
    return node;
}

}  // namespace kit
