// The benchmark frame (VideoFrameScene.h) drawn by the software video device and
// by a peer, Mesa's software rasteriser (llvmpipe, OpenGL 4.5 core through EGL
// without a surface), on the same work: the same meshes, placements, textures,
// samplers, depth, blending and fog, into a 640 x 480 target read back whole at
// the end of each frame. The peer runs LP_NUM_THREADS threads, set to our worker
// count. Cases alternate our frame and the peer's in one run and give both
// times and their ratio, for 1 and 8 workers, plain and extended frames. Our
// frame must give its pinned hash, the peer's must look like ours.
#define GL_GLEXT_PROTOTYPES 1
#include "bench/video/VideoFrameOurs.h"
#include "platform/video/PngWriter.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>
#include <GL/glext.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

using namespace videobench;

namespace {

// Share of pixels whose colour channels all lie within kNear of ours: the
// peer's filtering (anisotropic above all) and rounding differ, its work must not.
constexpr int kNear = 24;
// With 307,200 pixels a frame, at least 261,120 must be near ours; a share of exactly 0.85 still
// passes.
constexpr double kLeastAlike = 0.85;

// The shorts arrive as whole numbers, -128 to 128, and the world matrix brings the 1/256 scale.
// The stream's fourth component is replaced by 1.0. The doubled uv1 makes the second texture
// repeat twice across the mesh.
const char* const kPackedVertex = R"(#version 450 core
layout(location = 0) in vec4 position;
layout(location = 1) in vec2 coordinates;
layout(location = 2) in vec4 colour;
uniform mat4 rows;  // our rows, uploaded as they lie: rows * p is the row vector p times them
out vec4 diffuse;
out vec2 uv0;
out vec2 uv1;
void main() {
    gl_Position = rows * vec4(position.xyz, 1.0);
    diffuse = colour;
    uv0 = coordinates;
    uv1 = coordinates * 2.0;
})";

// Normalising after worldRows takes the placement's uniform scale out of the normal. A vertex
// turned away from the light gets the ambient colour alone, because the dot product is held at 0.
const char* const kLitVertex = R"(#version 450 core
layout(location = 0) in vec3 position;
layout(location = 1) in vec3 normal;
layout(location = 2) in vec2 coordinates;
uniform mat4 rows;
uniform mat3 worldRows;
uniform vec3 toLight;
uniform vec3 lightColour;
uniform vec3 ambient;
out vec4 diffuse;
out vec2 uv0;
out vec2 uv1;
void main() {
    gl_Position = rows * vec4(position, 1.0);
    vec3 n = normalize(worldRows * normal);
    diffuse = vec4(ambient + lightColour * max(dot(n, toLight), 0.0), 1.0);
    uv0 = coordinates;
    uv1 = coordinates;
})";

// twoTextures: t0 x t1 x v0 in colour, t0 x v0 in alpha; else t0 x v0 in colour, v0 in alpha.
// Then linear fog by the view depth w.
const char* const kFragment = R"(#version 450 core
in vec4 diffuse;
in vec2 uv0;
in vec2 uv1;
uniform sampler2D texture0;
uniform sampler2D texture1;
uniform bool twoTextures;
uniform vec3 fogColour;
uniform vec2 fogRange;
out vec4 result;
void main() {
    vec4 t0 = texture(texture0, uv0);
    vec4 c = twoTextures ? vec4(t0.rgb * texture(texture1, uv1).rgb * diffuse.rgb, t0.a * diffuse.a)
                         : vec4(t0.rgb * diffuse.rgb, diffuse.a);
    c = clamp(c, 0.0, 1.0);
    float w = 1.0 / gl_FragCoord.w;
    float f = clamp((fogRange.y - w) / (fogRange.y - fogRange.x), 0.0, 1.0);
    result = vec4(mix(fogColour, c.rgb, f), c.a);
})";

// Gives red, green, blue, alpha in the order OpenGL takes them: 0xFF304050 becomes 48/255, 64/255,
// 80/255 and 1.
void Unpack(uint32_t argb, float out[4]) {
    out[0] = float((argb >> 16) & 0xFF) / 255.0f;
    out[1] = float((argb >> 8) & 0xFF) / 255.0f;
    out[2] = float(argb & 0xFF) / 255.0f;
    out[3] = float(argb >> 24) / 255.0f;
}

