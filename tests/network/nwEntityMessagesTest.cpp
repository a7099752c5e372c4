// The entity messages over a connected loopback pair: a spawn finds or
// makes the entity of the id, a state update sets the copy's state unless
// this machine controls it, an acknowledgement of a gone entity is answered
// with its destroy, the host ignores what a client says about an entity it
// does not own, a cut body applies nothing, a message reaches the target
// where it is controlled; and the entity clean-ups.
#include "network/nwEntityMessages.h"

#include "cCore/cBitStream.h"
#include "engine/video/eScene.h"
#include "game/data/gcStateMachineInstance.h"
#include "game/entity/gcEntity.h"
#include "game/entity/gcEntityPass.h"
#include "game/entity/gcEntitySeams.h"
#include "game/entity/gcEntityTemplate.h"
#include "game/flow/gcMap.h"
#include "game/flow/gcServices.h"
#include "game/script/gcScriptGlobals.h"
#include "network/nwConnection.h"
#include "network/nwNetwork.h"
#include "network/nwPlayerMessages.h"
#include "network/nwSession.h"
#include "network/nwTimings.h"
#include "tests/kit/kitEntity.h"
#include "tests/kit/kitNet.h"
#include "tests/kit/kitReplication.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Whether the entity is still in the ring (a destroyed spawned one is deleted by the prune).
bool InRing(const gcEntity* wanted) {
    gcEntity* head = GetEntityRingHead();
    // The ring is circular, so the step turns a return to the head into a null pointer and the
    // loop ends after one round. An empty ring has a null head and gives false. The wanted pointer
    // is compared and never dereferenced, so a test may pass an entity that has already been
    // deleted.
    for (gcEntity* at = head; at != nullptr; at = at->ringNext != head ? at->ringNext : nullptr) {
        if (at == wanted) return true;
    }
    return false;
}

// One framed message: the header, then the body the message writes.
std::vector<uint8_t> Framed(nwMsg& message) {
    uint8_t body[nwMsg::kScratchBytes] = {};
    cBitStream stream(body, sizeof body);
    stream.send = 1;
    message.Write(stream, 0, nwAddress{}, 0);
    // The position counts bits, and a last partial byte still has to travel, so it is rounded up:
    // 35 bits give (35 + 7) / 8 = 5 bytes.
    const uint32_t length = uint32_t(stream.position + 7) / 8;
    std::vector<uint8_t> framed(length + 2);
    // The two header bytes hold six bits of message id and ten bits of body length, the low two
    // length bits above the id. A body of 5 bytes puts 5 & 3 = 1 into bits 6 and 7 (0x40) and 5 >>
    // 2 = 1 into the second byte. The longest body this can express is 1023 bytes.
    framed[0] = uint8_t(message.GetMsgType()->id | (length & 3) << 6);
    framed[1] = uint8_t(length >> 2);
    std::memcpy(framed.data() + 2, body, length);
    return framed;
}

// The framed message with its body cut to length bytes.
std::vector<uint8_t> Cut(const std::vector<uint8_t>& framed, uint32_t length) {
    // The length must not exceed the framed body, or the range would run past the end of the
    // source vector. The 2 accounts for the header, which is kept.
    std::vector<uint8_t> bytes(framed.begin(), framed.begin() + 2 + length);
    // The length in the header is rewritten to match, with the six id bits kept. The reader
    // therefore meets a complete frame whose body is too short for its message, not a frame that
    // runs past the buffer.
    bytes[0] = uint8_t((bytes[0] & 0x3F) | (length & 3) << 6);
    bytes[1] = uint8_t(length >> 2);
    return bytes;
}

