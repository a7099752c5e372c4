#pragma once
// Game data fixtures: a pool with a factory whose two groups hold
// enumerations and string tables, builders for both, a relationship stand-in,
// a fake of the layers above the game data (entities, templates, players,
// the map, camera states, dialogs and widgets, answered from plain tables),
// and a frame for code that resolves references outside a run.
#include "cCore/cMemPool.h"
#include "game/data/gcDataServices.h"
#include "game/data/gcDesiredObject.h"
#include "game/data/gcEnumeration.h"
#include "game/data/gcStringTable.h"
#include "game/script/gcScriptFrame.h"
#include "tests/kit/kitClasses.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

class eCamera;

namespace kit {

// Stands in for the entity relationship (record 306) until that class is
// built: answers its stored target when it is of the type asked, and keeps
// what the running frame showed it when it was asked.
class FakeRelationship final : public gcObjectRelationship {
public:
    cObjectHandle target;
    uint32_t lastWord = 0xFFFFFFFF;  // the word of the last GetTarget
    cBase* setTo = nullptr;          // the object of the last SetTarget
    bool sawFrame = false;
    gcEventContext seenContext;
    std::u16string seenEventString;
    cEntryRef seenEnumParams[2];

    explicit FakeRelationship(cBase* owner = nullptr) : gcObjectRelationship(owner) {}
    BRZ_DECLARE_CLASS(FakeRelationship);
    // Version 1: the target handle.
    void Write(cObjectStream& stream) const override;
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;
    void CopyFrom(const cBase* other) override;
    cBase* GetTarget(uint32_t word, const cType* type) override;
    void SetTarget(cBase* object) override;
};

// The layers above the game data, answered from tables the test fills.
// Install makes it the answer to every entry of the data services.
class FakeDataWorld {
public:
    struct Entity {
        cBase* parent = nullptr;
        cObjectHandle originator;
        cBase* entityTemplate = nullptr;
        std::vector<std::vector<cObjectHandle>> related;  // per relation of the template, per entry
        bool remote = false;                              // owned by another machine
    };
    struct Template {
        std::vector<cObjectHandle> relations;             // relation enumerations
        std::vector<std::vector<cBase*>> defaults;        // per relation, per entry
        std::vector<cEntryRef> categories;
    };

    std::map<const cBase*, Entity> entities;
    std::map<const cBase*, Template> templates;
    cBase* players[8] = {};
    cBase* mapEntity = nullptr;
    cBase* cameraStates[6] = {};  // viewports 1 to 5
    cBase* updatingState = nullptr;
    std::map<const cBase*, cBase*> stateOfEntity;
    std::map<const cBase*, eCamera*> cameraOfState;
    float timeScale = -1.0f;
    std::map<const cBase*, cBase*> openInstance;  // dialog resource -> open dialog
    std::map<const cBase*, std::vector<cBase*>> widgets;
    std::map<const cBase*, uint32_t> widgetKeys;
    std::map<const cBase*, cBase*> widgetDialogs;
    cBase* focused = nullptr;
    cBase* mouseOver = nullptr;
    // The map's entity groups (empty: no map).
    std::vector<cGroup*> mapGroups;

    FakeDataWorld();
    ~FakeDataWorld();  // removes the services
    FakeDataWorld(const FakeDataWorld&) = delete;
    FakeDataWorld& operator=(const FakeDataWorld&) = delete;

    // Adds widget to dialog's widget array under key (whose slot is its index).
    void AddWidget(cBase* dialog, cBase* widget, uint32_t key);
};

// The pool, the factory and builders. Registers the kit, script and data
// classes and connects the game data; the services and script globals
// start empty.
class DataKit {
public:
    cDynamicMemPool pool;
    TestFactory* factory = nullptr;  // groups: enumerations, string tables

    explicit DataKit(uint32_t poolBytes = 1u << 22);
    ~DataKit();
    DataKit(const DataKit&) = delete;
    DataKit& operator=(const DataKit&) = delete;

    cGroup* Enumerations() const { return factory->groups[0]; }
    cGroup* Tables() const { return factory->groups[1]; }

    // Ids count up from (0xDA, 1).
    cGUID NextId() { return cGUID{0xDA, nextId++}; }
    // An enumeration with entries added by AddEntry, named as given; flags
    // are set before the entries.
    gcEnumeration* Enumeration(const char* name, std::initializer_list<const char*> entries, uint8_t flags = 0);
    gcEnumeration* Implicit(const char* name, uint32_t count);
    gcEnumeration* Derived(const char* name, gcEnumeration* base);
    // A table with one string per text; null leaves the slot empty.
    gcStringTable* Table(const char* name, std::initializer_list<const char16_t*> texts);
    // An object of class T made by its record's factory in the pool, not registered.
    template <class T>
    T* Make() {
        return static_cast<T*>(cType::Find(T::GetStaticType()->id)->factory(&pool, nullptr));
    }
    // The same, named and registered in the handle table; deleted with the
    // kit unless the test deleted it first.
    template <class T>
    T* Registered(const char* name) {
        T* object = Make<T>();
        object->SetName(name);
        EXPECT_TRUE(object->RegisterHandle());
        registered.push_back(object->GetHandle());
        return object;
    }

private:
    uint32_t nextId = 1;
    std::vector<cObjectHandle> registered;
};

// A current frame with its own context and parameter block, for references
// resolved outside a run.
struct ScopedFrame {
    gcScriptFrame frame;
    gcEventContext context;
    gcEventParams params;

    ScopedFrame() { gcScriptFrame::Push(frame, &context, &params, nullptr); }
    ~ScopedFrame() { gcScriptFrame::Pop(frame); }
    ScopedFrame(const ScopedFrame&) = delete;
    ScopedFrame& operator=(const ScopedFrame&) = delete;
};

// Registers the script and data classes and the kit's.
void RegisterDataKitClasses();

}  // namespace kit
