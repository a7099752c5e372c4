// The readers of saved and received state. The input's first byte picks the
// reader, the rest is what it reads: a bit stream for the state bits a peer
// sends or a saved game holds (smoothed values, camera targets and modes,
// camera effect slots, the sound system's state, a state machine's state,
// the interface's state bits, the replication blocks), or an object stream
// for a factory's stored groups. Each reads into a live object, which is
// then used as the game goes on with it: smoothed values and camera modes
// stepped and evaluated, effect slots updated, the sound system updated,
// the state machine ticked, the factory's groups written again.
#include "cCore/cBitStream.h"
#include "cCore/cMemoryStream.h"
#include "engine/audio_input/eSoundSystem.h"
#include "engine/geometry/eDynamicModelTemplate.h"
#include "engine/video/eCamera.h"
#include "engine/video/eTexture.h"
#include "fuzz/FuzzScene.h"
#include "game/data/gcStateMachine.h"
#include "game/data/gcStateMachineInstance.h"
#include "game/entity/gcEntity.h"
#include "game/entity/gcEntityController.h"
#include "game/entity/gcEntityLog.h"
#include "game/entity/gcSubGeomController.h"
#include "game/flow/cSmoothedFloat.h"
#include "game/flow/gcCameraMode.h"
#include "game/flow/gcSyncContext.h"
#include "game/script/gcScriptFrame.h"
#include "game/ui/gcUI.h"
#include "tests/kit/kitClasses.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr int32_t kStepTicks = 20;
constexpr int32_t kMaxBlocks = 16;

enum Reader : uint8_t {
    SmoothedFloat,
    SmoothedVector,
    CameraTarget,
    CameraMode,
    EffectSlots,
    SoundState,
    StateMachine,
    InterfaceState,
    SyncBlocks,
    FactoryGroups,
    ControllerState,
    ReaderCount
};

void Use(cSmoothedFloat& value) {
    float dt = 0, inv = 0;
    TicksToSeconds(kStepTicks, &dt, &inv);
    value.Step(dt, inv);
    value.SetGoal(value.goal + 1.0f, kStepTicks);
    value.Step(dt, inv);
}

void Use(cSmoothedVector& value) {
    float dt = 0, inv = 0;
    TicksToSeconds(kStepTicks, &dt, &inv);
    value.Step(dt, inv);
    value.StepAngles(dt, inv);
}

void Use(gcCameraTarget& target) {
    cVector3 eye, angles, aim;
    target.Evaluate(&eye, &angles, &aim, cVector3{0, 0, 0, 0});
    (void)target.GetAnchorPosition();
    (void)target.IsFinite();
}

void Use(gcCameraMode& mode) {
    mode.ApplyAngleOffset();
    mode.PlaceEye(mode.position, mode.target.distance.current);
    gcCameraMode fixed;
    fixed.kind = gcCameraMode::kFixed;
    fixed.blendTicks = kStepTicks;
    fixed.elapsed = kStepTicks / 2;
    (void)gcCameraMode::Blend(mode, fixed, 0.1f);
    mode.elapsed = kStepTicks / 2;
    mode.blendTicks = kStepTicks;
    (void)gcCameraMode::Blend(fixed, mode, 0.1f);
    Use(mode.target);
    (void)mode.IsFinite();
}

// Blocks of a peer's delta, a checksum read and a full restore, each with
// the field a block of one float holds.
void ReadBlocks(cBitStream& stream, uint8_t selector) {
    static const uint32_t modes[] = {gcSyncContext::kDeltaRead, gcSyncContext::kChecksumRead,
                                     gcSyncContext::kFullRead};
    gcSyncContext context(modes[selector % 3]);
    context.BindReader(&stream, selector >> 2, (selector & 2) != 0, selector & 1);
    gcSyncRecord records[2];
    for (gcSyncRecord& record : records) InitReplicationRecord(record);
    for (int32_t block = 0; block < kMaxBlocks && stream.overflow == 0; ++block) {
        cBitStream* fields = context.BeginReadBlock(records[block % 2]);
        float value = 0;
        if (fields != nullptr) fields->ReadFloat(&value, true);
    }
}

// The resident entity's controllers: the stationary one's block of a full
// read (forced or not, by selector bit 0), then its movement, and the
// rigid body's movement (exact by selector bit 1), the biped's and the
// flyer's (teleport by bit 2); the entity then moves.
void ReadControllerState(cBitStream& stream, uint8_t selector) {
    gcEntity* entity = fuzz::ControllerEntity();
    auto* still = gcEntityController::Cast(entity->controllers.GetElement(0));
    auto* rigid = gcEntityController::Cast(entity->controllers.GetElement(1));
    if (still == nullptr || rigid == nullptr) return;
    gcSyncContext context(gcSyncContext::kFullRead);
    context.reader = &stream;
    context.force = selector & 1;
    static_cast<void>(still->SyncState(context));
    still->ReadMovement(stream, false);
    rigid->ReadMovement(stream, (selector & 2) != 0);
    if (auto* biped = gcEntityController::Cast(entity->controllers.GetElement(2))) {
        biped->ReadMovement(stream, (selector & 4) != 0);
    }
    if (auto* flyer = gcEntityController::Cast(entity->controllers.GetElement(3))) {
        flyer->ReadMovement(stream, (selector & 4) != 0);
    }
    for (uint32_t i = 0; i < entity->partialControllers.GetCount(); ++i) {
        auto* partial = gcPartialEntityController::Cast(entity->partialControllers.GetElement(i));
        if (partial != nullptr) static_cast<void>(partial->SyncState(context));
    }
    for (uint32_t i = 0; i < entity->subGeomControllers.GetCount(); ++i) {
        auto* driver = gcSubGeomController::Cast(entity->subGeomControllers.GetElement(i));
        if (driver != nullptr) static_cast<void>(driver->SyncState(context));
    }
    entity->entityFlags &= ~entityflags::Moved;
    still->Move(kStepTicks);
    still->currentConfig = nullptr;
    still->pendingConfig = nullptr;
    entity->model.StopAnimations();
}