// Our projection with y negated: with the lower-left origin, window row 0, the
// first row of memory and of the read-back, is then the top of the view, as in
// our targets, so the rendered target is sampled the same way up and the
// scissor rectangles of the clears name the same rows. Nothing is culled, so
// the reversed winding changes nothing.
Matrix PeerProjection() {
    Matrix m = Projection();
    // With row vectors, column 1 of the matrix makes clip y, so negating that column alone flips
    // the picture and leaves depth and w as they were.
    for (auto& row : m.m) row[1] = -row[1];
    return m;
}

// The peer's side of the comparison: an OpenGL context without a surface, the scene's resources in
// it, and one Render call a frame. Errors are not thrown but kept in failure; once that is set,
// Render does nothing, so callers must look at Failure() before they use Pixels().
class PeerFrame {
public:
    // An early return leaves display and context either valid or at their "none" values, which is
    // what the destructor tests.
    explicit PeerFrame(int threads) {
        const std::string count = std::to_string(threads);
        setenv("LP_NUM_THREADS", count.c_str(), 1);  // read when the display starts
        setenv("EGL_PLATFORM", "surfaceless", 1);
        // This is an extension entry point, so it has to be looked up at run time; if the lookup
        // gives null, the display stays EGL_NO_DISPLAY and the next test reports it.
        auto getDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
        display = getDisplay ? getDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr) : EGL_NO_DISPLAY;
        EGLint major = 0, minor = 0;
        // EGL binds OpenGL ES by default, so desktop OpenGL must be chosen before the context is
        // created.
        if (display == EGL_NO_DISPLAY || !eglInitialize(display, &major, &minor) || !eglBindAPI(EGL_OPENGL_API)) {
            failure = "no EGL display";
            return;
        }
        const EGLint attributes[] = {EGL_CONTEXT_MAJOR_VERSION, 4, EGL_CONTEXT_MINOR_VERSION, 5,
                                     EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE};
        // No config is needed because all drawing goes into framebuffer objects, never into an EGL
        // surface.
        context = eglCreateContext(display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes);
        if (context == EGL_NO_CONTEXT || !eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context)) {
            failure = "no OpenGL 4.5 context";
            return;
        }
        const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
        name = renderer ? renderer : "";
        // Another renderer would make the comparison meaningless. The resources are still made,
        // but the failure text keeps Render from drawing.
        if (name.find("llvmpipe") == std::string::npos) failure = "the renderer is not llvmpipe: " + name;
        MakeResources();
    }

    ~PeerFrame() {
        if (context != EGL_NO_CONTEXT) {
            // A context that is still current is only marked for deletion, so it is released
            // first. The OpenGL objects are not deleted one by one: they go with the context,
            // which shares them with no other.
            eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
            eglDestroyContext(display, context);
        }
        if (display != EGL_NO_DISPLAY) eglTerminate(display);
    }

    const std::string& Failure() const { return failure; }
    // The last frame read back, top row first, as 0xAARRGGBB words; the next Render overwrites it.
    const std::vector<uint32_t>& Pixels() const { return pixels; }

    // Draws the target first when extended, then the main frame with its clears and texture
    // rewrites at fixed draw numbers, and reads the result into pixels.
    void Render(bool extended) {
        if (!failure.empty()) return;
        eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context);
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
        glDisable(GL_CULL_FACE);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glClearDepth(1.0);
        glUseProgram(program[0]);
        // The second texture stays on unit 1 for the whole frame. Unit 0 must be active
        // afterwards, because Draw and the streamed uploads bind to whichever unit is active.
        glActiveTexture(GL_TEXTURE1);
        glBindTexture(GL_TEXTURE_2D, textures[1]);
        glActiveTexture(GL_TEXTURE0);
        if (extended) {
            // The target has to be finished before the main pass, whose lit draws sample it.
            // Switching framebuffers also keeps a texture from being read while it is drawn into.
            glBindFramebuffer(GL_FRAMEBUFFER, targetFramebuffer);
            glViewport(0, 0, kTargetSize, kTargetSize);
            Clear(0xFF304050);
            for (const Placement& p : inTarget) Draw(p);
        }
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        glViewport(0, 0, kWidth, kHeight);
        Clear(kClearColour);
        const std::vector<Placement>& placements = extended ? extendedDraws : plainDraws;
        size_t nextClear = 0;
        for (int n = 0; n < kDraws; ++n) {
            // Takes the clears in list order, so they must be sorted by beforeDraw: one that is
            // out of order would hold back those behind it. The loop lets several fall before the
            // same draw.
            while (extended && nextClear < clears.size() && clears[nextClear].beforeDraw == n) {
                const ViewportClear& c = clears[nextClear++];
                // glClear ignores the viewport, so the scissor rectangle is what confines it. The
                // test is switched off again, or the following draws would be cut to the same
                // rectangle.
                glEnable(GL_SCISSOR_TEST);
                glScissor(GLint(c.x), GLint(c.y), GLsizei(c.width), GLsizei(c.height));
                Clear(c.colour);
                glDisable(GL_SCISSOR_TEST);
            }
            // Until this point in the first extended frame the streamed textures have storage but
            // no defined texels; Placements keeps earlier lit draws on the target texture. The
            // binding left on unit 0 does no harm, as Draw binds its own texture.
            if (extended && n == kStreamedLockDraw) {
                for (int t = 0; t < kStreamedTextures; ++t) {
                    glBindTexture(GL_TEXTURE_2D, streamed[t]);
                    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kStreamedSize, kStreamedSize, GL_BGRA, GL_UNSIGNED_BYTE,
                                    streamedTexels[t].data());
                }
            }
            Draw(placements[size_t(n)]);
        }
        pixels.resize(size_t(kWidth) * kHeight);
        // Reading into client memory waits for the queued drawing, so the time of a Render call
        // covers the whole frame. BGRA bytes form 0xAARRGGBB words on a little-endian machine, the
        // layout Alike compares.
        glReadPixels(0, 0, kWidth, kHeight, GL_BGRA, GL_UNSIGNED_BYTE, pixels.data());
        // OpenGL keeps an error flag until it is asked for, so one test here covers every call of
        // the frame.
        if (glGetError() != GL_NO_ERROR) failure = "an OpenGL call failed";
    }

