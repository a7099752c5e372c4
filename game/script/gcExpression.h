#pragma once
// The root of every script node. A node computes a float when evaluated, may
// hold operand expressions (children) and statement lists (bodies), and writes
// itself back as one line of script text laid out from its text flags, label
// and separators. Nodes live in the pool of their holder and are created by
// their record's factory; everything here runs on the main thread.
#include "cCore/cBase.h"
#include "cCore/cChunkReader.h"
#include "cCore/cObjectArray.h"
#include "cCore/cOwnedPtr.h"

#include <cstdint>
#include <string>

class cObjectStream;
class gcAction;
class gcStatementList;

// Text layout bits of GetTextFlags.
enum gcTextFlagBits : uint32_t {
    kTextOpenBracket = 1,   // "( " before the operands
    kTextCloseBracket = 2,  // " )" after them, ")" when none was written
    kTextLeaf = 4,          // the label alone, never the operands
    kTextLabelFirst = 8,    // label before the operands, ", " between them
    kTextLeadingSpace = 16, // " " before the operands when there is no bracket
};

inline constexpr uint32_t kTextColourDefault = 0xFF000000u;

// How the interpreter reaches a node's Evaluate: through the virtual slot, or,
// for the final classes most trees are made of, by a direct call to the class
// (gcEvaluateNode.h). Each of those classes sets its kind when constructed.
enum class gcEvaluationKind : uint8_t { kVirtual, kNumber, kEventVar, kBinaryOp, kSetValue };

class gcExpression : public cBase {
public:
    explicit gcExpression(cBase* owner = nullptr) : cBase(owner) {}

    BRZ_DECLARE_CLASS(gcExpression);
    void Write(cObjectStream& stream) const override;                          // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;   // 5
    void VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                         void* context2) override;                             // 11
    virtual float Evaluate() = 0;                                              // 13
    virtual uint32_t GetChildCount() const;                                    // 14
    virtual uint32_t GetStatementListCount() const;                            // 15
    // Stores child without destroying what it replaces: the caller owns that.
    virtual void SetChild(uint32_t index, gcExpression* child);                // 16
    virtual gcExpression* GetChild(uint32_t index) const;                      // 17
    virtual gcStatementList* GetStatementList(uint32_t index) const;           // 18
    virtual void SetStatementList(uint32_t index, gcAction* head);       // 19
    virtual gcAction* GetNext() const;                                   // 20
    virtual void SetNext(gcAction* next);                                // 21
    virtual uint32_t GetTextFlags() const;                                     // 22
    virtual const char* GetSeparator(uint32_t index) const;                    // 23
    virtual void ToScriptText(std::string& text) const;                        // 24
    virtual void AppendText(std::string& text) const;                          // 25
    virtual uint32_t* GetTextColour(uint32_t* colour) const;                   // 26

    // The layout every node shares: label, brackets, separators, operands.
    void AppendCommonText(std::string& text) const;
    // The operand's text, or "0" when it is empty.
    static void AppendOptionalText(const cOwnedPtr& operand, std::string& text);
    // The display name of the node's record; script records have none.
    void TypeNameText(std::string& text) const;

    // The empty chunk of version 1 that classes without stored fields write.
    static void WriteEmptyChunk(cObjectStream& stream);
    // Accepts only a chunk of version 1; any other is skipped and gives false.
    static bool ReadEmptyChunk(cObjectStream& stream);

    gcEvaluationKind GetEvaluationKind() const { return evaluationKind; }

protected:
    gcExpression(cBase* owner, gcEvaluationKind kind) : cBase(owner), evaluationKind(kind) {}

private:
    gcEvaluationKind evaluationKind = gcEvaluationKind::kVirtual;
};

// The child's Evaluate when the pointer holds an expression, else 0.0.
float EvaluateFloat(const cOwnedPtr& operand);

// An owned operand of a script node. It only ever holds an expression:
// SetChild takes expressions and reading checks the kind.
class gcOperand : public cOwnedPtr {
public:
    explicit gcOperand(cBase* parent) : cOwnedPtr(parent) {}

    gcExpression* Get() const { return static_cast<gcExpression*>(cOwnedPtr::Get()); }
    bool IsSet() const { return (GetWord() & 1u) == 0; }
    // The operand's value; 0.0 when empty. The script's own nodes use the
    // inline EvaluateOperand (gcEvaluateNode.h).
    float Evaluate() const;
    // Detaches the old child (the caller owns it), then holds child.
    void SetChild(gcExpression* child);
    void Set(cBase* child) = delete;  // only expressions: SetChild
    bool Read(cChunkReader& reader, const cType* kind = nullptr);
    bool ReadInChunk(cChunkReader& reader);
};

// Elements of operand arrays: each an expression or null.
inline gcExpression* ExpressionAt(const cObjectArray& array, uint32_t index) {
    return index < array.GetCount() ? static_cast<gcExpression*>(array.GetElement(index)) : nullptr;
}
// Stores child in the element without destroying the old one (the caller owns it).
void SetArrayChild(cObjectArray& array, uint32_t index, gcExpression* child);
// Each element as an owned object, without a count; read back as expressions.
void WriteElements(cChunkWriter& writer, const cObjectArray& array);
bool ReadElements(cChunkReader& reader, cObjectArray& array);

// Visits one operand of parent as lists visit their statements: an object
// already carrying the mask's marks only reaches the callback.
void VisitOperand(cBase* operand, uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                  void* context2);

// Whether an object is of a kind (its record is the kind's or derives from
// it), with the answer for the last record seen kept, so that the walk up the
// records runs once per class and the kind's record is fetched only then.
class gcKindCheck {
public:
    bool IsKindOf(const cBase& object, cType* (*kind)()) {
        const cType* type = object.GetType();
        if (type != checkedType) {
            checkedType = type;
            matches = type != nullptr && type->IsDerivedFrom(kind());
        }
        return matches;
    }

private:
    const cType* checkedType = nullptr;
    bool matches = false;
};

// Script trees read from a stream nest at most this deep; a deeper node is skipped.
inline constexpr uint32_t kMaxScriptReadDepth = 512;

// The class chunk of a node being read: opened at one of the versions the
// class reads, and counted against the nesting bound for as long as it lives.
class gcNodeChunk : public cChunkReader {
public:
    gcNodeChunk() = default;
    ~gcNodeChunk();
    gcNodeChunk(const gcNodeChunk&) = delete;
    gcNodeChunk& operator=(const gcNodeChunk&) = delete;

    // True when the chunk opened with a version in [oldest, newest] within
    // the nesting bound; otherwise what was opened is skipped.
    [[nodiscard]] bool Open(cObjectStream& stream, uint32_t oldest, uint32_t newest);
    [[nodiscard]] bool Open(cObjectStream& stream, uint32_t version) { return Open(stream, version, version); }
    // Skips what is left of an opened chunk; always false, for the caller to return.
    bool Abandon();

private:
    bool counted = false;
};
