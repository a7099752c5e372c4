/*
 * Builds script nodes for tests: each builder takes a new node from the ScriptKit, fills the
 * fields its arguments name and returns the raw pointer. The controller variable builders share
 * one template helper that stores the variable number, and some then add a part or a named
 * controller. The navigation builders hand child nodes on through Set, or through SetOptional
 * where an operand may be left out. EntityReference stands apart, as it takes no kit and allocates
 * with plain new.
 */
#include "tests/kit/kitEntityScript.h"

namespace kit {

namespace {

// T needs a public variable member. The number is stored as given and not checked against the
// class, so a test can also pass one the class does not know.
template <class T>
T* WithVariable(ScriptKit& script, uint32_t variable) {
    T* node = script.Make<T>();
    node->variable = variable;
    return node;
}

// Null skips SetChild altogether, so the operand keeps the state its node was constructed with.
void SetOptional(gcOperand& operand, gcExpression* expression) {
    if (expression != nullptr) operand.SetChild(expression);
}

}  // namespace

gcValEntityControllerVariable* EntityControllerVariable(ScriptKit& script, uint32_t variable) {
    return WithVariable<gcValEntityControllerVariable>(script, variable);
}

gcValBipedControllerVariable* BipedControllerVariable(ScriptKit& script, uint32_t variable) {
    return WithVariable<gcValBipedControllerVariable>(script, variable);
}

gcValFlyingControllerVariable* FlyingControllerVariable(ScriptKit& script, uint32_t variable) {
    return WithVariable<gcValFlyingControllerVariable>(script, variable);
}

gcValRigidBodyControllerVariable* RigidBodyControllerVariable(ScriptKit& script, uint32_t variable, const char* part) {
    auto* node = WithVariable<gcValRigidBodyControllerVariable>(script, variable);
    node->part.SetText(part);
    return node;
}

gcValEntityPartialControllerVariable* PartialControllerVariable(ScriptKit& script, const gcEnumerationEntryRef& name,
                                                                uint32_t variable) {
    auto* node = WithVariable<gcValEntityPartialControllerVariable>(script, variable);
    node->controller.entry = name;
    return node;
}

gcValLookAtControllerVariable* LookAtControllerVariable(ScriptKit& script, const gcEnumerationEntryRef& name,
                                                        uint32_t variable) {
    auto* node = WithVariable<gcValLookAtControllerVariable>(script, variable);
    node->controller.entry = name;
    return node;
}

// The result belongs to nobody until it is passed to a node, which then owns it. Make a new one
// for each use, since two owners would both delete it.
gcDesiredEntity* EntityReference(cObjectHandle entity) {
    auto* reference = new gcDesiredEntity;
    reference->objectSelector.kind = gcObjectSelector::kExplicit;
    reference->objectSelector.object = entity;
    return reference;
}

// The source and target go through Set even when null, while a null distance or headingOffset
// leaves its operand untouched.
gcDoQueryNavMesh* QueryNavMesh(ScriptKit& script, uint32_t query, gcDesiredObject* source, gcDesiredObject* target,
                               gcExpression* distance, gcExpression* headingOffset) {
    auto* node = script.Make<gcDoQueryNavMesh>();
    node->query = query;
    node->source.Set(source);
    node->target.Set(target);
    SetOptional(node->distance, distance);
    SetOptional(node->headingOffset, headingOffset);
    return node;
}

gcValNavMeshDirection* NavMeshDirection(ScriptKit& script, gcDesiredObject* destination, uint32_t options,
                                        int32_t temporary) {
    auto* node = script.Make<gcValNavMeshDirection>();
    node->destination.Set(destination);
    node->options = options;
    node->temporary = temporary;
    return node;
}

gcValEntityPathDirection* PathDirection(ScriptKit& script, int32_t mode, int32_t choice) {
    auto* node = script.Make<gcValEntityPathDirection>();
    node->mode = mode;
    node->choice = choice;
    return node;
}

gcValEntityPathDistance* PathDistance(ScriptKit& script, int32_t mode, int32_t choice, gcExpression* position) {
    auto* node = script.Make<gcValEntityPathDistance>();
    node->mode = mode;
    node->choice = choice;
    SetOptional(node->position, position);
    return node;
}

gcValPointValue* PointValue(ScriptKit& script, int32_t component, cObjectHandle point) {
    auto* node = script.Make<gcValPointValue>();
    node->component = component;
    // The handle alone picks the source: value 0 reads the event location, any other value the
    // point.
    node->source = point.value == 0 ? gcValPointValue::kEventLocation : gcValPointValue::kPoint;
    node->point.selector.object = point;
    return node;
}

}  // namespace kit
