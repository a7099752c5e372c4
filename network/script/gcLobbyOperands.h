#pragma once
// What the lobby's script nodes share: operands read as whole numbers, board
// and column names read as numbers, and the texts of boards and ids.
#include "cCore/cChunkWriter.h"
#include "game/script/gcExpression.h"

#include <cstdint>
#include <initializer_list>
#include <string>

class cOwnedPtr;

// The operand's value truncated toward zero (NaN and overflow as
// FloatToInt32 gives them); 0 when empty.
int32_t TruncatedOperand(const gcOperand& operand);

// The name's text (narrowed, at most 19 characters) read as a decimal
// number: blanks skipped, one optional sign, digits up to the first other
// character ("12a" is 12); 0 without digits or without a name.
int32_t NameNumber(const cOwnedPtr& name);

// An id taken by name (id mode non-zero) or by expression.
int32_t IdOperand(uint32_t idMode, const cOwnedPtr& name, const gcOperand& expression);

// The name's display name ("<none>" without one) with a non-zero id mode,
// else the expression's text ("0" when empty).
void AppendIdText(uint32_t idMode, const cOwnedPtr& name, const gcOperand& expression, std::string& text);

// The class chunk around Base's part, then the words, then the
// operand in a chunk of version 1 when given.
template <class Base, class Node>
void WriteWords(const Node& node, cObjectStream& stream, uint32_t version, std::initializer_list<uint32_t> words,
                const gcOperand* operand = nullptr) {
    cChunkWriter chunk;
    chunk.Begin(stream, version);
    node.Base::Write(stream);
    for (const uint32_t word : words) chunk.WriteUInt32(word);
    if (operand != nullptr) operand->WriteInChunk(chunk);
    chunk.End();
}

template <class Base, class Node>
bool ReadWords(Node& node, cObjectStream& stream, cMemPool* pool, uint32_t version,
               std::initializer_list<uint32_t*> words, gcOperand* operand = nullptr) {
    gcNodeChunk chunk;
    if (!chunk.Open(stream, version) || !node.Base::Read(stream, pool)) return chunk.Abandon();
    for (uint32_t* word : words) *word = chunk.ReadUInt32();
    const bool ok = operand == nullptr || operand->ReadInChunk(chunk);
    return chunk.End() && ok;
}