class EntityMessages : public testing::Test {
protected:
    void SetUp() override {
        kit::RegisterEntityKitClasses();
        world = std::make_unique<kit::EntityWorld>(true);
        entityTemplate = kit::MakeReplicationTemplate(*world).entityTemplate;
        entityTemplate->flags |= cObject::kLoaded;  // a handle on the wire resolves to loaded objects only
        ResetNetworkSeams();
        SetNetworkTimings();
        RegisterMessageTypes();
        ASSERT_TRUE(pair.Open());
        CurrentNetworkHandle = pair.hostNetwork;
        pair.HostSide()->filterMask |= 1;  // the peer holds the map
        map = new gcMap();
        map->flags |= cObject::kLoaded;
        // The state update test clears this flag again to show that a state needs a running map,
        // while the move and script message tests clear it to show that those do not.
        map->mapFlags |= gcMap::kRunning;
        map->id = {0xAB, 1};
        entity = InScene(world->Place(entityTemplate, "crate"));
        // Tests begin in the host's role; one that needs the other side calls Client() itself.
        Host();
    }
    void TearDown() override {
        // The fixture owns the map through a raw pointer. TearDown also runs when the ASSERT in
        // SetUp fails, and then the map is still null, which delete accepts.
        delete map;
        pair.Close();
        // The session flags are global and outlive the fixture, so they are cleared here to keep
        // one test's role out of the next.
        NetworkSessionFlags = 0;
        ResetNetworkSeams();
    }
    gcEntity* InScene(gcEntity* placed) {
        placed->model.scene = &scene;
        return placed;
    }
    // Switches the globals that decide the role and may be called in the middle of a test. Local
    // player 0 makes an entity with networkOwner 0 this machine's own.
    void Host() {
        NetworkSessionFlags = NetworkSessionRunning | NetworkSessionHost;
        ServerConnectionHandle = 0;
        world->localPlayer = LocalPlayerNumber = 0;
    }
    // Only the globals change; the loopback pair stays as it is. Deliver still reads on
    // hostConnection, and as that is now the server's handle, the same bytes count as the host's
    // word. With local player 1, networkOwner 1 means this machine and 0 the host.
    void Client() {
        NetworkSessionFlags = NetworkSessionRunning | NetworkSessionClient;
        ServerConnectionHandle = pair.hostConnection;  // the peer in entry 0 plays the host
        world->localPlayer = LocalPlayerNumber = 1;
    }
    // A spawned entity destroyed and pruned: its id is no longer known.
    static void Gone(gcEntity* spawned) {
        // The id is read first because the prune deletes the entity, after which the pointer must
        // not be used.
        const uint32_t networkId = spawned->id.NetId();
        spawned->Destroy(0);
        PruneInactiveEntities();
        EXPECT_EQ(FindObjectByNetId(networkId), nullptr);
    }
    // As received from the peer on the host side's connection.
    void Deliver(const std::vector<uint8_t>& framed) {
        // The bytes go straight to the reader without passing through a channel, so a test can
        // check the effects as soon as the call returns.
        nwReadMessages(framed.data(), uint32_t(framed.size()), pair.hostNetwork, nwAddress{}, pair.hostConnection);
    }
    // The player id of the peer's machine, as the host counts it.
    int32_t PeerOwner() const { return int32_t(pair.hostConnection & 0xFF) + 1; }
    // The state is serialised during the call. Tests rely on this: they set a variable to 3, take
    // the bytes, set it to 8 and deliver, so that a 3 afterwards can have come only from the
    // message.
    std::vector<uint8_t> StateOf(gcEntity* subject, bool force) {
        gcMsgUpdateEntityState state;
        state.entity = cObjectHandle::FromObject(subject);
        state.force = force ? 1 : 0;
        return Framed(state);
    }
    // Takes the bare network id and not an entity, as the message itself stores nothing else that
    // a test has to set.
    static std::vector<uint8_t> DestroyOf(uint32_t networkId) {
        gcMsgEntityDestroy destroy;
        destroy.networkId = networkId;
        return Framed(destroy);
    }
    // What waits in the game channel towards the peer. Tests compare the count before and after a
    // delivery to learn whether an answer or a relay was queued, without decoding it.
    uint32_t QueuedBytes() const { return pair.HostSide()->channels[kGameChannel].ByteCount(); }

    std::unique_ptr<kit::EntityWorld> world;
    kit::ConnectedPair pair;
    eScene scene;
    // Created in SetUp and deleted in TearDown.
    gcMap* map = nullptr;
    gcEntityTemplate* entityTemplate = nullptr;
    gcEntity* entity = nullptr;
};

