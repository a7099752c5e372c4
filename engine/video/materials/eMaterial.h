#pragma once
// Material base classes: the fields every material shares and their chunks,
// the switch of the current material, and the family bases that declare the
// per-item Draw. Concrete materials run their set-up from the constructor and
// at the end of Read; a Read that fails leaves the defaults and does not run
// it again. Materials are read on any thread; passes run on the main thread
// inside the scene.
#include "cCore/cArray.h"
#include "cCore/cColor.h"
#include "cCore/cGroup.h"
#include "cCore/cMatrix4.h"
#include "cCore/cObject.h"
#include "cCore/cObjectHandle.h"
#include <cstdint>

class cChunkReader;
class cChunkWriter;
class eCamera;
class eScene;
class eTexture;
class eRenderStateList;
struct eRenderQueueItem;
struct eVertexFormat;
struct ePixelShader;

class eMaterial : public cObject {
public:
    static constexpr uint32_t kVersion = 1;
    uint32_t blendMode = 0;
    cObjectHandle textures[2];
    const eVertexFormat* vertexFormat = nullptr;
    const ePixelShader* pixelShader = nullptr;
    eRenderStateList* renderStates = nullptr;  // owned

    explicit eMaterial(cBase* owner = nullptr) : cObject(owner) {}
    BRZ_DECLARE_CLASS(eMaterial);
    void Write(cObjectStream& stream) const override;
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;
    ~eMaterial() override;
    void VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                         void* context2) override;
    void CopyFrom(const cBase* other) override;
    virtual void BeginPass(eCamera* camera, eScene* scene) = 0;  // 19
    virtual void EndPass() = 0;                                  // 20

    // Ends the current material's pass, binds m's generated textures and
    // begins m's pass; nothing when m is current.
    static void MakeCurrent(eMaterial* material, eCamera* camera, eScene* scene);
    // Binds the generated textures among the two references, refreshing them
    // once per new key.
    static void BindDynamicTextures(eMaterial* material, const eCamera* key, eScene* argument);

    // What the render queue takes: the flags byte and the pass kind.
    uint8_t GetQueueFlags() const;
    int32_t GetPassKind() const;

protected:
    // The common set-up: creates the list on first use (in the render-data
    // pool) with a vertex constant block of constantCount registers from
    // c23, then blend mode, alpha test, depth enable, depth write, LESSEQUAL.
    void SetUpRenderStates(uint8_t materialFlags, uint32_t constantCount);
    // Children owned by derived classes are cloned into the material's own pool.
    cMemPool* OwnPool() const;
};

// Writes the base chunks and reads them back; used by derived classes.
class eGeomMtl : public eMaterial {
public:
    static constexpr uint32_t kVersion = 7;
    static constexpr uint8_t kAlphaTest = 0x01, kNoDepthWrite = 0x08, kNoDepthTest = 0x10, kWritesAlpha = 0x20,
                             kHidden = 0x80;
    uint8_t materialFlags = 0;
    uint8_t passMask = 1;
    uint8_t cullMode = 0;
    int8_t passKind = 2;
    cArray<cObjectHandle> alternatives;
    cArray<cObjectHandle> layers;

    explicit eGeomMtl(cBase* owner = nullptr) : eMaterial(owner) {}
    BRZ_DECLARE_CLASS(eGeomMtl);
    void Write(cObjectStream& stream) const override;
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;
    void VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                         void* context2) override;
    void CopyFrom(const cBase* other) override;
};

class eModelMtl : public eGeomMtl {
public:
    static constexpr uint32_t kVersion = 1;
    uint32_t color = 0xFFFFFFFF;
    uint32_t emissive = 0;
    const eVertexFormat* plainVertexFormat = nullptr;

    explicit eModelMtl(cBase* owner = nullptr) : eGeomMtl(owner) {}
    BRZ_DECLARE_CLASS(eModelMtl);
    void Write(cObjectStream& stream) const override;
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;
    void CopyFrom(const cBase* other) override;
    // flags: bit 0 new geometry, bit 2 no colour stream, bit 3 silhouette, bit 4 no lighting.
    virtual void Draw(const eRenderQueueItem* item, const cMatrix4& world, float positionScale, uint32_t flags,
                      const cColor& light) = 0;  // 21

