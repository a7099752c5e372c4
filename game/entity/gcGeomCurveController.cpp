/*
 * Drives a curve geometry on every update: aims it, renews its collision settings from the
 * configuration, runs the script events for a hit and then passes on to the base update. The hit
 * is read before that base update, so the events answer one recorded earlier. References in the
 * configuration need an event frame to resolve, and the code here pushes one around the parts that
 * need it.
 */
#include "game/entity/gcGeomCurveController.h"

#include "cCore/cTypeTable.h"
#include "engine/geometry/eGeomCurve.h"
#include "game/data/gcDesiredEventParams.h"
#include "game/data/gcObjectSelector.h"
#include "game/entity/gcEntity.h"
#include "game/entity/gcGeomCurveConfig.h"
#include "game/flow/gcSurface.h"
#include "game/script/gcScriptFrame.h"
#include "game/script/gcStatementList.h"

BRZ_IMPLEMENT_CLASS(gcGeomCurveController, gcSubGeomController, TypeId::gcGeomCurveController);

namespace {
// The wide text an "OnCollide" block's values may write as the event string.
constexpr uint32_t kEventStringSize = 256;

// Object references resolve only inside an event frame, and the curve's
// update runs outside any: it makes its own for them.
class FrameScope {
public:
    // The context is copied because the pushed frame points at this object's members. They must
    // stay in place until the destructor pops the frame, which is why the scope cannot be copied.
    explicit FrameScope(const gcEventContext& frameContext) : context(frameContext) {
        gcScriptFrame::Push(frame, &context, &params, nullptr);
    }
    ~FrameScope() { gcScriptFrame::Pop(frame); }
    FrameScope(const FrameScope&) = delete;
    FrameScope& operator=(const FrameScope&) = delete;

private:
    gcEventContext context;
    gcEventParams params{0.0f, 0.0f, 0.0f, 0.0f};
    gcScriptFrame frame;
};
}  // namespace

void gcGeomCurveController::CopyFrom(const cBase* other) {
    const gcGeomCurveController* source = Cast(other);
    if (source != nullptr && source != this) CopyTargetFrom(*source);
}

eGeomCurve* gcGeomCurveController::GetCurve() const {
    return eGeomCurve::Cast(geometry);
}

const gcGeomCurveConfig* gcGeomCurveController::GetCurveConfig() const {
    return gcGeomCurveConfig::Cast(configuration);
}

void gcGeomCurveController::SetTarget(const cObjectHandle& entity, const char* pointName) {
    gcTargetedSubGeomController::SetTarget(entity, pointName);
    if (eGeomCurve* curve = GetCurve()) curve->ResetTarget();
}

void gcGeomCurveController::SetUpCollision(eGeomCurve& curve, const gcGeomCurveConfig& config) {
    // The selectors' initiator is the curve's entity.
    gcEventContext own;
    own.initiator = owner;
    const FrameScope scope(own);
    cBase* ignored[eGeomCurve::kMaxExclusions];
    int32_t count = 0;
    // The limit counts entities found, not selectors read: one that resolves to no entity uses up
    // no place.
    for (int32_t i = 0; i < config.exclusions.GetCount() && count < eGeomCurve::kMaxExclusions; ++i) {
        const cFlaggedRef& element = config.exclusions[i];
        gcObjectSelector selector;
        selector.kind = element.flags[0];
        selector.firstRelation = element.flags[1];
        selector.secondRelation = element.flags[2];
        selector.object = element.handle;
        if (gcEntity* entity = gcEntity::Cast(selector.ResolveWithRelations(1))) ignored[count++] = entity->model.GetRoot();
    }
    // Only the first count entries of ignored have been set.
    curve.SetCollision(true, config.collisionLimit, count, ignored, config.collisionMask);
}

void gcGeomCurveController::RunHitEvents(const eGeomCurve& curve, const gcGeomCurveConfig& config) {
    // The context holds the address of this copy, so it has to outlive both event runs below.
    cTransform location = curve.hitTransform;
    gcEventContext context(owner, gcEntity::Cast(curve.hitObject.Get()), &location);
    gcEventParams params(0.0f, 0.0f, 0.0f, 0.0f);
    CopyEnumerationEntryRef(params.enumParam[0], config.eventEntry);
    char16_t eventString[kEventStringSize];
    if (const gcDesiredEventParams* values = gcDesiredEventParams::Cast(config.eventValues.Get())) {
        eventString[0] = 0;
        const FrameScope scope(context);  // the values' references see the hit's context
        // The values go to the outer params, which both events receive, and not to the zeroed ones
        // inside the scope.
        values->Evaluate(context, params, eventString, kEventStringSize);
    }
    if (config.notifyTouched != 0) {
        if (gcSurface* surface = gcSurface::Cast(curve.touchedSurface.Get())) {
            static_cast<void>(gcStatementList::RunWithArgs(&surface->events[gcSurface::OnTouched], &context, &params));
        }
    }
    // The runner takes the event mutable; running leaves it as it was.
    static_cast<void>(gcStatementList::RunWithArgs(const_cast<gcEvent*>(&config.onCollide), &context, &params));
}

void gcGeomCurveController::Update(int32_t ticks) {
    eGeomCurve* curve = GetCurve();
    // Without a geometry even the base update is left out; a geometry of another class gets the
    // base update alone.
    if (geometry == nullptr) return;
    if (curve == nullptr) {
        gcSubGeomController::Update(ticks);
        return;
    }
    cTransform at;
    if (FindTargetTransform(at, entityflags::SpawnEventPending)) curve->SetTarget(at);
    const gcGeomCurveConfig* config = GetCurveConfig();
    if (config == nullptr || config->collide == 0) {
        // Repeated on every update, so clearing collide in the configuration takes effect without
        // a further call.
        curve->SetCollision(false, 0, 0, nullptr, 0);
    } else {
        SetUpCollision(*curve, *config);
        if (curve->hit != 0) RunHitEvents(*curve, *config);
    }
    // Calls gcSubGeomController by name and so passes over the direct base class; the aiming has
    // been done above.
    gcSubGeomController::Update(ticks);
}
