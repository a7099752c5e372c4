/*
 * Turns fetched vertices into VertexOut along one of two paths. RunFixedFunction combines the
 * matrices and moves light 0 into camera space once per call, then transforms, lights and forms
 * texture coordinates for each vertex. RunVertexProgram hands the vertices to a program in
 * batches, with constants read through a bounds-checked ConstantView, and converts what it wrote.
 * Neither path keeps state between calls, and the caller provides count entries in both inputs and
 * outputs.
 */
#include "platform/video/pipeline/VertexStage.h"

#include "platform/video/pipeline/FloatRules.h"

#include <cmath>
#include <vector>

namespace platform::pipeline {

// v is a row vector, so row 3 of the matrix holds the translation, scaled by v.w: w 1 moves a
// point, w 0 leaves a direction unmoved.
Float4 Transform(const Float4& v, const Matrix4& a) {
    Float4 r;
    r.x = v.x * a.m[0][0] + v.y * a.m[1][0] + v.z * a.m[2][0] + v.w * a.m[3][0];
    r.y = v.x * a.m[0][1] + v.y * a.m[1][1] + v.z * a.m[2][1] + v.w * a.m[3][1];
    r.z = v.x * a.m[0][2] + v.y * a.m[1][2] + v.z * a.m[2][2] + v.w * a.m[3][2];
    r.w = v.x * a.m[0][3] + v.y * a.m[1][3] + v.z * a.m[2][3] + v.w * a.m[3][3];
    return r;
}

// With row vectors the left matrix applies first: transforming by the product equals transforming
// by a, then by b, apart from rounding.
Matrix4 Multiply(const Matrix4& a, const Matrix4& b) {
    Matrix4 r;
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            r.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j] + a.m[i][3] * b.m[3][j];
        }
    }
    return r;
}

namespace {

struct Vec3 {
    float x, y, z;
};

float Dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

Vec3 Normalised(const Vec3& v) {
    const float length = std::sqrt(Dot(v, v));
    return {v.x / length, v.y / length, v.z / length};  // zero length gives NaN: no light
}

bool IsFinite3(const Vec3& v) { return IsFinite(v.x) && IsFinite(v.y) && IsFinite(v.z); }

// Rows of the inverse transpose of the upper 3x3 of m, for row-vector normals.
void NormalMatrix(const Matrix4& m, float out[3][3]) {
    const float (*a)[4] = m.m;
    float cof[3][3];
    // The alternating cofactor signs are folded into the order of each subtraction, so these need
    // no further sign change.
    cof[0][0] = a[1][1] * a[2][2] - a[1][2] * a[2][1];
    cof[0][1] = a[1][2] * a[2][0] - a[1][0] * a[2][2];
    cof[0][2] = a[1][0] * a[2][1] - a[1][1] * a[2][0];
    cof[1][0] = a[0][2] * a[2][1] - a[0][1] * a[2][2];
    cof[1][1] = a[0][0] * a[2][2] - a[0][2] * a[2][0];
    cof[1][2] = a[0][1] * a[2][0] - a[0][0] * a[2][1];
    cof[2][0] = a[0][1] * a[1][2] - a[0][2] * a[1][1];
    cof[2][1] = a[0][2] * a[1][0] - a[0][0] * a[1][2];
    cof[2][2] = a[0][0] * a[1][1] - a[0][1] * a[1][0];
    // Expansion along row 0, reusing its cofactors.
    const float det = a[0][0] * cof[0][0] + a[0][1] * cof[0][1] + a[0][2] * cof[0][2];
    // (M^-1)^T equals the cofactor matrix over the determinant; a singular
    // matrix gives non-finite normals, which light nothing.
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            out[i][j] = cof[i][j] / det;
        }
    }
}

Float4 Select(MaterialSource source, const Float4& materialColour, const Float4& vertexColour, bool hasVertexColour,
              bool colourVertex) {
    // The presence test matters because an absent colour slot holds the fetch default (0, 0, 0,
    // 1), which would replace the material with black.
    if (colourVertex && source == MaterialSource::Color1 && hasVertexColour) {
        return vertexColour;
    }
    return materialColour;  // COLOR2 has no stream here: the material stands in
}

}  // namespace

int ProjectedDivideComponent(uint32_t flags, bool vertexProgram) {
    if ((flags & kTextureTransformProjected) == 0) {
        return -1;
    }
    if (vertexProgram) {
        return 3;
    }
    // The low byte counts components: 3 divides by component 2, 4 by component 3. A count of 0, 1
    // or above 4 means no divide.
    const uint32_t count = flags & 0xFF;
    return count >= 2 && count <= 4 ? static_cast<int>(count) - 1 : -1;
}

