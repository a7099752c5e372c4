/*
 * Answers the entity, flow and interface service calls of the game data layer from plain tables,
 * and builds enumerations and string tables in a pool. The service functions are free functions,
 * so they reach their tables through the file-level world pointer, which FakeDataWorld sets in its
 * constructor and clears in its destructor; they follow it without a check and may run only
 * between the two. Making a DataKit resets the data services, so the kit has to be made before the
 * FakeDataWorld whose answers a test wants.
 */
#include "tests/kit/kitData.h"

#include "cCore/cChunkReader.h"
#include "cCore/cChunkWriter.h"
#include "cCore/cObject.h"
#include "cCore/cTypeTable.h"
#include "game/data/gcRegisterDataClasses.h"
#include "game/script/gcScriptDataServices.h"
#include "game/script/gcScriptGlobals.h"
#include "tests/kit/kitScript.h"

#include <algorithm>

namespace kit {

// ---- The relationship stand-in ----

cType* FakeRelationship::GetStaticType() {
    // The function-local static registers the class on the first call and returns the same type
    // afterwards, so each new kit can ask again without a second registration.
    static cType* type = cType::Register(nullptr, nullptr, TypeId::gcEntityRelationship,
                                         gcObjectRelationship::GetStaticType(), FactoryOf<FakeRelationship>(),
                                         nullptr, nullptr, 0);
    return type;
}

void FakeRelationship::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, 1);
    target.Write(chunk);
    chunk.End();
}

bool FakeRelationship::Read(cObjectStream& stream, cMemPool* pool) {
    cChunkReader chunk;
    // A failed Begin returns before target is touched; from here on, every path goes through End.
    if (!chunk.Begin(stream, 1, 0)) {
        return false;
    }
    // The old target is dropped first, so a chunk of another version leaves an empty handle: &&
    // then skips the read.
    target = cObjectHandle{};
    bool ok = chunk.version == 1 && target.Read(chunk, pool);
    // End stands left of && so that the chunk is closed even when the contents were turned down.
    return chunk.End() && ok;
}

// Copies the target alone. What GetTarget and SetTarget recorded stays with each object, and a
// source of another class changes nothing.
void FakeRelationship::CopyFrom(const cBase* other) {
    if (const FakeRelationship* source = Cast(other)) {
        target = source->target;
    }
}

// Records the word and the current frame before it answers. Without a frame the seen values of an
// earlier call remain, so check sawFrame before reading them.
cBase* FakeRelationship::GetTarget(uint32_t word, const cType* type) {
    lastWord = word;
    const gcEventContext* context = gcScriptFrame::GetContext();
    const gcEventParams* params = gcScriptFrame::GetParams();
    sawFrame = context != nullptr && params != nullptr;
    if (sawFrame) {
        seenContext = *context;
        // The copied context still holds only a pointer to the string, so the text is copied as
        // well and stays readable after the frame is gone. A null string is recorded as an empty
        // one.
        seenEventString = context->eventString != nullptr ? context->eventString : u"";
        seenEnumParams[0] = params->enumParam[0];
        seenEnumParams[1] = params->enumParam[1];
    }
    cBase* object = target.Get();
    return gcDesiredObject::IsOfType(object, type) ? object : nullptr;
}

// Only records the object: target is unchanged, so GetTarget goes on answering the old one.
void FakeRelationship::SetTarget(cBase* object) {
    setTo = object;
}

// ---- The fake world ----