// A factory of two groups of different kinds, read, written and read again:
// what one read made, the next writes as it was read.
void ReadGroups(const uint8_t* data, size_t size) {
    fuzz::Scene& scene = fuzz::Scene::Get();
    auto* factory = static_cast<kit::TestFactory*>(CreateInPool<kit::TestFactory>(scene.Pool(), scene.Factory()));
    if (factory == nullptr) return;
    cMemoryStream in(data, size);
    if (factory->ReadGroups(in, scene.Pool())) {
        cMemoryStream written;
        factory->WriteGroups(written);
        auto* again = static_cast<kit::TestFactory*>(CreateInPool<kit::TestFactory>(scene.Pool(), scene.Factory()));
        cMemoryStream back(written.Bytes());
        if (again != nullptr && again->ReadGroups(back, scene.Pool())) {
            cMemoryStream rewritten;
            again->WriteGroups(rewritten);
            if (rewritten.Bytes() != written.Bytes()) {
                std::fprintf(stderr, "fuzz: groups written as %zu bytes write %zu once read back\n",
                             written.Bytes().size(), rewritten.Bytes().size());
                std::abort();
            }
        }
        delete again;
    }
    factory->ClearMarks();
    delete factory;
}

// A record read from its bits into a fresh one, then stepped or evaluated.
template <class T>
void ReadAndUse(cBitStream& stream) {
    T value;
    if (value.ReadBits(stream)) Use(value);
}

void ReadBits(Reader reader, uint8_t selector, std::vector<uint8_t>& payload) {
    fuzz::Scene& scene = fuzz::Scene::Get();
    cBitStream stream(payload.data(), int32_t(payload.size()), true);
    switch (reader) {
    case SmoothedFloat: ReadAndUse<cSmoothedFloat>(stream); break;
    case SmoothedVector: ReadAndUse<cSmoothedVector>(stream); break;
    case CameraTarget: {
        gcCameraTarget target;
        target.entity = scene.Resident().modelTemplate->GetHandle();
        if (target.ReadBits(stream)) Use(target);
        break;
    }
    case CameraMode: ReadAndUse<gcCameraMode>(stream); break;
    case EffectSlots: {
        eCamera camera;
        if (camera.ReadEffectSlots(stream)) camera.UpdateEffectSlots(kStepTicks);
        break;
    }
    case SoundState:
        (void)ReadSoundState(stream);
        UpdateSoundSystem(kStepTicks, 0, nullptr, nullptr);
        StopAllChannels();
        break;
    case StateMachine: {
        gcStateMachineInstance instance;
        if (!instance.SetUp(fuzz::TwoStateMachine()->GetHandle(), nullptr)) break;
        instance.flags = selector & gcStateMachineInstance::kSuspended;
        instance.ReadState(stream);
        gcEventParams params;
        gcEventContext context;
        instance.Tick(kStepTicks, params, context);
        break;
    }
    case InterfaceState: {
        gcUI ui;
        if (ui.ReadStateBits(stream)) ui.Update(kStepTicks);
        break;
    }
    case SyncBlocks: ReadBlocks(stream, selector); break;
    case ControllerState: ReadControllerState(stream, selector); break;
    default: break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::StartEngine();
    fuzz::Scene::Get();
    fuzz::StartSound();
    kit::TestFactory::GetStaticType();
    kit::StandaloneGroup::GetStaticType();
    kit::PlainGroup::GetStaticType();
    kit::StandaloneObject::GetStaticType();
    kit::PlainObject::GetStaticType();
    fuzz::TwoStateMachine();
    SetEntityLogSink([](const std::string&) {});
    fuzz::ControllerEntity();
    fuzz::Scene::Get().Settle();  // the machine and the entity are residents from now on
    return 0;
}

// Input: the reader (low four bits of byte 0, modulo the readers), a
// selector (its high bits: the sync walk's mode and slot, the machine's
// suspension), then the reader's bytes.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const Reader reader = Reader((data[0] & 0x0F) % ReaderCount);
    const uint8_t selector = data[0] >> 4;
    std::vector<uint8_t> payload(data + 1, data + size);
    if (reader == FactoryGroups) ReadGroups(payload.data(), payload.size());
    else ReadBits(reader, selector, payload);
    fuzz::Scene::Get().Sweep();
    return 0;
}
