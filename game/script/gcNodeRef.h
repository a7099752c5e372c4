#pragma once
// A model node named by a name and an optional number: with the number the
// node is the name followed by the number, truncated towards zero ("hand" and
// 2 name "hand2"). Embedded in the entity statements that place, aim, cast
// from or move to a node.
#include "cCore/cNameKey.h"
#include "game/script/gcExpression.h"

#include <cstdint>
#include <string>

class cChunkWriter;
class cChunkReader;

struct gcNodeRef {
    cNameKey name;
    gcOperand number;

    explicit gcNodeRef(cBase* parent) : number(parent) {}
    gcNodeRef(const gcNodeRef&) = delete;
    gcNodeRef& operator=(const gcNodeRef&) = delete;

    // The name itself without a number, else "%s%i" of the two.
    cNameKey Resolve() const;
    // "." and the name followed by the number's text; nothing when both are empty.
    void AppendNodeText(std::string& text) const;
    // The name key's stored form, then the number in a version-1 sub-chunk.
    void Write(cChunkWriter& writer) const;
    bool Read(cChunkReader& reader);
    // The name, and a clone of the number.
    void CopyFrom(const gcNodeRef& other);
    void VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context, void* context2);
};
