#pragma once
// Classes for tests and the sample stream, on class ids the id table leaves
// unused. Every id used for such classes is listed here and nowhere else.
#include "cCore/cArray.h"
#include "cCore/cFactory.h"
#include "cCore/cGroup.h"
#include "cCore/cObject.h"
#include "cCore/cObjectArray.h"
#include "cCore/cObjectHandle.h"
#include "cCore/cOwnedPtr.h"

#include <cstdint>

namespace kit {

namespace TestTypeId {
inline constexpr uint32_t FakeStringTable = 726;   // cObject keeping entries in a cObjectArray
inline constexpr uint32_t FakeStateMachine = 727;  // cObject with arrays of state and function pointers
inline constexpr uint32_t FakeEntry = 728;         // cBase with a key word and a function key word
inline constexpr uint32_t TestFactory = 736;       // cFactory, standalone, "Factories"/"fct"
inline constexpr uint32_t StandaloneGroup = 737;   // group of StandaloneObject
inline constexpr uint32_t PlainGroup = 738;        // group of PlainObject (and Referrer)
inline constexpr uint32_t Referrer = 739;          // PlainObject with a reference it reaches
inline constexpr uint32_t SilentObject = 740;      // cObject, standalone, "Tests"/"tst", writes nothing
inline constexpr uint32_t Record = 741;            // cObject, standalone, "Records"/"rec", nested chunks
inline constexpr uint32_t FakeShape = 729;         // eShape with one stored value (kit_geometry)
inline constexpr uint32_t TemplateGeom = 730;      // eDynamicGeom counting Initialise (kit_geometry)
inline constexpr uint32_t FakeGeomTemplate = 731;  // eDynamicGeomTemplate making TemplateGeom (kit_geometry)
inline constexpr uint32_t WorldFactory = 732;      // cFactory with rooms and standalone objects (kit_world)
inline constexpr uint32_t RoomGroup = 733;         // group of eRoom (kit_world)
inline constexpr uint32_t ScriptFactory = 734;     // cFactory with the four script resource groups (kit_script)
inline constexpr uint32_t TestStringValue = 735;   // gcStringLValue keeping a short wide text (kit_script)
inline constexpr uint32_t ScriptProbe = 742;       // gcAction recording what a run shows it (game_script_tests)
inline constexpr uint32_t LoadProbe = 743;         // gcAction counting its runs, read slowly (game_flow_tests)
inline constexpr uint32_t CountedObject = 723;     // cObject counting its destructions
inline constexpr uint32_t CountedGroup = 724;      // group of CountedObject
inline constexpr uint32_t StandaloneObject = 744;  // cObject, standalone, "Tests"/"tst"
inline constexpr uint32_t PlainObject = 745;       // cObject with one value
inline constexpr uint32_t AbstractBase = 746;      // cBase, no factory
inline constexpr uint32_t OtherBase = 747;         // cBase, neither named nor an object
inline constexpr uint32_t Holder = 748;            // cObject holding a child, an array and a reference
inline constexpr uint32_t StepMotor = 710;         // eSimulatedMotor counting its updates (kit_physics)
inline constexpr uint32_t StepMotorConfig = 711;   // ePhysicsMotorConfig making StepMotor (kit_physics)
inline constexpr uint32_t StepConstraint = 712;    // eSimulatedConstraint counting its re-anchors (kit_physics)
inline constexpr uint32_t StepConstraintConfig = 713;  // ePhysicsConstraintConfig making StepConstraint (kit_physics)
inline constexpr uint32_t Unregistered = 749;      // never registered
inline constexpr uint32_t CountingFilter = 720;    // eTextureFilter counting its runs (kit_video)
inline constexpr uint32_t RecordingSpriteMtl = 721;    // eSpriteMtl logging its passes and draws (kit_video)
inline constexpr uint32_t RecordingParticleMtl = 722;  // eParticleSystemMtl logging its passes and draws (kit_video)
inline constexpr uint32_t RecordingTrailMtl = 714;     // eGeomTrailMtl logging its passes and draws (kit_video)
inline constexpr uint32_t StateRegion = 700;       // gcRegionBase storing a given number of bytes (kit_flow)
inline constexpr uint32_t GroupRegion = 701;       // gcRegionBase with the groups a test gives (kit_flow)
inline constexpr uint32_t TestController = 704;    // gcEntityController recording its calls (kit_entity)
inline constexpr uint32_t TestControllerTemplate = 706;  // gcEntityControllerTemplate making TestController (kit_entity)
inline constexpr uint32_t FakeScriptObject = 707;  // cObject standing for a message handler or a trigger (kit_entity)
inline constexpr uint32_t ScriptLogStatement = 705;  // gcAction recording the message it runs for (kit_entity)
inline constexpr uint32_t DispatchSpy = 743;       // gcAction recording the dispatch it runs in (game_data_tests)
inline constexpr uint32_t SceneFactory = 715;      // cFactory of one group of any object (fuzz)
inline constexpr uint32_t AnyObjectGroup = 716;    // group of cObject (fuzz)
inline constexpr uint32_t CameraEntity = 702;      // cObject with node matrices, parent, player, model (kit_flow)
inline constexpr uint32_t CameraInterface = 703;   // cBase recording the viewports' interface calls (kit_flow)
inline constexpr uint32_t SpriteWidget = 717;      // gcUIWidget of a natural size drawing one sprite (kit_ui)
inline constexpr uint32_t ItemListSource = 718;    // cListSubscriber over a plain item array (kit_ui)
inline constexpr uint32_t CountingStatement = 719;  // gcAction counting its runs (bench entity_controllers)
inline constexpr uint32_t RecordingPhysics = 708;  // ePhysicsController recording its push and mask slots (game_entity_tests)
inline constexpr uint32_t HookPartialController = 709;  // gcPartialEntityController logging its hooks (game_entity_tests)
inline constexpr uint32_t HookPartialTemplate = 725;    // gcPartialEntityControllerTemplate making it (game_entity_tests)
}  // namespace TestTypeId

// Defines Class::GetStaticType for a test class declared with
// BRZ_DECLARE_CLASS: registered on first use under id TestTypeId::Class with
// the given folder, extension and flags.
#define KIT_IMPLEMENT_CLASS(Class, Base, folder, extension, flags)                                         \
    cType* Class::GetStaticType() {                                                                        \
        static cType* type = cType::Register(nullptr, nullptr, TestTypeId::Class, Base::GetStaticType(),  \
                                             FactoryOf<Class>(), folder, extension, flags);                \
        return type;                                                                                       \
    }                                                                                                      \
    static_assert(true, "")

class StandaloneObject final : public cObject {
public:
    explicit StandaloneObject(cBase* owner = nullptr) : cObject(owner) {}
    BRZ_DECLARE_CLASS(StandaloneObject);
    void CopyFrom(const cBase* other) override {
        if (const StandaloneObject* source = Cast(other)) {
            cObject::CopyFrom(source);
        }
    }
};

class PlainObject : public cObject {
public:
    uint32_t value = 0;