    // The model part of every model material's set-up (eModelMtl.cpp).
    void SetUp();
    // The model draw: transforms, opacity and lighting of one item (eModelMtl.cpp).
    void DrawModel(const eRenderQueueItem* item, const cMatrix4& world, float positionScale, uint32_t flags,
                   const cColor& light);
};

// The four bases that carry one colour.
class eColorGeomMtl : public eGeomMtl {
public:
    static constexpr uint32_t kVersion = 1;
    uint32_t color = 0xFFFFFFFF;

    explicit eColorGeomMtl(cBase* owner = nullptr) : eGeomMtl(owner) {}
    void Write(cObjectStream& stream) const override;
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;
};

class eHeightmapMtl : public eColorGeomMtl {
public:
    explicit eHeightmapMtl(cBase* owner = nullptr) : eColorGeomMtl(owner) {}
    BRZ_DECLARE_CLASS(eHeightmapMtl);
    void CopyFrom(const cBase* other) override;
    // flags bit 0: the geometry differs from the one drawn last.
    virtual void Draw(eCamera* camera, eScene* scene, const cMatrix4& world, float scale, float opacity,
                      const cVector3& patchOffset, float patchSize, uint32_t orientation, eTexture* heightmapTexture,
                      uint32_t flags) = 0;  // 21

    // The heightmap part of every heightmap material's set-up: c23-c50 with
    // the patch table (eStandardMtl.cpp).
    void SetUp();
    // The patch draw every heightmap material shares: transforms with flags
    // bit 0, then the patch registers c55-c59 (eStandardMtl.cpp).
    void DrawPatch(eCamera* camera, const cMatrix4& world, float scale, float opacity, const cVector3& patchOffset,
                   float patchSize, uint32_t orientation, uint32_t flags);
};

class eParticleSystemMtl : public eColorGeomMtl {
public:
    explicit eParticleSystemMtl(cBase* owner = nullptr) : eColorGeomMtl(owner) {}
    BRZ_DECLARE_CLASS(eParticleSystemMtl);
    void CopyFrom(const cBase* other) override;
    virtual void Draw(eCamera* camera, const cMatrix4& world, float scale, float opacity) = 0;  // 21
};

class eGeomTrailMtl : public eColorGeomMtl {
public:
    explicit eGeomTrailMtl(cBase* owner = nullptr) : eColorGeomMtl(owner) {}
    BRZ_DECLARE_CLASS(eGeomTrailMtl);
    void CopyFrom(const cBase* other) override;
    virtual void Draw(eCamera* camera, const cMatrix4& world, float scale, float opacity) = 0;  // 21
};

class eWeatherEffectMtl : public eColorGeomMtl {
public:
    explicit eWeatherEffectMtl(cBase* owner = nullptr) : eColorGeomMtl(owner) {}
    BRZ_DECLARE_CLASS(eWeatherEffectMtl);
    void CopyFrom(const cBase* other) override;
    virtual void Draw(eCamera* camera, const cMatrix4& world, float opacity, float value1, float value2,
                      float nearDistance, float farDistance) = 0;  // 21
};

class eSpriteMtl : public eMaterial {
public:
    static constexpr uint32_t kVersion = 2;
    uint32_t spriteFlags = 24;  // no depth writes, no depth test
    uint32_t spriteColor = 0xFFFFFFFF;

    explicit eSpriteMtl(cBase* owner = nullptr) : eMaterial(owner) {}
    BRZ_DECLARE_CLASS(eSpriteMtl);
    void Write(cObjectStream& stream) const override;
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;
    void CopyFrom(const cBase* other) override;
    virtual void Draw(eCamera* camera, const cMatrix4& world, const cColor& color, float opacity) = 0;  // 21
};

// Slot 21 of the materials whose geometry is vertices of the default dynamic
// buffer (particle systems, trails and projected dynamic materials): Draw
// (camera, world, a, b). False for any other class, which draws nothing; each
// such material is logged once.
bool DrawDynamicMaterial(eMaterial* material, eCamera* camera, const cMatrix4& world, float a, float b);

// ---- Per-platform settings ----

