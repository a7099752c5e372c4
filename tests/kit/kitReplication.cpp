/*
 * Builds a template with a little of each kind of replicated state, and runs two peers in one
 * process over a simulated link. A test calls InScope to put one peer's globals in place around
 * its step, hands the messages to Send, moves the link on with Advance and takes what has fallen
 * due with Deliver. The link's faults come from Draw alone, so the same seed and the same order of
 * calls repeat them.
 */
#include "tests/kit/kitReplication.h"

#include "engine/audio_input/eSoundData.h"
#include "engine/geometry/eSkin.h"
#include "game/data/gcEnumeration.h"
#include "game/entity/gcEntityConfigs.h"
#include "game/flow/gcSyncContext.h"
#include "game/script/gcScriptGlobals.h"
#include "tests/kit/kitEntity.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <string>

namespace kit {

namespace {

// unreplicated is the position of the one entry whose flags are cleared: 2 picks "hidden" in
// "vars", and -1 matches no entry.
gcEnumeration* MakeEnumeration(EntityWorld& world, const char* name, std::initializer_list<const char*> entries,
                               int32_t unreplicated) {
    gcEnumeration* made = world.MakeObject<gcEnumeration>(name);
    int32_t index = 0;
    for (const char* entryName : entries) {
        auto* entry = new gcEnumerationEntry;
        entry->SetName(entryName);
        if (index++ == unreplicated) entry->entryFlags = 0;
        made->AddEntry(entry);
    }
    made->Initialise(nullptr, 0);
    return made;
}

void Append(cArray<cObjectHandle>& handles, const cObject* object) {
    EXPECT_TRUE(handles.Resize(handles.GetCount() + 1));
    // The count check keeps a failed first resize from indexing an empty array.
    if (handles.GetCount() > 0) handles[handles.GetCount() - 1] = object->GetHandle();
}

eSoundDataMap* MakeSoundData(EntityWorld& world, const char* name, bool looping) {
    eSoundDataMap* made = world.MakeObject<eSoundDataMap>(name);
    made->looping = looping;
    made->sampleRate = 22050;
    made->length = 6000;  // ten seconds at rate 1
    return made;
}

}  // namespace

ReplicationTemplate MakeReplicationTemplate(EntityWorld& world) {
    ReplicationTemplate r;
    r.vars = MakeEnumeration(world, "vars", {"health", "anger", "hidden"}, 2);
    r.quiet = MakeEnumeration(world, "quiet", {"a"}, 0);
    r.friends = MakeEnumeration(world, "friends", {"best", "secret"}, 1);
    r.timers = MakeEnumeration(world, "timers", {"hit", "seen"}, -1);
    r.skin = world.MakeObject<eSkin>("skin");
    for (const char* looks : {"plain", "striped", "dotted"}) Append(r.skin->variants, world.MakeScriptObject(looks));
    Append(r.skin->partSets, world.MakeScriptObject("parts"));
    r.loop = MakeSoundData(world, "loop", true);
    r.shot = MakeSoundData(world, "shot", false);
    r.other = MakeSoundData(world, "other", false);
    r.point = world.MakeScriptObject("point");
    gcEntityTemplate* t = r.entityTemplate = world.MakeTemplate("replicated");
    AddValueRecord(t->variables, r.vars->GetHandle(), {10.0f, 0.0f, 5.0f});
    AddValueRecord(t->variables, r.quiet->GetHandle(), {1.0f});
    Append(t->relationEnumerations, r.friends);
    Append(t->timeSinceEnumerations, r.timers);
    EXPECT_TRUE(t->soundConfigs.Resize(2));
    for (uint32_t i = 0; i < t->soundConfigs.GetCount(); ++i) {
        auto* config = new gcEntitySoundConfig;
        config->soundData = (i == 0 ? r.loop : r.shot)->GetHandle();
        config->start = 1 << 30;  // not started by the update
        t->soundConfigs.SetElement(i, config);
    }
    // Comes after the arrays above are filled, so that it works on the finished template.
    t->Initialise(nullptr, 0);
    return r;
}

// Seed 0 becomes 1 because xorshift would stay at 0 for good. Both peers place their entities in
// the same order, so one index names a pair, such as owner3 and copy3, and a message can carry
// just that index.
ReplicationPeers::ReplicationPeers(EntityWorld& world, gcEntityTemplate* entityTemplate, eScene* scene, uint32_t seed)
    : world(world), state(seed != 0 ? seed : 1u) {
    peers[0].sessionFlags = NetworkSessionRunning | NetworkSessionHost;
    peers[1].sessionFlags = NetworkSessionRunning | NetworkSessionClient;
    peers[1].localPlayer = 1;
    for (int32_t p = 0; p < 2; ++p) {
        for (int32_t i = 0; i < kEntities; ++i) {
            const std::string name = (p == 0 ? "owner" : "copy") + std::to_string(i);
            gcEntity* entity = world.Place(entityTemplate, name.c_str());
            entity->model.scene = scene;
            entity->entityFlags |= entityflags::Started;
            peers[p].entities.push_back(entity);
        }
    }
}

// Only the sync counter flows back into the peer: a step that moves it from 7 to 8 leaves 8 there,
// while a change it makes to the session flags or local player is dropped.
void ReplicationPeers::InScope(int32_t peer, const std::function<void()>& step) {
    ReplicationPeer& p = peers[peer];
    const uint16_t frameWas = SyncFrameCounter;
    const uint32_t flagsWas = NetworkSessionFlags;
    const int32_t playerWas = world.localPlayer;
    SyncFrameCounter = p.syncFrame;
    NetworkSessionFlags = p.sessionFlags;
    world.localPlayer = p.localPlayer;
    step();
    p.syncFrame = SyncFrameCounter;
    SyncFrameCounter = frameWas;
    NetworkSessionFlags = flagsWas;
    world.localPlayer = playerWas;
}

uint32_t ReplicationPeers::Draw() {
    // xorshift32: the link's own sequence, apart from every generator of the game.
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
}

void ReplicationPeers::Send(int32_t toPeer, ReplicationMessage message) {
    ++sentMessages;
    int32_t copies = 1;
    if (lossy) {
        // Rolls 0 to 9 drop the message, 10 to 14 send it twice and the other 85 send it once.
        const uint32_t roll = Draw() % 100;
        if (roll < 10) copies = 0;       // dropped
        else if (roll < 15) copies = 2;  // duplicated
    }
    if (copies == 0) ++droppedMessages;
    for (int32_t i = 0; i < copies; ++i) {
        // Each copy draws its own delay, so duplicates sent at frame 5 may fall due at 6 and 8.
        // The delay is at least 1, so nothing arrives in the frame it was sent.
        const uint32_t delay = 1 + (lossy ? Draw() % 3 : 0);
        queues[toPeer].push_back(Queued{frame + delay, order++, message});
    }
}

std::vector<ReplicationMessage> ReplicationPeers::Deliver(int32_t toPeer) {
    std::vector<Queued>& queue = queues[toPeer];
    // (due, order) is unique: a plain sort keeps the order of sending among equals.
    std::sort(queue.begin(), queue.end(),
              [](const Queued& a, const Queued& b) { return a.due != b.due ? a.due < b.due : a.order < b.order; });
    std::vector<ReplicationMessage> due;
    auto it = queue.begin();
    // Messages overdue from frames without a call are taken too. They are moved out, so the husks
    // must be erased before the next call.
    for (; it != queue.end() && it->due <= frame; ++it) due.push_back(std::move(it->message));
    queue.erase(queue.begin(), it);
    return due;
}

}  // namespace kit
