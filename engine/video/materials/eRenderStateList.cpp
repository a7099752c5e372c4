/*
 * Keeps the device state a material needs: seven base render states, optional extra states with
 * values to put back, and blocks of vertex and pixel shader constants. Apply sends it to the
 * device before drawing and Restore puts the extra states back afterwards. The arrays come from
 * the pool that holds the list itself and belong to the list, so Assign makes deep copies.
 * RenderDataPoolFor picks the pool in which a material's render data should live.
 */
#include "engine/video/materials/eRenderStateList.h"

#include "cCore/cMemPool.h"
#include "engine/video/eVideoDevice.h"
#include "platform/video/VideoDevice.h"
#include "platform/os/RecursiveMutex.h"
#include "platform/video/VideoLog.h"

#include <cstring>
#include <new>
#include <string>
#include <unordered_set>

using platform::RenderState;

namespace {

// The order must follow the basestate indices: the constructor pairs this table with its values by
// position, and SetBlendMode addresses the entries by index.
constexpr RenderState kBaseStates[basestate::Count] = {
    RenderState::ZEnable,  RenderState::ZWriteEnable, RenderState::AlphaTestEnable, RenderState::ZFunc,
    RenderState::SrcBlend, RenderState::DestBlend,    RenderState::BlendOp,
};

cMemPool* OwnPoolOf(const void* address) {
    return cMemPool::FindOwner(address);
}

// A register is four floats, 16 bytes, so 3 registers take 48 bytes. They start at zero, and null
// means either a count of 0 or a failed allocation.
float* AllocConstants(uint32_t count, cMemPool* pool) {
    if (count == 0) return nullptr;
    void* block = PoolAllocAligned(size_t(count) * 16, 16, pool);
    if (block != nullptr) std::memset(block, 0, size_t(count) * 16);
    return static_cast<float*>(block);
}

// Replaces a constant block with count fresh registers from start; count 0 on
// a failed allocation.
bool ResizeConstantBlock(float** block, uint32_t* blockCount, uint32_t* blockStart, uint32_t count, uint32_t start,
                         cMemPool* pool) {
    // The old block goes first, even for an unchanged count, so earlier values are lost and
    // pointers to them become invalid.
    MemFree(*block);
    *block = AllocConstants(count, pool);
    *blockCount = *block != nullptr ? count : 0;
    *blockStart = start;
    // A count of 0 is a successful request for no block, although the pointer is null then too.
    return count == 0 || *block != nullptr;
}

}  // namespace

eRenderStateList::eRenderStateList(uint8_t depthEnable, uint8_t depthWrite, uint8_t alphaTest, uint32_t depthFunc,
                                   uint32_t srcBlend, uint32_t destBlend, uint32_t blendOp) {
    const uint32_t values[basestate::Count] = {depthEnable, depthWrite, alphaTest, depthFunc, srcBlend, destBlend, blendOp};
    for (uint32_t i = 0; i < basestate::Count; ++i) baseStates[i] = {uint32_t(kBaseStates[i]), values[i]};
}

eRenderStateList::~eRenderStateList() {
    FreeArrays();
}

// Pairs with operator delete: the memory comes from a pool and the object is built in place, so an
// ordinary delete runs the destructor and then returns the block through MemFree. Null if the pool
// has no room.
eRenderStateList* eRenderStateList::Create(cMemPool* pool, uint8_t depthEnable, uint8_t depthWrite, uint8_t alphaTest,
                                           uint32_t depthFunc, uint32_t srcBlend, uint32_t destBlend,
                                           uint32_t blendOp) {
    void* memory = PoolAllocAligned(sizeof(eRenderStateList), alignof(eRenderStateList), pool);
    if (memory == nullptr) return nullptr;
    return ::new (memory) eRenderStateList(depthEnable, depthWrite, alphaTest, depthFunc, srcBlend, destBlend, blendOp);
}

void eRenderStateList::operator delete(void* address) {
    MemFree(address);
}

// Pointers and counts are cleared together, so Apply and Restore find nothing to send and Assign
// can refill the list.
void eRenderStateList::FreeArrays() {
    MemFree(extraStates);
    MemFree(restoreStates);
    MemFree(vertexConstants);
    MemFree(pixelConstants);
    extraStates = restoreStates = nullptr;
    vertexConstants = pixelConstants = nullptr;
    extraCount = vertexConstantCount = pixelConstantCount = 0;
}

// Extra states follow the base states, so an extra entry for the same state wins. Constants are
// sent just when the device's shader flags include that shader type.
void eRenderStateList::Apply() const {
    VideoDeviceState& state = GetVideoDeviceState();
    platform::VideoDevice* device = state.device;
    if (device == nullptr) return;
    for (const eRenderStatePair& pair : baseStates) {
        (void)device->SetRenderState(RenderState(pair.state), pair.value);
    }
    for (uint32_t i = 0; i < extraCount; ++i) {
        (void)device->SetRenderState(RenderState(extraStates[i].state), extraStates[i].value);
    }
    if ((state.shaderFlags & shaderflags::Vertex) != 0 && vertexConstantCount != 0) {
        (void)device->SetVertexShaderConstantF(vertexConstantStart, vertexConstants, vertexConstantCount);
    }
    if ((state.shaderFlags & shaderflags::Pixel) != 0 && pixelConstantCount != 0) {
        (void)device->SetPixelShaderConstantF(pixelConstantStart, pixelConstants, pixelConstantCount);
    }
}