class eMaterialXboxSettings : public cBase {
public:
    static constexpr uint32_t kVersion = 1;
    explicit eMaterialXboxSettings(cBase* owner = nullptr) : cBase(owner) {}
    BRZ_DECLARE_CLASS(eMaterialXboxSettings);
    void Write(cObjectStream& stream) const override;
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;
    virtual void BindTextures(eCamera* camera, eScene* scene) = 0;  // 13
    virtual void ChooseFormats(eMaterial* material) = 0;            // 14
    virtual void Reserved15() {}                                    // 15
    virtual bool AfterRead() { return true; }                       // 16
};

class ePerPixelSpecularModelMtl final : public eMaterialXboxSettings {
public:
    static constexpr uint32_t kVersion = 1;
    cObjectHandle textures[2];

    explicit ePerPixelSpecularModelMtl(cBase* owner = nullptr) : eMaterialXboxSettings(owner) {}
    BRZ_DECLARE_CLASS(ePerPixelSpecularModelMtl);
    void Write(cObjectStream& stream) const override;
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;
    void VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                         void* context2) override;
    void CopyFrom(const cBase* other) override;
    void BindTextures(eCamera* camera, eScene* scene) override;
    void ChooseFormats(eMaterial*) override {}
};

// ---- Platform sub-chunks ----

namespace platformchunk {
// Plain form: version 0 skipped, 1 or more empty; written as version 0.
[[nodiscard]] bool ReadPlain(cObjectStream& stream);
void WritePlain(cObjectStream& stream);
// Flag form: version 0 skipped; otherwise *flag = true. Written as version 0.
[[nodiscard]] bool ReadFlag(cObjectStream& stream, bool* flag);
// Settings form: version 2 or more holds the settings object (a class that is
// no settings class is deleted); 0 and 1 are skipped. Written as version 2.
[[nodiscard]] bool ReadSettings(cObjectStream& stream, cMemPool* pool, cBase* owner, eMaterialXboxSettings** slot);
void WriteSettings(cObjectStream& stream, const eMaterialXboxSettings* settings);
}  // namespace platformchunk

// Replaces *slot (deleting it) with a copy of source made by its class's
// factory in pool and owned by owner; null when source is null or its class
// has no factory.
void CopySettings(eMaterialXboxSettings** slot, const eMaterialXboxSettings* source, cMemPool* pool, cBase* owner);

// ---- Material sets ----

class eMaterialSet : public cObject {
public:
    static constexpr uint32_t kVersion = 1;
    cArray<cObjectHandle> materials;

    explicit eMaterialSet(cBase* owner = nullptr) : cObject(owner) {}
    BRZ_DECLARE_CLASS(eMaterialSet);
    void Write(cObjectStream& stream) const override;
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;
    void VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                         void* context2) override;
    void CopyFrom(const cBase* other) override;
};

class eGeomMtlSet : public eMaterialSet {
public:
    explicit eGeomMtlSet(cBase* owner = nullptr) : eMaterialSet(owner) {}
    BRZ_DECLARE_CLASS(eGeomMtlSet);
    void Write(cObjectStream& stream) const override;
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;
};

class eModelMtlSet final : public eGeomMtlSet {
public:
    explicit eModelMtlSet(cBase* owner = nullptr) : eGeomMtlSet(owner) {}
    BRZ_DECLARE_CLASS(eModelMtlSet);
    void Write(cObjectStream& stream) const override;
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;
    void CopyFrom(const cBase* other) override;
};

class eSpriteMtlSet final : public eMaterialSet {
public:
    explicit eSpriteMtlSet(cBase* owner = nullptr) : eMaterialSet(owner) {}
    BRZ_DECLARE_CLASS(eSpriteMtlSet);
    void Write(cObjectStream& stream) const override;
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;
    void CopyFrom(const cBase* other) override;
};

// The materials a factory holds.
class eMaterialGroup final : public cGroupOf<eMaterial> {
public:
    explicit eMaterialGroup(cBase* owner = nullptr) : cGroupOf(owner) {}
    BRZ_DECLARE_CLASS(eMaterialGroup);
};

// The material sets a factory holds.
class eMaterialSetGroup final : public cGroupOf<eMaterialSet> {
public:
    explicit eMaterialSetGroup(cBase* owner = nullptr) : cGroupOf(owner) {}
    BRZ_DECLARE_CLASS(eMaterialSetGroup);
};

// Registers the type records of the material classes.
void RegisterMaterialClasses();
