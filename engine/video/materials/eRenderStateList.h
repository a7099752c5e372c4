#pragma once
// The render states of one material's pass: seven base pairs, extra pairs set
// after them with their restore pairs, and the vertex and pixel program
// constant blocks (16-byte aligned). The list and its arrays live in one pool:
// the render-data pool the material's pool names, else the material's own.
// Built during construction and reading (any thread, no device state);
// applied on the main thread inside the scene.
#include <cstdint>

class cMemPool;

struct eRenderStatePair {
    uint32_t state = 0;
    uint32_t value = 0;
};

namespace basestate {
inline constexpr uint32_t DepthEnable = 0, DepthWrite = 1, AlphaTest = 2, DepthFunc = 3, SrcBlend = 4,
                          DestBlend = 5, BlendOp = 6, Count = 7;
}

class eRenderStateList {
public:
    eRenderStatePair baseStates[basestate::Count];
    eRenderStatePair* extraStates = nullptr;
    eRenderStatePair* restoreStates = nullptr;
    uint32_t extraCount = 0;
    uint32_t vertexConstantCount = 0;
    uint32_t vertexConstantStart = 0;
    float* vertexConstants = nullptr;
    uint32_t pixelConstantCount = 0;
    uint32_t pixelConstantStart = 0;
    float* pixelConstants = nullptr;

    eRenderStateList(uint8_t depthEnable, uint8_t depthWrite, uint8_t alphaTest, uint32_t depthFunc, uint32_t srcBlend,
                     uint32_t destBlend, uint32_t blendOp);
    ~eRenderStateList();
    eRenderStateList(const eRenderStateList&) = delete;
    eRenderStateList& operator=(const eRenderStateList&) = delete;

    // A list made in pool (null: the C heap), or null when the pool is full.
    static eRenderStateList* Create(cMemPool* pool, uint8_t depthEnable, uint8_t depthWrite, uint8_t alphaTest,
                                    uint32_t depthFunc, uint32_t srcBlend, uint32_t destBlend, uint32_t blendOp);
    static void operator delete(void* address);

    void Apply() const;
    void Restore() const;
    // Two zeroed arrays of n pairs from the list's own pool; the caller has freed the old ones.
    bool ResizeExtraStates(uint32_t n);
    // Replaces the vertex constant block by count zeroed registers from start.
    bool ResizeVertexConstants(uint32_t count, uint32_t start);
    bool ResizePixelConstants(uint32_t count, uint32_t start);
    // A deep copy of other: pairs, arrays and aligned constant blocks.
    void Assign(const eRenderStateList& other);
    // Modes 0-4 set the three blend states; others leave them.
    void SetBlendMode(uint32_t mode);
    void FreeArrays();

    void Set(uint32_t index, uint32_t value) { baseStates[index].value = value; }
    uint32_t Get(uint32_t index) const { return baseStates[index].value; }
};

// The pool a material in materialPool takes its render data from: the pool
// its render-data property names, else materialPool itself with one log line
// per such pool (by name). Any thread.
cMemPool* RenderDataPoolFor(cMemPool* materialPool);
