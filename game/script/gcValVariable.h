#pragma once
// The values through which scripts reach the number resources: constants
// (read only), variables (not assigned on a network client) and external
// variables. Each names its resource by handle, resolved on every use; a
// handle that is 0, stale or names another class yields 0.0 and takes no
// assignment.
#include "cCore/cObjectHandle.h"
#include "game/script/gcResource.h"
#include "game/script/gcValue.h"

// The part the three share, over the value base they derive from.
template <class Resource, class Base>
class gcValResource : public Base {
public:
    static constexpr uint32_t kVersion = 1;

    cObjectHandle resource;

    explicit gcValResource(cBase* owner = nullptr) : Base(owner) {}

    void Write(cObjectStream& stream) const override;                          // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;   // 5
    void VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                         void* context2) override;                             // 11
    float Evaluate() override {                                                // 13
        Resource* target = GetResource();
        return target != nullptr ? target->value : 0.0f;
    }
    void ToScriptText(std::string& text) const override;                       // 24

    Resource* GetResource() const { return Resource::Cast(resource.Get()); }

protected:
    void CopyResource(const gcValResource& source) { resource = source.resource; }
};

class gcValConstant final : public gcValResource<gcConstant, gcValue> {
public:
    explicit gcValConstant(cBase* owner = nullptr) : gcValResource(owner) {}
    BRZ_DECLARE_CLASS(gcValConstant);
    void CopyFrom(const cBase* other) override;                                // 12
};

class gcValVariable final : public gcValResource<gcVariable, gcLValue> {
public:
    explicit gcValVariable(cBase* owner = nullptr) : gcValResource(owner) {}
    BRZ_DECLARE_CLASS(gcValVariable);
    void CopyFrom(const cBase* other) override;                                // 12
    void Assign(float value) override;                                         // 27
};

class gcValExternalVariable final : public gcValResource<gcExternalVariable, gcLValue> {
public:
    explicit gcValExternalVariable(cBase* owner = nullptr) : gcValResource(owner) {}
    BRZ_DECLARE_CLASS(gcValExternalVariable);
    void CopyFrom(const cBase* other) override;                                // 12
    void Assign(float value) override;                                         // 27
};
