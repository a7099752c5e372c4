/*
 * Turns a camera's pose and frustum into device matrices, and from the same state answers screen
 * and world point queries, detail distances, 2D extents, fog and effect fades. The frustum setters
 * end in FrustumChanged and the pose goes through SetViewTransform; both refresh worldFrustum at
 * once but merely mark the device matrices with kFlagDirty. UpdateDeviceMatrices rebuilds them
 * when ApplyToDevice or WorldToScreen finds the mark. Vectors are rows, so matrix products read
 * left to right, and camera space has x right, y forward and z up. The scene services, the effects
 * callback and the fog camera last selected are shared by all cameras.
 */
#include "engine/video/eCamera.h"

#include "cCore/cBitStream.h"
#include "cCore/cMath.h"
#include "cCore/cObject.h"
#include "engine/world/eConfigBase.h"
#include "platform/video/VideoDevice.h"

#include <cmath>
#include <cstring>

namespace {

// The single-precision conversion constants.
constexpr float kRadiansPerDegree = 0.01745329238474369f;
constexpr float kDegreesPerRadian = 57.295780181884766f;
constexpr float kDefaultFieldOfView = 75.0f;
constexpr float kDefaultNear = 0.05f;
constexpr float kDefaultFar = 600.0f;
// Feeds deviceFarDistance, not the frustum: without a configuration the far plane sits at 600
// while perspective depth is scaled to 2048.
constexpr float kFarWithoutConfiguration = 2048.0f;

// Shared by all cameras. While findRoomAtPoint is null, SetViewTransform leaves the camera's room
// alone.
eSceneServices sceneServices;

void ToVideoMatrix(const cMatrix4& m, platform::VideoMatrix* out) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) out->m[r][c] = m.m[r][c];
}

// BuildProjectionMatrix writes just the elements its formulas need, so it has to start from zeros.
cMatrix4 ZeroMatrix() {
    cMatrix4 m;
    std::memset(m.m, 0, sizeof m.m);
    return m;
}

}  // namespace

// Replaces the whole table by copy; to change one entry, start from what GetSceneServices returns.
void SetSceneServices(const eSceneServices& services) {
    sceneServices = services;
}

const eSceneServices& GetSceneServices() {
    return sceneServices;
}

// ---- Effect block ----

void eCameraEffectSlot::WriteBits(cBitStream& stream) const {
    // Field order, widths and the compact duration form must match ReadBits exactly, or every
    // later field in the stream shifts.
    stream.WriteBit(active != 0);
    stream.WriteFixed(strength, 2, 10, true);
    stream.WriteFixed(direction, 2, 10, true);
    WriteCompactUInt32(stream, uint32_t(duration));
    effect.WriteBits(stream);
}

bool eCameraEffectSlot::ReadBits(cBitStream& stream) {
    uint8_t bit = 0;
    bool ok = stream.ReadBit(&bit);
    active = bit;
    // The read stands left of && so that it still runs after an earlier failure; the other way
    // round, a failed field would skip the rest.
    ok = stream.ReadFixed(&strength, 2, 10, true) && ok;
    ok = stream.ReadFixed(&direction, 2, 10, true) && ok;
    ok = ReadCompactInt32(stream, &duration) && ok;
    ok = effect.ReadBits(stream) && ok;
    // A peer's values are brought into the slot's ranges: the fixed-point
    // form holds strengths up to 4 and any direction, the duration any i32.
    // A slot never set has direction 0 and keeps it.
    strength = ClampToRange(strength, 0.0f, 1.0f);
    // Only the sign survives, so that duration alone sets the pace of a fade: 0.3 becomes 1 and -2
    // becomes -1.
    direction = direction > 0.0f ? 1.0f : direction < 0.0f ? -1.0f : 0.0f;
    // A negative duration would reverse the fade in UpdateEffectSlots; 0 makes that method pass
    // the slot over.
    if (duration < 0) duration = 0;
    return ok;
}

// Clears the fixed effects and every slot field, which is more than eCamera::Reset does to the
// block.
void eCameraEffectBlock::Reset() {
    for (cObjectHandle& fixed : fixedEffects) fixed = {};
    for (eCameraEffectSlot& slot : slots) slot = eCameraEffectSlot{};
}