// Sends the values stored in restoreStates, not what the device held before Apply. Base states and
// constants stay as they are; the next list's Apply sets all seven base states anew.
void eRenderStateList::Restore() const {
    platform::VideoDevice* device = GetVideoDeviceState().device;
    if (device == nullptr) return;
    for (uint32_t i = 0; i < extraCount; ++i) {
        (void)device->SetRenderState(RenderState(restoreStates[i].state), restoreStates[i].value);
    }
}

bool eRenderStateList::ResizeExtraStates(uint32_t n) {
    extraStates = restoreStates = nullptr;
    extraCount = 0;
    if (n == 0) return true;
    cMemPool* pool = OwnPoolOf(this);
    auto* extra = static_cast<eRenderStatePair*>(PoolAllocAligned(sizeof(eRenderStatePair) * n, 4, pool));
    auto* restore = static_cast<eRenderStatePair*>(PoolAllocAligned(sizeof(eRenderStatePair) * n, 4, pool));
    // Both arrays or neither: Apply walks one and Restore the other, with extraCount as their
    // shared length.
    if (extra == nullptr || restore == nullptr) {
        MemFree(extra);
        MemFree(restore);
        return false;
    }
    for (uint32_t i = 0; i < n; ++i) {
        new (&extra[i]) eRenderStatePair{};
        new (&restore[i]) eRenderStatePair{};
    }
    extraStates = extra;
    restoreStates = restore;
    extraCount = n;
    return true;
}

bool eRenderStateList::ResizeVertexConstants(uint32_t count, uint32_t start) {
    return ResizeConstantBlock(&vertexConstants, &vertexConstantCount, &vertexConstantStart, count, start,
                               OwnPoolOf(this));
}

bool eRenderStateList::ResizePixelConstants(uint32_t count, uint32_t start) {
    return ResizeConstantBlock(&pixelConstants, &pixelConstantCount, &pixelConstantStart, count, start,
                               OwnPoolOf(this));
}

void eRenderStateList::Assign(const eRenderStateList& other) {
    // Freeing the arrays first would destroy the source of a copy onto itself.
    if (this == &other) return;
    FreeArrays();
    std::memcpy(baseStates, other.baseStates, sizeof baseStates);
    // The new arrays come from this list's pool, not the other's. If an allocation fails, that
    // array stays empty with a count of 0 and the remaining ones are still copied.
    if (ResizeExtraStates(other.extraCount) && extraCount != 0) {
        std::memcpy(extraStates, other.extraStates, sizeof(eRenderStatePair) * extraCount);
        std::memcpy(restoreStates, other.restoreStates, sizeof(eRenderStatePair) * extraCount);
    }
    if (ResizeVertexConstants(other.vertexConstantCount, other.vertexConstantStart) && vertexConstantCount != 0) {
        std::memcpy(vertexConstants, other.vertexConstants, size_t(vertexConstantCount) * 16);
    }
    if (ResizePixelConstants(other.pixelConstantCount, other.pixelConstantStart) && pixelConstantCount != 0) {
        std::memcpy(pixelConstants, other.pixelConstants, size_t(pixelConstantCount) * 16);
    }
}

// Changes the stored states; the device sees them at the next Apply. The source is always weighted
// by its alpha. For source 0.8, alpha 0.5 and destination 0.4, modes 0 and 1 give 0.4 + 0.2 = 0.6,
// mode 2 gives 0.4 + 0.4 = 0.8, mode 3 gives 0.4 - 0.4 = 0 and mode 4 gives 0.4 alone.
void eRenderStateList::SetBlendMode(uint32_t mode) {
    using platform::BlendFactor;
    using platform::BlendOp;
    struct Row {
        BlendFactor dest;
        BlendOp op;
    };
    static const Row kModes[5] = {
        {BlendFactor::InvSrcAlpha, BlendOp::Add}, {BlendFactor::InvSrcAlpha, BlendOp::Add},
        {BlendFactor::One, BlendOp::Add},         {BlendFactor::One, BlendOp::RevSubtract},
        {BlendFactor::Zero, BlendOp::Add},
    };
    // An unknown mode keeps the previous blend states.
    if (mode >= 5) return;
    Set(basestate::SrcBlend, uint32_t(BlendFactor::SrcAlpha));
    Set(basestate::DestBlend, uint32_t(kModes[mode].dest));
    Set(basestate::BlendOp, uint32_t(kModes[mode].op));
}

cMemPool* RenderDataPoolFor(cMemPool* materialPool) {
    if (materialPool == nullptr) return nullptr;
    uintptr_t value = 0;
    // A property that exists but holds 0 counts as absent, so null is returned for a null
    // materialPool alone.
    if (materialPool->GetProperty(kRenderDataPoolProperty, &value) && value != 0) {
        return reinterpret_cast<cMemPool*>(value);
    }
    // One line per pool, whatever their number, known by the name the line
    // shows (a pool made later at a freed one's address is still reported).
    // Materials are built on the loader thread too: the set is guarded. Both
    // outlive static destructors, which may release materials.
    struct ReportedPoolsTag {};
    auto& reported = platform::ProcessWide<std::unordered_set<std::string>, ReportedPoolsTag>();
    platform::ScopedLock hold(platform::ProcessLock<ReportedPoolsTag>());
    // insert reports true just the first time a name is added, so pools sharing a name share one
    // line. strnlen stops at the size of the name array in case it has no terminator.
    if (reported.insert(std::string(materialPool->name, strnlen(materialPool->name, sizeof materialPool->name))).second) {
        platform::VideoLog("materials: pool \"%s\" has no render-data pool; render states kept in it", materialPool->name);
    }
    return materialPool;
}
