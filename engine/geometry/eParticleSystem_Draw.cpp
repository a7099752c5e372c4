// Particle drawing: every live particle of the simulation becomes one quad of
// four vertices in the shared dynamic vertex buffer, written straight into
// the locked buffer, then the template's material draws the batch.
#include "engine/geometry/eParticleSystem.h"

#include "cCore/cFloatConvert.h"
#include "cCore/cMath.h"
#include "cCore/cMatrix3.h"
#include "cCore/cMatrix4.h"
#include "engine/geometry/eParticleSystem_Local.h"
#include "engine/video/eCamera.h"
#include "engine/video/eRenderQueue.h"
#include "engine/video/eVideoResources.h"
#include "engine/video/materials/eMaterial.h"

#include <cstring>

namespace {

// Bit in the parent's dynamicFlags that makes Draw tint the particles with the parent's colour.
constexpr uint8_t kTintFromParent = 64;

// The frame in which quads are built: right and up span an unstretched quad, and forward is the
// axis it turns about.
struct Axes {
    cVector3 right, forward, up;  // R0, R1, R2
};

// Called once per batch, so all its particles share one frame. Without a camera the view is the
// identity, and the camera-facing cases fall back to the world axes.
Axes QuadAxes(int32_t orientation, const eCamera* camera, const cTransform& world) {
    Axes a;
    cMatrix3 view;
    view.SetIdentity();
    if (camera != nullptr) view = camera->view.rotation;
    switch (orientation) {
        // Quads lie flat in the xy plane.
        case 1:
            a = {{1.0f, 0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, -1.0f, 0.0f}, {0.0f, 1.0f, 0.0f, 0.0f}};
            break;
        // Quads stand along world z while their width follows the camera's right row. With right
        // (1, 0, 0), up x right gives forward (0, 1, 0).
        case 2:
            a.right = view.row0;
            a.up = {0.0f, 0.0f, 1.0f, 0.0f};
            a.forward.SetCross(a.up, a.right);
            break;
        // Quads turn with the system's own world rotation.
        case 3:
            a = {world.rotation.row0, world.rotation.row1, world.rotation.row2};
            break;
        case 5:
            a = {{0.0f, 1.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f, 0.0f}};
            break;
        default:  // 0, 4 and anything else face the camera
            a = {view.row0, view.row1, view.row2};
            break;
    }
    return a;
}

// One vertex as WriteDynamicVertex writes it, its position straight from a
// register (the fourth lane lands where the colour then goes).
inline void WriteCorner(uint8_t* out, __m128 position, uint32_t colour, float u, float v) {
    static_assert(kDynamicVertexSize == 24, "x, y, z, colour, u, v");
    _mm_storeu_ps(reinterpret_cast<float*>(out), position);
    // Must come after the position store, which writes 16 bytes and so covers offsets 12 to 15; in
    // the other order the colour would be lost. The texture coordinates fill offsets 16 to 23.
    std::memcpy(out + 12, &colour, 4);
    const float uv[2] = {u, v};
    std::memcpy(out + 16, uv, sizeof uv);
}

// Non-negative remainder.
int32_t Modulo(int32_t value, int32_t divisor) {
    // The % operator keeps the sign of the dividend: -1 % 8 is -1, which becomes 7. The divisor
    // must be positive.
    const int32_t r = value % divisor;
    return r < 0 ? r + divisor : r;
}

}  // namespace