TEST_F(EntityMessages, ASpawnFindsTheIdsEntityOrMakesOneTheSenderOwns) {
    gcMsgEntitySpawn spawn;
    spawn.entityTemplate = cObjectHandle::FromObject(entityTemplate);
    spawn.networkId = entity->id.NetId();
    Deliver(Framed(spawn));
    EXPECT_EQ(gcEntity::Cast(FindObjectByNetId(spawn.networkId)), entity) << "an existing id spawns nothing";

    // From here on ids are used that no entity has yet, so whatever the look-up finds was made by
    // the message just delivered.
    spawn.networkId = 0x7717;
    Deliver(Framed(spawn));
    auto* made = gcEntity::Cast(FindObjectByNetId(0x7717));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->id, (cGUID{0x7717, 0}));
    EXPECT_EQ(made->networkOwner, PeerOwner()) << "on the host the sender's slot + 1";
    EXPECT_NE(made->entityFlags & entityflags::Spawned, 0u);

    // Connection and message kind stay the same and only the role changes, so the different owner
    // comes from the role alone.
    Client();
    spawn.networkId = 0x7718;
    Deliver(Framed(spawn));
    made = gcEntity::Cast(FindObjectByNetId(0x7718));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->networkOwner, 0) << "on a client the host owns it";

    // Another class under the template's handle spawns nothing.
    spawn.entityTemplate = cObjectHandle::FromObject(world->MakeScriptObject("not a template"));
    // A fresh id again: with 0x7718 the look-up would find the entity made above and prove
    // nothing.
    spawn.networkId = 0x7719;
    Deliver(Framed(spawn));
    EXPECT_EQ(FindObjectByNetId(0x7719), nullptr);
}

TEST_F(EntityMessages, AStateUpdateSetsTheCopyUnlessThisMachineControlsIt) {
    Client();
    entity->networkOwner = 0;
    entity->variables[0][0] = 3.0f;
    // Taken while the variable is 3. The same bytes serve all three deliveries below, so only the
    // owner, the role flag and the map decide the outcome.
    const std::vector<uint8_t> state = StateOf(entity, true);
    entity->variables[0][0] = 8.0f;
    Deliver(state);
    EXPECT_EQ(entity->variables[0][0], 3.0f);
    EXPECT_NE(entity->entityFlags & entityflags::FullStateReceived, 0u) << "a forced state confirms";

    // A replicated entity this client owns keeps its own state.
    entity->networkOwner = 1;
    entity->entityFlags |= entityflags::RoleReplicated;
    // The first delivery left 3 here, so the variable goes back to 8; otherwise an applied state
    // could not be told from an ignored one.
    entity->variables[0][0] = 8.0f;
    Deliver(state);
    EXPECT_EQ(entity->variables[0][0], 8.0f);

    // Nothing applies while the map does not run.
    entity->networkOwner = 0;
    // The owner is the host's again, which let the state through in the first delivery, so the map
    // is the one thing left that can stop it.
    map->mapFlags &= ~gcMap::kRunning;
    Deliver(state);
    EXPECT_EQ(entity->variables[0][0], 8.0f);
}

TEST_F(EntityMessages, AStateWithATemplateSpawnsAnUnknownEntity) {
    Client();
    gcEntity* spawned = entityTemplate->Spawn(cGUID{0x5151, 0}, -1, 0);
    ASSERT_NE(spawned, nullptr);
    InScene(spawned)->variables[0][0] = 4.0f;
    const std::vector<uint8_t> state = StateOf(spawned, true);
    // The entity must be gone after its state was taken and before delivery, or the update would
    // find it by id and never reach the spawning path.
    Gone(spawned);
    Deliver(state);
    auto* made = gcEntity::Cast(FindObjectByNetId(0x5151));
    ASSERT_NE(made, nullptr);
    // The template can have come only from the message, since the entity that used this id was
    // deleted.
    EXPECT_EQ(made->entityTemplate.Get(), entityTemplate);
    EXPECT_EQ(made->variables[0][0], 4.0f);
}

TEST_F(EntityMessages, AnAcknowledgementOfAGoneEntityIsAnsweredWithItsDestroy) {
    gcEntity* spawned = InScene(entityTemplate->Spawn(cGUID{0x6161, 0}, -1, 0));
    ASSERT_NE(spawned, nullptr);
    gcMsgAckEntityState ack;
    ack.entity = cObjectHandle::FromObject(spawned);
    // Framed while the entity exists, since the handle is made from the object. The same bytes are
    // delivered twice, once with the entity known and once with it gone.
    const std::vector<uint8_t> framed = Framed(ack);
    // One baseline serves both checks, because the first delivery is shown to leave the count
    // unchanged.
    const uint32_t before = QueuedBytes();
    Deliver(framed);
    EXPECT_EQ(QueuedBytes(), before) << "a known entity gets no answer";
    Gone(spawned);
    Deliver(framed);
    EXPECT_GT(QueuedBytes(), before) << "the destroy answers";
}

