/*
 * RegisterEffectClasses asks each effect class for its static type and discards the result: the
 * calls are made for their side effect, so a further effect class needs its own call here.
 */
#include "engine/geometry/eEffectClasses.h"

#include "engine/geometry/eCameraEffect.h"
#include "engine/geometry/eDecalSystem.h"
#include "engine/geometry/eSky.h"
#include "engine/geometry/eWeatherEffect.h"
#include "engine/geometry/eWeatherSystem.h"

void RegisterEffectClasses() {
    eDecalSystem::GetStaticType();
    eCameraEffectLayer::GetStaticType();
    eCameraEffect::GetStaticType();
    eCameraEffectGeom::GetStaticType();
    eSkyGeomTemplate::GetStaticType();
    eSky::GetStaticType();
    eWeatherSystem::GetStaticType();
    eWeatherEffectTemplate::GetStaticType();
    eWeatherEffect::GetStaticType();
}
