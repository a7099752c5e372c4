/*
 * Builds the dynamic model fixtures from the bottom up: mesh, materials, material sets, part set,
 * skin and last the template. Upper layers refer to lower ones by handle, so an object is
 * registered before its handle is taken. The fixture owns the objects through unique pointers, and
 * a model made from it borrows the template. Animations go through a write and a read before use,
 * and templates can be written out in older chunk layouts.
 */
#include "tests/kit/kitModels.h"

#include "cCore/cChunkWriter.h"
#include "cCore/cMemoryStream.h"
#include "engine/geometry/eDynamicModelLookAtTemplate.h"
#include "engine/video/eRenderQueue.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

namespace kit {

eVertexFormat RecordingModelMtl::format;
eVertexFormat RecordingModelMtl::plainFormat;

// Instances share the two static formats, so a change to either reaches all recording materials at
// once.
RecordingModelMtl::RecordingModelMtl(cBase* owner) : eModelMtl(owner) {
    vertexFormat = &format;
    plainVertexFormat = &plainFormat;
}

// Adds one line per draw, in call order: part, flags, light in hex, then m[3][2] of the world
// matrix. Part 1 with flags 3, light FFFFFFFF and 2 in that cell gives "1 3 FFFFFFFF 2.000". The
// position scale is not recorded.
void RecordingModelMtl::Draw(const eRenderQueueItem* item, const cMatrix4& world, float, uint32_t flags,
                             const cColor& light) {
    char line[96];
    std::snprintf(line, sizeof line, "%u %u %08X %.3f", unsigned(item->part), unsigned(flags), unsigned(light.value),
                  double(world.m[3][2]));
    draws.push_back(line);
}

namespace {

template <class T>
void Fill(cArray<T>& array, const std::vector<T>& values) {
    if (array.Resize(int32_t(values.size()))) {
        for (size_t i = 0; i < values.size(); ++i) array[int32_t(i)] = values[i];
    }
}

// Quaternion about z in 16-bit fixed point, where 16384 stands for 1. Dividing by 360 rather than
// 180 gives the half angle a quaternion needs: 90 degrees becomes z = w = 11585, and 0 degrees
// becomes w = 16384.
eRotationKey AboutZ(double degrees) {
    const double half = degrees * 3.141592653589793 / 360.0;
    return {{0, 0, int16_t(std::lround(std::sin(half) * 16384.0)), int16_t(std::lround(std::cos(half) * 16384.0))}};
}

// Ownership stays with the unique pointer. A failed registration marks the test as failed but lets
// it go on.
template <class T>
T* Registered(std::unique_ptr<T>& object) {
    EXPECT_TRUE(object->RegisterHandle());
    return object.get();
}

}  // namespace

// Needs at least 2 channels, since the first two are laid down regardless. Three keys 10 ticks
// apart span the length of 20.
std::unique_ptr<eAnimation> MakeTipAnimation(bool loops, int16_t channels, bool partial) {
    eAnimation a;
    a.length = 20;
    a.keyInterval = 10;
    a.keyCount = 3;
    a.channelCount = channels;
    a.loops = loops ? 1 : 0;
    a.partial = partial ? 1 : 0;
    a.positionFactor = 0.5f;
    a.scaleFactor = 0.25f;
    using namespace channelflags;
    const uint8_t still = RotationConstant | PositionConstant | NoScaleKeys;
    std::vector<uint8_t> flags = {still, PositionConstant | NoScaleKeys};
    // Keys lie channel after channel, as many as the flags call for: channel 0 takes one rotation,
    // channel 1 the other three. The position key of 2 times the factor 0.5 puts the tip 1 unit
    // up.
    std::vector<eRotationKey> rotations = {AboutZ(0), AboutZ(0), AboutZ(45), AboutZ(90)};
    std::vector<eVectorKey> positions = {{{0, 0, 0}}, {{0, 0, 2}}};
    for (int16_t c = 2; c < channels; ++c) {
        flags.push_back(still);
        rotations.push_back(AboutZ(0));
        positions.push_back({{0, 0, 0}});
    }
    Fill<uint8_t>(a.channelFlags, flags);
    Fill<eRotationKey>(a.rotationKeys, rotations);
    Fill<eVectorKey>(a.positionKeys, positions);
    // The caller gets the animation as Read leaves it, not the hand-filled one, so its stored form
    // is exercised too.
    cMemoryStream out;
    a.Write(out);
    auto loaded = std::make_unique<eAnimation>();
    cMemoryStream in(out.Bytes());
    EXPECT_TRUE(loaded->Read(in, nullptr));
    EXPECT_TRUE(loaded->RegisterHandle());
    return loaded;
}

std::unique_ptr<ModelFixture> MakeModelFixture(uint32_t shaderFlags, bool ownDevice) {
    auto f = std::make_unique<ModelFixture>();
    // The device has to be in place before the mesh is read. As the fixture's first member it is
    // also destroyed last, after the meshes that use it.
    if (ownDevice) f->device = std::make_unique<MeshDevice>(shaderFlags);
    f->meshSource = MakeSkinnedMesh();
    f->mesh = std::make_unique<eDynamicMesh>();
    cMemoryStream meshBytes(SkinnedMeshBytes(f->meshSource));
    EXPECT_TRUE(f->mesh->Read(meshBytes, nullptr));
    Registered(f->mesh);

    for (auto& m : f->materials) {
        m = std::make_unique<RecordingModelMtl>();
        Registered(m);
    }
    for (int v = 0; v < 2; ++v) {
        f->sets[v] = std::make_unique<eModelMtlSet>();
        EXPECT_TRUE(f->sets[v]->materials.Resize(2));
        // Two materials per variant: variant 1 takes materials 2 and 3.
        f->sets[v]->materials[0] = f->materials[v * 2]->GetHandle();
        f->sets[v]->materials[1] = f->materials[v * 2 + 1]->GetHandle();
        Registered(f->sets[v]);
    }
    f->partSet = std::make_unique<eSurfaceSet>();
    EXPECT_TRUE(f->partSet->surfaces.Resize(2));
    f->partSet->surfaces[0] = f->materials[0]->GetHandle();  // any live handle stands for a surface
    f->partSet->surfaces[1] = f->materials[1]->GetHandle();
    Registered(f->partSet);
    f->skin = std::make_unique<eSkin>();
    EXPECT_TRUE(f->skin->variants.Resize(2));
    f->skin->variants[0] = f->sets[0]->GetHandle();
    f->skin->variants[1] = f->sets[1]->GetHandle();
    EXPECT_TRUE(f->skin->partSets.Resize(1));
    f->skin->partSets[0] = f->partSet->GetHandle();
    Registered(f->skin);

    f->modelTemplate = std::make_unique<eDynamicModelTemplate>();
    eDynamicModelTemplate& t = *f->modelTemplate;
    t.mesh = f->mesh->GetHandle();
    EXPECT_TRUE(t.skins.Resize(1));
    t.skins[0] = f->skin->GetHandle();
    t.partialSlotCount = 1;
    EXPECT_TRUE(t.overrideNames.Resize(1));
    t.overrideNames[0].SetText("tip");
    t.overrideNames[0].ComputeHash();
    EXPECT_TRUE(t.aimSettings.Resize(1));
    auto* aim = new eDynamicModelLookAtTemplate;
    aim->headingMin = -60.0f;
    aim->headingMax = 60.0f;
    aim->pitchMin = -30.0f;
    aim->pitchMax = 30.0f;
    t.aimSettings.SetElement(0, aim);
    // Runs after the mesh, skin, override name and aim setting are filled in, so it sees the
    // complete template.
    t.Initialise(nullptr, 0);
    Registered(f->modelTemplate);
    return f;
}

// The fixture must outlive the model, which points at a template the fixture owns.
std::unique_ptr<eDynamicModel> MakeModel(ModelFixture& f) {
    auto model = std::make_unique<eDynamicModel>();
    model->geomTemplate = f.modelTemplate.get();
    model->Initialise(nullptr, 1);
    return model;
}

// Fields must be written in exactly this order, as the version tests add or drop some in the
// middle. Version 12, for instance, has the bool and the controller templates, but no empty
// handle, shadow length or default controller.
std::vector<uint8_t> ModelTemplateBytes(const eDynamicModelTemplate& t, uint32_t version, bool colourBool) {
    cMemoryStream stream;
    cChunkWriter chunk;
    chunk.Begin(stream, version);
    // The qualified call writes the base class part alone; a virtual call would go to the
    // template's own Write.
    t.eDynamicGeomTemplate::Write(stream);
    t.mesh.Write(chunk);
    t.skins.Write(chunk);
    if (version < 12) cObjectHandle{}.Write(chunk);
    // The colourBool argument has no effect from version 13 on.
    if (version <= 12) chunk.WriteBool(colourBool);
    chunk.WriteUInt8(t.entitySwitch);
    chunk.WriteFloat(t.fadeDistance);
    chunk.WriteUInt32(t.partialSlotCount);
    t.aimSettings.Write(chunk);
    if (version <= 9) chunk.WriteUInt32(0);
    chunk.WriteUInt32(uint32_t(t.overrideNames.GetCount()));
    for (int32_t i = 0; i < t.overrideNames.GetCount(); ++i) t.overrideNames[i].Write(chunk);
    chunk.WriteUInt8(t.ownTintSwitch);
    chunk.WriteFloat(t.nearDistance);
    if (version >= 11) t.controllerTemplates.Write(chunk);
    if (version >= 14) chunk.WriteFloat(t.shadowExtrusionLength);
    if (version >= 16) chunk.WriteObject(t.defaultControllerTemplate.Get());
    chunk.End();
    return stream.Bytes();
}

}  // namespace kit
