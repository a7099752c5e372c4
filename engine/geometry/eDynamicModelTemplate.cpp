/*
 * Loads, saves and copies the shared data behind dynamic models and walks its references. Read
 * accepts chunk versions 9 to 16, fits older layouts into the current fields and ends in
 * Initialise, which ties the data to the mesh: controller templates get the mesh handle, aim
 * settings are matched to aim nodes and override names become bone indices. Write produces the
 * current layout alone. The indexed getters return null for an index out of range.
 */
#include "engine/geometry/eDynamicModelTemplate.h"

#include "cCore/cChunkReader.h"
#include "cCore/cChunkWriter.h"
#include "cCore/cObjectStream.h"
#include "cCore/cTypeTable.h"
#include "engine/geometry/eDynamicMesh.h"
#include "engine/geometry/eDynamicModel.h"
#include "engine/geometry/eDynamicModelLookAtTemplate.h"
#include "engine/geometry/eGeometryLog.h"
#include "engine/physics/eKeyframedController.h"

BRZ_IMPLEMENT_CLASS(eDynamicModelTemplate, eDynamicGeomTemplate, TypeId::eDynamicModelTemplate);

cType* eDynamicModelTemplate::GetInstanceType() const { return eDynamicModel::GetStaticType(); }

// The order of the calls is the file format. Read must take the fields in the same order, so a new
// or moved field needs a higher kVersion and a matching version test there.
void eDynamicModelTemplate::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    eDynamicGeomTemplate::Write(stream);
    mesh.Write(chunk);
    skins.Write(chunk);
    chunk.WriteUInt8(entitySwitch);
    chunk.WriteFloat(fadeDistance);
    chunk.WriteUInt32(partialSlotCount);
    aimSettings.Write(chunk);
    chunk.WriteUInt32(uint32_t(overrideNames.GetCount()));
    for (int32_t i = 0; i < overrideNames.GetCount(); ++i) overrideNames[i].Write(chunk);
    chunk.WriteUInt8(ownTintSwitch);
    chunk.WriteFloat(nearDistance);
    controllerTemplates.Write(chunk);
    chunk.WriteFloat(shadowExtrusionLength);
    chunk.WriteObject(defaultControllerTemplate.Get());
    chunk.End();
}