// ---- Camera ----

const cMatrix4& DeviceAxes() {
    // As a row-vector product this maps (x, y, z) to (x, z, -y): the point (1, 5, 2), five units
    // ahead, becomes (1, 2, -5). The device thus looks down its negative z axis, which the -1 in
    // the perspective matrix relies on.
    static const cMatrix4 axes = {{{1, 0, 0, 0}, {0, 0, -1, 0}, {0, 1, 0, 0}, {0, 0, 0, 1}}};
    return axes;
}

const cMatrix4& TextureBiasMatrix() {
    // Maps clip space to texture space with y flipped: with w = 1, (-1, 1) goes to (0, 0) and (1,
    // -1) goes to (1, 1). The offsets sit in the w row, so they scale with w and survive a later
    // divide.
    static const cMatrix4 bias = {{{0.5f, 0, 0, 0}, {0, -0.5f, 0, 0}, {0, 0, 1, 0}, {0.5f, 0.5f, 0, 1}}};
    return bias;
}

eCamera::eCamera() {
    renderTarget = {};
    effects.Reset();
    // The pose must be valid before Reset runs: its SetPerspective call transforms the frustum by
    // view, and SetViewTransform reads the old pose before replacing it.
    view.SetIdentity();
    localFrustum.SetPerspective(90.0f, 90.0f, kDefaultNear, kDefaultFar);
    worldFrustum = localFrustum;
    deviceProjection.SetIdentity();
    deviceViewProjection.SetIdentity();
    deviceView.SetIdentity();
    previousPosition = {0, 0, 0, 0};
    smoothedMovement = {0, 0, 0, 0};
    ambient = {0, 0, 0, 0};
    Reset();
}

// Returns the camera to the configured defaults but keeps renderTarget and the fixed effects. The
// order matters: the viewport has to be set before SetPerspective, which takes the aspect from it,
// and scene has to be null before SetViewTransform, which would otherwise look up a room.
void eCamera::Reset() {
    const eConfigBase* config = GetEngineConfiguration();
    const VideoDeviceState& device = GetVideoDeviceState();
    // Also drops the 2D, fog and cut flags; the cut passed to SetViewTransform below sets kFlagCut
    // again.
    flags = kFlagDirty;
    // Kept apart from the frustum's far plane: BuildDeviceProjection uses this distance for
    // perspective depth, while worldFrustum still ends at farPlane.
    deviceFarDistance = config != nullptr ? config->cameraDistance : kFarWithoutConfiguration;
    scene = nullptr;
    room = {};
    fogColor = 0xFFFFFFFF;
    lodScale = 1.0f;
    spareWord = -1;
    fogStart = 0.0f;
    fogEnd = 1000.0f;
    weatherFactor = 1.0f;
    turn = 0.0f;
    ambient = {0, 0, 0, 0};
    smoothedMovement = {0, 0, 0, 0};
    viewport[0] = 0;
    viewport[1] = 0;
    viewport[2] = device.screenWidth;
    viewport[3] = device.screenHeight;
    if (config != nullptr) {
        SetPerspective(config->fieldOfView, config->nearPlane, config->farPlane);
    } else {
        SetPerspective(kDefaultFieldOfView, kDefaultNear, kDefaultFar);
    }
    SetViewTransform(TransformIdentity(), true);
    // The rest of the slot stays, so a later fade-in of the same effect starts from the strength
    // left here.
    for (eCameraEffectSlot& slot : effects.slots) slot.active = 0;
}

void eCamera::Assign(const eCamera& other) {
    // memcpy on overlapping memory is undefined, so self-assignment must leave here. Members are
    // copied one by one: a new one has to be added by hand, or Setup2D loses it when given a
    // source.
    if (this == &other) return;
    // Every member is plain data; the device matrices are copied with the rest.
    flags = other.flags;
    std::memcpy(viewport, other.viewport, sizeof viewport);
    localFrustum = other.localFrustum;
    worldFrustum = other.worldFrustum;
    view = other.view;
    deviceProjection = other.deviceProjection;
    deviceViewProjection = other.deviceViewProjection;
    deviceView = other.deviceView;
    deviceFarDistance = other.deviceFarDistance;
    lodScale = other.lodScale;
    fogColor = other.fogColor;
    fogStart = other.fogStart;
    fogEnd = other.fogEnd;
    weatherFactor = other.weatherFactor;
    previousPosition = other.previousPosition;
    smoothedMovement = other.smoothedMovement;
    std::memcpy(previousAngles, other.previousAngles, sizeof previousAngles);
    turn = other.turn;
    spareWord = other.spareWord;
    ambient = other.ambient;
    renderTarget = other.renderTarget;
    scene = other.scene;
    room = other.room;
    effects = other.effects;
}