TEST_F(EntityMessages, TheHostIgnoresAClientsWordOnEntitiesItDoesNotOwn) {
    entity->networkOwner = 0;  // the host's
    entity->variables[0][0] = 3.0f;
    const std::vector<uint8_t> state = StateOf(entity, true);
    entity->variables[0][0] = 8.0f;
    Deliver(state);
    EXPECT_EQ(entity->variables[0][0], 8.0f);
    Deliver(DestroyOf(entity->id.NetId()));
    EXPECT_FALSE(entity->IsDestroyed());

    // Its own entity: the state applies; a steered one is not destroyed, an unsteered one is.
    entity->networkOwner = int8_t(PeerOwner());
    entity->variables[0][0] = 3.0f;
    // Taken again now that the peer owns the entity, so the bytes describe it under its new owner.
    const std::vector<uint8_t> own = StateOf(entity, true);
    entity->variables[0][0] = 8.0f;
    Deliver(own);
    EXPECT_EQ(entity->variables[0][0], 3.0f);
    // Any player number from 0 up would mean a steered entity; -1 below means none. The owner
    // stays the peer in both cases, so the steering alone decides.
    entity->player = 0;
    Deliver(DestroyOf(entity->id.NetId()));
    EXPECT_FALSE(entity->IsDestroyed()) << "a player steers it";
    entity->player = -1;
    Deliver(DestroyOf(entity->id.NetId()));
    EXPECT_TRUE(entity->IsDestroyed());
}

TEST_F(EntityMessages, ABodyCutAtAnyLengthAppliesNothing) {
    Client();
    entity->networkOwner = 0;
    entity->variables[0][0] = 3.0f;
    gcMsgEntitySpawn spawn;
    spawn.entityTemplate = cObjectHandle::FromObject(entityTemplate);
    spawn.networkId = 0x4242;
    // The state's header (force, id, spawned bit) fills 35 bits; a cut inside
    // the state itself is the blocks' own rule: a cut block applies nothing.
    constexpr uint32_t kStateHeaderBytes = 5;
    const std::vector<uint8_t> state = StateOf(entity, true);
    const std::vector<uint8_t> frames[] = {state, Framed(spawn), DestroyOf(entity->id.NetId())};
    // The captured state holds 3, so an update that slipped through would show as a change from 8.
    entity->variables[0][0] = 8.0f;
    for (const std::vector<uint8_t>& framed : frames) {
        const uint32_t body = uint32_t(framed.size()) - 2;
        // The state frame is recognised by its address, which works because the loop variable is a
        // reference into the array; a copy would never match. The bound excludes the full length,
        // as a whole spawn or destroy would rightly take effect and break the checks below.
        for (uint32_t cut = 0; cut < (&framed == &frames[0] ? kStateHeaderBytes : body); ++cut) {
            Deliver(Cut(framed, cut));
            EXPECT_EQ(entity->variables[0][0], 8.0f) << "id " << int(framed[0] & 0x3F) << " cut to " << cut;
            EXPECT_EQ(FindObjectByNetId(0x4242), nullptr);
            EXPECT_FALSE(entity->IsDestroyed());
        }
    }
}

TEST_F(EntityMessages, AnAttachmentNeedsABoneOfTheParentsModel) {
    gcEntity* parent = InScene(world->Place(entityTemplate, "carrier"));
    // A precondition of the test: with no bones in the model, index 3 is certainly out of range.
    ASSERT_EQ(parent->model.bones.GetCount(), 0);
    gcMsgAttachEntity attach;
    attach.entity = cObjectHandle::FromObject(entity);
    attach.parent = cObjectHandle::FromObject(parent);
    attach.bone = 3;
    Deliver(Framed(attach));
    EXPECT_EQ(entity->parent, nullptr) << "the parent's model has no bone 3";
    // -1 names no bone and attaches to the parent itself, so it is accepted even though the model
    // has none.
    attach.bone = -1;
    Deliver(Framed(attach));
    EXPECT_EQ(entity->parent, parent);
}