// Fills the batch with four vertices per particle. False means there was nothing to draw or the
// batch could not begin, and the caller must not draw it.
bool eParticleSystem::BuildVertices(eDynamicVertBatch& batch, const eRenderQueueItem& item,
                                    const eParticleSystemTemplate& t, const cArray<eParticle>& simulated,
                                    const eParticleEmitterState& s, cColor tint) {
    // The emitter's count can exceed the array, for example when the shared block could not be
    // allocated, so the smaller of the two counts.
    const int32_t count = s.count < simulated.GetCount() ? s.count : simulated.GetCount();
    if (count <= 0) return false;
    // QuadAxes and the rotations below read worldMatrix, so it has to be current first.
    if (IsDirty()) UpdateTransform();
    const bool local = t.localSpace != 0;
    const Axes axes = QuadAxes(t.orientation, item.camera, worldMatrix);
    const bool stretched = t.orientation == 4;
    // From here to the unlock no path leaves the function, which keeps the buffer from staying
    // locked. An early return added to the loop would break that.
    if (!batch.Begin(uint32_t(count) * 4u)) return false;

    // Stored frame counts below 1 would divide by zero.
    const int32_t columns = t.frameColumns > 1 ? t.frameColumns : 1;
    const int32_t rows = t.frameRows > 1 ? t.frameRows : 1;
    const bool animated = t.framesAnimated != 0;
    // Size of one frame in texture coordinates: 4 columns give 0.25. Without animation the quad
    // shows the whole texture.
    const float fu = animated ? 1.0f / float(columns) : 1.0f;
    const float fv = animated ? 1.0f / float(rows) : 1.0f;
    // The first and last frame may be stored in either order.
    const int32_t lo = t.firstFrame < t.lastFrame ? t.firstFrame : t.lastFrame;
    const int32_t hi = t.firstFrame < t.lastFrame ? t.lastFrame : t.firstFrame;
    const float fade = item.opacity;
    // An alpha scale by 1 and a white tint keep every colour's bits.
    const bool faded = fade != 1.0f, tinted = (tint.value & 0x00FFFFFFu) != 0x00FFFFFFu;

    uint8_t* out = reinterpret_cast<uint8_t*>(batch.position);
    for (int32_t i = 0; i < count; ++i) {
        const eParticle& p = simulated[i];
        const float h = p.size * 0.5f;
        cVector3 position = p.position, velocity = p.velocity;
        // Only the rotation is applied here. Draw puts the translation into the transform, so
        // adding it here would move the particles twice.
        if (local) {
            position.SetRotated(p.position, worldMatrix);
            velocity.SetRotated(p.velocity, worldMatrix);
        }
        cVector3 a, b;
        float a0, a1;
        if (stretched) {
            cVector3 stretch;
            // The quad's long axis is the scaled velocity, held between minStretch and maxStretch.
            // A speed of 10 with factor 0.05 gives length 0.5, and a minStretch of 1 doubles it to
            // 1.
            stretch.SetScaled(velocity, t.stretchFactor);
            ParticleClearW(stretch);
            const float length = ParticleLength(stretch);
            // A particle at rest has no direction, and the limits below would divide by zero, so
            // it takes the right axis at its own length.
            if (length == 0.0f) {
                a = axes.right;
            } else {
                if (length < t.minStretch) stretch.Scale(t.minStretch / length);
                else if (length > t.maxStretch) stretch.Scale(t.maxStretch / length);
                a = stretch;
            }
            // The width axis is at right angles to the view direction and the stretch. It is
            // normalised so that h alone sets the width, while a keeps the stretch length.
            ParticleCross(b, axes.forward, a);
            (void)ParticleNormalise(b);
            // The quad runs from the particle's position along the stretch. Size 0.5 gives h 0.25
            // and covers a quarter of it; a size of 2 or more covers all of it.
            a0 = h < 1.0f ? h : 1.0f;
            a1 = 0.0f;
        } else {
            float angle = p.angle;
            // The direction of motion within the quad's plane replaces the particle's own angle.
            if (t.faceMotion != 0) angle = Atan2Degrees(velocity.Dot(axes.right), velocity.Dot(axes.up));
            // An unturned particle uses the axes as they are and saves building a matrix.
            if (angle != 0.0f || t.faceMotion != 0) {
                cMatrix3 turn;
                turn.SetFromAxisAngle(axes.forward, angle);
                a.SetRotated(axes.right, turn);
                b.SetRotated(axes.up, turn);
            } else {
                a = axes.right;
                b = axes.up;
            }
            // The aspect changes only the width: size 1 with aspect 2 spans -1 to 1 along a and
            // -0.5 to 0.5 along b.
            a0 = -t.aspect * h;
            a1 = t.aspect * h;
        }
        float ou = 0.0f, ov = 0.0f;
        if (animated) {
            // An age of 600 advances frameRate frames, so age 300 at rate 10 advances 5.
            const int32_t advanced = FloatToInt32(double(float(p.age) / 600.0f * float(t.frameRate)));
            // Wraps within lo to hi, both included. With lo 2, hi 5, start frame 2 and 5 frames
            // advanced, 5 modulo 4 is 1 and the frame is 3.
            const int32_t frame = lo + Modulo(p.startFrame + advanced - lo, hi - lo + 1);
            // Frames are numbered along the rows: with 4 columns, frame 5 is column 1 of row 1.
            ou = float(Modulo(frame, columns)) * fu;
            ov = float(frame / columns) * fv;
        }
        cColor colour = p.colour;
        if (faded) colour.ScaleAlpha(fade);
        if (tinted) colour.ModulateRGB(tint);

        // The corners edge + a * extent, low edge first, kept in registers.
        const __m128 centre = position.Load(), across = b.Load(), along = a.Load();
        const __m128 low = _mm_add_ps(centre, _mm_mul_ps(across, _mm_set1_ps(-h)));
        const __m128 high = _mm_add_ps(centre, _mm_mul_ps(across, _mm_set1_ps(h)));
        const __m128 near = _mm_mul_ps(along, _mm_set1_ps(a0)), far = _mm_mul_ps(along, _mm_set1_ps(a1));
        // The second and third corners are diagonal opposites, so the order does not run round the
        // rim. The low edge takes the larger v, so v falls towards +b.
        WriteCorner(out, _mm_add_ps(low, near), colour.value, ou, ov + fv);
        WriteCorner(out + kDynamicVertexSize, _mm_add_ps(low, far), colour.value, ou + fu, ov + fv);
        WriteCorner(out + 2 * kDynamicVertexSize, _mm_add_ps(high, near), colour.value, ou, ov);
        WriteCorner(out + 3 * kDynamicVertexSize, _mm_add_ps(high, far), colour.value, ou + fu, ov);
        out += 4 * kDynamicVertexSize;
    }
    DynamicVertexBufferUnlock(0);
    return true;
}

