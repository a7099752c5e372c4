/*
 * Edits demo data for a network game: a guest's template and its seat in a map, a timed hide and
 * show on the start map, and the version in the saved configuration. The template must be written
 * before the seat, which looks it up in the game by slot. The template and the configuration are
 * saved here, while the seat and clock functions change the map they are given and make no save
 * call. Each function returns false with a reason in error at the first step that fails, and
 * leaves earlier changes in place.
 */
#include "tools/demodata/NetworkData.h"

#include "cCore/cApplication.h"
#include "cCore/cMemPool.h"
#include "gGame/gcRegisterAllClasses.h"
#include "game/data/gcConfiguration.h"
#include "game/entity/gcDoEntityActivate.h"
#include "game/entity/gcEntity.h"
#include "game/entity/gcEntityTemplate.h"
#include "game/flow/gcGame.h"
#include "game/flow/gcMap.h"
#include "game/flow/gcPlayerStatements.h"
#include "game/script/gcTimer.h"
#include "game/script/gcValEventVar.h"
#include "network/nwConfigBase.h"
#include "tools/demodata/DemoWriters.h"

namespace demodata {

bool WriteGuestTemplate(gcGame& game, std::string* error) {
    auto* guest = ListedObject<gcEntityTemplate>(game, kGuestTemplate, kGuestName);
    if (guest == nullptr) {
        *error = "the game has no room for the guest template";
        return false;
    }
    // Set before the save so that the written template carries the role.
    guest->networkRole = gcEntityTemplate::kRoleLocal;
    if (!guest->SaveToFile()) {
        *error = std::string("writing ") + kGuestName + " failed";
        return false;
    }
    return true;
}

// Creates the guest entity in the map and appends a statement to its joining event that gives the
// joining player that entity. A missing template, a missing entity group and a failed creation all
// end in the same error.
bool WriteGuestSeat(gcGame& game, gcMap& map, Slot slot, std::string* error) {
    const gcEntityTemplate* guestTemplate = ListedMember<gcEntityTemplate>(game, kGuestTemplate);
    cGroup* entities = map.FindGroup(gcEntity::GetStaticType());
    const cGUID id = IdOf(slot);
    cMemPool* pool = cMemPool::FindOwner(&map);
    gcEntity* guest = guestTemplate != nullptr && entities != nullptr
                          ? gcEntity::Cast(entities->CreateItem(gcEntity::GetStaticType(), &id, pool, false, true))
                          : nullptr;
    if (guest == nullptr) {
        *error = "the map has no room for the guest";
        return false;
    }
    // Spawn value 0: no mask of the maps' start events activates it.
    guest->SetName(kGuestName);
    guest->entityTemplate = guestTemplate->GetHandle();
    guest->wantedController = -1;
    guest->spawnValue = 0;
    guest->Initialise(pool, 0);

    gcEvent& joining = map.events[gcMap::OnPlayerJoining];
    auto* seat = new gcDoPlayerSetEntity(joining.list.owner);
    auto* player = new gcValEventVar(seat);
    // The player is read from the event's parameter 0 when it fires, while the entity is fixed
    // here by handle.
    player->kind = gcValEventVar::kParam;
    player->index = 0;
    seat->player.SetChild(player);
    seat->entity.objectSelector.kind = gcObjectSelector::kExplicit;
    seat->entity.objectSelector.object = guest->GetHandle();
    joining.list.Append(seat);
    return true;
}

bool WriteHostClock(gcMap& map, std::string* error) {
    gcTimer* attract = ListedMember<gcTimer>(map, kAttractTimer);
    if (attract == nullptr) {
        *error = "the start map has no attract timer";
        return false;
    }
    // Clears this one bit, leaving the timer's other flags as they were.
    attract->timerFlags &= ~gcTimer::kStartsWithRegion;
    const struct {
        Slot slot;
        const char* name;
        int32_t ticks;
        int32_t op;
    } clock[] = {{kHideTimer, "demo_hide", kHideTicks, gcDoEntityActivate::kDeactivate},
                 {kShowTimer, "demo_show", kShowTicks, gcDoEntityActivate::kActivate}};
    // Both timers start with the region, so their durations count from the same moment, not one
    // after the other: with 100 and 160 ticks, the second would complete 60 ticks after the first.
    for (const auto& step : clock) {
        auto* timer = ListedObject<gcTimer>(map, step.slot, step.name);
        if (timer == nullptr) {
            *error = "the start map has no room for the host's clock";
            return false;
        }
        timer->timerFlags = gcTimer::kStartsWithRegion;
        timer->duration = step.ticks;
        auto* cube = new gcDoEntityActivate(timer->onCompleted.list.owner);
        cube->target = gcDoEntityActivate::kTargetMask;
        cube->mask = kEntitySpawnValue;
        cube->op = step.op;
        timer->onCompleted.list.Append(cube);
    }
    return true;
}

bool WriteNetworkVersion(const char* root, uint32_t version, std::string* error) {
    if (!SetDataFolder(root)) {
        *error = "the data root is too long";
        return false;
    }
    RegisterEngineAndGameTypes();
    gcConfiguration configuration;
    // The load takes no argument, so the id must be set first.
    configuration.id = kConfigurationId;
    if (!configuration.LoadFromFile()) {
        *error = std::string("the configuration under ") + root + " does not load";
        return false;
    }
    auto* network = nwConfigBase::Cast(configuration.network.Get());
    if (network == nullptr) {
        *error = "the configuration has no network record";
        return false;
    }
    // Only the version changes between load and save; the other loaded values are written back.
    network->version = version;
    if (!configuration.SaveToFile()) {
        *error = "writing the configuration failed";
        return false;
    }
    return true;
}

}  // namespace demodata