// A null rect selects the whole screen. With refresh false the frustum keeps the proportions of
// the old viewport until RefreshProjection or a projection setter runs.
void eCamera::SetViewport(const eScreenRect* rect, bool refresh) {
    if (rect == nullptr) {
        const VideoDeviceState& device = GetVideoDeviceState();
        viewport[0] = 0;
        viewport[1] = 0;
        viewport[2] = device.screenWidth;
        viewport[3] = device.screenHeight;
    } else {
        viewport[0] = rect->x;
        viewport[1] = rect->y;
        viewport[2] = rect->width;
        viewport[3] = rect->height;
    }
    if (refresh) RefreshProjection();
}

// Gives the angle to the longer side of the viewport and derives the other through the tangent of
// the half angle. For 90 degrees at 1600x800, halfTan is 1 and the aspect 2, so the vertical angle
// is 2 * atan(0.5), about 53.13 degrees. A viewport of zero height counts as square.
void eCamera::ComputeFieldsOfView(float fieldOfView, float* outHorizontal, float* outVertical) const {
    float aspect = viewport[3] != 0 ? float(viewport[2]) / float(viewport[3]) : 1.0f;
    float halfTan = std::tan(fieldOfView / 2.0f * kRadiansPerDegree);
    if (aspect > 1.0f) {
        *outHorizontal = fieldOfView;
        *outVertical = 2.0f * std::atan(halfTan / aspect) * kDegreesPerRadian;
    } else {
        *outVertical = fieldOfView;
        *outHorizontal = 2.0f * std::atan(halfTan * aspect) * kDegreesPerRadian;
    }
}

// Has to follow every change of localFrustum; without it worldFrustum, the device matrices and
// lodScale would still describe the old one.
void eCamera::FrustumChanged() {
    worldFrustum.SetTransformed(localFrustum, view);
    flags |= kFlagDirty;
    UpdateLodScale();
}

void eCamera::SetPerspective(float fieldOfView, float nearDistance, float farDistance) {
    float horizontal = 0.0f, vertical = 0.0f;
    ComputeFieldsOfView(fieldOfView, &horizontal, &vertical);
    localFrustum.SetPerspective(horizontal, vertical, nearDistance, farDistance);
    FrustumChanged();
}

void eCamera::SetOrthographic(float size) {
    // The depth range carries over from the current frustum, so it is read before the planes are
    // overwritten. The near plane holds its distance in d and the far plane holds the negative of
    // its distance.
    float nearDistance = localFrustum.planes[kFrustumNear].d;
    float farDistance = -localFrustum.planes[kFrustumFar].d;
    float width = 0.0f, height = 0.0f;
    // A 2D camera ignores size and gets one unit per viewport pixel.
    if ((flags & kFlag2D) != 0) {
        width = float(viewport[2]);
        height = float(viewport[3]);
    } else {
        float aspect = viewport[3] != 0 ? float(viewport[2]) / float(viewport[3]) : 1.0f;
        // The longer side gets size: 10 gives 10 by 5 at 1600x800 and 5 by 10 at 800x1600.
        if (aspect > 1.0f) {
            width = size;
            height = size / aspect;
        } else {
            height = size;
            width = size * aspect;
        }
    }
    localFrustum.SetOrthographic(nearDistance, farDistance, -width / 2.0f, width / 2.0f, height / 2.0f,
                                 -height / 2.0f);
    FrustumChanged();
}

// Takes a ready frustum in camera space, not a matrix, and does not fit it to the viewport's
// aspect.
void eCamera::SetProjectionMatrix(const cFrustum& frustum) {
    localFrustum = frustum;
    FrustumChanged();
}