TEST_F(EntityMessages, AMoveToATransformKeepsTheWiresFixedPointAndSaturates) {
    map->mapFlags &= ~gcMap::kRunning;  // a move applies while the map is loaded but not running
    gcMsgEntityMoveTo move;
    move.entity = cObjectHandle::FromObject(entity);
    move.transform.rotation.SetFromEuler(33.3f, 0.0f, 0.0f);
    // The format steps by 1/2048 and spans -8192 to 8192 - 1/2048. 100.25 is 205312 steps exactly.
    // 9000 would need 18432000 steps, above the largest 16777215, and -9000 lies below the lower
    // end, so both are clamped.
    move.transform.translation = cVector3{100.25f, 9000.0f, -9000.0f, 0.0f};
    Deliver(Framed(move));
    const cTransform& moved = entity->GetTransform();
    EXPECT_EQ(moved.translation.x, 100.25f) << "14.11 holds it exactly";
    EXPECT_FLOAT_EQ(moved.translation.y, 8192.0f - 1.0f / 2048.0f) << "the largest value, not wrapped";
    EXPECT_EQ(moved.translation.z, -8192.0f);
    float angles[3] = {};
    moved.rotation.GetEuler(angles[0], angles[1], angles[2]);
    // The angle comes back on the wire's coarser grid. The tolerance of 0.001 is tight enough to
    // tell 33.25 from the 33.3 that was sent.
    EXPECT_NEAR(angles[0], 33.25f, 1e-3f);

    // On a client an entity the host controls only hears of it; kinds 2 and 3 apply nothing.
    Client();
    entity->networkOwner = 0;
    // A new position, so that a move applied by mistake would be seen as a change from 100.25. The
    // kind 2 and 3 messages below carry it too.
    move.transform.translation = cVector3{5.0f, 5.0f, 5.0f, 0.0f};
    Deliver(Framed(move));
    EXPECT_EQ(entity->GetTransform().translation.x, 100.25f);
    Host();
    for (int32_t kind : {2, 3}) {
        move.kind = kind;
        Deliver(Framed(move));
        EXPECT_EQ(entity->GetTransform().translation.x, 100.25f) << "kind " << kind;
    }
}

TEST_F(EntityMessages, AMoveToATargetNeedsAPointOfTheTargetsModel) {
    gcEntityTemplate* moving = world->MakeTemplate("moving");  // a controller gives it a movement state
    ASSERT_TRUE(moving->controllerTemplates.Resize(1));
    moving->controllerTemplates.SetElement(0, new kit::TestControllerTemplate);
    gcEntity* mover = InScene(world->Place(moving, "mover"));
    // The cases below read the move target out of this state, so without it they would dereference
    // null.
    ASSERT_NE(mover->movementState, nullptr);
    gcEntity* goal = InScene(world->Place(entityTemplate, "goal"));
    ASSERT_EQ(goal->model.bones.GetCount(), 0);
    struct Case {
        cObject* target;
        int16_t point;
        bool applies;
    };
    // 511 is the largest value ten signed bits can hold, so it tests the upper end of the point
    // field, as 0 tests the first index past an empty bone list.
    const Case cases[] = {
        {goal, 0, false},                                   // the model has no bone 0
        {goal, 511, false},
        {world->MakeScriptObject("not an entity"), -1, false},
        {goal, -1, true},                                   // the target itself
    };
    for (const Case& c : cases) {
        // Clearing first keeps a target set by one case from deciding the result of the next.
        mover->movementState->ClearMoveTarget();
        gcMsgEntityMoveTo move;
        move.entity = cObjectHandle::FromObject(mover);
        move.kind = 1;
        move.target = cObjectHandle::FromObject(c.target);
        move.point = c.point;
        move.parameter = 40;
        Deliver(Framed(move));
        EXPECT_EQ(mover->movementState->target.Get() == goal, c.applies) << c.point;
        if (c.applies) EXPECT_EQ(mover->movementState->pointIndex, -1) << "-1 survives the 10 bits";
    }
}

