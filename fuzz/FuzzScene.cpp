/*
 * Builds the one scene the fuzz targets share and returns it to the same state after each input.
 * StartEngine puts the memory file system, the classes and a software video device in place. The
 * first Scene::Get then fills a pool with resident objects that refer to one another by handle,
 * draws them once, and records how many bytes the pools hold. For each input a target reads its
 * object with ReadChild, gives it a handle, uses it through the Use functions, puts the residents'
 * fields back, deletes the object and calls Sweep. Sweep removes whatever else was loaded and
 * aborts if the byte counts differ from the recorded ones.
 */
#include "fuzz/FuzzScene.h"

#include "cCore/cApplication.h"
#include "cCore/cChunkReader.h"
#include "cCore/cCommandLine.h"
#include "cCore/cCoreStartUp.h"
#include "cCore/cLogChannel.h"
#include "cCore/cMemoryStream.h"
#include "cCore/cTypeTable.h"
#include "engine/audio_input/eSoundLog.h"
#include "engine/audio_input/eSoundSystem.h"
#include "engine/geometry/eAnimation.h"
#include "engine/geometry/eDynamicMesh.h"
#include "engine/geometry/eDynamicModel.h"
#include "engine/geometry/eDynamicModelLookAtTemplate.h"
#include "engine/geometry/eDynamicModelTemplate.h"
#include "engine/geometry/eGeometryLog.h"
#include "engine/geometry/eSkin.h"
#include "engine/geometry/eStaticMesh.h"
#include "engine/geometry/eStaticModel.h"
#include "engine/physics/ePhysicsLog.h"
#include "engine/video/eCamera.h"
#include "engine/video/eRenderQueue.h"
#include "engine/video/eTexture.h"
#include "engine/video/eVideoDevice.h"
#include "engine/video/eVideoPresent.h"
#include "engine/video/materials/eMaterial.h"
#include "engine/video/materials/eOnePassModelMtl.h"
#include "engine/world/eSurfaceSet.h"
#include "engine/world/eWorldLog.h"
#include "fuzz/MemoryFileSystem.h"
#include "game/data/gcDataLog.h"
#include "game/data/gcEnumeration.h"
#include "game/data/gcStateMachine.h"
#include "game/entity/gcEntity.h"
#include "game/entity/gcEntityAnimationConfig.h"
#include "game/entity/gcEntityAnimationSets.h"
#include "game/entity/gcEntityAttack.h"
#include "game/entity/gcEntityAttackState.h"
#include "game/entity/gcEntityConfigs.h"
#include "game/entity/gcEntityTemplate.h"
#include "game/entity/gcLookAtController.h"
#include "game/entity/gcSubGeomController.h"
#include "game/entity/gcPartialBodyController.h"
#include "game/entity/gcRigidBodyController.h"
#include "game/entity/gcBipedController.h"
#include "game/entity/gcFlyingController.h"
#include "game/entity/gcSimpleController.h"
#include "game/entity/gcEntityValueRecord.h"
#include "game/flow/gcFlowLog.h"
#include "game/script/gcScriptLog.h"
#include "gGame/gcRegisterAllClasses.h"
#include "platform/audio/AudioLog.h"
#include "platform/audio/SoundMixer.h"
#include "platform/net/NetLog.h"
#include "platform/os/Event.h"
#include "platform/os/ProgramFile.h"
#include "platform/video/SoftwareDevice.h"
#include "platform/video/VideoLog.h"
#include "tests/kit/PixelChunk.h"
#include "tests/kit/kitMeshes.h"
#include "tests/kit/kitModels.h"
#include "tests/kit/kitClasses.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>

// The static registers the class on the first call only; StartEngine makes that call once the
// game's own classes are registered.
cType* fuzz::AnyObjectGroup::GetStaticType() {
    static cType* type = cType::Register(nullptr, nullptr, kit::TestTypeId::AnyObjectGroup, cGroup::GetStaticType(),
                                         FactoryOf<AnyObjectGroup>(), nullptr, nullptr, 0);
    return type;
}

