/*
 * Implements the common half of the material classes: their stored form, copying, reference
 * visiting and the switch from one pass to the next. Stored data nests by inheritance: a class
 * opens its chunk, lets its parent write or read a chunk inside it, then handles its own fields,
 * so Write and Read must keep the same order. Copying first casts the source to the class being
 * filled and does nothing when that fails. MakeCurrent works on the video device state, which
 * holds the current material, the texture bound on each stage and the key of the last texture
 * refresh. The settings and material set classes follow the same chunk and copy patterns, and the
 * platform sub-chunk helpers return false when a chunk cannot be opened.
 */
#include "engine/video/materials/eMaterial.h"

#include "cCore/cChunkReader.h"
#include "cCore/cChunkWriter.h"
#include "cCore/cMemAllocator.h"
#include "cCore/cObjectStream.h"
#include "cCore/cTypeTable.h"
#include "engine/video/eTexture.h"
#include "engine/video/eVideoDevice.h"
#include "engine/video/eVideoDevice_Local.h"
#include "engine/video/eVideoResources.h"
#include "engine/video/materials/eGeomHelperMtl.h"
#include "engine/video/materials/eRenderStateList.h"
#include "engine/video/materials/eMaterialDevice.h"
#include "engine/video/materials/eProjectedMtl.h"
#include "platform/video/VideoLog.h"

using platform::VideoLog;

// ---- eMaterial ----

BRZ_IMPLEMENT_CLASS_WITHOUT_FACTORY(eMaterial, cObject, TypeId::eMaterial);


// A material can die while its pass is still open. Clearing the device's pointer keeps the next
// MakeCurrent from calling EndPass on a destroyed object; EndPass itself is not called here, since
// the derived part is already gone.
eMaterial::~eMaterial() {
    if (GetVideoDeviceState().currentMaterial == this) GetVideoDeviceState().currentMaterial = nullptr;
    delete renderStates;
    renderStates = nullptr;
}

// Only the blend mode is stored at this level. Textures, formats, shader and render states are not
// in the chunk, so a derived class has to set them up again after reading.
void eMaterial::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    // The base writes to the stream between Begin and End, which places its chunk inside this one
    // and ahead of blendMode.
    cObject::Write(stream);
    chunk.WriteUInt32(blendMode);
    chunk.End();
}

bool eMaterial::Read(cObjectStream& stream, cMemPool* pool) {
    cChunkReader chunk;
    if (!OpenVideoChunk(chunk, stream, kVersion, kVersion, "material")) return false;
    if (!cObject::Read(stream, pool)) {
        // After a failed base the read position inside the chunk is unknown, so the remainder is
        // skipped and blendMode keeps its value.
        chunk.Skip();
        return false;
    }
    blendMode = chunk.ReadUInt32();
    return chunk.End();
}

void eMaterial::VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                                void* context2) {
    cObject::VisitReferences(mask, parent, callback, context, context2);
    // The two textures are the only handles held here. The render state list is owned through a
    // plain pointer and is not reported as a reference.
    for (const cObjectHandle& texture : textures) VisitHandle(texture, mask, parent, callback, context, context2);
}

// Copies what the chunk leaves out as well, so a copy has its textures, formats and shader without
// a new set-up. The format and shader pointers are shared with the source, while the render state
// list is duplicated because each material deletes its own.
void eMaterial::CopyFrom(const cBase* other) {
    const eMaterial* source = eMaterial::Cast(other);
    if (source == nullptr) return;
    cObject::CopyFrom(other);
    blendMode = source->blendMode;
    textures[0] = source->textures[0];
    textures[1] = source->textures[1];
    vertexFormat = source->vertexFormat;
    pixelShader = source->pixelShader;
    // A source without a list leaves any list already here untouched.
    if (source->renderStates != nullptr) {
        if (renderStates == nullptr) {
            // The list comes from the render-data pool that goes with this material, not with the
            // source. The values given here are only a start, as Assign follows at once; if
            // creation fails, the rest of the copy still stands.
            renderStates = eRenderStateList::Create(RenderDataPoolFor(OwnPool()), 1, 1, 0, 4, 5, 6, 1);
        }
        if (renderStates != nullptr) renderStates->Assign(*source->renderStates);
    }
}