TEST_F(EntityMessages, AScriptsMoveOfAnotherMachinesEntityTravelsAsTheMoveMessage) {
    gcEntityMoveTo placed;
    placed.transform.translation = cVector3{3.0f, 4.0f, 5.0f, 0.0f};
    // The kind is left at its default here, and the delivery shows that this default places the
    // entity at the transform.
    gcMsgEntityMoveTo message = MoveToMessage(entity, placed);
    Deliver(Framed(message));
    EXPECT_EQ(entity->GetTransform().translation.y, 4.0f) << "kind 0 places the entity";

    gcEntityMoveTo towards;
    towards.kind = 1;
    // The entity serves as its own target merely to have a valid object. This second message is
    // compared field by field and not delivered.
    towards.target = entity;
    towards.pointIndex = 7;
    towards.ticks = 90;
    towards.keep = true;
    message = MoveToMessage(entity, towards);
    EXPECT_EQ(message.entity.Get(), entity);
    EXPECT_EQ(message.kind, 1);
    EXPECT_EQ(message.target.Get(), entity);
    EXPECT_EQ(message.point, 7);
    // The ticks travel in the general parameter field and keep travels in face, so the names
    // differ on the two sides of the conversion.
    EXPECT_EQ(message.parameter, 90u);
    EXPECT_EQ(message.face, 1u);
}

// What the handler saw of a delivered entity message.
struct Seen {
    // The location and text are copied by value next to the context, because the context holds
    // just pointers to them, which need not stay valid once the handler has returned.
    int32_t runs = 0;
    gcEventContext context;
    gcEventParams params;
    bool hasLocation = false;
    cTransform location;
    std::u16string text;
};

class EntitySendMessage : public EntityMessages {
protected:
    void SetUp() override {
        // The base must run first: it creates the world and the entity used below, and it resets
        // the network seams, which would undo the services installed here.
        EntityMessages::SetUp();
        // The session's own look-ups, so that SendToOwner finds the peer.
        savedServices = FlowServices().network;
        InstallNetworkServices(NetworkSessionServices());
        // A copy of the current calls is changed and installed whole, so the entries not named
        // here keep their values.
        gcEntityNetworkCalls calls = EntitySeams().network;
        // Reads the global at the time of the call, so a later Host() or Client() takes effect
        // without installing anything again.
        calls.serverConnection = [] { return ServerConnectionHandle; };
        calls.connectionToPlayer = ConnectionToPlayer;
        InstallEntityNetworkCalls(calls);
        // Emptied so that a test can compare the whole log with the one handler run it expects.
        kit::EntityLog().clear();
        other = InScene(world->Place(entityTemplate, "bystander"));
        world->AddHandler(entity, "h", kEntry, true);
        // The hook is static and captures this fixture, so TearDown has to clear it before the
        // fixture is destroyed.
        kit::ScriptLogStatement::onRun = [this](gcEventContext& context, const gcEventParams& params) {
            ++seen.runs;
            seen.context = context;
            seen.params = params;
            seen.hasLocation = context.eventLocation != nullptr;
            if (seen.hasLocation) seen.location = *context.eventLocation;
            seen.text = context.eventString != nullptr ? context.eventString : u"";
        };
    }
    void TearDown() override {
        kit::ScriptLogStatement::onRun = nullptr;
        InstallNetworkServices(savedServices);
        EntityMessages::TearDown();
    }
    // A message to the entity from the bystander, placed and named.
    void Fill(gcMsgEntitySendMessage& message) {
        // The message keeps pointers to place and said, which are members of the fixture and so
        // outlive the message in a test's body.
        message.target = cObjectHandle::FromObject(entity);
        message.mode = 1;
        message.message = GetInternalEventRef(kEntry);
        message.params = gcEventParams(1.5f, 0.0f, 1.0f, -2.25f);
        message.params.enumParam[1] = GetInternalEventRef(3);
        message.params.temp[0] = 9.0f;  // scratch numbers stay on the sender
        // Deliberately not the target: the receiving side is expected to put the target in this
        // place, while participant2 must arrive unchanged.
        message.context.initiator = other;
        message.context.participant2 = other;
        place.translation = cVector3{100.25f, -3.0f, 9000.0f, 0.0f};
        place.rotation.SetFromEuler(33.3f, 0.0f, 0.0f);
        message.context.eventLocation = &place;
        message.context.eventString = said.c_str();
    }
    static constexpr int32_t kEntry = 20;
    gcNetworkServices savedServices;
    gcEntity* other = nullptr;
    cTransform place = TransformIdentity();
    // 201 characters, so the receiver's text is compared with the first kTextKept characters of
    // this string and not with the whole.
    std::u16string said = std::u16string(200, u'w') + u"!";
    Seen seen;
};