bool eCamera::IsOrthographic() const {
    // Orthographic side planes face each other along x; perspective ones lean forward.
    return localFrustum.planes[kFrustumLeft].y == 0.0f && localFrustum.planes[kFrustumRight].y == 0.0f;
}

// Fits the current projection to a changed viewport. The larger angle or extent is passed back to
// the setter, which gives it to the longer side: 90 by 53.13 degrees at 1600x800 becomes 53.13 by
// 90 at 800x1600. An off-centre orthographic window comes out centred, since just its size is
// carried over.
void eCamera::RefreshProjection() {
    if (IsOrthographic()) {
        float width = 0.0f, height = 0.0f;
        localFrustum.GetOrthographicSize(width, height);
        SetOrthographic(width > height ? width : height);
        return;
    }
    float nearDistance = localFrustum.planes[kFrustumNear].d;
    float farDistance = -localFrustum.planes[kFrustumFar].d;
    float horizontal = 0.0f, vertical = 0.0f;
    localFrustum.GetFieldOfView(horizontal, vertical);
    SetPerspective(horizontal > vertical ? horizontal : vertical, nearDistance, farDistance);
}

void eCamera::SetViewTransform(const cTransform& transform, bool cut) {
    // The old angles and position must be saved before view is overwritten; the movement and turn
    // below are measured against them.
    view.rotation.GetEuler(previousAngles[0], previousAngles[1], previousAngles[2]);
    previousPosition = view.translation;
    view = transform;
    // FrustumChanged is not needed here, because lodScale depends on the frustum and the
    // configuration but not on the pose.
    worldFrustum.SetTransformed(localFrustum, view);
    // A cut is a jump, not motion, so the smoothed values restart at zero. Nothing in this method
    // clears kFlagCut: later moves count as cuts too until the flag is taken away.
    if (cut || (flags & kFlagCut) != 0) {
        smoothedMovement = {0, 0, 0, 0};
        turn = 0.0f;
        flags |= kFlagCut;
    } else {
        cVector3 delta;
        delta.SetSubtract(view.translation, previousPosition);
        // Each call keeps four fifths of the old value. Steady steps of 10 units from rest give 2,
        // then 3.6, then 4.88, approaching 10. No time step enters, so the pace depends on how
        // often the pose is set.
        smoothedMovement.SetWeightedSum(smoothedMovement, 0.8f, delta, 0.2f);
        float heading = 0.0f, pitch = 0.0f, roll = 0.0f;
        view.rotation.GetEuler(heading, pitch, roll);
        cMatrix3 before, after;
        // Both matrices are built from heading and pitch alone, so a pure roll does not count as
        // turning.
        before.SetFromHeadingPitch(previousAngles[0], previousAngles[1]);
        after.SetFromHeadingPitch(heading, pitch);
        // row1 is the forward axis. Rounding can push the dot product of two unit vectors slightly
        // past 1, where the arc cosine has no value, hence the clamp.
        float angle = AcosDegrees(ClampToRange(before.row1.Dot(after.row1), -1.0f, 1.0f));
        // Follows faster than the movement: from rest, a 40 degree turn gives 30, and a still call
        // after it leaves 7.5.
        turn = 0.75f * angle + 0.25f * turn;
    }
    // The search gets the current room along with the new position. When it finds nothing, the
    // room handle is emptied instead of keeping the old room.
    if (scene != nullptr && sceneServices.findRoomAtPoint != nullptr) {
        cObject* found = sceneServices.findRoomAtPoint(scene, room.Get(), view.translation);
        room = found != nullptr ? found->GetHandle() : cObjectHandle{};
    }
    flags |= kFlagDirty;
}