cType* fuzz::SceneFactory::GetStaticType() {
    static cType* type = cType::Register(nullptr, nullptr, kit::TestTypeId::SceneFactory, cFactory::GetStaticType(),
                                         FactoryOf<SceneFactory>(), nullptr, nullptr, 0);
    return type;
}

namespace fuzz {

namespace {

// Used for both the display size and the window, so the two agree.
constexpr int32_t kFrameSide = 32;
constexpr uint32_t kClearColour = 0xFF203040u;

// Made by the first Scene::Get and deleted by the exit handler.
Scene* theScene = nullptr;
// Null until StartSound. The exit handler takes a non-null value as the sign that a sound system
// is running and must be shut down.
platform::MixerSoundDevice* theMixer = nullptr;

// The environment is read once, at the first line logged; lines are printed only when FUZZ_LOG
// begins with '1'.
void Report(const std::string& line) {
    static const bool print = [] {
        const char* value = std::getenv("FUZZ_LOG");
        return value != nullptr && value[0] == '1';
    }();
    if (print) std::fprintf(stderr, "log: %s\n", line.c_str());
}

// Aborting makes the fuzzer record the current input as a failure, which a plain return would not.
[[noreturn]] void Stop(const char* what) {
    std::fprintf(stderr, "fuzz: %s\n", what);
    std::abort();
}

std::vector<uint8_t> Written(const cBase& object) {
    cMemoryStream out;
    object.Write(out);
    return out.Bytes();
}

// A resident is read through the same Read as an input's object. Its bytes are built by the
// program itself, so a refusal means the scene cannot be used and the run stops.
void ReadResident(cBase& object, const std::vector<uint8_t>& bytes, cMemPool* pool, const char* what) {
    cMemoryStream stream(bytes);
    if (!object.Read(stream, pool)) Stop(what);
}

}  // namespace

// StartEngine calls this before it records its exit handler, so the file system is destroyed only
// after the handler has run.
MemoryFileSystem& Files() {
    static MemoryFileSystem files;
    return files;
}

// Needs no started engine: the network target calls it alone.
void RouteLogs() {
    CoreLogChannel().SetSink(Report);
    platform::SetVideoLogSink(Report);
    platform::SetAudioLogSink(Report);
    platform::SetNetLogSink(Report);
    SetGeometryLogSink(Report);
    SetWorldLogSink(Report);
    SetPhysicsLogSink(Report);
    SetSoundLogSink(Report);
    SetScriptLogSink(Report);
    SetDataLogSink(Report);
    SetFlowLogSink(Report);
}

// Further calls return at once. The order matters: file system and program path come before the
// core, classes after it, and the video maker before the window that needs it.
void StartEngine() {
    static bool started = false;
    if (started) return;
    started = true;
    // One rasteriser worker: the same input always runs the same way.
    setenv("BRAZENFALL_VIDEO_WORKERS", "1", 1);
    // The last argument 0 keeps a driver already chosen in the environment, whereas the worker
    // count above is forced.
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    platform::SetFileSystem(&Files());
    platform::SetProgramFilePath(kProgramFile);
    RouteLogs();
    if (!CoreStartUp()) Stop("core start-up failed");
    if (!SetDataFolder(kDataRoot)) Stop("data root refused");
    if (!RegisterAllClasses()) Stop("class registration failed");
    AnyObjectGroup::GetStaticType();
    SceneFactory::GetStaticType();
    SetCommandLine("");
    SetVideoFactoryMaker([] {
        platform::SoftwareFactoryOptions options;
        options.displayWidth = kFrameSide;
        options.displayHeight = kFrameSide;
        // The device shares this switch with CheckSurfaceGuards, which reads the broken guards
        // from it.
        options.testSwitch = VideoSwitch();
        return platform::CreateSoftwareFactory(options);
    });
    if (!VideoSetWindowed(nullptr, kFrameSide, kFrameSide)) Stop("no video device");
    // The fuzzer ends with exit(): the core's threads must stop before the
    // statics they wait on are destroyed, and what the scene holds is freed
    // first, so that the leak check at the end sees only what reads lost.
    // The events' shared state exists before the handler is recorded, so
    // that it is destroyed after the handler ran.
    platform::Event(platform::EventReset::Manual, false).Set();
    // The teardown runs against the order of set-up: sound, scene, mixer, video, classes, core. A
    // run that never made a scene deletes a null pointer here, which does nothing.
    std::atexit([] {
        if (theMixer != nullptr) SoundShutdown();
        delete theScene;
        if (theMixer != nullptr) theMixer->Release();
        theMixer = nullptr;
        theScene = nullptr;
        VideoReleaseDevice();
        UnregisterAllClasses();
        CoreShutDown();
    });
}

// Later calls return the same mixer, so a target can call this at every step just to reach it.
platform::MixerSoundDevice& StartSound() {
    if (theMixer != nullptr) return *theMixer;
    theMixer = platform::MixerSoundDevice::Create();
    theMixer->AddRef();  // ours, besides the one the sound system takes over
    SetSoundDeviceMaker([] { return theMixer; });
    if (!SoundStartup(nullptr)) Stop("no sound system on the mixer");
    // The maker hands out the mixer without adding a reference, so it is good for a single
    // start-up and is emptied after it.
    SetSoundDeviceMaker({});
    return *theMixer;
}

// The group goes into the pool that FindOwner gives for the factory's own address, so the factory
// must itself have been created in a pool.
SceneFactory::SceneFactory(cBase* owner) : cFactory(owner) {
    groups[0] = static_cast<cGroup*>(CreateInPool<AnyObjectGroup>(cMemPool::FindOwner(this), this));
}

SceneFactory::~SceneFactory() {
    // Done while the object is still a SceneFactory: in a base destructor a virtual call would no
    // longer reach this class's GetGroups.
    DeleteGroups();
}

// One group takes objects of every class, so residents and loaded objects lie in the same list and
// Sweep has a single place to search.
cGroup** SceneFactory::GetGroups(uint32_t* count) {
    *count = 1;
    return groups;
}

// theScene is set only once the constructor has returned. Code that runs inside the constructor
// must not call Get, or it would start building a second scene; TwoStateMachine and its neighbours
// are therefore not for MakeResidents.
Scene& Scene::Get() {
    if (theScene == nullptr) theScene = new Scene;
    return *theScene;
}

Scene::Scene() : pool("fuzz scene", 8u << 20, 0), renderPool("fuzz render data", 8u << 20, 0) {
    // Set before the factory and the residents exist, so that the render pool is known from the
    // first object read. Each pool is 8 << 20 bytes, that is 8 MiB.
    if (!pool.SetProperty(kRenderDataPoolProperty, reinterpret_cast<uintptr_t>(&renderPool))) Stop("no render-data pool");
    factory = static_cast<SceneFactory*>(CreateInPool<SceneFactory>(&pool, nullptr));
    if (factory == nullptr) Stop("no scene factory");
    camera = new eCamera;
    camera->SetViewport(nullptr, true);
    camera->SetPerspective(60.0f, 0.1f, 100.0f);
    cTransform view;
    view.SetIdentity();
    view.translation = cVector3{0.5f, -4.0f, 1.5f, 0.0f};
    camera->SetViewTransform(view, true);
    queue = new eRenderQueue;
    MakeResidents();
    // What the residents make when first used is made now: after every input
    // the pool must hold exactly this again.
    UseTemplate(residents.staticTemplate);
    UseTemplate(residents.modelTemplate);
    UseMaterial(residents.material);
    Settle();
}

// Takes the present use of both pools as the level Sweep compares with. Whoever makes a further
// lasting object in the pool must call this again before the next Sweep, or its bytes count as a
// leak.
void Scene::Settle() {
    settledBytes = pool.allocator->GetUsedBytes();
    settledRenderBytes = renderPool.allocator->GetUsedBytes();
}

// The factory lies in the pool, and the pools are members, destroyed only after this body; so the
// factory is still deleted into a living pool.
Scene::~Scene() {
    delete queue;
    delete camera;
    delete factory;  // and with it every resident
}

// Made on the first call and kept as a resident, so the scene must be settled again afterwards.
// The states have keys 1 and 2, and the machine starts in 1.
gcStateMachine* TwoStateMachine() {
    static gcStateMachine* machine = [] {
        auto* made = Scene::Get().Make<gcStateMachine>(120, "fuzz_machine");
        for (uint32_t key : {1u, 2u}) {
            auto* state = new gcState(made);
            state->key = key;
            made->SetState(state);
        }
        made->startState = gcStateRef{made->GetHandle(), 1};
        // Built last, when both states are in the machine.
        made->BuildStateTable();
        return made;
    }();
    return machine;
}

// Built once and kept, like the state machine. Its template has four controller templates in a
// fixed order: stationary, rigid body, player biped, flying. Two partial-body and two sub-geometry
// controllers are then added to the entity by hand.
gcEntity* ControllerEntity() {
    static gcEntity* entity = [] {
        Scene& scene = Scene::Get();
        auto* source = scene.Make<gcEntityTemplate>(121, "fuzz_entity_template");
        auto* still = new gcStationaryControllerTemplate;
        if (still->animationSets.Resize(2)) {
            // Two sets of three configs give six, all naming the one resident animation by handle.
            for (uint32_t s = 0; s < 2; ++s) {
                auto* set = new gcEntityAnimationConfigSet;
                if (set->Resize(3)) {
                    for (uint32_t i = 0; i < 3; ++i) {
                        auto* config = new gcEntityAnimationConfig;
                        config->animation = scene.Resident().animation->GetHandle();
                        set->elements.SetElement(i, config);
                    }
                }
                still->animationSets.SetElement(s, set);
            }
        }
        auto* attacks = new gcEntityAttackSet;
        if (attacks->Resize(2) && still->attackSets.Resize(1)) {
            for (uint32_t i = 0; i < 2; ++i) {
                auto* attack = new gcEntityAttack;
                attack->config.animation = scene.Resident().animation->GetHandle();
                attacks->elements.SetElement(i, attack);
            }
        }
        still->attackSets.SetElement(0, attacks);
        InstallEntityAttackStates();
        if (source->controllerTemplates.Resize(4)) {
            source->controllerTemplates.SetElement(0, still);
            source->controllerTemplates.SetElement(1, new gcRigidBodyControllerTemplate);
            source->controllerTemplates.SetElement(2, new gcPCBipedControllerTemplate);
            source->controllerTemplates.SetElement(3, new gcNPCFlyingControllerTemplate);
        }
        auto* made = scene.Make<gcEntity>(122, "fuzz_entity");
        // The handle is set before Initialise and ApplyTemplateState, the same order as in
        // NewReplicatedEntity.
        made->entityTemplate = source->GetHandle();
        made->Initialise(scene.Pool(), 0);
        made->ApplyTemplateState(nullptr, nullptr);
        // A look-at controller beside them (its own template, kept with the entity).
        static gcLookAtControllerTemplate lookTemplate;
        // The controllers store the plain address of their templates, so these are statics: locals
        // would be gone once the lambda returned.
        static gcPartialBodyControllerTemplate bodyTemplate;
        if (made->partialControllers.Resize(2)) {
            auto* look = new gcLookAtController(made);
            look->controllerTemplate = &lookTemplate;
            look->Initialise(scene.Pool(), 0);
            made->partialControllers.SetElement(0, look);
            auto* body = new gcPartialBodyController(made);
            body->controllerTemplate = &bodyTemplate;
            body->Initialise(scene.Pool(), 0);
            made->partialControllers.SetElement(1, body);
        }
        // Sub-geometry controllers: a model's with a geometry (fade and
        // scale blocks) and a particle system's (fade and target blocks).
        static eDynamicGeom driven;
        if (made->subGeomControllers.Resize(2)) {
            auto* model = new gcDynamicModelController(made);
            model->geometry = &driven;
            made->subGeomControllers.SetElement(0, model);
            made->subGeomControllers.SetElement(1, new gcParticleSystemController(made));
        }
        return made;
    }();
    return entity;
}

// One enumeration of three entries serves the variables, the relations and the times alike, each
// naming it by handle.
gcEntityTemplate* ReplicatedEntityTemplate() {
    static gcEntityTemplate* made = [] {
        Scene& scene = Scene::Get();
        auto* enumeration = scene.Make<gcEnumeration>(123, "fuzz_entries");
        for (const char* name : {"first", "second", "local"}) {
            auto* entry = static_cast<gcEnumerationEntry*>(CreateInPool<gcEnumerationEntry>(scene.Pool(), enumeration));
            entry->SetName(name);
            // Only "local" begins with 'l', so its flags are cleared while "first" and "second"
            // keep those they were made with.
            if (name[0] == 'l') entry->entryFlags = 0;
            enumeration->AddEntry(entry);
        }
        enumeration->Initialise(nullptr, 0);
        auto* entityTemplate = scene.Make<gcEntityTemplate>(124, "fuzz_replicated_entity");
        auto* variables = static_cast<gcEntityValueRecord*>(CreateInPool<gcEntityValueRecord>(scene.Pool(), entityTemplate));
        variables->enumeration = enumeration->GetHandle();
        // The three values match the three names above, so a name added there needs a value here.
        // The first Resize that fails stops the run.
        if (!variables->values.Resize(3, 1.0f) || !entityTemplate->variables.Resize(1) ||
            !entityTemplate->relationEnumerations.Resize(1) || !entityTemplate->timeSinceEnumerations.Resize(1) ||
            !entityTemplate->soundConfigs.Resize(2)) {
            Stop("fuzz_replicated_entity");
        }
        entityTemplate->variables.SetElement(0, variables);
        entityTemplate->relationEnumerations[0] = enumeration->GetHandle();
        entityTemplate->timeSinceEnumerations[0] = enumeration->GetHandle();
        for (uint32_t i = 0; i < 2; ++i) entityTemplate->soundConfigs.SetElement(i, CreateInPool<gcEntitySoundConfig>(scene.Pool(), entityTemplate));
        entityTemplate->Initialise(nullptr, 0);
        return entityTemplate;
    }();
    return made;
}

// Keeps no static: each call makes another entity for the caller to own, all on the same template.
gcEntity* NewReplicatedEntity(eScene* scene) {
    auto* entity = new gcEntity;
    entity->entityTemplate = ReplicatedEntityTemplate()->GetHandle();
    entity->Initialise(nullptr, 0);
    entity->ApplyTemplateState(nullptr, nullptr);
    entity->model.scene = scene;
    return entity;
}

// The id is the fixed word and the slot, so each resident needs a slot of its own; an input
// reaches a resident by naming that pair.
cObject* Scene::MakeResident(cType* type, uint32_t slot, const char* name) {
    const cGUID id{kResidentIdWord, slot};
    cObject* object = factory->groups[0]->CreateItem(type, &id, &pool, false, false);
    if (object == nullptr) Stop(name);
    object->SetName(name);
    // Marked as loaded although no file was read, since its contents are set by the code that
    // asked for it.
    object->flags |= cObject::kLoaded;
    // Sweep deletes every member of the group that is not in this list.
    residentObjects.push_back(object);
    return object;
}

// The order follows the references: each handle is taken from an object made earlier, from texture
// to material to sets and skin, with the two model templates last.
void Scene::MakeResidents() {
    Residents& r = residents;

    eTextureMap source;
    source.format = 2;
    source.width = source.height = 8;
    source.mipMapped = false;
    source.filter = 0;
    std::vector<uint8_t> texels;
    for (int i = 0; i < 64; ++i) {
        // Adding the row, i / 8, shifts the pattern by one on each line: texel 0 gives 0 and is
        // blue, texel 8 gives 1 + 8 = 9 and is light. With i alone the columns would be stripes.
        const uint32_t colour = ((i / 8 + i) % 2) != 0 ? 0xFFF0F0F0u : 0xFF3050A0u;
        // Low byte first: 0xFF3050A0 is stored as A0 50 30 FF. The 64 texels make 256 bytes.
        for (int shift : {0, 8, 16, 24}) texels.push_back(uint8_t(colour >> shift));
    }
    r.texture = Make<eTextureMap>(1, "fuzz_checker");
    ReadResident(*r.texture, kit::PixelChunk(Written(source), 1, 1, {texels}).Get(), &pool, "texture");

    r.material = Make<eOnePassModelMtl>(2, "fuzz_mtl");
    r.material->textures[0] = r.texture->GetHandle();
    r.material->SetUp();
    r.materials = Make<eModelMtlSet>(3, "fuzz_mtls");
    if (!r.materials->materials.Resize(2)) Stop("material set");
    // Both places hold the same material. The material target puts its own in place 0 and restores
    // this one afterwards.
    r.materials->materials[0] = r.materials->materials[1] = r.material->GetHandle();

    r.staticMesh = Make<eStaticMesh>(4, "fuzz_static");
    ReadResident(*r.staticMesh, kit::StaticMeshBytes(kit::MakeStaticMesh()), &pool, "static mesh");
    r.skinnedMesh = Make<eDynamicMesh>(5, "fuzz_skinned");
    ReadResident(*r.skinnedMesh, kit::SkinnedMeshBytes(kit::MakeSkinnedMesh()), &pool, "skinned mesh");
    r.animation = Make<eAnimation>(6, "tip");
    ReadResident(*r.animation, Written(*kit::MakeTipAnimation()), &pool, "animation");

    // The game's surfaces derive from eSurface, which makes none itself: the
    // material stands in, as any live handle does for a surface.
    r.surfaces = Make<eSurfaceSet>(8, "fuzz_surfaces");
    if (!r.surfaces->surfaces.Resize(2)) Stop("surface set");
    r.surfaces->surfaces[0] = r.surfaces->surfaces[1] = r.material->GetHandle();
    r.skin = Make<eSkin>(9, "fuzz_skin");
    if (!r.skin->variants.Resize(2) || !r.skin->partSets.Resize(1)) Stop("skin");
    // A material set from an input replaces only variant 1, so variant 0 stays resident.
    r.skin->variants[0] = r.skin->variants[1] = r.materials->GetHandle();
    r.skin->partSets[0] = r.surfaces->GetHandle();

    r.staticTemplate = Make<eStaticModelTemplate>(10, "fuzz_static");
    r.staticTemplate->mesh = r.staticMesh->GetHandle();
    r.staticTemplate->materialSet = r.materials->GetHandle();
    r.staticTemplate->surfaceSet = r.surfaces->GetHandle();
    r.staticTemplate->Initialise(&pool, 0);

    eDynamicModelTemplate& t = *(r.modelTemplate = Make<eDynamicModelTemplate>(11, "fuzz_skinned"));
    t.mesh = r.skinnedMesh->GetHandle();
    if (!t.skins.Resize(1) || !t.overrideNames.Resize(1) || !t.aimSettings.Resize(1)) Stop("model template");
    t.skins[0] = r.skin->GetHandle();
    t.partialSlotCount = 1;
    t.overrideNames[0].SetText("tip");
    // Must follow SetText, as the hash is taken from the text.
    t.overrideNames[0].ComputeHash();
    auto* aim = static_cast<eDynamicModelLookAtTemplate*>(CreateInPool<eDynamicModelLookAtTemplate>(&pool, &t));
    aim->headingMin = -60.0f;
    aim->headingMax = 60.0f;
    aim->pitchMin = -30.0f;
    aim->pitchMax = 30.0f;
    t.aimSettings.SetElement(0, aim);
    t.Initialise(&pool, 0);
}

// The caller owns the result. Null means either that the read failed or that it succeeded without
// making an object; outFailed tells the two apart. A non-null kind is handed to the reader to
// limit the class.
cBase* Scene::ReadChild(const uint8_t* data, size_t size, const cType* kind, bool* outFailed) {
    cMemoryStream stream(data, size, kClassIdBytes);
    stream.Seek(0);  // the class id stands before the chunks' base
    cChunkReader reader(stream);
    cBase* object = nullptr;
    const bool ok = reader.ReadObject(&pool, factory, &object, kind);
    if (outFailed != nullptr) *outFailed = !ok;
    if (!ok && object != nullptr) {
        delete object;  // what a failed read left must still be destroyable
        object = nullptr;
    }
    return object;
}

// False for something that is not a cObject, or when no handle can be had. A handle the object
// already holds is kept. Residents refer to objects by handle, so this comes before an object is
// put into one of their fields.
bool Scene::Register(cBase* object) {
    cObject* registered = cObject::Cast(object);
    return registered != nullptr && (registered->handle.load() != 0 || registered->RegisterHandle());
}

// Draws one whole frame; a null geometry gives a frame that is only cleared.
void Scene::Draw(eGeom* geom) {
    static uint32_t stamp = 0;
    queue->Init(1, nullptr);  // each frame starts an empty queue
    VideoBeginScene();
    VideoClear(true, true, kClearColour, 1.0f, nullptr);
    if (geom != nullptr) {
        eSubmitArgs args;
        // Counts on across inputs, starting at 1, so successive submissions never carry the same
        // stamp.
        args.stamp = ++stamp;
        args.camera = camera;
        args.queue = queue;
        args.argument = 1.0f;
        geom->Submit(args);
    }
    // Submit only fills the queue; the drawing happens here, so it must come before VideoEndScene.
    queue->Flush(false);
    VideoEndScene();
    VideoPresent();
}

// A dynamic model is drawn twice, with its skin changed and its time moved on between the frames:
// 10 before the first, 35 in all before the second. Other geometry is drawn once and ignores the
// animation.
void Scene::UseGeom(eGeom* geom, cObject* animation) {
    eDynamicModel* model = eDynamicModel::Cast(geom);
    const cObjectHandle played = (animation != nullptr ? animation : residents.animation)->GetHandle();
    if (model != nullptr) {
        model->SetSkinByIndex(0, 1, 0, 0);
        model->PlayAnimation(nullptr, played, 0);
        model->PlayPartialAnimation(nullptr, played, 0, 5);
        model->Update(10);
    }
    Draw(geom);
    if (model != nullptr) {
        model->SetSkinByIndex(0, 0, 0, 4);
        model->Update(25);
        Draw(geom);
    }
}

// Does nothing for an object that is not a geometry template. The model made from it is deleted
// again, so nothing of it is left for Sweep's byte count.
void Scene::UseTemplate(cBase* object, cObject* animation) {
    eGeomTemplate* geomTemplate = eGeomTemplate::Cast(object);
    if (geomTemplate == nullptr) return;
    eGeom* geom = nullptr;
    UpdateGeomFromTemplate(&pool, factory, geomTemplate, &geom);
    if (geom == nullptr) return;
    UseGeom(geom, animation);
    delete geom;
}

void Scene::UseMaterial(cBase* object) {
    eMaterial* material = eMaterial::Cast(object);
    if (material == nullptr) return;
    VideoBeginScene();
    eMaterial::MakeCurrent(material, camera, nullptr);
    // Making null current ends the material's pass, before the caller goes on to delete the
    // material.
    eMaterial::MakeCurrent(nullptr, camera, nullptr);
    VideoEndScene();
}

// Looks only at the class id, so an input of another kind is dropped before anything is built.
// Returns the input's own class, not the kind it matched.
const cType* Scene::ChildClass(const uint8_t* data, size_t size, std::initializer_list<const cType*> kinds) {
    const cType* type = cType::Find(Word(data, size, 0));
    if (type == nullptr) return nullptr;
    for (const cType* kind : kinds) {
        if (type->IsDerivedFrom(kind)) return type;
    }
    return nullptr;
}

std::shared_ptr<platform::VideoTestSwitch> VideoSwitch() {
    // The shared pointer is allocated and never deleted, so it outlives the exit handler that
    // releases the device. The static still points to it, so a leak check does not report it.
    static auto* guarded = new std::shared_ptr<platform::VideoTestSwitch>([] {
        auto made = std::make_shared<platform::VideoTestSwitch>();
        made->GuardSurfaces(true);
        return made;
    }());
    return *guarded;
}

// Needs no scene, so the movie target can call it too.
void CheckSurfaceGuards() {
    if (VideoSwitch()->BrokenGuards() != 0) Stop("a write past the pixels of a surface");
}

// Called once the target has deleted its own object and put the residents' fields back. What
// remains in the group besides residents was loaded by the target or through references, and goes
// here.
void Scene::Sweep() {
    CheckSurfaceGuards();
    cGroup* group = factory->groups[0];
    for (;;) {
        cObject* visitor = nullptr;
        cObject* member = group->firstMember;
        // The members form a ring, so the count ends the walk. The search starts afresh after each
        // deletion, because deleting one object may take others with it and leave a saved next
        // pointer stale.
        for (uint32_t left = group->GetCount(); left > 0 && member != nullptr; --left, member = member->groupNext) {
            if (std::find(residentObjects.begin(), residentObjects.end(), member) == residentObjects.end()) {
                visitor = member;
                break;
            }
        }
        if (visitor == nullptr) break;
        // Unlinked first, so the next search cannot meet it again.
        group->Unlink(visitor);
        DeleteInReleaseScope(visitor);
    }
    const uint32_t used = pool.allocator->GetUsedBytes();
    const uint32_t renderUsed = renderPool.allocator->GetUsedBytes();
    // Any difference counts, in either direction: 16 bytes more means something was left behind,
    // 16 fewer that something belonging to the residents was freed.
    if (used != settledBytes || renderUsed != settledRenderBytes) {
        std::fprintf(stderr, "fuzz: the scene pools hold %u and %u bytes after the input, %u and %u before\n", used,
                     renderUsed, settledBytes, settledRenderBytes);
        std::abort();
    }
}

// Reads four bytes, lowest first: 01 02 00 00 gives 513. If they do not all lie inside the data
// the result is 0, which a caller cannot tell from a stored zero.
uint32_t Word(const uint8_t* data, size_t size, size_t at) {
    if (at + 4 > size) return 0;
    // Each byte is widened before the shift; as an int, a high byte of 0x80 or more would be
    // shifted into the sign bit.
    return uint32_t(data[at]) | uint32_t(data[at + 1]) << 8 | uint32_t(data[at + 2]) << 16 |
           uint32_t(data[at + 3]) << 24;
}

std::vector<uint8_t> BytesAfterChunk(const uint8_t* data, size_t size) {
    // The length is counted from the chunk's opening mark. With four id bytes and a length of 12,
    // the chunk's end is 16, the closing word is skipped, and the result begins at byte 20. The
    // sum is 64-bit because a length near 0xFFFFFFFF would wrap round in 32 bits and pass the size
    // test.
    const uint64_t end = kClassIdBytes + uint64_t(Word(data, size, kClassIdBytes + 4));
    if (Word(data, size, kClassIdBytes) != 0xBBBBBBBBu || end + 4 > size) return {};
    return std::vector<uint8_t>(data + end + 4, data + size);
}

}  // namespace fuzz