namespace {

// One world serves at a time: a second constructor would take this pointer over, and either
// destructor sets it to null.
FakeDataWorld* world = nullptr;

// Uses find and not operator[], so asking about an unknown entity adds no row. The pointer leads
// into the map and holds until that row is erased.
FakeDataWorld::Entity* EntityOf(const cBase* entity) {
    auto found = world->entities.find(entity);
    return found != world->entities.end() ? &found->second : nullptr;
}

FakeDataWorld::Template* TemplateOf(const cBase* entityTemplate) {
    auto found = world->templates.find(entityTemplate);
    return found != world->templates.end() ? &found->second : nullptr;
}

// Rows may differ in length, so entry is checked against its own row, once relation is known to be
// in range. With rows of 2 and 0 entries, (0, 1) gives an element and (1, 0) gives null.
template <class T>
const T* At(const std::vector<std::vector<T>>& table, int32_t relation, int32_t entry) {
    if (relation < 0 || entry < 0 || static_cast<size_t>(relation) >= table.size() ||
        static_cast<size_t>(entry) >= table[relation].size()) {
        return nullptr;
    }
    return &table[relation][entry];
}

// Relation 1 is the parent and 2 the originator, both null for an entity without a row. Any other
// number gives back the entity itself, with or without a row.
cBase* ResolveRelation(uint32_t relation, cBase* entity) {
    const FakeDataWorld::Entity* info = EntityOf(entity);
    switch (relation) {
        case 1: return info != nullptr ? info->parent : nullptr;
        case 2: return info != nullptr ? info->originator.Get() : nullptr;
        default: return entity;
    }
}

// The position found here also picks the row in the template's defaults and in an entity's related
// table, so a test must fill all three in the same order. An unknown template or enumeration gives
// -1.
int32_t FindRelationIndex(cBase* entityTemplate, const cObjectHandle& enumeration) {
    const FakeDataWorld::Template* info = TemplateOf(entityTemplate);
    if (info == nullptr) {
        return -1;
    }
    auto found = std::find(info->relations.begin(), info->relations.end(), enumeration);
    return found != info->relations.end() ? static_cast<int32_t>(found - info->relations.begin()) : -1;
}

cBase* GetTemplateRelationship(cBase* entityTemplate, int32_t relation, int32_t entry) {
    const FakeDataWorld::Template* info = TemplateOf(entityTemplate);
    cBase* const* object = info != nullptr ? At(info->defaults, relation, entry) : nullptr;
    return object != nullptr ? *object : nullptr;
}

// Looks in the entity's own table first and in its template's defaults second. If the entry's
// container is relations[1] and its index is 2, related[1][2] is tried, then defaults[1][2].
cBase* GetRelationship(cBase* entity, const cEntryRef& entry) {
    const FakeDataWorld::Entity* info = EntityOf(entity);
    if (info == nullptr) {
        return nullptr;
    }
    const int32_t relation = FindRelationIndex(info->entityTemplate, entry.container);
    const int32_t index = gcEnumerationEntryRef{entry}.GetIndex(0);
    if (relation < 0 || index < 0) {
        return nullptr;
    }
    const cObjectHandle* own = At(info->related, relation, index);
    // A handle that is present but resolves to nothing counts as missing, so the template's
    // default answers for it.
    if (own != nullptr && own->Get() != nullptr) {
        return own->Get();
    }
    return GetTemplateRelationship(info->entityTemplate, relation, index);
}

// Stores at most three groups, the size of the caller's array: with five in mapGroups the first
// three are stored and 3 is returned. Slots past the count are left as they were.
int32_t MapEntityGroups(cGroup* groups[3]) {
    int32_t count = 0;
    for (cGroup* group : world->mapGroups) {
        if (count < 3) groups[count++] = group;
    }
    return count;
}

// False only while a session is running and the entity's row is marked remote; an entity without a
// row counts as local.
bool IsLocallyControlled(cBase* entity) {
    const FakeDataWorld::Entity* info = EntityOf(entity);
    return (NetworkSessionFlags & NetworkSessionRunning) == 0 || info == nullptr || !info->remote;
}

cBase* GetTemplate(cBase* entity) {
    const FakeDataWorld::Entity* info = EntityOf(entity);
    return info != nullptr ? info->entityTemplate : nullptr;
}

bool HasCategory(cBase* entityTemplate, const cEntryRef& entry) {
    const FakeDataWorld::Template* info = TemplateOf(entityTemplate);
    return info != nullptr && std::any_of(info->categories.begin(), info->categories.end(), [&](const cEntryRef& c) {
               return c.container == entry.container && c.key == entry.key;
           });
}

// Lends out the entity's own array, valid until that vector changes. Template defaults are not
// consulted here, and an early 0 leaves *handles unset.
int32_t GetRelatedHandles(cBase* entity, int32_t relation, const cObjectHandle** handles) {
    const FakeDataWorld::Entity* info = EntityOf(entity);
    if (info == nullptr || relation < 0 || static_cast<size_t>(relation) >= info->related.size()) {
        return 0;
    }
    *handles = info->related[relation].data();
    return static_cast<int32_t>(info->related[relation].size());
}

cBase* PlayerEntity(int32_t player) {
    return player >= 0 && player < 8 ? world->players[player] : nullptr;
}

void SetTimeScale(float scale) { world->timeScale = scale; }
cBase* CurrentMapEntity() { return world->mapEntity; }

cBase* ViewportCameraState(int32_t viewport) {
    return viewport >= 1 && viewport <= 5 ? world->cameraStates[viewport] : nullptr;
}

cBase* UpdatingCameraState() { return world->updatingState; }

// A missing key yields a value-initialised result, null for pointers and 0 for widget keys, and
// adds no row.
template <class Map>
auto Lookup(const Map& map, const cBase* key) -> typename Map::mapped_type {
    auto found = map.find(key);
    return found != map.end() ? found->second : typename Map::mapped_type{};
}

cBase* CameraStateForEntity(cBase* entity) { return Lookup(world->stateOfEntity, entity); }
eCamera* StateCamera(cBase* state) { return Lookup(world->cameraOfState, state); }

// Gives the argument back when it has no open instance, so a dialog that is itself the open one
// passes straight through.
cBase* FindOpenDialog(cBase* dialog) {
    cBase* open = Lookup(world->openInstance, dialog);
    return open != nullptr ? open : dialog;
}

// The low 16 bits of the key pick the slot, and the whole key must then match the one stored for
// the widget. After AddWidget with 0x00030002, a search for 0x00050002 also lands on slot 2 but
// returns null.
cBase* OpenDialogWidget(cBase* dialog, uint32_t key) {
    auto found = world->widgets.find(FindOpenDialog(dialog));
    const size_t slot = key & 0xFFFFu;
    if (found == world->widgets.end() || slot >= found->second.size()) {
        return nullptr;
    }
    cBase* widget = found->second[slot];
    return widget != nullptr && Lookup(world->widgetKeys, widget) == key ? widget : nullptr;
}

cBase* WidgetDialog(cBase* widget) { return Lookup(world->widgetDialogs, widget); }
cBase* FocusedControl() { return world->focused; }
cBase* MouseOverControl() { return world->mouseOver; }

}  // namespace

