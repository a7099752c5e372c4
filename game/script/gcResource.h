#pragma once
// The named resources scripts share through typed groups: numbers that
// scripts read and write (variables, external variables), numbers they only
// read (constants), and functions, whose body event scripts call. The game,
// each map, the loading screen and streamed cinematics hold their groups.
#include "cCore/cGroup.h"
#include "cCore/cObject.h"
#include "game/script/gcEvent.h"

class cChunkReader;

// Opens a resource's chunk of version 1 and reads its object part; false
// (the chunk skipped) otherwise.
bool OpenResourceChunk(cChunkReader& chunk, cObject& object, cObjectStream& stream, cMemPool* pool);

// A float resource: a chunk of version 1 with the object part and the value.
class gcNumberResource : public cObject {
public:
    static constexpr uint32_t kVersion = 1;

    float value = 0.0f;

    explicit gcNumberResource(cBase* owner = nullptr) : cObject(owner) {}
    void Write(cObjectStream& stream) const override;                          // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;   // 5

protected:
    void CopyNumber(const gcNumberResource& source);
};

class gcVariable final : public gcNumberResource {
public:
    explicit gcVariable(cBase* owner = nullptr) : gcNumberResource(owner) {}
    BRZ_DECLARE_CLASS(gcVariable);
    void CopyFrom(const cBase* other) override;                                // 12
};

class gcConstant final : public gcNumberResource {
public:
    explicit gcConstant(cBase* owner = nullptr) : gcNumberResource(owner) {}
    BRZ_DECLARE_CLASS(gcConstant);
    void CopyFrom(const cBase* other) override;                                // 12
};

class gcExternalVariable final : public gcNumberResource {
public:
    explicit gcExternalVariable(cBase* owner = nullptr) : gcNumberResource(owner) {}
    BRZ_DECLARE_CLASS(gcExternalVariable);
    void CopyFrom(const cBase* other) override;                                // 12
};

// A statement list that statements call with four number arguments.
class gcFunction final : public cObject {
public:
    static constexpr uint32_t kVersion = 1;

    gcEvent body{this};

    explicit gcFunction(cBase* owner = nullptr) : cObject(owner) {}
    BRZ_DECLARE_CLASS(gcFunction);
    void Write(cObjectStream& stream) const override;                          // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;   // 5
    void VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                         void* context2) override;                             // 11
    void CopyFrom(const cBase* other) override;                                // 12
};

// A group of resources of class T. Groups of resources without files of
// their own list all their members.
template <class T>
class gcResourceGroup : public cGroupOf<T> {
public:
    explicit gcResourceGroup(cBase* owner = nullptr) : cGroupOf<T>(owner) {
        this->listsAll = this->IsElementStandalone() ? 0 : 1;
    }
};

class gcFunctionGroup final : public gcResourceGroup<gcFunction> {
public:
    explicit gcFunctionGroup(cBase* owner = nullptr) : gcResourceGroup(owner) {}
    BRZ_DECLARE_CLASS(gcFunctionGroup);
};

class gcVariableGroup final : public gcResourceGroup<gcVariable> {
public:
    explicit gcVariableGroup(cBase* owner = nullptr) : gcResourceGroup(owner) {}
    BRZ_DECLARE_CLASS(gcVariableGroup);
};

class gcConstantGroup final : public gcResourceGroup<gcConstant> {
public:
    explicit gcConstantGroup(cBase* owner = nullptr) : gcResourceGroup(owner) {}
    BRZ_DECLARE_CLASS(gcConstantGroup);
};

class gcExternalVariableGroup final : public gcResourceGroup<gcExternalVariable> {
public:
    explicit gcExternalVariableGroup(cBase* owner = nullptr) : gcResourceGroup(owner) {}
    BRZ_DECLARE_CLASS(gcExternalVariableGroup);
};

// Visits a resource that a node names: one already carrying the mask's marks
// (or a walk that marks nothing) only reaches the callback; otherwise its own
// visit runs and marks it, so a walk descends into each resource once.
void VisitResource(cObject* resource, uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                   void* context2);