// Builds a row-vector projection with depth from 0 at the near plane to 1 at farDistance, which
// replaces the frustum's own far value. farDistance must differ from the near distance, as both
// branches divide by n - f.
void BuildProjectionMatrix(const cFrustum& frustum, float farDistance, cMatrix4* out) {
    *out = ZeroMatrix();
    const bool orthographic = frustum.planes[kFrustumLeft].y == 0.0f && frustum.planes[kFrustumRight].y == 0.0f;
    float n = 0.0f, f = 0.0f, l = 0.0f, r = 0.0f, t = 0.0f, b = 0.0f;
    if (orthographic) {
        frustum.GetOrthographic(n, f, l, r, t, b);
        f = farDistance;
        out->m[0][0] = 2.0f / (r - l);
        out->m[1][1] = 2.0f / (t - b);
        out->m[2][2] = 1.0f / (n - f);
        out->m[3][0] = -(r + l) / (r - l);
        out->m[3][1] = -(t + b) / (t - b);
        out->m[3][2] = n / (n - f);
        out->m[3][3] = 1.0f;
    } else {
        frustum.GetProjectionExtents(n, f, l, r, t, b);
        f = farDistance;
        // In the perspective case w receives -z, the distance ahead. At z = -n the depth sum is -n
        // * f / (n - f) + n * f / (n - f) = 0; at z = -f it is f, which divided by w = f gives 1.
        out->m[0][0] = 2.0f * n / (r - l);
        out->m[1][1] = 2.0f * n / (t - b);
        out->m[2][0] = (r + l) / (r - l);
        out->m[2][1] = (t + b) / (t - b);
        out->m[2][2] = f / (n - f);
        out->m[2][3] = -1.0f;
        out->m[3][2] = n * f / (n - f);
    }
}

void eCamera::BuildDeviceProjection(const cFrustum& frustum, cMatrix4* out) const {
    float farDistance = -frustum.planes[kFrustumFar].d;
    // The test looks at localFrustum, not at the argument, so a frustum passed in has to be of the
    // same kind. Orthographic projections keep their own far plane.
    if (!IsOrthographic()) farDistance = deviceFarDistance;
    BuildProjectionMatrix(frustum, farDistance, out);
}

// The inverse pose takes world points into camera space, DeviceAxes turns them to the device's
// axes, and the projection comes last. Swapping any of these products changes the result.
void eCamera::UpdateDeviceMatrices() {
    BuildDeviceProjection(localFrustum, &deviceProjection);
    cTransform inverse;
    TransformSetRigidInverse(inverse, view);
    cMatrix4 inverseView;
    inverseView.SetFromTransform(inverse);
    deviceView.SetProduct(inverseView, DeviceAxes());
    deviceViewProjection.SetProduct(deviceView, deviceProjection);
    flags &= ~kFlagDirty;
}

void eCamera::ApplyToDevice() {
    // With vertex shaders on, the fixed-function transforms are not set. The dirty mark then stays
    // for WorldToScreen to act on.
    if ((VideoShaderFlags() & shaderflags::Vertex) != 0) return;
    if ((flags & kFlagDirty) != 0) UpdateDeviceMatrices();
    VideoLockHold hold;
    platform::VideoDevice* device = GetVideoDeviceState().device;
    if (device == nullptr) return;
    platform::VideoMatrix m;
    ToVideoMatrix(deviceProjection, &m);
    (void)device->SetTransform(platform::TransformKind::Projection, &m);
    ToVideoMatrix(deviceView, &m);
    (void)device->SetTransform(platform::TransformKind::View, &m);
}

// Scales width and height, keeping their proportions, until they just cover the target. 1920x1080
// against 800x600 is wider than the target, so the height becomes 600 and the width 1920 * 600 /
// 1080 = 1066, truncated. If a size is zero or negative, both outputs stay unchanged.
void FitSizeToAspect(int32_t targetWidth, int32_t targetHeight, int32_t* width, int32_t* height) {
    int32_t w = *width, h = *height;
    if (w <= 0 || h <= 0 || targetWidth <= 0 || targetHeight <= 0) return;
    float aspect = float(w) / float(h);
    float targetAspect = float(targetWidth) / float(targetHeight);
    // 64-bit products: an absurd size cannot overflow; results saturate to i32.
    auto Scale = [](int64_t a, int64_t b, int64_t c) {
        int64_t v = a * b / c;
        return int32_t(v > INT32_MAX ? INT32_MAX : v);
    };
    if (aspect < targetAspect) {
        *width = targetWidth;
        *height = Scale(h, targetWidth, w);
    } else {
        *height = targetHeight;
        *width = Scale(w, targetHeight, h);
    }
}