FakeDataWorld::FakeDataWorld() {
    // Set before any service is installed, so that a call coming through one finds its tables.
    world = this;
    gcEntityServices entityServices;
    entityServices.resolveRelation = ResolveRelation;
    entityServices.getRelationship = GetRelationship;
    entityServices.isLocallyControlled = IsLocallyControlled;
    entityServices.getTemplate = GetTemplate;
    entityServices.findRelationIndex = FindRelationIndex;
    entityServices.hasCategory = HasCategory;
    entityServices.getTemplateRelationship = GetTemplateRelationship;
    entityServices.getRelatedHandles = GetRelatedHandles;
    InstallEntityServices(entityServices);
    gcFlowServices flowServices;
    flowServices.playerEntity = PlayerEntity;
    flowServices.setTimeScale = SetTimeScale;
    flowServices.currentMapEntity = CurrentMapEntity;
    flowServices.viewportCameraState = ViewportCameraState;
    flowServices.updatingCameraState = UpdatingCameraState;
    flowServices.cameraStateForEntity = CameraStateForEntity;
    flowServices.stateCamera = StateCamera;
    flowServices.mapEntityGroups = MapEntityGroups;
    InstallFlowServices(flowServices);
    gcInterfaceServices interfaceServices;
    interfaceServices.findOpenDialog = FindOpenDialog;
    interfaceServices.openDialogWidget = OpenDialogWidget;
    interfaceServices.widgetDialog = WidgetDialog;
    interfaceServices.focusedControl = FocusedControl;
    interfaceServices.mouseOverControl = MouseOverControl;
    InstallInterfaceServices(interfaceServices);
}

FakeDataWorld::~FakeDataWorld() {
    // The services go first, so none of them is left installed to follow the null pointer.
    ResetDataServices();
    world = nullptr;
}

