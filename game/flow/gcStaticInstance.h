#pragma once
// Placed objects of a map or region: a static instance places one piece of
// static geometry made from a geometry template, with its own transform, a
// distance value and one geometry flag; a room instance binds a room to an
// attachment (the room's environment) and gives the room two script events.
// Kept in typed groups of the map and of each region. Main thread, except
// reading on the background loader's thread.
#include "cCore/cGroup.h"
#include "cCore/cObject.h"
#include "cCore/cObjectHandle.h"
#include "game/script/gcEvent.h"

#include <cstdint>

class eGeom;

class gcStaticInstance final : public cObject {
public:
    static constexpr uint32_t kVersion = 10;
    static constexpr uint32_t kOldestVersion = 9;
    static constexpr float kLeastDistance = 1e-5f;

    cObjectHandle geomTemplate;  // eGeomTemplate
    eGeom* geometry = nullptr;   // owned, made from the template
    float distance = 1.0f;       // the geometry's distance value, never below 1e-5
    uint8_t flag = 0;            // the geometry's flag bit 16

    explicit gcStaticInstance(cBase* owner = nullptr) : cObject(owner) {}
    ~gcStaticInstance() override;                                              // 9

    BRZ_DECLARE_CLASS(gcStaticInstance);
    void Write(cObjectStream& stream) const override;                          // 4
    // Versions 9 and 10; Initialise with the instance's pool afterwards.
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;   // 5
    // The geometry made or refreshed from the template, keeping its transform.
    void Initialise(cMemPool* pool, uint32_t flag) override;                   // 6
    void VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                         void* context2) override;                             // 11
    void CopyFrom(const cBase* other) override;                                // 12
};

class gcRoomInstance final : public cObject {
public:
    static constexpr uint32_t kVersion = 1;

    cObjectHandle room;        // eRoom
    cObjectHandle attachment;  // handed to the room as its environment
    gcEvent firstEvent{this};
    gcEvent secondEvent{this};
    uint32_t word = 0;

    explicit gcRoomInstance(cBase* owner = nullptr) : cObject(owner) {}
    // The room forgets its room instance.
    ~gcRoomInstance() override;                                                // 9

    BRZ_DECLARE_CLASS(gcRoomInstance);
    void Write(cObjectStream& stream) const override;                          // 4
    // Version 1 only; Initialise with the instance's pool afterwards.
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;   // 5
    // The room takes the attachment's handle and a pointer to this instance.
    void Initialise(cMemPool* pool, uint32_t flag) override;                   // 6
    void VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                         void* context2) override;                             // 11
    void CopyFrom(const cBase* other) override;                                // 12
};

class gcStaticInstanceGroup final : public cGroupOf<gcStaticInstance> {
public:
    explicit gcStaticInstanceGroup(cBase* owner = nullptr) : cGroupOf<gcStaticInstance>(owner) {}
    BRZ_DECLARE_CLASS(gcStaticInstanceGroup);
};

class gcRoomInstanceGroup final : public cGroupOf<gcRoomInstance> {
public:
    explicit gcRoomInstanceGroup(cBase* owner = nullptr) : cGroupOf<gcRoomInstance>(owner) {}
    BRZ_DECLARE_CLASS(gcRoomInstanceGroup);
};