// The pool is looked up from the object's address, so no pool pointer has to be stored in the
// material.
cMemPool* eMaterial::OwnPool() const {
    return cMemPool::FindOwner(this);
}

// Sprite flags are 32 bits wide and only the low byte reaches the queue. The default 24 is 0x18,
// which is eGeomMtl's kNoDepthWrite (0x08) plus kNoDepthTest (0x10), so both kinds share one
// reading of these bits.
uint8_t eMaterial::GetQueueFlags() const {
    if (const eGeomMtl* geom = eGeomMtl::Cast(this)) return geom->materialFlags;
    if (const eSpriteMtl* sprite = eSpriteMtl::Cast(this)) return uint8_t(sprite->spriteFlags);
    return 0;
}

// The mask keeps the result in 0 to 7 even for a negative passKind: -1 gives 7, and the default 2
// stays 2. Materials outside the eGeomMtl family get that same default of 2.
int32_t eMaterial::GetPassKind() const {
    if (const eGeomMtl* geom = eGeomMtl::Cast(this)) return geom->passKind & 7;
    return 2;
}

// May be called again after flags or blend mode change: the list is made once and the states below
// are set anew each time.
void eMaterial::SetUpRenderStates(uint8_t materialFlags, uint32_t constantCount) {
    if (renderStates == nullptr) {
        using namespace platform;
        renderStates = eRenderStateList::Create(RenderDataPoolFor(OwnPool()), 1, 1, 0, uint32_t(CompareFunc::LessEqual),
                                                uint32_t(BlendFactor::SrcAlpha), uint32_t(BlendFactor::InvSrcAlpha),
                                                uint32_t(BlendOp::Add));
        if (renderStates == nullptr) return;
        // The constant block is sized only when the list is created. A later call with another
        // constantCount keeps the first size.
        renderStates->ResizeVertexConstants(constantCount, vsreg::MaterialBlock);
    }
    renderStates->SetBlendMode(blendMode);
    // The two depth flags are negative, so a set bit turns the state off. For materialFlags 0x09
    // the result is alpha test 1, depth enable 1 and depth write 0.
    renderStates->Set(basestate::AlphaTest, (materialFlags & eGeomMtl::kAlphaTest) != 0 ? 1 : 0);
    renderStates->Set(basestate::DepthEnable, (materialFlags & eGeomMtl::kNoDepthTest) != 0 ? 0 : 1);
    renderStates->Set(basestate::DepthWrite, (materialFlags & eGeomMtl::kNoDepthWrite) != 0 ? 0 : 1);
    renderStates->Set(basestate::DepthFunc, uint32_t(platform::CompareFunc::LessEqual));
}

// A null material just closes the open pass. Asking for the current material returns before the
// camera and scene are looked at, so a change of camera alone does not restart its pass.
void eMaterial::MakeCurrent(eMaterial* material, eCamera* camera, eScene* scene) {
    VideoDeviceState& state = GetVideoDeviceState();
    if (material == state.currentMaterial) return;
    if (state.currentMaterial != nullptr) {
        state.currentMaterial->EndPass();
        // Cleared before anything else runs, so that no ended material is still recorded as
        // current while textures are bound, or when the function returns for null.
        state.currentMaterial = nullptr;
    }
    if (material == nullptr) return;
    // Generated textures are bound between the two passes, when no material is current; the new
    // one is recorded just before its BeginPass, which can therefore already find itself in the
    // device state.
    BindDynamicTextures(material, camera, scene);
    state.currentMaterial = material;
    material->BeginPass(camera, scene);
}

