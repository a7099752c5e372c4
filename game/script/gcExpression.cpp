/*
 * Gives script nodes their shared behaviour: the empty chunk, the walk over references, the layout
 * of script text, and the handling of owned operands and operand arrays. The defaults describe a
 * node with no operands, bodies or successor. The walk and the layout reach a class's parts only
 * through the count and getter methods, so a class with operands or bodies has to override both
 * together. Nodes being read nest through gcNodeChunk, which counts the depth in one variable
 * shared by the whole file.
 */
#include "game/script/gcExpression.h"

#include "cCore/cChunkWriter.h"
#include "cCore/cObject.h"
#include "cCore/cObjectStream.h"
#include "cCore/cTypeTable.h"
#include "game/script/gcEvaluateNode.h"
#include "game/script/gcScriptLog.h"
#include "game/script/gcStatementList.h"

namespace {

// The number of live gcNodeChunk objects that passed the depth test, over all streams together. A
// plain integer is enough because script nodes are read on the main thread.
uint32_t readDepth = 0;

}  // namespace

BRZ_IMPLEMENT_CLASS(gcExpression, cBase, TypeId::gcExpression);

void gcExpression::WriteEmptyChunk(cObjectStream& stream) {
    cChunkWriter chunk;
    chunk.Begin(stream, 1);
    chunk.End();
}

bool gcExpression::ReadEmptyChunk(cObjectStream& stream) {
    cChunkReader chunk;
    if (!chunk.Begin(stream, 1, 0)) {
        return false;
    }
    if (chunk.version != 1) {
        chunk.Skip();
        return false;
    }
    return chunk.End();
}

void gcExpression::Write(cObjectStream& stream) const {
    WriteEmptyChunk(stream);
}

bool gcExpression::Read(cObjectStream& stream, cMemPool*) {
    return ReadEmptyChunk(stream);
}

// The callback gets this node under the parent passed in, while operands and bodies are visited
// with this node as their parent. Empty bodies slots are passed over here; empty operands are
// dealt with by VisitOperand.
void gcExpression::VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                                   void* context2) {
    if (callback != nullptr) {
        callback(parent, this, context);
    }
    for (uint32_t i = 0, n = GetChildCount(); i < n; ++i) {
        VisitOperand(GetChild(i), mask, this, callback, context, context2);
    }
    for (uint32_t i = 0, n = GetStatementListCount(); i < n; ++i) {
        if (const gcStatementList* list = GetStatementList(i)) {
            list->VisitReferences(mask, this, callback, context, context2);
        }
    }
}

uint32_t gcExpression::GetChildCount() const { return 0; }
uint32_t gcExpression::GetStatementListCount() const { return 0; }
void gcExpression::SetChild(uint32_t, gcExpression*) {}
gcExpression* gcExpression::GetChild(uint32_t) const { return nullptr; }
gcStatementList* gcExpression::GetStatementList(uint32_t) const { return nullptr; }
void gcExpression::SetStatementList(uint32_t, gcAction*) {}
gcAction* gcExpression::GetNext() const { return nullptr; }
void gcExpression::SetNext(gcAction*) {}
uint32_t gcExpression::GetTextFlags() const { return 0; }

const char* gcExpression::GetSeparator(uint32_t index) const {
    return (GetTextFlags() & kTextLabelFirst) != 0 && index != 0 ? ", " : "";
}

void gcExpression::ToScriptText(std::string&) const {}

void gcExpression::AppendText(std::string& text) const {
    AppendCommonText(text);
}

uint32_t* gcExpression::GetTextColour(uint32_t* colour) const {
    *colour = kTextColourDefault;
    return colour;
}

// With the flags 1, 2 and 8 set, a label "max" and the operands 1 and 2 give "max( 1, 2 )". With
// only 1 and 2 set, a label "+" gives "( 1 + 2 )", the label following operand 0.
void gcExpression::AppendCommonText(std::string& text) const {
    const uint32_t flags = GetTextFlags();
    const uint32_t count = GetChildCount();
    // A node without operands ends here as well, so it gets no brackets even when its flags ask
    // for them.
    if ((flags & kTextLeaf) != 0 || count == 0) {
        ToScriptText(text);
        return;
    }
    const bool labelFirst = (flags & kTextLabelFirst) != 0;
    if (labelFirst) {
        ToScriptText(text);
    }
    if ((flags & kTextOpenBracket) != 0) {
        text += "( ";
    } else if ((flags & kTextLeadingSpace) != 0) {
        text += " ";
    }
    uint32_t written = 0;
    for (uint32_t i = 0; i < count; ++i) {
        if (const gcExpression* child = GetChild(i)) {
            text += GetSeparator(i);
            child->AppendText(text);
            ++written;
        }
        if (!labelFirst && i == 0) {
            // The label stands between the first two operands, even without the first.
            text += " ";
            ToScriptText(text);
            text += " ";
        }
    }
    if ((flags & kTextCloseBracket) != 0) {
        // The opening bracket has already left a space behind it, so a label-first node whose
        // operands are all null ends as "( )" with one space, not two.
        text += written >= 1 ? " )" : ")";
    }
}