// The dialog must be the one FindOpenDialog yields, since OpenDialogWidget searches under that.
// Two keys with the same low 16 bits share a slot, and the later widget replaces the earlier.
void FakeDataWorld::AddWidget(cBase* dialog, cBase* widget, uint32_t key) {
    std::vector<cBase*>& list = widgets[dialog];
    const size_t slot = key & 0xFFFFu;
    if (list.size() <= slot) {
        // Skipped slots become null: slot 4 in an empty list makes five entries, 0 to 3 of them
        // null.
        list.resize(slot + 1, nullptr);
    }
    list[slot] = widget;
    widgetKeys[widget] = key;
    widgetDialogs[widget] = dialog;
}

// ---- The data kit ----

void RegisterDataKitClasses() {
    RegisterScriptKitClasses();
    RegisterDataClasses();
    FakeRelationship::GetStaticType();
}

// Clears the script globals and services an earlier test may have left before it connects the game
// data and builds the factory.
DataKit::DataKit(uint32_t poolBytes) : pool("data kit", poolBytes, 0) {
    RegisterDataKitClasses();
    ResetScriptGlobals();
    ResetScriptDataServices();
    ResetDataServices();
    ConnectGameData();
    factory = static_cast<TestFactory*>(CreateInPool<TestFactory>(&pool, nullptr));
    // The factory's first two groups are deleted and replaced by an enumeration group and a string
    // table group, in the order Enumerations() and Tables() index them.
    delete factory->groups[0];
    factory->groups[0] = static_cast<cGroup*>(CreateInPool<gcEnumerationGroup>(&pool, factory));
    delete factory->groups[1];
    factory->groups[1] = static_cast<cGroup*>(CreateInPool<gcStringTableGroup>(&pool, factory));
}

DataKit::~DataKit() {
    // Registered objects leave the handle table before their pool goes.
    for (auto handle = registered.rbegin(); handle != registered.rend(); ++handle) {
        // Newest first. A handle whose object the test already deleted gives null, and deleting
        // null does nothing.
        delete handle->Get();
    }
    // The pool is a member, so it outlives this body and the factory is still deleted within a
    // living pool.
    delete factory;
    DisconnectGameData();
}

// Creates the item in the factory's first group under a fresh id, then adds the entries in list
// order. An empty list is allowed; Implicit and Derived start from one.
gcEnumeration* DataKit::Enumeration(const char* name, std::initializer_list<const char*> entries, uint8_t flags) {
    const cGUID id = NextId();
    auto* enumeration =
        gcEnumeration::Cast(Enumerations()->CreateItem(gcEnumeration::GetStaticType(), &id, &pool, false, false));
    enumeration->SetName(name);
    enumeration->enumerationFlags = flags;
    for (const char* entryName : entries) {
        auto* entry = static_cast<gcEnumerationEntry*>(CreateInPool<gcEnumerationEntry>(&pool, enumeration));
        entry->SetName(entryName);
        enumeration->AddEntry(entry);
    }
    return enumeration;
}

// Makes no entry objects: a count of 8 is stored as implicitCount while the entry list stays
// empty.
gcEnumeration* DataKit::Implicit(const char* name, uint32_t count) {
    gcEnumeration* enumeration = Enumeration(name, {}, gcEnumeration::kImplicit);
    enumeration->implicitCount = count;
    return enumeration;
}

gcEnumeration* DataKit::Derived(const char* name, gcEnumeration* base) {
    gcEnumeration* enumeration = Enumeration(name, {});
    enumeration->base = base->GetHandle();
    return enumeration;
}

// Each text keeps its place in the list: {u"a", nullptr, u"b"} makes three slots and fills 0 and
// 2.
gcStringTable* DataKit::Table(const char* name, std::initializer_list<const char16_t*> texts) {
    const cGUID id = NextId();
    auto* table = gcStringTable::Cast(Tables()->CreateItem(gcStringTable::GetStaticType(), &id, &pool, false, false));
    table->SetName(name);
    EXPECT_TRUE(table->strings.Resize(static_cast<uint32_t>(texts.size())));
    int32_t slot = 0;
    for (const char16_t* text : texts) {
        if (text != nullptr) {
            table->SetStringText(slot, text);
        }
        // Advances for null texts too, which is what keeps later texts in their own slots.
        ++slot;
    }
    return table;
}

}  // namespace kit
