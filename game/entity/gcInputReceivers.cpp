/*
 * Small helpers that turn a target or an operand into a number and write the matching receiver
 * text.
 */
#include "game/entity/gcInputReceivers.h"

#include "cCore/cFloatConvert.h"
#include "game/entity/gcEntity.h"
#include "game/flow/gcPlayer.h"

int32_t TargetController(gcDesiredEntity& target) {
    const gcEntity* entity = gcEntity::Cast(target.GetEntity(1));
    return entity != nullptr ? entity->GetControllerIndex() : PrimaryController;
}

int32_t OperandInt(const gcOperand& operand) {
    return FloatToInt32(operand.Evaluate());
}

void AppendTargetReceiver(const gcDesiredEntity& target, std::string& text) {
    // Decided by the selector's kind alone: a selector that is set but resolves to nothing still
    // writes its own text.
    if (target.objectSelector.kind == gcObjectSelector::kNone) {
        text += "<Default>";
    } else {
        target.AppendTargetText(text);
    }
}

void AppendNumberReceiver(const char* prefix, const gcOperand& operand, std::string& text) {
    text += prefix;
    text += "[";
    gcExpression::AppendOptionalText(operand, text);
    text += "]";
}
