#pragma once
// What every fuzz target stands on: the engine started as the game starts it
// (core, every class registered, a 32 x 32 software device with one worker),
// files in memory, the layers' report lines kept off the output, and a scene
// factory whose pool holds the resident objects that read data
// refers to: a texture, model materials, meshes, an animation, a surface set, a
// skin and both model templates, each with a fixed id. Objects read in the
// scene's pool find the residents through their references; everything else
// such a read creates is destroyed by Sweep. Main thread only.
#include "cCore/cFactory.h"
#include "cCore/cGroup.h"
#include "cCore/cMemPool.h"

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

class eAnimation;
class eCamera;
class eDynamicMesh;
class eDynamicModelTemplate;
class eGeom;
class eModelMtlSet;
class eOnePassModelMtl;
class eRenderQueue;
class eSkin;
class eStaticMesh;
class eStaticModelTemplate;
class eSurfaceSet;
class eScene;
class eTextureMap;
class gcEntity;
class gcEntityTemplate;
class gcStateMachine;
namespace platform {
class MixerSoundDevice;
class VideoTestSwitch;
}  // namespace platform

namespace fuzz {

class MemoryFileSystem;

inline constexpr const char* kDataRoot = "/fuzz";
inline constexpr const char* kProgramFile = "/fuzz/game";
// The raw height file the heightmap target gives its input's tail as.
inline constexpr const char* kHillRawName = "fuzz_hill";
inline constexpr const char* kHillRawPath = "/fuzz/Heightmaps/fuzz_hill.raw";
inline constexpr uint32_t kResidentIdWord = 0xF0220000u;  // word 0 of every resident's id

// Starts everything once; later calls do nothing. Every file operation goes
// to Files(), the data root is kDataRoot and the program file kProgramFile.
// Every layer's report lines are dropped, or printed with FUZZ_LOG=1 in the
// environment.
void StartEngine();
// Every layer's report lines dropped, or printed with FUZZ_LOG=1; StartEngine
// does it too.
void RouteLogs();
MemoryFileSystem& Files();
// The video device's test switch: canary bytes guard every lockable surface
// made after start-up. CheckSurfaceGuards stops the program when any was
// written (a write inside an uninstrumented codec is not seen otherwise);
// Scene::Sweep checks them after each input.
std::shared_ptr<platform::VideoTestSwitch> VideoSwitch();
void CheckSurfaceGuards();
// The sound system started on the memory mixer, which mixes only when asked
// (first call); shut down when the program ends, before the scene goes.
platform::MixerSoundDevice& StartSound();

// A resident state machine of the states 1 and 2, starting in 1: the
// definition the state target's instances run (made on first use).
gcStateMachine* TwoStateMachine();
// A resident entity of two controllers: a stationary one, current, whose
// template holds two animation sets of three configurations of the resident
// animation, and a rigid-body one (no physics on its model). The controller
// state target reads into them (made on first use).
gcEntity* ControllerEntity();
// A resident entity template whose state replicates a little of every kind:
// a variable and a relation enumeration of three entries (the last not
// replicated), a time-since enumeration, two sounds and a movement state
// (made on first use).
gcEntityTemplate* ReplicatedEntityTemplate();
// An entity of that template, in the world as far as the state walks ask
// (its model names scene), owned by the caller.
gcEntity* NewReplicatedEntity(eScene* scene);

// A group that takes objects of every class.
class AnyObjectGroup final : public cGroupOf<cObject> {
public:
    explicit AnyObjectGroup(cBase* owner = nullptr) : cGroupOf(owner) {}
    BRZ_DECLARE_CLASS(AnyObjectGroup);
};

// A factory of one such group, made in the pool that contains it.
class SceneFactory final : public cFactory {
public:
    cGroup* groups[1] = {};

