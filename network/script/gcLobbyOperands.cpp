/*
 * Turns script operands and name texts into the whole numbers that lobby nodes work with.
 * IdOperand and AppendIdText branch on the id mode alike, so the printed text shows the source
 * that evaluation uses.
 */
#include "network/script/gcLobbyOperands.h"

#include "cCore/cFloatConvert.h"
#include "game/script/gcStringValue.h"

int32_t TruncatedOperand(const gcOperand& operand) {
    return FloatToInt32(operand.Evaluate());
}

int32_t NameNumber(const cOwnedPtr& name) {
    gcStringValue* value = gcStringValue::Cast(name.Get());
    if (value == nullptr) return 0;
    char text[20] = {};
    value->GetNarrowText(text, sizeof text);
    const char* at = text;
    while (*at == ' ' || *at == '\t') ++at;
    bool negative = false;
    if (*at == '-' || *at == '+') negative = *at++ == '-';
    // Unsigned arithmetic wraps; the low 32 bits are the number taken.
    uint32_t number = 0;
    // Nineteen characters can exceed 32 bits: "4294967297" wraps round to 1.
    for (; *at >= '0' && *at <= '9'; ++at) number = number * 10u + static_cast<uint32_t>(*at - '0');
    // Negating while unsigned also covers "-2147483648", whose magnitude does not fit in int32_t.
    return static_cast<int32_t>(negative ? 0u - number : number);
}

int32_t IdOperand(uint32_t idMode, const cOwnedPtr& name, const gcOperand& expression) {
    return idMode != 0 ? NameNumber(name) : TruncatedOperand(expression);
}

void AppendIdText(uint32_t idMode, const cOwnedPtr& name, const gcOperand& expression, std::string& text) {
    if (idMode != 0) {
        gcStringValue::AppendValueText(name, text);
    } else {
        gcExpression::AppendOptionalText(expression, text);
    }
}