TEST_F(EntitySendMessage, TheMessageArrivesWithItsArgumentsObjectsLocationAndText) {
    entity->networkOwner = 0;
    map->mapFlags &= ~gcMap::kRunning;  // applies while the map is loaded but not running
    gcMsgEntitySendMessage message;
    Fill(message);
    Deliver(Framed(message));
    ASSERT_EQ(seen.runs, 1);
    EXPECT_EQ(kit::EntityLog(), (std::vector<std::string>{"handler h 20 by crate"})) << "handlers first";
    // These four numbers are compared exactly, so they must cross the wire without rounding,
    // unlike the location and its angles.
    for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(seen.params.param[i], message.params.param[i]) << i;
    EXPECT_EQ(seen.params.temp[0], 0.0f) << "the reader starts from a zero block";
    EXPECT_EQ(seen.params.enumParam[0].key, 0u);
    EXPECT_EQ(seen.params.enumParam[1].container, message.params.enumParam[1].container);
    EXPECT_EQ(seen.params.enumParam[1].key, message.params.enumParam[1].key);
    EXPECT_EQ(seen.context.initiator, entity) << "the target takes the initiator";
    EXPECT_EQ(seen.context.participant1, nullptr);
    EXPECT_EQ(seen.context.participant2, other);
    ASSERT_TRUE(seen.hasLocation);
    EXPECT_EQ(seen.location.translation.x, 100.25f);
    EXPECT_FLOAT_EQ(seen.location.translation.z, 8192.0f - 1.0f / 2048.0f) << "saturated, not wrapped";
    float angles[3] = {};
    seen.location.rotation.GetEuler(angles[0], angles[1], angles[2]);
    EXPECT_NEAR(angles[0], 33.25f, 1e-3f);
    EXPECT_EQ(seen.text, said.substr(0, gcMsgEntitySendMessage::kTextKept));

    // Without a location none is passed; an unknown or non-entity target gets nothing.
    message.context.eventLocation = nullptr;
    Deliver(Framed(message));
    ASSERT_EQ(seen.runs, 2);
    EXPECT_FALSE(seen.hasLocation);
    message.target = cObjectHandle::FromObject(world->MakeScriptObject("not an entity"));
    Deliver(Framed(message));
    // An empty handle resolves to no object. The run count is checked once after both bad targets
    // and must still be 2.
    message.target = cObjectHandle{};
    Deliver(Framed(message));
    EXPECT_EQ(seen.runs, 2);
}

TEST_F(EntitySendMessage, ACutBodyOrAMachineThatDoesNotControlTheTargetDeliversNothing) {
    entity->networkOwner = 0;
    gcMsgEntitySendMessage message;
    Fill(message);
    const std::vector<uint8_t> framed = Framed(message);
    // Adding 2 on the left keeps the unsigned comparison from wrapping and stops one byte short of
    // the whole body, which is delivered separately as the counter-check.
    for (uint32_t cut = 0; cut + 2 < framed.size(); ++cut) Deliver(Cut(framed, cut));
    EXPECT_EQ(seen.runs, 0);
    Deliver(framed);
    EXPECT_EQ(seen.runs, 1) << "the whole body delivers";

    // The host hears of the peer's own entity: not relayed back to the sender, not delivered here.
    entity->networkOwner = int8_t(PeerOwner());
    // The bytes are the ones that were just delivered successfully; only the owner has changed, so
    // that is what silences the handler.
    const uint32_t before = QueuedBytes();
    Deliver(framed);
    EXPECT_EQ(seen.runs, 1);
    EXPECT_EQ(QueuedBytes(), before);
}

TEST_F(EntitySendMessage, AScriptsMessageGoesToTheMachineThatControlsTheTarget) {
    const gcEventParams params(1.0f, 2.0f, 3.0f, 4.0f);
    gcEventContext context;
    struct Case {
        int8_t owner;
        int32_t mode;
        bool sent;
    };
    // Owner 0 is this host itself, so nothing needs sending. For the peer's entity, mode 1 is
    // sent, while modes 4 and -1 queue nothing even though the owner is remote.
    const Case cases[] = {{0, 1, false}, {int8_t(PeerOwner()), 1, true}, {int8_t(PeerOwner()), 4, false},
                          {int8_t(PeerOwner()), -1, false}};
    for (const Case& c : cases) {
        entity->networkOwner = c.owner;
        // Taken anew for each case, because bytes queued by an earlier case may still be waiting
        // in the channel.
        const uint32_t before = QueuedBytes();
        SendEntityMessage(entity, c.mode, GetInternalEventRef(kEntry), context, params);
        EXPECT_EQ(QueuedBytes() > before, c.sent) << "owner " << int(c.owner) << " mode " << c.mode;
    }
    EXPECT_EQ(seen.runs, 0) << "the send delivers nothing here";
}