private:
    void Clear(uint32_t argb) {
        float c[4];
        Unpack(argb, c);
        glClearColor(c[0], c[1], c[2], c[3]);
        // glClear obeys the depth mask, and a blended draw leaves it off. The clear before draw
        // 150, for example, follows draw 149, which is blended (149 % 3 = 2); without this line
        // its depth would stay.
        glDepthMask(GL_TRUE);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }

    // Sets the state that differs between draws, so draws need no order among themselves for it.
    // Index 0 is the packed mesh and 1 the lit mesh in program, arrays and rowsAt alike.
    void Draw(const Placement& p) {
        const int kind = p.lit ? 1 : 0;
        glUseProgram(program[kind]);
        glBindVertexArray(arrays[kind]);
        // litTexture counts streamed textures from 1: value 1 is streamed[0] and 4 is streamed[3].
        glBindTexture(GL_TEXTURE_2D, p.lit ? (p.litTexture == 0 ? targetTexture : streamed[p.litTexture - 1])
                                           : textures[0]);
        if (p.blended) {
            glEnable(GL_BLEND);
        } else {
            glDisable(GL_BLEND);
        }
        // Blended draws are tested against depth but do not write it, so they cannot hide what is
        // drawn behind them later.
        glDepthMask(p.blended ? GL_FALSE : GL_TRUE);
        // Row vectors meet the left matrix first: world, then projection.
        const Matrix m = Multiply(p.world, PeerProjection());
        glUniformMatrix4fv(rowsAt[kind], 1, GL_FALSE, &m.m[0][0]);
        if (p.lit) {
            // The 3 x 3 upload reads nine floats in a row, so the fourth column of the world
            // matrix has to be dropped by hand.
            const float worldRows[9] = {p.world.m[0][0], p.world.m[0][1], p.world.m[0][2],
                                        p.world.m[1][0], p.world.m[1][1], p.world.m[1][2],
                                        p.world.m[2][0], p.world.m[2][1], p.world.m[2][2]};
            glUniformMatrix3fv(worldRowsAt, 1, GL_FALSE, worldRows);
        }
        // The null pointer means offset 0 in the index buffer that the bound vertex array
        // remembers.
        glDrawElements(GL_TRIANGLES, GLsizei(3 * (p.lit ? litMesh.triangleCount : packed.triangleCount)),
                       GL_UNSIGNED_SHORT, nullptr);
    }

    // Links a vertex shader with the shared fragment shader and sets the uniforms that never
    // change. It leaves the new program in use, and MakeResources relies on that when it sets the
    // light straight after compiling the lit program.
    GLuint Compile(const char* vertexText) {
        auto stage = [this](GLenum kind, const char* text) {
            const GLuint shader = glCreateShader(kind);
            glShaderSource(shader, 1, &text, nullptr);
            glCompileShader(shader);
            GLint ok = 0;
            glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
            if (!ok) failure = "a shader did not compile";
            return shader;
        };
        const GLuint p = glCreateProgram();
        glAttachShader(p, stage(GL_VERTEX_SHADER, vertexText));
        glAttachShader(p, stage(GL_FRAGMENT_SHADER, kFragment));
        glLinkProgram(p);
        GLint ok = 0;
        glGetProgramiv(p, GL_LINK_STATUS, &ok);
        if (!ok) failure = "a program did not link";
        glUseProgram(p);
        glUniform1i(glGetUniformLocation(p, "texture0"), 0);
        glUniform1i(glGetUniformLocation(p, "texture1"), 1);
        // Compares addresses, not text, so the caller must pass kPackedVertex itself.
        glUniform1i(glGetUniformLocation(p, "twoTextures"), vertexText == kPackedVertex ? 1 : 0);
        float fog[4];
        Unpack(kFogColour, fog);
        glUniform3f(glGetUniformLocation(p, "fogColour"), fog[0], fog[1], fog[2]);
        // Fog runs from 2 to 12: at depth 7 the shader gets (12 - 7) / 10 = 0.5, half surface and
        // half fog colour.
        glUniform2f(glGetUniformLocation(p, "fogRange"), kFogStart, kFogEnd);
        return p;
    }

    // Returns the texture still bound to the active unit; callers upload texels and set anisotropy
    // without binding it again. Its contents are undefined until then.
    GLuint Texture(uint32_t size, GLint levels) {
        GLuint t = 0;
        glGenTextures(1, &t);
        glBindTexture(GL_TEXTURE_2D, t);
        glTexStorage2D(GL_TEXTURE_2D, levels, GL_RGBA8, GLsizei(size), GLsizei(size));
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        // Keeps the mipmap filter within the levels that exist, so a texture of one level is
        // sampled at level 0 only.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, levels - 1);
        return t;
    }

    // Needs the context to be current, and runs once, from the constructor.
    void MakeResources() {
        // Depth 0..1 as ours. The origin stays lower left (an upper-left origin
        // puts the peer on a path about twice as slow); PeerProjection's negated
        // y puts the top of the view in the first row of memory instead, as ours.
        glClipControl(GL_LOWER_LEFT, GL_ZERO_TO_ONE);
        program[0] = Compile(kPackedVertex);
        rowsAt[0] = glGetUniformLocation(program[0], "rows");
        program[1] = Compile(kLitVertex);
        rowsAt[1] = glGetUniformLocation(program[1], "rows");
        worldRowsAt = glGetUniformLocation(program[1], "worldRows");
        // The scene gives the direction in which light travels, while the shader wants the way
        // back to the light, here (-0.36, 0.48, -0.8).
        glUniform3f(glGetUniformLocation(program[1], "toLight"), -kLightDirection[0], -kLightDirection[1],
                    -kLightDirection[2]);
        glUniform3f(glGetUniformLocation(program[1], "lightColour"), kLightColour[0], kLightColour[1],
                    kLightColour[2]);
        glUniform3f(glGetUniformLocation(program[1], "ambient"), kAmbient[0], kAmbient[1], kAmbient[2]);

        glGenVertexArrays(2, arrays);
        // The buffer names can be local: the vertex arrays keep the buffers attached, and nothing
        // changes them later.
        GLuint buffers[5];
        glGenBuffers(5, buffers);
        glBindVertexArray(arrays[0]);
        glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(packed.stream0.size()), packed.stream0.data(), GL_STATIC_DRAW);
        // Eight bytes of shorts, then two floats from byte 8, 16 bytes in all. GL_FALSE keeps a
        // short of -128 as -128.0 instead of mapping it to a fraction.
        glVertexAttribPointer(0, 4, GL_SHORT, GL_FALSE, 16, nullptr);
        glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 16, reinterpret_cast<const void*>(8));
        glBindBuffer(GL_ARRAY_BUFFER, buffers[1]);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(packed.colours.size() * 4), packed.colours.data(), GL_STATIC_DRAW);
        glVertexAttribPointer(2, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, 4, nullptr);  // colour words as ours read them
        for (GLuint a = 0; a < 3; ++a) glEnableVertexAttribArray(a);
        // The index buffer binding belongs to the bound vertex array, so it must be made while
        // arrays[0] is bound.
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[2]);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(packed.indices.size() * 2), packed.indices.data(),
                     GL_STATIC_DRAW);
        glBindVertexArray(arrays[1]);
        glBindBuffer(GL_ARRAY_BUFFER, buffers[3]);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(litMesh.vertices.size() * 4), litMesh.vertices.data(), GL_STATIC_DRAW);
        // Eight floats a vertex: position at byte 0, normal at 12, coordinates at 24, which adds
        // up to kLitStride.
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, kLitStride, nullptr);
        glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, kLitStride, reinterpret_cast<const void*>(12));
        glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, kLitStride, reinterpret_cast<const void*>(24));
        for (GLuint a = 0; a < 3; ++a) glEnableVertexAttribArray(a);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[4]);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(litMesh.indices.size() * 2), litMesh.indices.data(),
                     GL_STATIC_DRAW);
        glBindVertexArray(0);

        GLint levels = 0;
        // Counts the halvings down to one texel: 256, 128 and so on to 1 gives 9 levels.
        for (uint32_t size = kTextureSize; size > 0; size >>= 1) ++levels;
        for (int t = 0; t < 2; ++t) {
            textures[t] = Texture(kTextureSize, levels);
            for (GLint level = 0; level < levels; ++level) {
                // Every level comes from the scene rather than from glGenerateMipmap, so both
                // renderers can sample the same texels.
                const std::vector<uint32_t> texels = TextureLevel(t, uint32_t(level));
                glTexSubImage2D(GL_TEXTURE_2D, level, 0, 0, GLsizei(kTextureSize >> level), GLsizei(kTextureSize >> level),
                                GL_BGRA, GL_UNSIGNED_BYTE, texels.data());
            }
        }
        // As our stage 0 sampler: anisotropic, at most 4.
        glBindTexture(GL_TEXTURE_2D, textures[0]);
        glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY, 4.0f);
        for (int t = 0; t < kStreamedTextures; ++t) {
            streamed[t] = Texture(kStreamedSize, 1);
            glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY, 4.0f);
            // Made once and kept, so that a timed frame pays for the upload but not for computing
            // the texels.
            streamedTexels[t] = StreamedTexels(t);
        }
        targetTexture = Texture(kTargetSize, 1);
        glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY, 4.0f);

        auto depthBuffer = [](GLsizei w, GLsizei h) {
            GLuint depth = 0;
            glGenRenderbuffers(1, &depth);
            glBindRenderbuffer(GL_RENDERBUFFER, depth);
            glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, w, h);
            return depth;
        };
        glGenFramebuffers(1, &targetFramebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, targetFramebuffer);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, targetTexture, 0);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                                  depthBuffer(kTargetSize, kTargetSize));
        bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        GLuint colour = 0;
        // The main colour buffer is only read back, never sampled, so a renderbuffer is enough;
        // the target above needs a texture.
        glGenRenderbuffers(1, &colour);
        glBindRenderbuffer(GL_RENDERBUFFER, colour);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, kWidth, kHeight);
        glGenFramebuffers(1, &framebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                                  depthBuffer(kWidth, kHeight));
        complete = complete && glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        // An earlier message is kept, since it is nearer the cause.
        if (!complete && failure.empty()) failure = "a framebuffer is incomplete";
        if (glGetError() != GL_NO_ERROR && failure.empty()) failure = "setting up the peer failed";
    }

    EGLDisplay display = EGL_NO_DISPLAY;
    EGLContext context = EGL_NO_CONTEXT;
    std::string name, failure;
    // These initialisers run before the constructor's body, so the meshes and lists are ready when
    // MakeResources uploads them. Draw still needs the triangle counts afterwards.
    PackedMesh packed = MakePackedMesh();
    LitMesh litMesh = MakeLitMesh();
    std::vector<Placement> plainDraws = Placements(false), extendedDraws = Placements(true), inTarget = TargetPlacements();
    std::vector<ViewportClear> clears = ViewportClears();
    std::vector<uint32_t> streamedTexels[kStreamedTextures];
    GLuint program[2] = {}, arrays[2] = {}, textures[2] = {}, streamed[kStreamedTextures] = {};
    GLint rowsAt[2] = {}, worldRowsAt = -1;
    GLuint targetTexture = 0, targetFramebuffer = 0, framebuffer = 0;
    std::vector<uint32_t> pixels;
};

