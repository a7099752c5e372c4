#pragma once
// The game globals: the factory "GameInternal" (id (1, 1)) that owns the
// enumerations the game itself defines, "Events" (49 entries, id (1, 2)) and
// "ConnectionErrors" (11 entries, id (1, 3)), both plain-keyed and never
// saved. It names the pool that holds it and becomes that pool's factory.
// The object last made is the current game globals. Main thread only.
#include "cCore/cFactory.h"
#include "cCore/cMemPool.h"
#include "cCore/cObjectHandle.h"

#include <cstdint>

class gcEnumerationGroup;

class gcGameGlobals final : public cFactory {
public:
    static constexpr uint32_t kVersion = 1;
    static constexpr int32_t kEventCount = 49;
    static constexpr int32_t kConnectionErrorCount = 11;

    cObjectHandle eventsEnumeration;
    cObjectHandle connectionErrorsEnumeration;
    cGroup* groups[1] = {};  // the one group, a gcEnumerationGroup, owned

    explicit gcGameGlobals(cBase* owner = nullptr);
    // Deletes the group; stops being current when it still is.
    ~gcGameGlobals() override;

    BRZ_DECLARE_CLASS(gcGameGlobals);
    // Version 1 around the factory part.
    void Write(cObjectStream& stream) const override;                          // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;   // 5
    // The factory's visit, then "Events" and "ConnectionErrors".
    void VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                         void* context2) override;                             // 11
    void CopyFrom(const cBase* other) override;                                // 12
    cGroup** GetGroups(uint32_t* count) override;                              // 20

    gcEnumerationGroup* Enumerations() const;
};

// The current game globals, or null.
gcGameGlobals* GetGameGlobals();

// Deletes the current game globals and makes new ones in the pool (the pool
// "Global" for the game); null when there is no room.
gcGameGlobals* CreateGameGlobals(cMemPool* pool = GetGlobalMemPool());