// Draws from the template's particles when the simulation is shared, otherwise from the instance's
// own. The vertices come first, so that an empty system never sets up its material.
void eParticleSystem::Draw(const void* queued) {
    const eRenderQueueItem* item = static_cast<const eRenderQueueItem*>(queued);
    eParticleSystemTemplate* t = GetTemplate();
    eParticleSystemMtl* material = t != nullptr ? t->GetMaterial() : nullptr;
    if (item == nullptr || material == nullptr) return;
    const bool shared = t->shared != 0;
    const cArray<eParticle>& simulated = shared ? t->sharedParticles : particles;
    const eParticleEmitterState& s = shared ? t->sharedState : state;
    cColor tint{0xFFFFFFFFu};
    if (parent != nullptr && (parent->dynamicFlags & kTintFromParent) != 0) tint = cColor{parent->colour};
    eDynamicVertBatch batch;
    if (!BuildVertices(batch, *item, *t, simulated, s, tint)) return;
    cMatrix4 transform;
    transform.SetIdentity();
    // Translation only, because BuildVertices has already rotated local particles. World-space
    // particles keep the identity.
    if (t->localSpace != 0) {
        transform.m[3][0] = worldMatrix.translation.x;
        transform.m[3][1] = worldMatrix.translation.y;
        transform.m[3][2] = worldMatrix.translation.z;
    }
    material->Draw(item->camera, transform, scale, 1.0f);
    batch.kind = batchkind::Quads;
    batch.Draw();
}
