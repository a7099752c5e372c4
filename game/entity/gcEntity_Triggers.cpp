// Entities in trigger volumes: a swept query of the scene's volumes from the
// old position to the new, then the triggers' events.
#include "game/entity/gcEntity.h"

#include "engine/video/eScene.h"
#include "engine/world/eVolume.h"
#include "game/data/gcTrigger.h"
#include "game/script/gcScriptFrame.h"
#include "game/script/gcScriptGlobals.h"
#include "game/script/gcStatementList.h"

#include <cmath>

namespace {
// Categories the entities ask trigger volumes for, and the one added when a player steers.
constexpr uint8_t kEntityCategory = 0x2, kSteeredCategory = 0x4;

void RunEvents(gcEntity& entity, eVolume* const* volumes, int32_t count, gcTriggerEvent event) {
    for (int32_t i = 0; i < count; ++i) {
        gcTrigger* trigger = volumes[i] != nullptr ? gcTrigger::Cast(volumes[i]->owner) : nullptr;
        if (trigger == nullptr || ScriptEnableCount != 1) continue;
        // A trigger left runs OnExit whatever its state, so a switch-off's re-test reaches it.
        if (event != gcTriggerEvent::OnExit && !trigger->IsActive()) continue;
        const int32_t categoryCount = trigger->categories.GetCount();
        if (categoryCount > 0 && !entity.HasAnyCategory(categoryCount, trigger->categories.data)) continue;
        gcEventContext context;
        context.initiator = &entity;
        context.participant1 = trigger;
        gcEventParams params;
        static_cast<void>(gcStatementList::RunWithArgs(trigger->GetEvent(static_cast<int32_t>(event)), &context, &params));
    }
}
}  // namespace

void gcEntity::UpdateTriggers(const cVector3& from, const cVector3& to, int32_t mode, eVolume* region) {
    if ((entityFlags & entityflags::FiresTriggers) == 0 || !IsLocallyControlled() || model.scene == nullptr) return;
    eVolumeQuery query;
    query.previous = from;
    query.current = to;
    // Arriving, a volume the entity stands in counts as entered; leaving, as left.
    query.flags = mode == kTriggersArrive ? eVolumeQuery::kStayingIsEntered : eVolumeQuery::kStayingIsLeft;
    query.mask = static_cast<uint8_t>(kEntityCategory | (player >= 0 ? kSteeredCategory : 0));
    const float dx = to.x - from.x, dy = to.y - from.y, dz = to.z - from.z;
    query.sphere = cSphere{(from.x + to.x) * 0.5f, (from.y + to.y) * 0.5f, (from.z + to.z) * 0.5f,
                           0.5f * std::sqrt(dx * dx + dy * dy + dz * dz)};
    query.segment.SetFromPoints(from, to);
    query.only = region;
    model.scene->QueryVolumes(query, this);
    RunEvents(*this, query.left, query.leftCount, gcTriggerEvent::OnExit);
    RunEvents(*this, query.entered, query.enteredCount, gcTriggerEvent::OnEnter);
    RunEvents(*this, query.inside, query.insideCount, gcTriggerEvent::OnInside);
}