// The camera serves as the refresh key by its address alone. If a material is bound twice with the
// same camera and its texture is still on the stage, the second call neither unbinds nor binds
// anything.
void eMaterial::BindDynamicTextures(eMaterial* material, const eCamera* key, eScene* argument) {
    if (material == nullptr) return;
    VideoDeviceState& state = GetVideoDeviceState();
    for (uint32_t stage = 0; stage < 2; ++stage) {
        eTexture* texture = eTexture::Cast(material->textures[stage].Get());
        // Ordinary textures, empty slots and handles to other classes are passed over; only
        // textures flagged as generated are handled here.
        if (texture == nullptr || (texture->textureFlags & eTexture::kGenerated) == 0) continue;
        const uintptr_t keyValue = reinterpret_cast<uintptr_t>(key);
        // The key lives in the device state and is shared by all materials and both stages, so it
        // is the last camera that counts, not the last one used with this texture.
        if (keyValue != state.textureRefreshKey) {
            UnbindTexture(texture);
            state.textureRefreshKey = keyValue;
        }
        // Recording the texture per stage is what lets a repeated call skip Bind, so the record
        // has to follow each Bind.
        if (state.boundTextures[stage] != texture) {
            texture->Bind(stage, key, argument);
            state.boundTextures[stage] = texture;
        }
    }
}

// The three classes have no common base that declares this Draw, so each is tried by cast. The
// result tells whether a Draw was called, not whether it put anything on screen.
bool DrawDynamicMaterial(eMaterial* material, eCamera* camera, const cMatrix4& world, float a, float b) {
    if (eParticleSystemMtl* particles = eParticleSystemMtl::Cast(material)) {
        particles->Draw(camera, world, a, b);
        return true;
    }
    if (eGeomTrailMtl* trail = eGeomTrailMtl::Cast(material)) {
        trail->Draw(camera, world, a, b);
        return true;
    }
    if (eProjectedDynamicMtl* projected = eProjectedDynamicMtl::Cast(material)) {
        projected->Draw(camera, world, a, b);
        return true;
    }
    if (material == nullptr) return false;
    // One line per material: the handles of the last ones reported.
    static uint32_t reported[16] = {};
    // Used modulo 16 as a ring: the 17th reported material lands in slot 0 again, and the one it
    // replaces could then be logged a second time.
    static uint32_t next = 0;
    const uint32_t handle = material->GetHandle().value;
    for (uint32_t value : reported) {
        // Unused slots hold 0, so a zero handle must not be taken for one already reported.
        if (handle != 0 && value == handle) return false;
    }
    reported[next++ % 16] = handle;
    VideoLog("material \"%s\" (class %u) draws no dynamic vertices: nothing drawn", material->name.text,
             material->GetType() != nullptr ? material->GetType()->id : 0u);
    return false;
}

// ---- eGeomMtl ----

BRZ_IMPLEMENT_CLASS_WITHOUT_FACTORY(eGeomMtl, eMaterial, TypeId::eGeomMtl);


// The order is part of the format: base chunk, four single bytes, then the two handle arrays.
void eGeomMtl::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    eMaterial::Write(stream);
    chunk.WriteUInt8(uint8_t(passKind));
    chunk.WriteUInt8(materialFlags);
    chunk.WriteUInt8(passMask);
    chunk.WriteUInt8(cullMode);
    alternatives.Write(chunk);
    layers.Write(chunk);
    chunk.End();
}

bool eGeomMtl::Read(cObjectStream& stream, cMemPool* pool) {
    cChunkReader chunk;
    // Versions 6 and 7 are both accepted, while Write produces only 7.
    if (!OpenVideoChunk(chunk, stream, 6, kVersion, "geometry material")) return false;
    if (!eMaterial::Read(stream, pool)) {
        chunk.Skip();
        return false;
    }
    // Written as an unsigned byte and read back signed, so -1 travels as 0xFF and returns as -1.
    passKind = chunk.ReadInt8();
    materialFlags = chunk.ReadUInt8();
    passMask = chunk.ReadUInt8();
    // The byte exists from version 7 on. Reading it from a version 6 chunk would take the first
    // byte of the alternatives array and shift everything after it.
    cullMode = chunk.version >= 7 ? chunk.ReadUInt8() : 0;
    // The arrays lie one behind the other, so layers is not tried once alternatives has failed.
    if (!alternatives.Read(chunk) || !layers.Read(chunk)) {
        chunk.Skip();
        return false;
    }
    return chunk.End();
}