void eCamera::Setup2D(const eCamera* source) {
    // Copied first, because the viewport and flags read below must be those of the source. With
    // null the camera converts itself.
    if (source != nullptr) Assign(*source);
    int32_t width = viewport[2], height = viewport[3];
    const eConfigBase* config = GetEngineConfiguration();
    // A camera already flagged 2D keeps its viewport size. Otherwise the configured size is used
    // as it is, or, when sizeAdapted2D is set, the viewport's proportions are scaled to cover it.
    if ((flags & kFlag2D) == 0 && config != nullptr && config->sizeEnabled2D != 0) {
        if (config->sizeAdapted2D == 0) {
            width = int32_t(config->width2D);
            height = int32_t(config->height2D);
        } else {
            FitSizeToAspect(int32_t(config->width2D), int32_t(config->height2D), &width, &height);
        }
    }
    // The origin is the centre of the screen with y up, and depth runs from 0 to 1.
    localFrustum.SetOrthographic(0.0f, 1.0f, -float(width) / 2.0f, float(width) / 2.0f, float(height) / 2.0f,
                                 -float(height) / 2.0f);
    FrustumChanged();
    // This goes through the normal path, so kFlagCut is set and, if a scene is present, the room
    // is looked up at the origin.
    SetViewTransform(TransformIdentity(), true);
    flags &= ~kFlagFog;
}

// The rectangle starts at its negative corner, followed by the size: 800x600 gives {-400, -300,
// 800, 600}. When all three 2D settings are on, it is the configured area, which can be smaller
// than the covering size Setup2D puts in the frustum.
void eCamera::GetScreenRect(eScreenRectF* outRect) const {
    const eConfigBase* config = GetEngineConfiguration();
    float width = 0.0f, height = 0.0f;
    if (config != nullptr && config->sizeEnabled2D != 0 && config->sizeAdapted2D != 0 && config->thirdFlag2D != 0) {
        width = float(config->width2D);
        height = float(config->height2D);
    } else {
        localFrustum.GetOrthographicSize(width, height);
    }
    *outRect = {-width / 2.0f, -height / 2.0f, width, height};
}

// Takes x and y in pixels from the centre of the viewport, y up, and returns the matching point on
// the near plane. A viewport side of zero gives no offset along that axis.
void eCamera::ScreenToWorld(float x, float y, cVector3* outPoint) const {
    const cMatrix3& r = view.rotation;
    float nearDistance = localFrustum.planes[kFrustumNear].d;
    float across = 0.0f, up = 0.0f;
    if (IsOrthographic()) {
        float width = 0.0f, height = 0.0f;
        localFrustum.GetOrthographicSize(width, height);
        across = viewport[2] != 0 ? x * width / float(viewport[2]) : 0.0f;
        up = viewport[3] != 0 ? y * height / float(viewport[3]) : 0.0f;
    } else {
        float n = 0.0f, f = 0.0f, left = 0.0f, right = 0.0f, top = 0.0f, bottom = 0.0f;
        localFrustum.GetProjectionExtents(n, f, left, right, top, bottom);
        int32_t halfWidth = viewport[2] / 2, halfHeight = viewport[3] / 2;
        // At x = halfWidth the offset is half the near plane's width, which is its right edge: 400
        // in an 800 pixel viewport.
        across = halfWidth != 0 ? (right - left) / 2.0f * x / float(halfWidth) : 0.0f;
        up = halfHeight != 0 ? (top - bottom) / 2.0f * y / float(halfHeight) : 0.0f;
    }
    cVector3 point = view.translation;
    point.AddScaled(r.row0, across);
    point.AddScaled(r.row2, up);
    point.AddScaled(r.row1, nearDistance);
    *outPoint = point;
}

