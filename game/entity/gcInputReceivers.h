#pragma once
// What the input statements and values share: the controller a target entity
// or a number names, and the receiver part of their script text.
#include "game/data/gcDesiredEntity.h"
#include "game/script/gcExpression.h"

#include <cstdint>
#include <string>

// The controller of the player owning the entity the target resolves to
// (-1 when none owns it); the primary controller without an entity.
int32_t TargetController(gcDesiredEntity& target);
// The operand's value truncated; 0 without one.
int32_t OperandInt(const gcOperand& operand);
// "<Default>" for a target naming nothing, else the target's text.
void AppendTargetReceiver(const gcDesiredEntity& target, std::string& text);
// prefix, "[", the operand's text ("0" without one), "]".
void AppendNumberReceiver(const char* prefix, const gcOperand& operand, std::string& text);