void eGeomMtl::VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                               void* context2) {
    // The base reports the two textures first; alternatives and layers follow, since these are
    // references as well.
    eMaterial::VisitReferences(mask, parent, callback, context, context2);
    for (int32_t i = 0; i < alternatives.GetCount(); ++i) VisitHandle(alternatives[i], mask, parent, callback, context, context2);
    for (int32_t i = 0; i < layers.GetCount(); ++i) VisitHandle(layers[i], mask, parent, callback, context, context2);
}

// The cast comes before the base copy, so a source outside this family changes nothing, not even
// the fields that eMaterial could have taken.
void eGeomMtl::CopyFrom(const cBase* other) {
    const eGeomMtl* source = eGeomMtl::Cast(other);
    if (source == nullptr) return;
    eMaterial::CopyFrom(other);
    materialFlags = source->materialFlags;
    passMask = source->passMask;
    cullMode = source->cullMode;
    passKind = source->passKind;
    alternatives.Assign(source->alternatives);
    layers.Assign(source->layers);
}

// ---- eModelMtl and the colour bases ----

BRZ_IMPLEMENT_CLASS_WITHOUT_FACTORY(eModelMtl, eGeomMtl, TypeId::eModelMtl);

void eModelMtl::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    eGeomMtl::Write(stream);
    chunk.WriteUInt32(color);
    chunk.WriteUInt32(emissive);
    chunk.End();
}

bool eModelMtl::Read(cObjectStream& stream, cMemPool* pool) {
    cChunkReader chunk;
    if (!OpenVideoChunk(chunk, stream, kVersion, kVersion, "model material")) return false;
    if (!eGeomMtl::Read(stream, pool)) {
        chunk.Skip();
        return false;
    }
    color = chunk.ReadUInt32();
    emissive = chunk.ReadUInt32();
    return chunk.End();
}

// A source that is a geometry material but no model material is refused whole. plainVertexFormat
// is copied here because the chunk does not carry it.
void eModelMtl::CopyFrom(const cBase* other) {
    const eModelMtl* source = eModelMtl::Cast(other);
    if (source == nullptr) return;
    eGeomMtl::CopyFrom(other);
    color = source->color;
    emissive = source->emissive;
    plainVertexFormat = source->plainVertexFormat;
}

// Serves the four colour bases below, which declare no Write or Read of their own; their stored
// data therefore has this chunk around the eGeomMtl chunk.
void eColorGeomMtl::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    eGeomMtl::Write(stream);
    chunk.WriteUInt32(color);
    chunk.End();
}

bool eColorGeomMtl::Read(cObjectStream& stream, cMemPool* pool) {
    cChunkReader chunk;
    if (!OpenVideoChunk(chunk, stream, kVersion, kVersion, "coloured material")) return false;
    if (!eGeomMtl::Read(stream, pool)) {
        chunk.Skip();
        return false;
    }
    color = chunk.ReadUInt32();
    return chunk.End();
}

// eColorGeomMtl declares no type record, so the four classes name eGeomMtl as parent in theirs. It
// has no CopyFrom either, which is why each class must copy color itself after the eGeomMtl part.
#define BRZ_COLOR_BASE(Class, Id)                                                                         \
    BRZ_IMPLEMENT_CLASS_WITHOUT_FACTORY(Class, eGeomMtl, TypeId::Class);                                  \
    void Class::CopyFrom(const cBase* other) {                                                            \
        const Class* source = Class::Cast(other);                                                    \
        if (source == nullptr) return;                                                                    \
        eGeomMtl::CopyFrom(other);                                                                        \
        color = source->color;                                                                            \
    }
