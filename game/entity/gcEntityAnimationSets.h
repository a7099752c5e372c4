#pragma once
// Animation configurations grouped for scripts: sets indexed by the entries
// of an enumeration (held by controller templates), and custom animations,
// stand-alone resources holding one configuration that no template lists.
// Main thread only.
#include "cCore/cGroup.h"
#include "cCore/cObject.h"
#include "cCore/cObjectArray.h"
#include "cCore/cOwnedPtr.h"
#include "game/data/gcNamedSet.h"

class gcEntityAnimationConfig;

// The entities' sets of owned elements (configurations, attacks): element i
// belongs to entry i of the enumeration.
template <class T>
class gcEntitySetOf : public gcNamedSet {
public:
    cObjectArray elements{this};  // T

    explicit gcEntitySetOf(cBase* owner = nullptr) : gcNamedSet(owner) {}

    void Write(cObjectStream& stream) const override;                          // 4
    // Version 1 only; then Initialise (pool, 0).
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;   // 5
    // The enumeration's name ("<none>", "( Unnamed )", "[???]").
    void GetDisplayName(char* buffer) const override;                          // 7
    void VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                         void* context2) override;                             // 11
    // From a set of the same class: the enumeration and clones of the elements.
    void CopyFrom(const cBase* other) override;                                // 12
    [[nodiscard]] bool Resize(int32_t count) override { return elements.Resize(uint32_t(count < 0 ? 0 : count)); }
    int32_t GetCount() const override { return int32_t(elements.GetCount()); }

    T* Get(int32_t index) const;
    // The element's index in the set, or -1.
    int32_t IndexOf(const T* element) const;
};

class gcEntityAnimationConfigSet final : public gcEntitySetOf<gcEntityAnimationConfig> {
public:
    explicit gcEntityAnimationConfigSet(cBase* owner = nullptr) : gcEntitySetOf(owner) {}
    BRZ_DECLARE_CLASS(gcEntityAnimationConfigSet);
    gcEntityAnimationConfig* GetConfig(int32_t index) const { return Get(index); }
};

class gcEntityCustomAnimation final : public cObject {
public:
    static constexpr uint32_t kVersion = 1;

    cOwnedPtr config{this};  // gcEntityAnimationConfig, made with the resource

    explicit gcEntityCustomAnimation(cBase* owner = nullptr);

    BRZ_DECLARE_CLASS(gcEntityCustomAnimation);
    void Write(cObjectStream& stream) const override;                          // 4
    // Version 1 only.
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;   // 5
    // Without a name it takes its animation's.
    void Initialise(cMemPool* pool, uint32_t flag) override;                   // 6
    void VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                         void* context2) override;                             // 11
    void CopyFrom(const cBase* other) override;                                // 12

    gcEntityAnimationConfig* GetConfig() const;
};

class gcEntityCustomAnimationGroup final : public cGroupOf<gcEntityCustomAnimation> {
public:
    explicit gcEntityCustomAnimationGroup(cBase* owner = nullptr) : cGroupOf<gcEntityCustomAnimation>(owner) {}
    BRZ_DECLARE_CLASS(gcEntityCustomAnimationGroup);
};