// Not const, since it may rebuild the matrices. Yields x and y from the centre of the screen with
// y up, plus the clip-space depth before the divide by w. The output is written even when the
// result is false.
bool eCamera::WorldToScreen(const cVector3& point, cVector3* outScreen, int32_t width, int32_t height) {
    if ((flags & kFlagDirty) != 0) UpdateDeviceMatrices();
    const cMatrix4& m = deviceViewProjection;
    float c[4];
    for (int col = 0; col < 4; ++col) {
        c[col] = ((point.x * m.m[0][col] + point.y * m.m[1][col]) + point.z * m.m[2][col]) + m.m[3][col];
    }
    float sizeX = 0.0f, sizeY = 0.0f;
    if (width >= 0 && height >= 0) {
        sizeX = float(width);
        sizeY = float(height);
    } else {
        // Without a given size, the 2D screen size is the unit. Setup2D overwrites frustum and
        // pose, so it runs on a copy.
        eCamera flat(*this);
        flat.Setup2D(nullptr);
        flat.localFrustum.GetOrthographicSize(sizeX, sizeY);
    }
    // A negative w means the point lies behind a perspective camera; dividing by it would mirror
    // the point onto the screen.
    if (c[3] < 0.0f) {
        *outScreen = {0, 0, c[2], 0};
        return false;
    }
    // Clip coordinates run from -1 to 1, so a ratio of 0.5 on a width of 800 gives 200.
    float sx = c[0] / c[3] * sizeX / 2.0f;
    float sy = c[1] / c[3] * sizeY / 2.0f;
    *outScreen = {sx, sy, c[2], 0};
    // Tests the two screen axes alone: a point beyond the far distance can still return true.
    return std::fabs(sx) <= sizeX / 2.0f && std::fabs(sy) <= sizeY / 2.0f;
}

// The fixed effects are not part of the stream, and no slot count is written, so both sides need
// the same number of slots.
void eCamera::WriteEffectSlots(cBitStream& stream) const {
    for (const eCameraEffectSlot& slot : effects.slots) slot.WriteBits(stream);
}

bool eCamera::ReadEffectSlots(cBitStream& stream) {
    bool ok = true;
    // Reading continues after a failed slot, so every slot still gets its values brought into
    // range.
    for (eCameraEffectSlot& slot : effects.slots) ok = slot.ReadBits(stream) && ok;
    return ok;
}

// Starts a fade and leaves the stepping to UpdateEffectSlots. An index out of range is ignored. A
// fade-out does not use the effect argument: the slot keeps its effect and stays active until its
// strength reaches 0.
void eCamera::SetEffectSlot(uint32_t index, bool fadeIn, int32_t ticks, cObjectHandle effect) {
    if (index >= kCameraEffectSlots) return;
    eCameraEffectSlot& slot = effects.slots[index];
    slot.duration = ticks;
    if (fadeIn) {
        // A different effect starts from nothing, while the same one goes on from its present
        // strength, so turning a fade-out round causes no jump.
        if (!(slot.effect == effect)) slot.strength = 0.0f;
        slot.direction = 1.0f;
        slot.active = 1;
        slot.effect = effect;
        if (ticks == 0) slot.strength = 1.0f;
    } else {
        slot.direction = -1.0f;
        // UpdateEffectSlots skips slots with a duration of 0, so an immediate switch-off has to be
        // completed here, as is the immediate switch-on above.
        if (ticks == 0) {
            slot.active = 0;
            slot.strength = 0.0f;
        }
    }
}

void eCamera::UpdateEffectSlots(int32_t ticks) {
    for (eCameraEffectSlot& slot : effects.slots) {
        if (slot.active == 0 || slot.duration == 0) continue;
        // The two divisions by 600 cancel, leaving ticks / duration: 30 ticks of a 300 tick
        // fade-out move the strength from 0.5 to 0.4.
        float strength = slot.strength + (float(ticks) / 600.0f) / (float(slot.duration) / 600.0f) * slot.direction;
        strength = strength < 0.0f ? 0.0f : strength > 1.0f ? 1.0f : strength;
        slot.strength = strength;
        if (strength <= 0.0f) slot.active = 0;
    }
}

void eCamera::UpdateLodScale() {
    const eConfigBase* config = GetEngineConfiguration();
    if (config == nullptr || IsOrthographic() || config->fieldOfView == 0.0f) {
        lodScale = 1.0f;
        return;
    }
    float horizontal = 0.0f, vertical = 0.0f;
    localFrustum.GetFieldOfView(horizontal, vertical);
    lodScale = horizontal / config->fieldOfView;
}