BRZ_COLOR_BASE(eHeightmapMtl, 81)
BRZ_COLOR_BASE(eParticleSystemMtl, 50)
BRZ_COLOR_BASE(eGeomTrailMtl, 54)
BRZ_COLOR_BASE(eWeatherEffectMtl, 403)
#undef BRZ_COLOR_BASE

// ---- eSpriteMtl ----

BRZ_IMPLEMENT_CLASS_WITHOUT_FACTORY(eSpriteMtl, eMaterial, TypeId::eSpriteMtl);

// Both values are stored with 32 bits, so flag bits above the low byte survive saving although
// GetQueueFlags drops them.
void eSpriteMtl::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    eMaterial::Write(stream);
    chunk.WriteUInt32(spriteFlags);
    chunk.WriteUInt32(spriteColor);
    chunk.End();
}

// Only version 2 is accepted; there is no conversion from an earlier layout.
bool eSpriteMtl::Read(cObjectStream& stream, cMemPool* pool) {
    cChunkReader chunk;
    if (!OpenVideoChunk(chunk, stream, kVersion, kVersion, "sprite material")) return false;
    if (!eMaterial::Read(stream, pool)) {
        chunk.Skip();
        return false;
    }
    spriteFlags = chunk.ReadUInt32();
    spriteColor = chunk.ReadUInt32();
    return chunk.End();
}

void eSpriteMtl::CopyFrom(const cBase* other) {
    const eSpriteMtl* source = eSpriteMtl::Cast(other);
    if (source == nullptr) return;
    eMaterial::CopyFrom(other);
    spriteFlags = source->spriteFlags;
    spriteColor = source->spriteColor;
}

// ---- Settings ----

BRZ_IMPLEMENT_CLASS_WITHOUT_FACTORY(eMaterialXboxSettings, cBase, TypeId::eMaterialXboxSettings);


// The chunk holds no fields, but derived settings still write it inside theirs, so Read has to
// consume it before their own data.
void eMaterialXboxSettings::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    chunk.End();
}

bool eMaterialXboxSettings::Read(cObjectStream& stream, cMemPool*) {
    cChunkReader chunk;
    if (!OpenVideoChunk(chunk, stream, kVersion, kVersion, "material settings")) return false;
    return chunk.End();
}

BRZ_IMPLEMENT_CLASS(ePerPixelSpecularModelMtl, eMaterialXboxSettings, TypeId::ePerPixelSpecularModelMtl);

void ePerPixelSpecularModelMtl::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    eMaterialXboxSettings::Write(stream);
    textures[0].Write(chunk);
    textures[1].Write(chunk);
    chunk.End();
}

bool ePerPixelSpecularModelMtl::Read(cObjectStream& stream, cMemPool* pool) {
    cChunkReader chunk;
    if (!OpenVideoChunk(chunk, stream, kVersion, kVersion, "per-pixel specular settings")) return false;
    // The calls stop at the first failure, as each part starts where the previous one ended.
    // textures[0] may already be replaced when textures[1] fails.
    if (!eMaterialXboxSettings::Read(stream, pool) || !textures[0].Read(chunk, pool) || !textures[1].Read(chunk, pool)) {
        chunk.Skip();
        return false;
    }
    return chunk.End();
}

void ePerPixelSpecularModelMtl::VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                                                void* context2) {
    for (const cObjectHandle& texture : textures) VisitHandle(texture, mask, parent, callback, context, context2);
}

void ePerPixelSpecularModelMtl::CopyFrom(const cBase* other) {
    const ePerPixelSpecularModelMtl* source = ePerPixelSpecularModelMtl::Cast(other);
    if (source == nullptr) return;
    textures[0] = source->textures[0];
    textures[1] = source->textures[1];
}

// Stages 2 and 3 lie beyond the two that BindDynamicTextures walks, so these textures are set
// apart from the material's own. An empty handle or one to another class reaches SetStageTexture
// as null.
void ePerPixelSpecularModelMtl::BindTextures(eCamera* camera, eScene* scene) {
    SetStageTexture(eTexture::Cast(textures[0].Get()), 2, camera, scene);
    SetStageTexture(eTexture::Cast(textures[1].Get()), 3, camera, scene);
}