// Reads step by step, with each version test standing where the field sat in that layout. The
// first failure sets reason, which turns off the later steps and leads to the one exit that logs,
// skips the chunk and returns false. Fields read before the failure keep their new values.
bool eDynamicModelTemplate::Read(cObjectStream& stream, cMemPool* pool) {
    eGeomReadScope scope("eDynamicModelTemplate", stream);
    cChunkReader chunk;
    if (!chunk.Begin(stream, kVersion, 0)) {
        return false;
    }
    const uint32_t version = chunk.version;
    if (version < kOldestVersion || version > kVersion) {
        GeometryLog("eDynamicModelTemplate: version %u unknown, skipped", version);
        chunk.Skip();
        return false;
    }
    const char* reason = nullptr;
    if (!eDynamicGeomTemplate::Read(stream, pool) || !mesh.Read(chunk, pool) || !skins.Read(chunk)) {
        reason = "base, mesh or skins damaged";
    }
    // Versions 9 to 11 hold a reference here that is no longer kept. It must still be read, or
    // everything after it would be taken from the wrong position.
    if (reason == nullptr && version < 12) {
        cObjectHandle discarded;
        if (!discarded.Read(chunk, pool)) reason = "old reference damaged";
    }
    // Up to version 12 the per-instance colour switch was stored with the template; now the mesh
    // holds it. The bool is read even without a mesh, to keep the position. A mesh that already
    // has the switch on is left alone, and one without geometry, or whose geometry has a
    // sourceVertexCount, gets 0.
    if (reason == nullptr && version <= 12) {
        const bool colours = chunk.ReadBool();
        eDynamicMesh* loaded = GetMesh();
        if (loaded != nullptr && loaded->perInstanceColours == 0) {
            const bool cpuSkinned = loaded->geometry != nullptr && loaded->geometry->sourceVertexCount != 0;
            loaded->perInstanceColours = (colours && loaded->geometry != nullptr && !cpuSkinned) ? 1 : 0;
        }
    }
    if (reason == nullptr) {
        entitySwitch = chunk.ReadUInt8();
        fadeDistance = chunk.ReadFloat();
        const uint32_t slots = chunk.ReadUInt32();
        // Tested before it is stored, so partialSlotCount stays within what a signed 16-bit slot
        // index can name.
        if (slots > kMaxPartialSlots) {
            reason = "partial slot count above 32767";
        } else {
            partialSlotCount = slots;
            (void)aimSettings.Read(chunk, eDynamicModelLookAtTemplate::GetStaticType());
            // The result of the array's Read is dropped; the state of the chunk decides whether
            // the settings arrived whole.
            if (!chunk.IsOk()) reason = "aim settings damaged";
        }
    }
    // With kOldestVersion at 9 this runs for version 9 alone. The objects are passed over unread,
    // and the IsOk test in the loop stops a damaged count from spinning on after the data has run
    // out.
    if (reason == nullptr && version <= 9) {
        const uint32_t count = chunk.ReadUInt32();
        for (uint32_t i = 0; i < count && chunk.IsOk(); ++i) chunk.SkipObject();
        if (!chunk.IsOk()) reason = "old objects damaged";
    }
    if (reason == nullptr) {
        const uint32_t count = chunk.ReadUInt32();
        // The count is held against the chunk before Resize, so a damaged number is refused before
        // memory is asked for.
        if (!CountFits(chunk, count, 28) || !overrideNames.Resize(int32_t(count))) {
            reason = "override names damaged";
        } else {
            for (uint32_t i = 0; i < count; ++i) overrideNames[int32_t(i)].Read(chunk);
            ownTintSwitch = chunk.ReadUInt8();
            nearDistance = chunk.ReadFloat();
        }
    }
    if (reason == nullptr && version >= 11) {
        (void)controllerTemplates.Read(chunk, ePhysicsControllerTemplate::GetStaticType());
    }
    if (reason == nullptr) {
        if (version >= 14) shadowExtrusionLength = chunk.ReadFloat();
        // Before version 15 the stored fade distance is read above but then replaced by the base
        // template's lodDistance, which the base Read has set by now. A missing shadow length,
        // before version 14, leaves the default of 3.
        if (version < 15) fadeDistance = lodDistance;
        if (version >= 16) (void)defaultControllerTemplate.Read(chunk, ePhysicsControllerTemplate::GetStaticType());
        // Also catches a failure in the override names, the tint switch, the near distance and the
        // controller array, whose results were not tested on their own.
        if (!chunk.IsOk()) reason = "controller templates damaged";
    }
    if (reason != nullptr) {
        GeometryLog("eDynamicModelTemplate: %s", reason);
        chunk.Skip();
        return false;
    }
    const bool ended = chunk.End();
    // Runs after the last field is in, because it needs the mesh handle, the aim settings and the
    // override names together.
    Initialise(pool, 0);
    return ended;
}

eDynamicMesh* eDynamicModelTemplate::GetMesh() const { return eDynamicMesh::Cast(mesh.Get()); }

// Binds the loaded data to the mesh. It rebuilds what is derived from the mesh, so it can run
// again after the mesh or the override names change.
void eDynamicModelTemplate::Initialise(cMemPool* pool, uint32_t) {
    InstallPhysicsModelCalls();  // binding a template looks shapes up through them
    for (uint32_t i = 0; i < controllerTemplates.GetCount(); ++i) {
        if (ePhysicsControllerTemplate* t = GetControllerTemplate(int32_t(i))) t->SetMesh(mesh);
    }
    // Chunks before version 16 carry no default controller template, so a keyframed one is made
    // with this template as its owner. The cast on the next use covers the case where none could
    // be made.
    if (GetDefaultControllerTemplate() == nullptr) {
        defaultControllerTemplate.Set(CreateInPool<eKeyframedControllerTemplate>(pool, this));
    }
    if (ePhysicsControllerTemplate* t = GetDefaultControllerTemplate()) t->SetMesh(mesh);

    cObject* meshObject = mesh.Get();
    eDynamicMesh* loaded = eDynamicMesh::Cast(meshObject);
    if (meshObject == nullptr || loaded == nullptr) {
        // Aim settings belong to the aim nodes of a mesh by index; without a mesh there is nothing
        // to match them to.
        aimSettings.Clear();
        return;
    }
    // Resizing to the node count of a placeholder could throw away settings just read, so they
    // stay as stored, and the override bones are not looked up either.
    if ((loaded->flags & cObject::kPlaceholder) != 0) {
        return;
    }
    // Setting i belongs to aim node i. With five stored settings and a mesh of three aim nodes,
    // the last two go. The names are taken from the mesh on each run because the settings do not
    // save them.
    if (aimSettings.Resize(uint32_t(loaded->aimNodes.GetCount()))) {
        for (uint32_t i = 0; i < aimSettings.GetCount(); ++i) {
            if (auto* settings = eDynamicModelLookAtTemplate::Cast(aimSettings.GetElement(i))) {
                settings->nodeName = loaded->aimNodes[int32_t(i)].name;
            }
        }
    }
    if (overrideBones.Resize(overrideNames.GetCount())) {
        for (int32_t i = 0; i < overrideNames.GetCount(); ++i) {
            // Entry i keeps the place of name i, also when no bone is found, since models pair
            // their overrides with this array by index. UpdateAnimation passes over indices of 0
            // and below.
            overrideBones[i] = int16_t(loaded->FindBone(overrideNames[i], 0));
        }
    }
}

