/*
 * Steers a wind and drives the weather effects with it. Update picks a random target direction and
 * strength whenever its countdown has run out, eases the current wind towards them and hands the
 * resulting movement to each weather effect. Initialise builds the effects, one slot for each
 * template, so a successful load ends by calling it; attaching and detaching then enter them into
 * a scene and take them out. The system constructed last is the current one, whose wind can be
 * queried from outside.
 */
#include "engine/geometry/eWeatherSystem.h"

#include "cCore/cChunkReader.h"
#include "cCore/cChunkWriter.h"
#include "cCore/cGUID.h"
#include "cCore/cMath.h"
#include "cCore/cObject.h"
#include "cCore/cObjectStream.h"
#include "cCore/cRandom.h"
#include "cCore/cTypeTable.h"
#include "engine/geometry/eGeometryLog.h"
#include "engine/geometry/eWeatherEffect.h"
#include "engine/video/eScene.h"

namespace {

// Set by the constructor, so a newer system replaces an earlier one. Destroying the current system
// leaves null and does not bring the earlier one back.
eWeatherSystem* currentWeather = nullptr;

// In (-1, 1], from the clock-seeded generator: wind targets are never compared between peers.
float SignedUniqueUnit() { return 1.0f - 2.0f * UnitFromWord(NewUniqueWord()); }

eGeom* EffectAt(const cObjectArray& effects, uint32_t index) { return eGeom::Cast(effects.GetElement(index)); }

}  // namespace

BRZ_IMPLEMENT_CLASS(eWeatherSystem, cBase, TypeId::eWeatherSystem);

eWeatherSystem::eWeatherSystem(cBase* owner) : cBase(owner) { currentWeather = this; }

eWeatherSystem::~eWeatherSystem() {
    if (currentWeather == this) currentWeather = nullptr;
}

void eWeatherSystem::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    effectTemplates.Write(chunk);
    for (float value : {headingCentre, headingRange, pitchCentre, pitchRange, speed, speedVariation}) {
        chunk.WriteFloat(value);
    }
    chunk.WriteUInt32(changeInterval);
    chunk.WriteFloat(intervalVariation);
    chunk.End();
}

bool eWeatherSystem::Read(cObjectStream& stream, cMemPool* pool) {
    eGeomReadScope scope("eWeatherSystem", stream);
    cChunkReader chunk;
    if (!OpenGeomChunk(chunk, stream, kVersion, kVersion, "eWeatherSystem")) return false;
    if (!effectTemplates.Read(chunk)) {
        chunk.Skip();
        return false;
    }
    float* const floats[] = {&headingCentre, &headingRange, &pitchCentre, &pitchRange, &speed, &speedVariation};
    float values[6];
    for (float& value : values) value = chunk.ReadFloat();
    const uint32_t interval = chunk.ReadUInt32();
    const float variation = chunk.ReadFloat();
    if (!chunk.IsOk()) {
        chunk.Skip();
        return false;
    }
    for (int i = 0; i < 6; ++i) *floats[i] = values[i];
    changeInterval = interval;
    intervalVariation = variation;
    if (!chunk.End()) return false;
    // The effects depend on the templates just read, so they are built last; a failed read returns
    // before this and leaves the existing effects alone.
    Initialise(pool, 0);
    return true;
}

void eWeatherSystem::Initialise(cMemPool* pool, uint32_t) {
    const int32_t count = effectTemplates.GetCount();
    if (effects.Resize(uint32_t(count))) {
        for (int32_t i = 0; i < count; ++i) {
            UpdateGeomFromTemplate(pool, this, eGeomTemplate::Cast(effectTemplates[i].Get()), effects, uint32_t(i));
        }
    }
    // Zero makes the next Update choose a target at once. Until then the wind blows along the
    // centre heading and pitch at the base speed, with the target equal to it.
    countdown = 0;
    windDirection.SetFromHeadingPitch(headingCentre, pitchCentre);
    windDirection.w = 0.0f;
    targetDirection = windDirection;
    windStrength = targetStrength = speed;
}

void eWeatherSystem::VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                                     void* context2) {
    VisitHandles(effectTemplates.data, effectTemplates.GetCount(), mask, parent, callback, context, context2);
}

