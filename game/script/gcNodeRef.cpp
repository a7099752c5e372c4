/*
 * Turns a name and an optional number operand into the key of a model node, and stores, copies and
 * shows the pair. The number is evaluated at each Resolve, so one reference can name different
 * nodes over time, while the shown text is built from the expression's own text.
 */
#include "game/script/gcNodeRef.h"

#include "cCore/cFloatConvert.h"

cNameKey gcNodeRef::Resolve() const {
    if (!number.IsSet()) return name;
    cNameKey resolved;
    // The name "hand" with 2.9 gives "hand2", and with -1.5 gives "hand-1".
    resolved.Format("%s%i", name.text, FloatToInt32(number.Evaluate()));
    return resolved;
}

void gcNodeRef::AppendNodeText(std::string& text) const {
    std::string joined(name.text, name.length);
    if (number.IsSet()) number.Get()->AppendText(joined);
    if (joined.empty()) return;
    text += '.';
    text += joined;
}

void gcNodeRef::Write(cChunkWriter& writer) const {
    name.Write(writer);
    number.WriteInChunk(writer);
}

bool gcNodeRef::Read(cChunkReader& reader) {
    name.Read(reader);
    return number.ReadInChunk(reader);
}

void gcNodeRef::CopyFrom(const gcNodeRef& other) {
    name = other.name;
    number.Assign(other.number);
}

void gcNodeRef::VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                                void* context2) {
    VisitOperand(number.Get(), mask, parent, callback, context, context2);
}