// ---- Platform sub-chunks ----

namespace platformchunk {

bool ReadPlain(cObjectStream& stream) {
    cChunkReader chunk;
    if (!chunk.Begin(stream, 0, 0)) return false;
    return chunk.End();  // version 0: skipped; version 1 or more: nothing in it to read
}

void WritePlain(cObjectStream& stream) {
    cChunkWriter chunk;
    chunk.Begin(stream, 0);
    chunk.End();
}

// The flag is only ever raised, so the caller has to give it a starting value; a version 0 chunk
// leaves that value alone.
bool ReadFlag(cObjectStream& stream, bool* flag) {
    cChunkReader chunk;
    if (!chunk.Begin(stream, 0, 0)) return false;
    if (chunk.version != 0) *flag = true;
    return chunk.End();
}

bool ReadSettings(cObjectStream& stream, cMemPool* pool, cBase* owner, eMaterialXboxSettings** slot) {
    // Declared first, so it lasts through the reading of the object and ends after the chunk
    // reader is destroyed.
    cBlockAllocationPause pause(pool);
    cChunkReader chunk;
    if (!chunk.Begin(stream, 2, 0)) return false;
    // With version 0 or 1 the slot keeps whatever it held.
    if (chunk.version < 2) return chunk.End();
    cBase* object = *slot;
    // The object is read through a cBase pointer because its class is known only from the stream.
    // The slot is assigned further down, once the cast has shown that it really is a settings
    // object.
    bool ok = chunk.ReadObject(pool, owner, &object, eMaterialXboxSettings::GetStaticType());
    eMaterialXboxSettings* settings = eMaterialXboxSettings::Cast(object);
    if (object != nullptr && settings == nullptr) {
        VideoLog("material settings: class %u is no settings class, deleted",
                 object->GetType() != nullptr ? object->GetType()->id : 0u);
        // Deleted here because nobody else would own it: the slot receives null. This case does
        // not fail the read by itself.
        delete object;
        object = nullptr;
    }
    *slot = settings;
    if (settings != nullptr) settings->AfterRead();
    // End comes first in the condition so that the chunk is closed even when reading the object
    // failed.
    return chunk.End() && ok;
}

void WriteSettings(cObjectStream& stream, const eMaterialXboxSettings* settings) {
    cChunkWriter chunk;
    chunk.Begin(stream, 2);
    chunk.WriteObject(settings);
    chunk.End();
}

}  // namespace platformchunk

// The slot is emptied before the source is examined, so source must not be the object in the slot.
// Making the copy through the source's own factory gives it the same class, which CopyFrom needs
// for its cast to succeed.
void CopySettings(eMaterialXboxSettings** slot, const eMaterialXboxSettings* source, cMemPool* pool, cBase* owner) {
    delete *slot;
    *slot = nullptr;
    if (source == nullptr || source->GetType()->factory == nullptr) return;
    *slot = static_cast<eMaterialXboxSettings*>(source->GetType()->factory(pool, owner));
    if (*slot != nullptr) (*slot)->CopyFrom(source);
}

// ---- Material sets ----

BRZ_IMPLEMENT_CLASS_WITHOUT_FACTORY(eMaterialSet, cObject, TypeId::eMaterialSet);

void eMaterialSet::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    cObject::Write(stream);
    materials.Write(chunk);
    chunk.End();
}

// The set stores references to its materials, not the materials themselves; cObject's chunk comes
// first, then the array.
bool eMaterialSet::Read(cObjectStream& stream, cMemPool* pool) {
    cChunkReader chunk;
    if (!OpenVideoChunk(chunk, stream, kVersion, kVersion, "material set")) return false;
    if (!cObject::Read(stream, pool) || !materials.Read(chunk)) {
        chunk.Skip();
        return false;
    }
    return chunk.End();
}