void eWeatherSystem::CopyFrom(const cBase* other) {
    const eWeatherSystem* source = Cast(other);
    if (source == nullptr || source == this) return;
    effectTemplates = source->effectTemplates;
    effects.CopyFrom(source->effects);
    headingCentre = source->headingCentre;
    headingRange = source->headingRange;
    pitchCentre = source->pitchCentre;
    pitchRange = source->pitchRange;
    speed = source->speed;
    speedVariation = source->speedVariation;
    changeInterval = source->changeInterval;
    intervalVariation = source->intervalVariation;
    // The running state is copied with the settings, so the copy carries on from the same wind in
    // the middle of an interval.
    countdown = source->countdown;
    windDirection = source->windDirection;
    targetDirection = source->targetDirection;
    windStrength = source->windStrength;
    targetStrength = source->targetStrength;
}

void eWeatherSystem::Update(int32_t ticks) {
    if (countdown <= 0) {
        const float t = float(changeInterval) / 600.0f;
        // Negative draws are clamped to 0, so the interval can only grow. An interval of 6000
        // ticks is 10 seconds; with a variation of 50, a draw of 0.5 adds 2.5 seconds for a
        // countdown of 7500, and a draw of -0.5 leaves 6000. An interval of 0 picks a new target
        // at each step.
        const float extra = ClampToMinimum(intervalVariation * 0.01f * t * SignedUniqueUnit(), 0.0f);
        countdown = RoundToInt((t + extra) * 600.0f);
        const float pitch = ClampToRange(pitchRange * SignedUniqueUnit() + pitchCentre, -90.0f, 90.0f);
        const float heading = ClampToRange(headingRange * SignedUniqueUnit() + headingCentre, -180.0f, 180.0f);
        targetDirection.SetFromHeadingPitch(heading, pitch);
        targetDirection.w = 0.0f;
        const float extraSpeed = ClampToMinimum(speed * 0.01f * speedVariation * SignedUniqueUnit(), 0.0f);
        targetStrength = speed + extraSpeed;
    }
    countdown -= ticks;
    // Each call closes 2 percent of the gap whatever the number of ticks, so after 35 calls
    // towards an unchanged target about half of it is left.
    windStrength = windStrength * 0.98f + targetStrength * 0.02f;
    windDirection.SetWeightedSum(windDirection, 0.98f, targetDirection, 0.02f);
    // A blend of two different unit directions is shorter than 1; normalising it leaves the
    // strength alone to set the speed.
    windDirection.Normalise();
    cVector3 movement;
    movement.SetScaled(windDirection, float(ticks) / 600.0f * windStrength);
    for (uint32_t i = 0; i < effects.GetCount(); ++i) {
        if (eWeatherEffect* effect = eWeatherEffect::Cast(effects.GetElement(i))) effect->Advance(ticks, movement);
    }
}

void eWeatherSystem::AttachToScene(eScene* scene) {
    for (uint32_t i = 0; i < effects.GetCount(); ++i) {
        eGeom* effect = EffectAt(effects, i);
        // Effects already in this scene skip the transform work and the hook, but the second loop
        // still enters every effect into list 1.
        if (effect == nullptr || effect->scene == scene) continue;
        effect->scene = scene;
        effect->SetFlags(geomflags::TransformDirty, 0);
        effect->LinkPendingTransform();
        effect->OnAddedToScene();
    }
    if (scene == nullptr) return;
    for (uint32_t i = 0; i < effects.GetCount(); ++i) {
        eGeom* effect = EffectAt(effects, i);
        if (effect == nullptr) continue;
        scene->AddGeomToList(effect, 1);
        effect->SetFlags(geomflags::OwnList, 0);
    }
}

void eWeatherSystem::DetachFromScene() {
    for (uint32_t i = 0; i < effects.GetCount(); ++i) {
        eGeom* effect = EffectAt(effects, i);
        if (effect == nullptr) continue;
        // Unlinking needs the effect's scene pointer and the hook runs while it is still set, so
        // it is cleared last. List 1 is the one AttachToScene adds to.
        eScene::UnlinkGeom(effect->scene, effect, 1);
        effect->OnRemovedFromScene();
        effect->scene = nullptr;
    }
}

bool GetCurrentWind(eWind* out) {
    *out = eWind{};
    if (currentWeather == nullptr) return false;
    out->strength = currentWeather->windStrength;
    out->direction = currentWeather->windDirection;
    return true;
}

eWeatherSystem* GetCurrentWeatherSystem() { return currentWeather; }