TEST_F(EntityMessages, AnEntityControlMessageIsNeverSentAndChangesNothing) {
    entity->networkOwner = 0;
    gcMsgAssignEntityControl control;
    control.entity = cObjectHandle::FromObject(entity);
    // Differs from the entity's owner 0, so an assignment that took effect would show in either
    // role.
    control.owner = 2;
    for (bool client : {false, true}) {
        client ? Client() : Host();
        Deliver(Framed(control));
        EXPECT_EQ(entity->networkOwner, 0);
    }
}

TEST_F(EntityMessages, AClientDropsTheSpawnedEntitiesTheHostDidNotConfirm) {
    gcEntity* confirmed = InScene(entityTemplate->Spawn(cGUID{0x31, 0}, -1, 0));
    gcEntity* unconfirmed = InScene(entityTemplate->Spawn(cGUID{0x32, 0}, -1, 0));
    // The last argument is the owner: 1 is the local player once Client() has run, while the two
    // above belong to the host.
    gcEntity* own = InScene(entityTemplate->Spawn(cGUID{0x33, 0}, -1, 1));
    for (gcEntity* e : {confirmed, unconfirmed, own}) e->entityFlags |= entityflags::FullStateReceived;
    // Called in the host's role first, where it must do nothing; the same call after Client()
    // removes the marks.
    ClearEntityConfirmations();
    EXPECT_NE(unconfirmed->entityFlags & entityflags::FullStateReceived, 0u) << "the host keeps its marks";
    Client();
    ClearEntityConfirmations();
    EXPECT_EQ(unconfirmed->entityFlags & entityflags::FullStateReceived, 0u);
    // Stands in for a full state arriving from the host after the marks were cleared. The order
    // matters, as a mark set before the clearing would be lost.
    confirmed->entityFlags |= entityflags::FullStateReceived;
    DestroyUnconfirmedEntities();
    EXPECT_TRUE(InRing(confirmed));
    EXPECT_TRUE(InRing(own)) << "this client owns it";
    EXPECT_FALSE(InRing(unconfirmed));
    EXPECT_TRUE(InRing(entity)) << "placed, not spawned";
}

// Without a network: only entities spawned at run time go, without fade,
// and the released ones only when their template is gone.
class EntityCleanUp : public testing::Test {
protected:
    void SetUp() override {
        kit::RegisterEntityKitClasses();
        world = std::make_unique<kit::EntityWorld>(true);
        entityTemplate = world->MakeTemplate("crate");
        placed = world->Place(entityTemplate, "placed");
        // Same template and world as the placed entity, so the difference in their fates comes
        // from having been spawned at run time.
        spawned = entityTemplate->Spawn(cGUID{0x5A, 1}, -1, 0);
        ASSERT_NE(spawned, nullptr);
        spawned->SetActive(true);
    }
    std::unique_ptr<kit::EntityWorld> world;
    gcEntityTemplate* entityTemplate = nullptr;
    gcEntity* placed = nullptr;
    gcEntity* spawned = nullptr;
};
TEST_F(EntityCleanUp, FlaggedOnesAreTheSpawnedOnesDestroyedWithoutFade) {
    ASSERT_TRUE(InRing(spawned));
    DestroyFlaggedEntities();
    EXPECT_FALSE(InRing(spawned)) << "destroyed without fade, so pruned and gone at once";
    EXPECT_FALSE(placed->IsDestroyed());
}

TEST_F(EntityCleanUp, ReleasedOnesAreSpawnedOnesWhoseTemplateNoLongerResolves) {
    // The first call is the counter-check: with the template still resolving, a spawned entity
    // must survive.
    DestroyReleasedEntities();
    ASSERT_TRUE(InRing(spawned)) << "the template still resolves";
    EXPECT_FALSE(spawned->IsDestroyed());
    // An empty handle plays the part of a template that is gone. Both entities lose theirs, so the
    // placed one survives for being placed and not for still having a template.
    spawned->entityTemplate = cObjectHandle{};
    placed->entityTemplate = cObjectHandle{};
    DestroyReleasedEntities();
    EXPECT_FALSE(InRing(spawned));
    EXPECT_FALSE(placed->IsDestroyed()) << "a placed entity stays";
}

}  // namespace