void eMaterialSet::VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                                   void* context2) {
    cObject::VisitReferences(mask, parent, callback, context, context2);
    for (int32_t i = 0; i < materials.GetCount(); ++i) VisitHandle(materials[i], mask, parent, callback, context, context2);
}

// The copy refers to the same materials as the source, since only the handles are taken over.
void eMaterialSet::CopyFrom(const cBase* other) {
    const eMaterialSet* source = eMaterialSet::Cast(other);
    if (source == nullptr) return;
    cObject::CopyFrom(other);
    materials.Assign(source->materials);
}


// Generates a class level that adds no data, only a version 1 chunk around its parent's. A stored
// eModelMtlSet is thus an eModelMtlSet chunk holding an eGeomMtlSet chunk, which holds the
// eMaterialSet chunk with the array.
#define BRZ_SET_CLASS(Class, Parent, Factory)                                                             \
    BRZ_IMPLEMENT_CLASS_WITH_FACTORY(Class, Parent, TypeId::Class, Factory);                              \
    void Class::Write(cObjectStream& stream) const {                                                      \
        cChunkWriter chunk;                                                                               \
        chunk.Begin(stream, 1);                                                                           \
        Parent::Write(stream);                                                                            \
        chunk.End();                                                                                      \
    }                                                                                                     \
    bool Class::Read(cObjectStream& stream, cMemPool* pool) {                                             \
        cChunkReader chunk;                                                                               \
        if (!OpenVideoChunk(chunk, stream, 1, 1, #Class)) return false;                                        \
        if (!Parent::Read(stream, pool)) {                                                                \
            chunk.Skip();                                                                                 \
            return false;                                                                                 \
        }                                                                                                 \
        return chunk.End();                                                                               \
    }
// eGeomMtlSet is registered without a factory, as a base for other sets; the two final classes
// below get one and can be created from their type record.
BRZ_SET_CLASS(eGeomMtlSet, eMaterialSet, nullptr)
BRZ_SET_CLASS(eModelMtlSet, eGeomMtlSet, FactoryOf<eModelMtlSet>())
BRZ_SET_CLASS(eSpriteMtlSet, eMaterialSet, FactoryOf<eSpriteMtlSet>())
#undef BRZ_SET_CLASS

void eModelMtlSet::CopyFrom(const cBase* other) {
    // Both set families hold plain handles, so this cast is what keeps a sprite set from being
    // copied into a model set.
    const eModelMtlSet* source = eModelMtlSet::Cast(other);
    if (source == nullptr) return;
    eMaterialSet::CopyFrom(source);
}

void eSpriteMtlSet::CopyFrom(const cBase* other) {
    const eSpriteMtlSet* source = eSpriteMtlSet::Cast(other);
    if (source == nullptr) return;
    eMaterialSet::CopyFrom(source);
}

// ---- Groups ----

BRZ_IMPLEMENT_CLASS(eMaterialGroup, cGroup, TypeId::eMaterialGroup);

BRZ_IMPLEMENT_CLASS(eMaterialSetGroup, cGroup, TypeId::eMaterialSetGroup);

// The calls are made for their effect of registering; the returned records are ignored.
// eColorGeomMtl does not appear because it declares no type record.
void RegisterMaterialClasses() {
    eMaterial::GetStaticType();
    eGeomMtl::GetStaticType();
    eModelMtl::GetStaticType();
    eHeightmapMtl::GetStaticType();
    eParticleSystemMtl::GetStaticType();
    eGeomTrailMtl::GetStaticType();
    eWeatherEffectMtl::GetStaticType();
    eSpriteMtl::GetStaticType();
    eMaterialXboxSettings::GetStaticType();
    ePerPixelSpecularModelMtl::GetStaticType();
    eMaterialSet::GetStaticType();
    eGeomMtlSet::GetStaticType();
    eModelMtlSet::GetStaticType();
    eSpriteMtlSet::GetStaticType();
    eGeomHelperMtl::GetStaticType();
    eMaterialGroup::GetStaticType();
    eMaterialSetGroup::GetStaticType();
}