    explicit SceneFactory(cBase* owner = nullptr);
    ~SceneFactory() override;
    BRZ_DECLARE_CLASS(SceneFactory);
    void CopyFrom(const cBase* other) override { cFactory::CopyFrom(other); }
    cGroup** GetGroups(uint32_t* count) override;
};

struct Residents {
    eTextureMap* texture = nullptr;          // 8 x 8, A8R8G8B8
    eOnePassModelMtl* material = nullptr;    // textured by texture
    eModelMtlSet* materials = nullptr;       // material twice
    eStaticMesh* staticMesh = nullptr;       // two parts, two levels
    eDynamicMesh* skinnedMesh = nullptr;     // two bones, a skinned and a rigid part
    eAnimation* animation = nullptr;         // bends the skinned mesh's tip
    eSurfaceSet* surfaces = nullptr;         // material twice, standing in for surfaces
    eSkin* skin = nullptr;                   // materials twice, surfaces once
    eStaticModelTemplate* staticTemplate = nullptr;  // staticMesh with materials
    eDynamicModelTemplate* modelTemplate = nullptr;  // skinnedMesh with skin, one partial slot, one aim setting
};

class Scene {
public:
    // Built on first use, after StartEngine; destroyed when the program ends.
    static Scene& Get();
    ~Scene();

    cMemPool* Pool() { return &pool; }
    SceneFactory* Factory() { return factory; }
    const Residents& Resident() const { return residents; }

    // Reads a child object as its owner does: its class id, then its chunks
    // (their offsets counting from the chunks' start, as in the object's own
    // file), into the scene's pool with the factory as owner. kind (null:
    // any) limits the class. Null when nothing was read or the read failed;
    // outFailed tells the two apart.
    cBase* ReadChild(const uint8_t* data, size_t size, const cType* kind, bool* outFailed = nullptr);
    // Gives object a handle, as a group does for what it holds.
    static bool Register(cBase* object);
    // The registered class whose id the input starts with, when it is one
    // of kinds or derives from one; else null.
    static const cType* ChildClass(const uint8_t* data, size_t size, std::initializer_list<const cType*> kinds);
    // Draws one frame of geom (when not null) seen from in front of the origin.
    void Draw(eGeom* geom);
    // A model of the template made as its owner makes it, animated with
    // animation (null: the resident) when it is a dynamic model, drawn, and
    // destroyed.
    void UseTemplate(cBase* geomTemplate, cObject* animation = nullptr);
    // Submits and draws geometry made elsewhere, animated as above.
    void UseGeom(eGeom* geom, cObject* animation = nullptr);
    // Begins and ends material's pass in a frame, as the render queue does.
    void UseMaterial(cBase* material);
    // Destroys every group member but the residents. Stops the program when
    // the pool then holds other than it did before the input: something read
    // was never freed, or a resident changed.
    void Sweep();
    // Takes the pool's use now as what Sweep expects: after residents made
    // later than the scene, and their first use.
    void Settle();

    // A resident of class T in the factory's group, with the id of slot.
    template <class T>
    T* Make(uint32_t slot, const char* name) {
        return static_cast<T*>(MakeResident(T::GetStaticType(), slot, name));
    }
    cObject* MakeResident(cType* type, uint32_t slot, const char* name);

private:
    Scene();
    void MakeResidents();

    cDynamicMemPool pool;
    cDynamicMemPool renderPool;  // the pool's render-data pool, as the game gives its factories
    SceneFactory* factory = nullptr;
    eCamera* camera = nullptr;
    eRenderQueue* queue = nullptr;
    Residents residents;
    std::vector<cObject*> residentObjects;  // what Sweep keeps
    uint32_t settledBytes = 0;  // the pools' use with the residents alone
    uint32_t settledRenderBytes = 0;
};

inline constexpr size_t kClassIdBytes = 4;

// Input helpers: a little-endian u32, and the bytes after the child's first
// chunk (empty when there is no whole chunk).
uint32_t Word(const uint8_t* data, size_t size, size_t at);
std::vector<uint8_t> BytesAfterChunk(const uint8_t* data, size_t size);

}  // namespace fuzz