namespace {

// Hands the visit on to each element that is present, naming self as its parent; null elements are
// passed over.
void VisitOwned(const cObjectArray& array, cBase* self, uint32_t mask, cVisitCallback callback, void* context,
                void* context2) {
    for (uint32_t i = 0; i < array.GetCount(); ++i) {
        if (cBase* element = array.GetElement(i)) element->VisitReferences(mask, self, callback, context, context2);
    }
}

}  // namespace

void eDynamicModelTemplate::VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                                            void* context2) {
    // The base part is visited under the caller's parent, while the references held here are
    // reported with this template as their parent.
    eDynamicGeomTemplate::VisitReferences(mask, parent, callback, context, context2);
    VisitHandle(mesh, mask, this, callback, context, context2);
    VisitHandles(skins.data, skins.GetCount(), mask, this, callback, context, context2);
    VisitOwned(aimSettings, this, mask, callback, context, context2);
    VisitOwned(controllerTemplates, this, mask, callback, context, context2);
    if (cBase* t = defaultControllerTemplate.Get()) t->VisitReferences(mask, this, callback, context, context2);
}

// Another type, or null, leaves this template unchanged. The bone indices are taken over along
// with the names and the mesh they were looked up in, so they still agree without a new
// Initialise.
void eDynamicModelTemplate::CopyFrom(const cBase* other) {
    const eDynamicModelTemplate* source = Cast(other);
    if (source == nullptr) {
        return;
    }
    eDynamicGeomTemplate::CopyFrom(source);
    fadeDistance = source->fadeDistance;
    nearDistance = source->nearDistance;
    shadowExtrusionLength = source->shadowExtrusionLength;
    partialSlotCount = source->partialSlotCount;
    entitySwitch = source->entitySwitch;
    ownTintSwitch = source->ownTintSwitch;
    mesh = source->mesh;
    skins = source->skins;
    overrideNames = source->overrideNames;
    overrideBones = source->overrideBones;
    aimSettings.CopyFrom(source->aimSettings);
    controllerTemplates.CopyFrom(source->controllerTemplates);
    defaultControllerTemplate.Assign(source->defaultControllerTemplate);
}

const eDynamicModelLookAtTemplate* eDynamicModelTemplate::GetAimSettings(int32_t index) const {
    // The sign is tested before the cast, as -1 would otherwise turn into a huge unsigned index.
    if (index < 0 || uint32_t(index) >= aimSettings.GetCount()) return nullptr;
    return eDynamicModelLookAtTemplate::Cast(aimSettings.GetElement(uint32_t(index)));
}

ePhysicsControllerTemplate* eDynamicModelTemplate::GetControllerTemplate(int32_t index) const {
    if (index < 0 || uint32_t(index) >= controllerTemplates.GetCount()) return nullptr;
    return ePhysicsControllerTemplate::Cast(controllerTemplates.GetElement(uint32_t(index)));
}

ePhysicsControllerTemplate* eDynamicModelTemplate::GetDefaultControllerTemplate() const {
    return ePhysicsControllerTemplate::Cast(defaultControllerTemplate.Get());
}

int32_t eDynamicModelTemplate::GetShapeCount() const {
    const eDynamicMesh* loaded = GetMesh();
    // Without a mesh the count is 0, so a loop over the shapes simply does not run.
    return loaded != nullptr ? int32_t(loaded->shapes.GetCount()) : 0;
}

const cBase* eDynamicModelTemplate::GetShape(int32_t index) const {
    const eDynamicMesh* loaded = GetMesh();
    if (loaded == nullptr || index < 0 || uint32_t(index) >= loaded->shapes.GetCount()) return nullptr;
    return loaded->shapes.GetElement(uint32_t(index));
}