void RunFixedFunction(const FfpVertexState& s, const VertexInput* inputs, uint32_t presentMask, size_t count,
                      VertexOut* outputs) {
    const Matrix4 worldView = Multiply(s.world, s.view);
    const Matrix4 worldViewProjection = Multiply(worldView, s.projection);
    float normalMatrix[3][3];
    // Built from world times view, so normals land in camera space, where the light is also held.
    NormalMatrix(worldView, normalMatrix);

    const bool hasNormal = (presentMask & InputBit(kInputNormal)) != 0;
    const bool hasColour = (presentMask & InputBit(kInputColour)) != 0;
    const Float4 globalAmbient = ColourFromWord(s.ambientWord);

    // Light 0 in camera space, through the view of this draw.
    const Light& light = s.light0;
    const bool lightOn = s.lighting && light.enabled;
    Vec3 lightDirection{0, 0, 0};
    Vec3 lightPosition{0, 0, 0};
    if (light.type == LightType::Directional) {
        const Float4 d = Transform({light.direction.x, light.direction.y, light.direction.z, 0}, s.view);
        const Vec3 n = Normalised({d.x, d.y, d.z});
        // Negated to point from the surface towards the light, which makes the dot product
        // positive for surfaces facing it.
        lightDirection = {-n.x, -n.y, -n.z};
    } else {
        const Float4 p = Transform({light.position.x, light.position.y, light.position.z, 1}, s.view);
        lightPosition = {p.x, p.y, p.z};
    }

    for (size_t i = 0; i < count; ++i) {
        const VertexInput& in = inputs[i];
        VertexOut& out = outputs[i];
        const Float4& position = in.slot[kInputPosition];
        out.position = Transform(position, worldViewProjection);
        const Float4 cameraPosition = Transform(position, worldView);

        Vec3 normal{0, 0, 0};
        if (hasNormal) {
            const Float4& n = in.slot[kInputNormal];
            normal = {n.x * normalMatrix[0][0] + n.y * normalMatrix[1][0] + n.z * normalMatrix[2][0],
                      n.x * normalMatrix[0][1] + n.y * normalMatrix[1][1] + n.z * normalMatrix[2][1],
                      n.x * normalMatrix[0][2] + n.y * normalMatrix[1][2] + n.z * normalMatrix[2][2]};
            // Without this step a scaled matrix changes the brightness: a uniform scale of 2
            // leaves a unit normal at length 0.5 and halves the diffuse light.
            if (s.normalizeNormals) {
                normal = Normalised(normal);
            }
        }

        const Float4 vertexColour = in.slot[kInputColour];
        if (!s.lighting) {
            const Float4 c = hasColour ? vertexColour : Float4{1, 1, 1, 1};
            out.colour = {Saturate(c.x), Saturate(c.y), Saturate(c.z), Saturate(c.w)};
        } else {
            const Float4 diffuse = Select(s.diffuseSource, s.material.diffuse, vertexColour, hasColour, s.colourVertex);
            const Float4 ambient = Select(s.ambientSource, s.material.ambient, vertexColour, hasColour, s.colourVertex);
            const Float4 emissive =
                Select(s.emissiveSource, s.material.emissive, vertexColour, hasColour, s.colourVertex);
            // Emissive and global ambient apply even when light 0 is off or the normal is missing
            // or not finite.
            float r = emissive.x + ambient.x * globalAmbient.x;
            float g = emissive.y + ambient.y * globalAmbient.y;
            float b = emissive.z + ambient.z * globalAmbient.z;
            if (lightOn && hasNormal && IsFinite3(normal)) {
                float lambert = 0.0f;
                float attenuation = 0.0f;
                if (light.type == LightType::Directional) {
                    if (IsFinite3(lightDirection)) {
                        lambert = Dot(normal, lightDirection);
                        attenuation = 1.0f;
                    }
                } else {
                    const Vec3 toLight{lightPosition.x - cameraPosition.x, lightPosition.y - cameraPosition.y,
                                       lightPosition.z - cameraPosition.z};
                    const float distance = std::sqrt(Dot(toLight, toLight));
                    if (distance <= light.range) {  // false for NaN: no light
                        // Distance 0: the light sits on the surface and faces it.
                        lambert = distance > 0.0f ? Dot(normal, Normalised(toLight)) : 1.0f;
                        // Attenuations 1, 0 and 0.25 at distance 2 give a divisor of 2, so half
                        // the light. A zero, negative or non-finite divisor gives none.
                        const float divisor = light.attenuation0 + light.attenuation1 * distance +
                                              light.attenuation2 * distance * distance;
                        attenuation = divisor > 0.0f && IsFinite(divisor) ? 1.0f / divisor : 0.0f;
                    }
                }
                const float factor = (lambert > 0.0f ? lambert : 0.0f) * attenuation;
                // An infinite factor times a zero colour channel would be NaN, so it is dropped
                // here.
                if (IsFinite(factor) && factor > 0.0f) {
                    r += diffuse.x * light.diffuse.x * factor;
                    g += diffuse.y * light.diffuse.y * factor;
                    b += diffuse.z * light.diffuse.z * factor;
                }
            }
            // Alpha comes from the selected diffuse colour alone; neither ambient nor the light
            // changes it.
            out.colour = {Saturate(r), Saturate(g), Saturate(b), Saturate(diffuse.w)};
        }

        for (int stage = 0; stage < kStageCount; ++stage) {
            const uint32_t index = s.texCoordIndex[stage];
            Float4 t{0, 0, 0, 1};
            // The high 16 bits choose the source and, in the default case, the low 16 bits choose
            // the vertex's texture coordinate set. A source the layout does not supply leaves (0,
            // 0, 0, 1).
            switch (index & 0xFFFF0000u) {
            case kTexCoordCameraSpaceNormal:
                if (hasNormal) {
                    t = {normal.x, normal.y, normal.z, 1};
                }
                break;
            case kTexCoordCameraSpacePosition:
                t = {cameraPosition.x, cameraPosition.y, cameraPosition.z, 1};
                break;
            default: {
                const uint32_t set = index & 0xFFFF;
                // Four sets fill slots 3 to 6, the last of the inputs; the range test must come
                // before the set is used as a shift or an index.
                if (set < 4 && (presentMask & InputBit(kInputTexCoord0 + set)) != 0) {
                    t = in.slot[kInputTexCoord0 + set];
                }
                break;
            }
            }
            const uint32_t counted = s.textureTransformFlags[stage] & 0xFF;
            // Any other count passes the coordinate on untransformed.
            if (counted >= 1 && counted <= 4) {
                const Float4 m = Transform(t, s.texture[stage]);
                const float c[4] = {m.x, m.y, m.z, m.w};
                // Components past the count become 0, w included: count 2 gives (x, y, 0, 0). The
                // last one kept is the one ProjectedDivideComponent names for a projected stage.
                t = {c[0], counted > 1 ? c[1] : 0.0f, counted > 2 ? c[2] : 0.0f, counted > 3 ? c[3] : 0.0f};
            }
            out.texCoord[stage] = t;
        }
        out.fog = 1.0f;
    }
}