// Builds the matrix from the camera's device view space to projector texture coordinates: back to
// the world, into the projector's space, through its projection, then into the texture range.
void BuildProjectorTextureMatrix(cMatrix4* out, const cTransform& view, const cTransform& projector,
                                 const cMatrix4& projection, bool orthographic) {
    // Device view space back to the world: the inverse of (inverse view, then axes).
    cMatrix4 viewMatrix, axesInverse, toWorld;
    viewMatrix.SetFromTransform(view);
    axesInverse.SetTranspose(DeviceAxes());  // a rotation: its inverse is its transpose
    toWorld.SetProduct(axesInverse, viewMatrix);

    cTransform projectorInverse;
    TransformSetRigidInverse(projectorInverse, projector);
    cMatrix4 toProjector, step1;
    toProjector.SetFromTransform(projectorInverse);
    step1.SetProduct(toWorld, toProjector);

    cMatrix3 pitch;
    // This quarter turn stands where DeviceAxes stands in the camera's own chain, between the
    // inverse pose and the projection.
    pitch.SetFromHeadingPitch(0.0f, -90.0f);
    cMatrix4 pitchMatrix, step2, step3;
    cVector3 zero = {0, 0, 0, 0};
    pitchMatrix.SetFromRotationTranslation(pitch, zero);
    step2.SetProduct(step1, pitchMatrix);
    step3.SetProduct(step2, projection);
    out->SetProduct(step3, TextureBiasMatrix());
    // The third coordinate becomes 1 for every point with w = 1, so dividing by it leaves the
    // first two unchanged.
    if (orthographic) {
        out->m[0][2] = 0.0f;
        out->m[1][2] = 0.0f;
        out->m[2][2] = 0.0f;
        out->m[3][2] = 1.0f;
    }
}

// ---- Fog ----

void VideoSetFog(const eCamera* camera) {
    VideoLockHold hold;
    VideoDeviceState& state = GetVideoDeviceState();
    // Cameras are compared by address. New fog values on the same camera reach the device only
    // after another camera or null has been selected in between.
    if (camera == state.currentFog) return;
    state.currentFog = camera;
    platform::VideoDevice* device = state.device;
    if (device == nullptr) return;
    using platform::RenderState;
    if (camera == nullptr) {
        (void)device->SetRenderState(RenderState::FogEnable, 0);
        return;
    }
    (void)device->SetRenderState(RenderState::FogEnable, (camera->flags & eCamera::kFlagFog) != 0 ? 1 : 0);
    (void)device->SetRenderState(RenderState::FogColor, camera->fogColor);
    if ((state.shaderFlags & shaderflags::Vertex) != 0) {
        // The two constants describe a line that is 1 at fogStart and 0 at fogEnd: for 100 and 300
        // the scale is 0.005 and the constants are -0.005 and 1.5. An empty or reversed range
        // gives scale 0 instead of a division by zero.
        float scale = camera->fogEnd > camera->fogStart ? 1.0f / (camera->fogEnd - camera->fogStart) : 0.0f;
        const float constant[4] = {-scale, camera->fogEnd * scale, 0.0f, 0.0f};
        (void)device->SetVertexShaderConstantF(12, constant, 1);
    } else {
        uint32_t start = 0, end = 0;
        // The render states take 32-bit words but expect the bit pattern of a float; a numeric
        // cast would pass the wrong value.
        std::memcpy(&start, &camera->fogStart, 4);
        std::memcpy(&end, &camera->fogEnd, 4);
        (void)device->SetRenderState(RenderState::FogStart, start);
        (void)device->SetRenderState(RenderState::FogEnd, end);
        (void)device->SetRenderState(RenderState::FogTableMode, uint32_t(platform::FogMode::Linear));
    }
}

namespace {
eCameraEffectsSubmit effectsSubmit = nullptr;
}

void SetCameraEffectsSubmit(eCameraEffectsSubmit submit) { effectsSubmit = submit; }

// Does nothing until SetCameraEffectsSubmit has registered a callback; passing null there turns it
// off again.
void eCamera::SubmitEffects(uint32_t stamp, const cFrustum& frustum, eRenderQueue* queue) {
    if (effectsSubmit != nullptr) effectsSubmit(this, stamp, frustum, queue);
}

float eCamera::GetDistance(const cVector3& point) const { return view.translation.Distance(point); }

float eCamera::GetLodDistance(const cVector3& point) const {
    // Under an orthographic projection distance does not change the apparent size, so every point
    // counts as being at distance 0.
    if (IsOrthographic()) return 0.0f;
    cVector3 delta;
    delta.SetSubtract(point, view.translation);
    return delta.Length() * lodScale;
}