    explicit PlainObject(cBase* owner = nullptr) : cObject(owner) {}
    BRZ_DECLARE_CLASS(PlainObject);
    void Write(cObjectStream& stream) const override;
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;
    void CopyFrom(const cBase* other) override;
};

class AbstractBase : public cBase {
public:
    explicit AbstractBase(cBase* owner = nullptr) : cBase(owner) {}
    BRZ_DECLARE_CLASS(AbstractBase);
};

class OtherBase final : public cBase {
public:
    explicit OtherBase(cBase* owner = nullptr) : cBase(owner) {}
    BRZ_DECLARE_CLASS(OtherBase);
    void CopyFrom(const cBase*) override {}
};

class Holder final : public cObject {
public:
    cOwnedPtr child{this};    // a cNamed or derived
    cObjectArray items{this};
    cObjectHandle reference;

    explicit Holder(cBase* owner = nullptr) : cObject(owner) {}
    BRZ_DECLARE_CLASS(Holder);
    void Write(cObjectStream& stream) const override;
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;
    void CopyFrom(const cBase* other) override;
};

// An entry or value of the fake containers below.
class FakeEntry final : public cBase {
public:
    uint32_t key = 0;          // the key a string table or state stores
    uint32_t functionKey = 0;  // the key a state machine's function table stores

    explicit FakeEntry(cBase* owner = nullptr) : cBase(owner) {}
    BRZ_DECLARE_CLASS(FakeEntry);
    void CopyFrom(const cBase* other) override;
};

// A string table in the shape of the game data's: entries and their values,
// owned, in a cObjectArray.
class FakeStringTable final : public cObject {
public:
    cObjectArray strings{this};