// The share of pixels whose red, green and blue all lie within kNear of each other's.
double Alike(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
    // Frames of different sizes, or empty ones, count as wholly unlike, which also avoids a
    // division by zero.
    if (a.size() != b.size() || a.empty()) return 0.0;
    size_t near = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        bool close = true;
        // Shifts 0, 8 and 16 take blue, green and red; alpha is left out. The difference is
        // signed: 0x10 against 0x28 is -24 and still near, 0x29 is not.
        for (int c = 0; c < 24; c += 8) {
            const int d = int((a[i] >> c) & 0xFF) - int((b[i] >> c) & 0xFF);
            close = close && d <= kNear && d >= -kNear;
        }
        near += close ? 1 : 0;
    }
    return double(near) / double(a.size());
}

// Wall time of one frame; a template, so that Ours and PeerFrame are timed by the same code.
template <class Frame>
double Seconds(Frame& frame, bool extended) {
    const auto start = std::chrono::steady_clock::now();
    frame.Render(extended);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Gives our frame the same Render(bool) as the peer's, which Seconds needs.
struct Ours {
    OurFrame frame;
    explicit Ours(int workers) : frame(workers) {}
    void Render(bool extended) { frame.Render(true, extended ? FrameKind::Extended : FrameKind::Plain); }
};

// Args: workers (the peer's threads), then 0 for the plain frame or 1 for the extended one.
void BM_OursAndPeer(benchmark::State& state) {
    const int workers = int(state.range(0));
    const bool extended = state.range(1) != 0;
    Ours ours(workers);
    PeerFrame peer(workers);
    // One untimed frame each: it gives the first check something to look at and keeps first-use
    // costs out of the timing.
    ours.Render(extended);
    peer.Render(extended);
    const uint64_t expected = PinnedHash(true, extended ? FrameKind::Extended : FrameKind::Plain);
    // Runs before and after the timed loop. Failures are tested first, because a failed renderer
    // may have no pixels to hash or compare.
    auto check = [&]() {
        if (!ours.frame.Failure().empty()) {
            state.SkipWithError(ours.frame.Failure().c_str());
            return false;
        }
        if (!peer.Failure().empty()) {
            state.SkipWithError(peer.Failure().c_str());
            return false;
        }
        if (ours.frame.FrameHash() != expected) {
            state.SkipWithError("our frame hash differs");
            return false;
        }
        const double alike = Alike(ours.frame.Pixels(), peer.Pixels());
        state.counters["alike"] = alike;
        if (alike < kLeastAlike) {
            // Both frames into the working directory, to look at.
            const std::string stem = std::string("video_frame_") + (extended ? "extended" : "plain");
            platform::WritePng(stem + "_ours.png", ours.frame.Pixels().data(), kWidth, kHeight, kWidth, false);
            platform::WritePng(stem + "_peer.png", peer.Pixels().data(), kWidth, kHeight, kWidth, false);
            state.SkipWithError(("the peer's frame does not look like ours: see " + stem + "_ours.png and " + stem +
                                 "_peer.png").c_str());
            return false;
        }
        return true;
    };
    if (!check()) return;
    double oursSeconds = 0.0, peerSeconds = 0.0;
    // Both frames are drawn in every iteration, so a change in the machine's speed during the run
    // falls on both.
    for (auto _ : state) {
        oursSeconds += Seconds(ours, extended);
        peerSeconds += Seconds(peer, extended);
    }
    if (!check()) return;
    state.counters["ms_ours"] = 1000.0 * oursSeconds / double(state.iterations());
    state.counters["ms_peer"] = 1000.0 * peerSeconds / double(state.iterations());
    // Below 1 our frame is the faster: 5 ms against 10 ms gives 0.5.
    state.counters["ratio_ours_to_peer"] = peerSeconds > 0.0 ? oursSeconds / peerSeconds : 0.0;
}
// The time the library reports is for both frames together; the ms counters split it. Real time is
// used because worker threads do drawing that the main thread's CPU time would miss.
BENCHMARK(BM_OursAndPeer)
    ->ArgNames({"workers", "extended"})
    ->Args({1, 0})
    ->Args({8, 0})
    ->Args({1, 1})
    ->Args({8, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