// The sum is made in double because in float the largest value below 0.5 would round up to 1 when
// 0.5 is added. Halves go upwards: 2.5 gives 3, -2.5 gives -2.
int32_t ConstantAddress(float address) {
    return ToInt32(std::floor(static_cast<double>(address) + 0.5));
}

// The view only borrows the array, which must hold kVertexConstantCount entries and outlive it.
Float4 ConstantView::Read(int32_t index) const {
    if (index < 0 || index >= kVertexConstantCount) {
        return {};
    }
    return constants_[index];
}

Float4 ConstantView::ReadRelative(int32_t base, float address) const {
    const int32_t offset = ConstantAddress(address);
    if (offset == INT32_MIN) {
        return {};
    }
    // The 64-bit sum cannot wrap back into range. Base 90 with address 5.4 reads entry 95; with
    // 5.5 it reaches 96 and gives zeros.
    const int64_t index = static_cast<int64_t>(base) + offset;
    if (index < 0 || index >= kVertexConstantCount) {
        return {};
    }
    return constants_[index];
}

void RunVertexProgram(const VertexProgram& program, const Float4* constants, const VertexInput* inputs,
                      size_t count, VertexOut* outputs) {
    // A fixed batch keeps the program's outputs on the stack whatever the count: 150 vertices run
    // as 64, 64 and 22.
    constexpr size_t kBatch = 64;
    VertexProgramOutput batch[kBatch];
    const ConstantView view(constants);
    for (size_t first = 0; first < count; first += kBatch) {
        const size_t n = count - first < kBatch ? count - first : kBatch;
        // The array is reused, so without this reset an output the program leaves unwritten would
        // carry over from an earlier batch.
        for (size_t i = 0; i < n; ++i) {
            batch[i] = VertexProgramOutput{};
        }
        program.Run(inputs + first, n, view, batch);
        for (size_t i = 0; i < n; ++i) {
            const VertexProgramOutput& o = batch[i];
            VertexOut& out = outputs[first + i];
            // Position and texture coordinates pass through unclamped; only colour and fog are
            // limited.
            out.position = o.oPos;
            out.colour = {Saturate(o.oD0.x), Saturate(o.oD0.y), Saturate(o.oD0.z), Saturate(o.oD0.w)};
            for (int stage = 0; stage < kStageCount; ++stage) {
                out.texCoord[stage] = o.oT[stage];
            }
            out.fog = Saturate(o.oFog);
        }
    }
}

}  // namespace platform::pipeline