    explicit FakeStringTable(cBase* owner = nullptr) : cObject(owner) {}
    BRZ_DECLARE_CLASS(FakeStringTable);
    void CopyFrom(const cBase* other) override;
};

// A state machine in the shape of the script's: borrowed pointers to states
// (keyed by their key word) and to functions (keyed by their function key).
class FakeStateMachine final : public cObject {
public:
    cArray<cBase*> states;
    cArray<cBase*> functions;

    explicit FakeStateMachine(cBase* owner = nullptr) : cObject(owner) {}
    BRZ_DECLARE_CLASS(FakeStateMachine);
    void CopyFrom(const cBase* other) override;
};

// Installs the fake containers' look-ups as the entry services.
void InstallFakeEntryServices();

// A PlainObject that holds a reference and passes marking walks on to it.
class Referrer final : public PlainObject {
public:
    cObjectHandle target;

    explicit Referrer(cBase* owner = nullptr) : PlainObject(owner) {}
    BRZ_DECLARE_CLASS(Referrer);
    void Write(cObjectStream& stream) const override;
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;
    void VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                         void* context2) override;
    void CopyFrom(const cBase* other) override;
};

class StandaloneGroup final : public cGroupOf<StandaloneObject> {
public:
    explicit StandaloneGroup(cBase* owner = nullptr) : cGroupOf(owner) {}
    BRZ_DECLARE_CLASS(StandaloneGroup);
};

// Lists only the members asked for, although its elements are not standalone:
// the tests of the listing rules use it.
class PlainGroup final : public cGroupOf<PlainObject> {
public:
    explicit PlainGroup(cBase* owner = nullptr) : cGroupOf(owner) { listsAll = 0; }
    BRZ_DECLARE_CLASS(PlainGroup);
};

// An object that counts how often objects of its class are destroyed.
class CountedObject final : public cObject {
public:
    static inline int destroyed = 0;
    explicit CountedObject(cBase* owner = nullptr) : cObject(owner) {}
    ~CountedObject() override { ++destroyed; }
    BRZ_DECLARE_CLASS(CountedObject);
    void CopyFrom(const cBase* other) override { cObject::CopyFrom(other); }
};

class CountedGroup final : public cGroupOf<CountedObject> {
public:
    explicit CountedGroup(cBase* owner = nullptr) : cGroupOf(owner) {}
    BRZ_DECLARE_CLASS(CountedGroup);
};

// A factory with a group of standalone objects and a group of plain ones,
// made in the pool that contains it. Writes its groups after its own chunk.
class TestFactory final : public cFactory {
public:
    static constexpr uint32_t kGroupCount = 2;
    cGroup* groups[kGroupCount] = {};
    cFactory* children[4] = {};
    uint32_t childCount = 0;
    bool searchesParent = false;

    explicit TestFactory(cBase* owner = nullptr);
    ~TestFactory() override;
    BRZ_DECLARE_CLASS(TestFactory);
    void Write(cObjectStream& stream) const override;
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;
    void CopyFrom(const cBase* other) override { cFactory::CopyFrom(other); }
    bool SearchesParent() const override { return searchesParent; }
    cGroup** GetGroups(uint32_t* count) override;
    cFactory** GetChildFactories(uint32_t* count) override;

    StandaloneGroup* Standalones() { return static_cast<StandaloneGroup*>(groups[0]); }
    PlainGroup* Plains() { return static_cast<PlainGroup*>(groups[1]); }
};

// A standalone object that writes and reads nothing, with an info tag.
class SilentObject final : public cObject {
public:
    static constexpr uint32_t kInfoTag = 0x7A6;

    explicit SilentObject(cBase* owner = nullptr) : cObject(owner) {}
    BRZ_DECLARE_CLASS(SilentObject);
    void Write(cObjectStream&) const override {}
    [[nodiscard]] bool Read(cObjectStream&, cMemPool*) override { return true; }
    void CopyFrom(const cBase* other) override { cObject::CopyFrom(other); }
    uint32_t GetInfoTag() const override { return kInfoTag; }
};

// A standalone object with a value and an owned child: chunks three deep.
class Record final : public cObject {
public:
    uint32_t value = 0;
    cOwnedPtr child{this};  // a PlainObject

    explicit Record(cBase* owner = nullptr) : cObject(owner) {}
    BRZ_DECLARE_CLASS(Record);
    void Write(cObjectStream& stream) const override;
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;
    void CopyFrom(const cBase* other) override;
};

// Registers every class above (and the core classes).
void RegisterKitClasses();

// The class name of id: the id table's, else a kit class's; null when none.
const char* ClassName(uint32_t id);

}  // namespace kit