void gcExpression::AppendOptionalText(const cOwnedPtr& operand, std::string& text) {
    if (const gcExpression* child = gcExpression::Cast(operand.Get())) {
        child->AppendText(text);
    } else {
        text += "0";
    }
}

void gcExpression::TypeNameText(std::string& text) const {
    const cType* type = GetType();
    if (type != nullptr && type->displayName != nullptr) {
        text += type->displayName;
    }
}

float EvaluateFloat(const cOwnedPtr& operand) {
    gcExpression* child = gcExpression::Cast(operand.Get());
    return child != nullptr ? EvaluateNode(*child) : 0.0f;
}

float gcOperand::Evaluate() const {
    return EvaluateOperand(*this);
}

void gcOperand::SetChild(gcExpression* child) {
    // Detaching first leaves the pointer empty, so Set has no old child to deal with and the
    // caller's ownership of that child holds.
    Detach();
    cOwnedPtr::Set(child);
}

bool gcOperand::Read(cChunkReader& reader, const cType* kind) {
    // Without a kind, any expression class is accepted. A kind that is passed must itself derive
    // from gcExpression, because Get casts to that class without a check.
    return cOwnedPtr::Read(reader, kind != nullptr ? kind : gcExpression::GetStaticType());
}

bool gcOperand::ReadInChunk(cChunkReader& reader) {
    return cOwnedPtr::ReadInChunk(reader, gcExpression::GetStaticType());
}

void SetArrayChild(cObjectArray& array, uint32_t index, gcExpression* child) {
    // Past the end nothing is stored and the child's owner stays as it was, so the child remains
    // the caller's to deal with.
    if (index >= array.GetCount()) {
        return;
    }
    array.data[index] = child;
    if (child != nullptr) {
        child->owner = array.owner;
    }
}

void WriteElements(cChunkWriter& writer, const cObjectArray& array) {
    for (uint32_t i = 0, n = array.GetCount(); i < n; ++i) {
        writer.WriteObject(array.GetElement(i));
    }
}

// The array must already have the number of elements that was written, since the bound comes from
// the array and not from the stream. A failed element makes the result false, but the loop goes on
// while the reader itself is still in order.
bool ReadElements(cChunkReader& reader, cObjectArray& array) {
    cMemPool* pool = cMemPool::FindOwner(&array);
    bool ok = true;
    for (uint32_t i = 0, n = array.GetCount(); i < n && reader.IsOk(); ++i) {
        ok = reader.ReadObject(pool, array.owner, &array.data[i], gcExpression::GetStaticType()) && ok;
    }
    return ok && reader.IsOk();
}

void VisitOperand(cBase* operand, uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                  void* context2) {
    if (operand == nullptr) {
        return;
    }
    const cObject* object = cObject::Cast(operand);
    // Only mask bits that are reference marks count here. A marked object gets its callback at
    // this point and nothing beneath it is visited; for others the callback is left to their own
    // VisitReferences, which would otherwise report them twice.
    if (object != nullptr && (object->flags & mask & cObject::kReferenceMarks) != 0) {
        if (callback != nullptr) {
            callback(parent, operand, context);
        }
        return;
    }
    operand->VisitReferences(mask, parent, callback, context, context2);
}

gcNodeChunk::~gcNodeChunk() {
    // A chunk that failed to begin, or was refused for its depth, never raised the count and must
    // not lower it.
    if (counted) {
        --readDepth;
    }
}

bool gcNodeChunk::Open(cObjectStream& stream, uint32_t oldest, uint32_t newest) {
    if (!Begin(stream, newest, 0)) {
        return false;
    }
    // The test comes before the count is raised: with a bound of 512, the 512th nested node sees
    // 511 and opens, while the 513th sees 512 and is skipped.
    if (readDepth >= kMaxScriptReadDepth) {
        ScriptLog("script node at offset %llu nested deeper than %u levels, skipped",
                  static_cast<unsigned long long>(stream.GetOffset()), kMaxScriptReadDepth);
        return Abandon();
    }
    ++readDepth;
    // Set before the version test, so that a chunk abandoned for its version still gives its level
    // back when it is destroyed.
    counted = true;
    if (version < oldest || version > newest) {
        return Abandon();
    }
    return true;
}

bool gcNodeChunk::Abandon() {
    // Callers also come here after an Open that failed, when there may be no open chunk left to
    // skip.
    if (IsOpen()) {
        Skip();
    }
    return false;
}
