/*
 * Keeps a model instance's bones, collision bodies, controllers and skin in step with its
 * template's mesh and with the physics broad phase. Initialise is the centre: it takes the model
 * out of the world, sizes the arrays from the mesh, fills in the bodies, binds the controllers and
 * puts the model back. The broad phase is handed pointers into the bodies array, so ReleaseBodies
 * has to run before that array is replaced. Skin, variant and part set form a chain in which the
 * later two are looked up through the skin. Physics reaches models through a table of plain
 * functions that the constructor installs.
 */
#include "engine/geometry/eDynamicModel.h"

#include "cCore/cChunkReader.h"
#include "cCore/cChunkWriter.h"
#include "cCore/cFloatConvert.h"
#include "cCore/cObjectStream.h"
#include "cCore/cTypeTable.h"
#include "engine/geometry/eDynamicMesh.h"
#include "engine/geometry/eDynamicModelTemplate.h"
#include "engine/geometry/eGeomShapeQuery.h"
#include "engine/geometry/eGeometryLog.h"
#include "engine/geometry/eLightGrid.h"
#include "engine/geometry/eModelSkinning.h"
#include "engine/geometry/eSkin.h"
#include "engine/physics/eKeyframedController.h"
#include "engine/physics/ePhysicsWorld.h"
#include "engine/physics/eMeshShape.h"
#include "engine/physics/eShape.h"
#include "engine/video/eCamera.h"
#include "engine/video/materials/eMaterial.h"
#include "engine/world/eSurfaceSet.h"
#include "engine/world/eWorldSeam.h"

#include <algorithm>

float eDynamicModel::fadeInRate = 0.01f;
float eDynamicModel::fadeOutRate = 0.01f;

void eDynamicModel::SetBlendRates(int32_t ticksPerFrame) {
    // The sum is five frames' worth of ticks: 20 ticks a frame give 1 / (20 + 80) = 0.01, which
    // equals the starting value of both rates. ticksPerFrame is the divisor and must be above
    // zero.
    const float rate = 1.0f / float(ticksPerFrame + 4 * ticksPerFrame);
    fadeInRate = rate;
    fadeOutRate = rate;
}

namespace {

bool ModelHasScene(const eDynamicModel* model) { return model->scene != nullptr; }
eCollisionBody* ModelFindBody(eDynamicModel* model, const cNameKey& name) { return model->FindBody(name); }
cArray<eCollisionBody>* ModelBodies(eDynamicModel* model) { return &model->bodies; }
bool ModelInRoom(eDynamicModel* model) { return model->GetRoom() != nullptr; }
void ModelUpdateTransform(eDynamicModel* model) {
    // A clean transform is left alone, so repeated calls between two moves cost only the test.
    if (model->IsDirty()) model->UpdateTransform();
}
void ModelTransform(eDynamicModel* model, cTransform* out) { *out = model->GetWorldMatrix(); }
void ModelSetBodyOwner(eDynamicModel* model, eCollisionBody* body, ePhysicsController* controller, uint16_t bits) {
    model->SetBodyOwner(body, controller, bits);
}
ePhysicsController* ModelDefaultOwner(eDynamicModel* model) { return model->GetDefaultController(); }
cBase* ModelOwningObject(eDynamicModel* model) { return model->owner; }
bool ModelIsCollidable(const eDynamicModel* model) { return (model->flags & geomflags::Collidable) != 0; }

void GeomWorldMatrix(cBase* geometry, cTransform* out) {
    if (eGeom* geom = eGeom::Cast(geometry)) {
        *out = geom->GetWorldMatrix();
    } else {
        out->SetIdentity();
    }
}
uint32_t GeomSerial(const cBase* geometry) {
    const eGeom* geom = eGeom::Cast(geometry);
    // Serial 0 is the answer for an object that is no geometry.
    return geom != nullptr ? geom->serial : 0;
}
cObjectHandle GeomSurface(cBase* geometry, uint32_t key) {
    cObjectHandle surface;
    // When the cast fails the handle is returned as it was constructed, so the caller gets a
    // handle in either case.
    if (eGeom* geom = eGeom::Cast(geometry)) geom->GetSurface(&surface.value, key);
    return surface;
}
cObjectHandle ModelSurface(eDynamicModel* model, uint32_t key) { return GeomSurface(model, key); }
eShape* MeshShape(cObject* meshObject, const cNameKey& name) {
    const eDynamicMesh* mesh = eDynamicMesh::Cast(meshObject);
    if (mesh == nullptr) return nullptr;
    for (uint32_t i = 0; i < mesh->shapes.GetCount(); ++i) {
        // Elements that are not an eShape are passed over, and the first shape with an equal name
        // wins.
        eShape* shape = eShape::Cast(mesh->shapes.GetElement(i));
        if (shape != nullptr && shape->name.IsEqual(name)) return shape;
    }
    return nullptr;
}

void BodyMatrix(cBase* geometry, int32_t part, cTransform* out) {
    const eDynamicModel* model = eDynamicModel::Cast(geometry);
    // GetBodyMatrix leaves out untouched when it returns false, so identity is written here; the
    // caller gets a defined matrix for a wrong class and for a part number out of range alike.
    if (model == nullptr || !model->GetBodyMatrix(part, out)) out->SetIdentity();
}
const cBase* GeomParent(const cBase* geometry) {
    const eDynamicGeom* geom = eDynamicGeom::Cast(geometry);
    return geom != nullptr ? geom->parent : nullptr;
}

eDynamicModel* AsDynamicModel(cBase* geometry) { return eDynamicModel::Cast(geometry); }
cBase* ModelAsGeometry(eDynamicModel* model) { return model; }
ePhysicsController* GeomController(const cBase* geometry) {
    const eDynamicModel* model = eDynamicModel::Cast(geometry);
    return model != nullptr ? model->GetActiveController() : nullptr;
}
void ModelPlace(eDynamicModel* model, eScene** outScene, eRoom** outRoom) {
    *outScene = model->scene;
    *outRoom = model->room;
}

cVector3 Zero() { return cVector3{0.0f, 0.0f, 0.0f, 0.0f}; }

// A new controller of the template's kind, bound to model; null when the kind has no factory.
ePhysicsController* CreateController(cMemPool* pool, eDynamicModel* model, ePhysicsControllerTemplate* t) {
    cType* type = t->GetControllerType();
    cBase* made = (type != nullptr && type->factory != nullptr) ? type->factory(pool, model) : nullptr;
    ePhysicsController* controller = ePhysicsController::Cast(made);
    // The cast gives null both when nothing was made and when the object made is not a physics
    // controller. The second kind is deleted here; deleting null does nothing.
    if (controller == nullptr) delete made;
    return controller;
}

// The controller to keep for t: existing when made from t, else a new one
// (null when t is null or has no kind); *replace tells whether it changed.
ePhysicsController* ControllerFor(cMemPool* pool, eDynamicModel* model, ePhysicsControllerTemplate* t,
                                  ePhysicsController* existing, bool* replace) {
    *replace = true;
    if (t == nullptr) return nullptr;
    // The test is for the same template object, not the same kind: a different template gets a new
    // controller even when both would make the same class.
    if (existing != nullptr && existing->controllerTemplate == t) {
        *replace = false;
        return existing;
    }
    return CreateController(pool, model, t);
}

void BindController(cMemPool* pool, eDynamicModel* model, ePhysicsControllerTemplate* t,
                    ePhysicsController* controller) {
    // Called for kept controllers as well as new ones, because Initialise has rebuilt the bodies
    // and each controller has to set itself up against them again. The template and model are set
    // first so that they are in place when the controller's own Initialise runs.
    if (controller == nullptr) return;
    controller->controllerTemplate = t;
    controller->model = model;
    controller->Initialise(pool, 1);
}

}  // namespace

void InstallPhysicsModelCalls() {
    static bool installed = false;
    // Each model's constructor calls this function, so the table is filled by the time the first
    // model exists; later calls stop here.
    if (installed) return;
    installed = true;
    ePhysicsModelCalls calls;
    calls.hasScene = &ModelHasScene;
    calls.findBody = &ModelFindBody;
    calls.getBodies = &ModelBodies;
    calls.isInRoom = &ModelInRoom;
    calls.updateTransform = &ModelUpdateTransform;
    calls.getTransform = &ModelTransform;
    calls.setBodyOwner = &ModelSetBodyOwner;
    calls.getDefaultOwner = &ModelDefaultOwner;
    calls.getOwningObject = &ModelOwningObject;
    calls.isCollidable = &ModelIsCollidable;
    calls.getGeomWorldMatrix = &GeomWorldMatrix;
    calls.getGeomSerial = &GeomSerial;
    calls.getGeomSurface = &GeomSurface;
    calls.getModelSurface = &ModelSurface;
    calls.findMeshShape = &MeshShape;
    calls.getBodyMatrix = &BodyMatrix;
    calls.getGeomParent = &GeomParent;
    calls.asDynamicModel = &AsDynamicModel;
    calls.modelAsGeometry = &ModelAsGeometry;
    calls.getGeomController = &GeomController;
    calls.getModelPlace = &ModelPlace;
    SetPhysicsModelCalls(calls);
}

cVector3& ShadowLightDirection() {
    // A function-local static is built on first use, so the direction is valid even for a caller
    // that runs during static initialisation. The returned reference lets callers change it in
    // place.
    static cVector3 direction{0.0f, 0.0f, -1.0f, 0.0f};
    return direction;
}

void SetShadowLightHeadingPitch(float headingDegrees, float pitchDegrees) {
    ShadowLightDirection().SetFromHeadingPitch(headingDegrees, pitchDegrees);
}

eDynamicModel::eDynamicModel(cBase* owner) : eDynamicGeom(owner) { InstallPhysicsModelCalls(); }

BRZ_IMPLEMENT_CLASS(eDynamicModel, eDynamicGeom, TypeId::eDynamicModel);

// The order matters: children detach while the bones still exist, then the bodies leave the broad
// phase, and only then go the controllers that the bodies' owner pointers refer to.
eDynamicModel::~eDynamicModel() {
    // While the bones are still this model's: a child whose transform is pending
    // leaves through its bone, not through the base class's world matrix.
    while (firstChild != nullptr) firstChild->Detach();
    ReleaseBodies();
    ReleaseInstanceColours();
    controllers.Clear();
    defaultController.Clear();
}

eDynamicModelTemplate* eDynamicModel::GetTemplate() const {
    return eDynamicModelTemplate::Cast(static_cast<cBase*>(geomTemplate));
}

eDynamicMesh* eDynamicModel::GetMesh() const {
    const eDynamicModelTemplate* t = GetTemplate();
    eDynamicMesh* mesh = t != nullptr ? t->GetMesh() : nullptr;
    // A placeholder mesh counts as no mesh, so Initialise takes its empty path for it just as it
    // does when there is no template.
    return (mesh != nullptr && (mesh->flags & cObject::kPlaceholder) == 0) ? mesh : nullptr;
}

eKeyframedController* eDynamicModel::GetDefaultController() const {
    return eKeyframedController::Cast(defaultController.Get());
}

// ---- Stored form ----

void eDynamicModel::Write(cObjectStream& stream) const {
    // The order inside the chunk is base class data, instanceValue, instance colours. Read takes
    // them in the same order, so a change here needs the same change there and a new kVersion.
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    eDynamicGeom::Write(stream);
    chunk.WriteUInt32(instanceValue);
    WriteInstanceColours(stream);
    chunk.End();
}

bool eDynamicModel::Read(cObjectStream& stream, cMemPool* pool) {
    eGeomReadScope scope("eDynamicModel", stream);
    cChunkReader chunk;
    if (!chunk.Begin(stream, kVersion, 0)) {
        return false;
    }
    // Versions 2 and 3 are accepted. The limits are tested before anything is read, because the
    // layout of other versions is not known here.
    if (chunk.version < 2 || chunk.version > kVersion) {
        GeometryLog("eDynamicModel: version %u unknown, skipped", chunk.version);
        chunk.Skip();
        return false;
    }
    // Each step runs only when the one before it succeeded, since after a failed read the stream
    // may stand anywhere within the chunk.
    bool ok = eDynamicGeom::Read(stream, pool);
    // A version 2 chunk holds no instanceValue, so the member keeps what it had, which is 0 in a
    // newly made model.
    if (ok && chunk.version >= 3) instanceValue = chunk.ReadUInt32();
    if (ok) ok = ReadInstanceColours(stream, pool);
    if (!ok) {
        GeometryLog("eDynamicModel: chunk damaged");
        chunk.Skip();
        return false;
    }
    return chunk.End();
}

// ---- Initialise ----

void eDynamicModel::LeaveWorld() {
    // The active controller is found by index in controllers, so this has to happen before that
    // array is cleared or refilled.
    if (ePhysicsController* active = GetActiveController()) active->RemoveFromWorld(this);
    ReleaseBodies();
}

void eDynamicModel::ReleaseBodies() {
    ePhysicsWorld* world = GetPhysicsWorld();
    if (world == nullptr) return;
    bool linked = false;
    for (int32_t i = 0; i < bodies.GetCount(); ++i) {
        eCollisionBody& body = bodies[i];
        // A body with neither a node nor a pair ring is not linked into the broad phase, so there
        // is nothing to remove. This also makes a second call harmless.
        if (body.node == nullptr && body.pairRing == nullptr) continue;
        linked = true;
        world->broadPhase.RemoveBody(&body);
    }
    // Done once after the loop rather than per body, and skipped when no body was linked.
    if (linked) world->ClearControllerEntries(this);
}

void eDynamicModel::RejoinWorld() {
    ePhysicsWorld* world = GetPhysicsWorld();
    // A model that is not collidable inserts no bodies, yet its active controller still joins the
    // world below.
    if (world != nullptr && (flags & geomflags::Collidable) != 0) {
        for (int32_t i = 0; i < bodies.GetCount(); ++i) world->broadPhase.InsertBody(&bodies[i]);
    }
    if (ePhysicsController* active = GetActiveController()) active->AddToWorld(this);
}

void eDynamicModel::ResetArrays() {
    bones.Clear();
    layers.Clear();
    partialSlots.Clear();
    aimRecords.Clear();
    overrides.Clear();
    floatTrackValues.Clear();
    partStamps.Clear();
    controllers.Clear();
    bodies.Clear();
    pose.Clear();
    layerCount = 0;
    // The index would otherwise refer into the controllers array that was just emptied.
    activeController = -1;
}

void eDynamicModel::SizeWorkBlocks(const eDynamicMesh& mesh) {
    // A mesh with 40 inverse binds still gets 255 matrices, one with 300 gets 300.
    const uint32_t matrices = std::max<uint32_t>(kLeastSkinMatrices, uint32_t(mesh.inverseBinds.GetCount()));
    (void)skinMatrices.Resize(int32_t(matrices));
    // The block is sized for the largest single morphing part, not for the sum. Parts of 1200 and
    // 3500 vertices give 3500, and at 16 bytes each 56000 bytes; without any morphing part it is
    // 3000 vertices, or 48000 bytes.
    uint32_t morphVertices = kLeastMorphVertices;
    if (mesh.geometry != nullptr) {
        for (uint32_t p = 0; p < kMeshPartSlots; ++p) {
            uint32_t first = 0, count = 0;
            if (mesh.geometry->parts[p].morphCount > 0 && SkinnedPartRange(mesh.geometry->parts[p], &first, &count)) {
                morphVertices = std::max(morphVertices, count);
            }
        }
    }
    (void)morphWork.Resize(int32_t(morphVertices * 16));
    // Hull vertices come in three groups by how many bones move them, and the position block holds
    // them all: 1500 + 900 + 100 gives 2500, above the least size of 2000. Facing takes one entry
    // a triangle and the silhouette one an edge.
    uint32_t hullVertices = kLeastHullVertices, hullEdges = kLeastHullEdges, hullTriangles = kLeastHullTriangles;
    if (const eShadowHull* hull = mesh.shadowHull) {
        hullVertices = std::max(hullVertices, hull->rigidCount + hull->oneBoneCount + hull->twoBoneCount);
        hullEdges = std::max(hullEdges, hull->edgeCount);
        hullTriangles = std::max(hullTriangles, hull->triangleCount);
    }
    (void)hullPositions.Resize(int32_t(hullVertices));
    (void)hullFacing.Resize(int32_t(hullTriangles));
    (void)hullSilhouette.Resize(int32_t(hullEdges));
}

// May run again on a live model, for example after the mesh has changed. Without a mesh it empties
// the model and returns early; otherwise it sizes the arrays, resets the animation state, sets up
// bodies, then controllers, and rejoins the world last.
void eDynamicModel::Initialise(cMemPool* pool, uint32_t flag) {
    eDynamicModelTemplate* t = GetTemplate();
    eDynamicMesh* mesh = GetMesh();
    CreateInstanceColours(pool, flag);
    // Must come before any array below changes: the broad phase still holds pointers to the old
    // bodies, and the active controller is still found through the old controllers array.
    LeaveWorld();
    if (mesh == nullptr) {
        // A radius of -1 marks a model without a mesh. The transform is marked dirty only when the
        // radius really changes, and the call names eGeom directly, so it goes past this class's
        // SetFlags with its collidable handling.
        if (radius != -1.0f) {
            radius = -1.0f;
            eGeom::SetFlags(geomflags::TransformDirty, 0);
        }
        materialFlags = 0;
        ResetArrays();
        defaultController.Clear();
        dynamicFlags |= dynamicflags::PoseDirty;
        return;
    }
    // From here on t is not null, because GetMesh returns a mesh only through the template.
    const int32_t boneCount = mesh->skeleton.GetCount();
    (void)bones.Resize(boneCount);
    (void)pose.Resize(boneCount);
    if (radius != mesh->radius) {
        radius = mesh->radius;
        eGeom::SetFlags(geomflags::TransformDirty, 0);
    }
    (void)layers.Resize(kLayerCount);
    (void)partialSlots.Resize(int32_t(std::min(t->partialSlotCount, eDynamicModelTemplate::kMaxPartialSlots)));
    (void)aimRecords.Resize(mesh->aimNodes.GetCount());
    (void)overrides.Resize(t->overrideNames.GetCount());
    (void)floatTrackValues.Resize(int32_t(mesh->morphSlotCount));
    (void)controllers.Resize(t->controllerTemplates.GetCount());
    bodies.Clear();
    (void)bodies.Resize(int32_t(mesh->shapes.GetCount()));
    SizeWorkBlocks(*mesh);

    ComposeBindPose(*mesh);
    StopAnimations();
    // Partial slots, aim records and overrides are assigned their defaults explicitly, so a
    // repeated Initialise starts without anything from the earlier run.
    for (int32_t i = 0; i < partialSlots.GetCount(); ++i) partialSlots[i] = ePartialSlot{};
    for (int32_t i = 0; i < aimRecords.GetCount(); ++i) aimRecords[i] = eAimRecord{};
    for (int32_t i = 0; i < overrides.GetCount(); ++i) overrides[i] = eBoneOverride{};

    // Skin stamps are kept only for a mesh that carries source vertices, and for no more than
    // kMeshPartSlots parts.
    const bool cpuSkinned = mesh->geometry != nullptr && mesh->geometry->sourceVertexCount != 0;
    if (cpuSkinned) (void)partStamps.Resize(int32_t(std::min(mesh->partCount, kMeshPartSlots)));
    else partStamps.Clear();
    // This bit decides what attached models do: a child tinted by the light grid copies this
    // model's colour in UpdateTransform unless the bit is set.
    if (t->ownTintSwitch != 0) dynamicFlags |= modelflags::OwnTint;

    // Bodies first, so that controllers find them by their shapes' names and
    // the default controller binds the model's array.
    const bool collidable = (flags & geomflags::Collidable) != 0;
    for (int32_t i = 0; i < bodies.GetCount(); ++i) {
        eCollisionBody& body = bodies[i];
        // SetBodyOwner clears the same two bits when a body returns to the default controller, so
        // each body starts out in that state.
        body.flags &= uint16_t(~(eCollisionBody::kContacts | eCollisionBody::kPairTest));
        body.model = this;
        if (collidable) body.ResetBounds();
        body.flags |= eCollisionBody::kNoPairSearch;
        body.shape = eShape::Cast(mesh->shapes.GetElement(uint32_t(i)));
        body.partIndex = uint8_t(i);
        // Bodies marked kPartGroup are skipped when UpdateCollisionBodiesForSkin hands out
        // surfaces: a mesh shape does not get one surface for the whole body.
        if (body.shape != nullptr && body.shape->IsKindOf(eMeshShape::GetStaticType())) {
            body.flags |= eCollisionBody::kPartGroup;
        }
    }
    for (uint32_t i = 0; i < controllers.GetCount(); ++i) {
        ePhysicsControllerTemplate* ct = t->GetControllerTemplate(int32_t(i));
        bool replace = false;
        ePhysicsController* c =
            ControllerFor(pool, this, ct, ePhysicsController::Cast(controllers.GetElement(i)), &replace);
        // A kept controller already sits in its slot, so only a changed one, which may be null, is
        // stored.
        if (replace) controllers.SetElement(i, c);
        BindController(pool, this, ct, c);
    }
    {
        ePhysicsControllerTemplate* dt = t->GetDefaultControllerTemplate();
        bool replace = false;
        ePhysicsController* c =
            ControllerFor(pool, this, dt, ePhysicsController::Cast(defaultController.Get()), &replace);
        if (replace) defaultController.Set(c);
        BindController(pool, this, dt, c);
    }
    // Set only now because the default controller may just have been replaced above. It is null
    // when the template names none or its kind has no factory.
    for (int32_t i = 0; i < bodies.GetCount(); ++i) bodies[i].owner = GetDefaultController();
    dynamicFlags |= dynamicflags::PoseDirty;
    // Last, when bodies have their shapes and owners. activeController was not reset on this path,
    // so the controller at that index becomes active again if the index is still in range.
    RejoinWorld();
}

// ---- Copy ----

void eDynamicModel::CopyFrom(const cBase* other) {
    // An object of another class leaves this model entirely unchanged.
    const eDynamicModel* source = Cast(other);
    if (source == nullptr) {
        return;
    }
    eDynamicGeom::CopyFrom(source);
    instanceValue = source->instanceValue;
    skin = source->skin;
    variant = source->variant;
    incomingVariant = source->incomingVariant;
    blendLength = source->blendLength;
    blendLeft = source->blendLeft;
    partSet = source->partSet;
    activeController = source->activeController;
    floatTrackMask = source->floatTrackMask;
    layerCount = source->layerCount;
    hullBatch = source->hullBatch;
    bones = source->bones;
    // This model's own bodies may be linked into the broad phase, and the assignment below would
    // overwrite those links.
    ReleaseBodies();
    bodies = source->bodies;
    // The copies are in no node or pair of the world: the links stay the source's.
    for (int32_t i = 0; i < bodies.GetCount(); ++i) {
        eCollisionBody& body = bodies[i];
        body.model = this;
        // The owner must not stay the source's controller. The default controller itself is not
        // copied, so bodies get the one this model already has, or null.
        body.owner = GetDefaultController();
        body.node = nullptr;
        body.ringNext = body.ringPrev = nullptr;
        body.pairRing = nullptr;
        body.flags &= uint16_t(~eCollisionBody::kMoved);
    }
    layers = source->layers;
    partialSlots = source->partialSlots;
    aimRecords = source->aimRecords;
    overrides = source->overrides;
    floatTrackValues = source->floatTrackValues;
    partStamps = source->partStamps;
    pose = source->pose;
    skinMatrices = source->skinMatrices;
    morphWork = source->morphWork;
    hullPositions = source->hullPositions;
    hullFacing = source->hullFacing;
    hullSilhouette = source->hullSilhouette;
    cMemPool* pool = cMemPool::FindOwner(this);
    controllers.Clear();
    // If the resize fails the array stays short, and GetActiveController's range check then
    // answers null for the copied index.
    if (controllers.Resize(source->controllers.GetCount())) {
        for (uint32_t i = 0; i < controllers.GetCount(); ++i) {
            const cBase* controller = source->controllers.GetElement(i);
            cBase* copy = controller != nullptr ? controller->Clone(pool, this) : nullptr;
            // A clone has to drive this model, not the one it was copied from.
            if (ePhysicsController* c = ePhysicsController::Cast(copy)) c->model = this;
            controllers.SetElement(i, copy);
        }
    }
}

// ---- Skins ----

namespace {

eSkin* SkinOf(const cObjectHandle& handle) { return eSkin::Cast(handle.Get()); }

int32_t IndexOf(const cArray<cObjectHandle>& list, const cObjectHandle& handle) {
    // A handle without an object is never looked up, so it cannot match an equally empty entry in
    // the list.
    if (handle.Get() == nullptr) return -1;
    for (int32_t i = 0; i < list.GetCount(); ++i) {
        if (list[i] == handle) return i;
    }
    return -1;
}

uint8_t MaterialSetFlags(const cObjectHandle& setHandle) {
    cObject* object = setHandle.Get();
    const eMaterialSet* set = (object != nullptr && object->IsKindOf(eMaterialSet::GetStaticType()))
                                  ? static_cast<const eMaterialSet*>(object)
                                  : nullptr;
    uint8_t result = 0;
    if (set == nullptr) return 0;
    for (int32_t i = 0; i < set->materials.GetCount(); ++i) {
        // The result is the union of the pass bits of the set's materials; entries that are not an
        // eGeomMtl add nothing.
        if (const eGeomMtl* m = eGeomMtl::Cast(set->materials[i].Get())) result |= m->passMask;
    }
    return result;
}

}  // namespace

int32_t eDynamicModel::GetSkinIndex() const {
    const eDynamicModelTemplate* t = GetTemplate();
    return t != nullptr ? IndexOf(t->skins, skin) : -1;
}

int32_t eDynamicModel::GetSkinVariantIndex() const {
    const eSkin* s = SkinOf(skin);
    // While a blend runs this still gives the variant being left, because SetSkinVariant puts the
    // new one in incomingVariant.
    return s != nullptr ? IndexOf(s->variants, variant) : -1;
}

int32_t eDynamicModel::GetPartSetIndex() const {
    const eSkin* s = SkinOf(skin);
    return s != nullptr ? IndexOf(s->partSets, partSet) : -1;
}

void eDynamicModel::RecomputeMaterialFlags() {
    materialFlags = MaterialSetFlags(variant);
    // During a blend both variants count, so the flags cover the passes of either one.
    if (blendLeft > 0 && incomingVariant.Get() != nullptr) materialFlags |= MaterialSetFlags(incomingVariant);
}

void eDynamicModel::SetSkinVariant(int32_t index, int32_t blendTicks) {
    const eSkin* s = SkinOf(skin);
    // Any index outside the list, -1 for instance, takes the variant off and ends a running blend.
    if (s == nullptr || index < 0 || index >= s->variants.GetCount()) {
        variant = cObjectHandle{};
        incomingVariant = cObjectHandle{};
        blendLength = blendLeft = 0;
        materialFlags = 0;
        return;
    }
    const cObjectHandle chosen = s->variants[index];
    if (blendTicks < 1) {
        incomingVariant = cObjectHandle{};
        blendLength = blendLeft = 0;
        variant = chosen;
    } else {
        // A blend that is interrupted jumps to its goal first. With A blending to B, a request for
        // C makes B the current variant and blends B to C; a request for B finds it already
        // current and ends the blend at once.
        if (incomingVariant.Get() != nullptr) variant = incomingVariant;
        if (chosen == variant) {
            incomingVariant = cObjectHandle{};
            blendLength = blendLeft = 0;
        } else {
            incomingVariant = chosen;
            // The counters are 16 bits wide, so a request for 40000 ticks becomes 32767 rather
            // than wrapping to a negative number.
            blendLength = blendLeft = int16_t(std::min(blendTicks, 32767));
        }
    }
    RecomputeMaterialFlags();
}

void eDynamicModel::UpdateCollisionBodiesForSkin(int32_t partSetIndex) {
    const eSkin* s = SkinOf(skin);
    // An index out of range leaves an empty part set, and the bodies without kPartGroup then get
    // empty surfaces below.
    partSet = (s != nullptr && partSetIndex >= 0 && partSetIndex < s->partSets.GetCount()) ? s->partSets[partSetIndex]
                                                                                          : cObjectHandle{};
    const eSurfaceSet* surfaces = eSurfaceSet::Cast(partSet.Get());
    for (int32_t i = 0; i < bodies.GetCount(); ++i) {
        eCollisionBody& body = bodies[i];
        if ((body.flags & eCollisionBody::kPartGroup) == 0) {
            // -1 stands for a body without a shape; a negative surface index leads to an empty
            // surface in the same way.
            const int32_t index = body.shape != nullptr ? int32_t(body.shape->surfaceIndex) : -1;
            body.surface = surfaces != nullptr && index >= 0 ? surfaces->GetSurface(index) : cObjectHandle{};
        }
        body.ResetBounds();
        body.UpdatePlacement();
    }
}

void eDynamicModel::SetSkin(cObjectHandle skinHandle, int32_t variantIndex, int32_t partSetIndex, int32_t blendTicks) {
    // The skin has to be in place first, since both calls below look up their index in the lists
    // of the current skin.
    skin = skinHandle;
    SetSkinVariant(variantIndex, blendTicks);
    UpdateCollisionBodiesForSkin(partSetIndex);
}

void eDynamicModel::SetSkinByIndex(int32_t skinIndex, int32_t variantIndex, int32_t partSetIndex, int32_t blendTicks) {
    const eDynamicModelTemplate* t = GetTemplate();
    if (t == nullptr || skinIndex < 0 || skinIndex >= t->skins.GetCount()) {
        skin = variant = incomingVariant = partSet = cObjectHandle{};
        blendLength = blendLeft = 0;
        materialFlags = 0;
        return;
    }
    const cObjectHandle handle = t->skins[skinIndex];
    // A handle that leads to no object is passed on as an empty one. SetSkin then finds no skin,
    // so variant and part set end up empty too.
    SetSkin(handle.Get() != nullptr ? handle : cObjectHandle{}, variantIndex, partSetIndex, blendTicks);
}

bool eDynamicModel::IntersectRay(eShapePrimitiveRef* record, const void* ray, void* hit) {
    return GeomShapeIntersectRay(record, ray, hit);
}
bool eDynamicModel::SweepSphere(eShapePrimitiveRef* record, const void* segment, float sphereRadius, void* hit) {
    return GeomShapeSweepSphere(record, segment, sphereRadius, hit);
}
bool eDynamicModel::SweepSpheres(eShapePrimitiveRef* record, int32_t count, const void* first, const void* second,
                                 void* collector) {
    return GeomShapeSweepSpheres(record, count, first, second, collector);
}
bool eDynamicModel::OverlapSpheres(eShapePrimitiveRef* record, int32_t count, const void* list, void* collector) {
    return GeomShapeOverlapSpheres(record, count, list, collector);
}

void eDynamicModel::GetSurface(uint32_t* outHandle, uint32_t index) {
    const eSurfaceSet* surfaces = eSurfaceSet::Cast(partSet.Get());
    *outHandle = surfaces != nullptr ? surfaces->GetSurface(int32_t(index)).value : 0u;
}

// ---- Physics ----

ePhysicsController* eDynamicModel::GetActiveController() const {
    // The upper bound matters as well as -1: after a change of template the controllers array can
    // be shorter than the index remembers.
    if (activeController < 0 || uint32_t(activeController) >= controllers.GetCount()) return nullptr;
    return ePhysicsController::Cast(controllers.GetElement(uint32_t(activeController)));
}

bool eDynamicModel::SetActiveController(const cType* type) {
    ePhysicsController* active = GetActiveController();
    if (active == nullptr && type == nullptr) {
        activeController = -1;
        return true;
    }
    // Types are compared exactly, so a controller of a derived class does not count as the
    // requested one. Asking for the active type again changes nothing.
    if (active != nullptr && active->GetType() == type) return true;
    if (active != nullptr) active->RemoveFromWorld(this);
    // The old controller is out before the search starts. If no controller of the type is found,
    // the result is false and the model is left with no active controller.
    activeController = -1;
    if (type == nullptr) return true;
    for (uint32_t i = 0; i < controllers.GetCount(); ++i) {
        ePhysicsController* c = ePhysicsController::Cast(controllers.GetElement(i));
        if (c != nullptr && c->GetType() == type) {
            // The index is set before AddToWorld, so GetActiveController already returns this
            // controller while it is being added.
            activeController = int32_t(i);
            c->AddToWorld(this);
            return true;
        }
    }
    return false;
}

bool eDynamicModel::GetBodyMatrix(int32_t index, cTransform* out) const {
    if (index < 0 || index >= bodies.GetCount()) return false;
    *out = bodies[index].transform;
    return true;
}

eCollisionBody* eDynamicModel::FindBody(const cNameKey& name) {
    for (int32_t i = 0; i < bodies.GetCount(); ++i) {
        // The first body whose shape has the name is returned. The pointer leads into the bodies
        // array and must not be kept across Initialise or CopyFrom, which refill it.
        if (bodies[i].shape != nullptr && bodies[i].shape->name.IsEqual(name)) return &bodies[i];
    }
    return nullptr;
}

void eDynamicModel::SetBodyOwner(eCollisionBody* body, ePhysicsController* controller, uint16_t bits) {
    // A null controller means handing the body back: the contact and pair test bits go and the
    // default controller takes over. With a controller, bits are only added, so those from an
    // earlier owner remain.
    if (controller == nullptr) {
        body->flags &= uint16_t(~(eCollisionBody::kContacts | eCollisionBody::kPairTest));
        body->owner = GetDefaultController();
    } else {
        body->flags |= bits;
        body->owner = controller;
    }
    if ((flags & geomflags::Collidable) != 0) body->ResetBounds();
}

void eDynamicModel::SetBodiesKeyframed(bool reset) {
    dynamicFlags |= dynamicflags::PoseDirty;
    for (int32_t i = 0; i < bodies.GetCount(); ++i) {
        eCollisionBody& body = bodies[i];
        // Sets kNoPairSearch and clears kMoved in one step, leaving the other flags as they are.
        body.flags = uint16_t((body.flags | eCollisionBody::kNoPairSearch) & ~eCollisionBody::kMoved);
        if (reset) {
            body.linearVelocity = Zero();
            body.angularVelocity = Zero();
        }
    }
    // The active controller is reset whatever the argument was; reset governs only the bodies'
    // velocities.
    if (ePhysicsController* active = GetActiveController()) active->Reset();
}

float eDynamicModel::GetBaseHeight() {
    if (GetMesh() == nullptr) return 0.0f;
    // An active controller's offset is final even when it is zero. The default controller's counts
    // only when it is not zero, and otherwise the height is measured from the shapes.
    if (ePhysicsController* active = GetActiveController()) return active->GetGroundOffset();
    if (ePhysicsController* keyframed = GetDefaultController()) {
        const float height = keyframed->GetGroundOffset();
        if (height != 0.0f) return height;
    }
    const cVector3 up{0.0f, 0.0f, 1.0f, 0.0f};
    // The largest finite float serves as the mark for no shape seen, tested again after the loop.
    float lowest = 3.4028235e38f;
    for (int32_t i = 0; i < bodies.GetCount(); ++i) {
        if (bodies[i].shape == nullptr) continue;
        float low = 0.0f, high = 0.0f;
        bodies[i].shape->ProjectOntoAxis(up, bodies[i].transform, &low, &high);
        lowest = std::min(lowest, low);
    }
    if (lowest == 3.4028235e38f) return 0.0f;
    // The distance from the model's origin down to its lowest point: an origin at z = 5 with the
    // lowest shape point at 4.1 gives 0.9.
    return GetWorldMatrix().translation.z - lowest;
}

void eDynamicModel::SetFlags(uint8_t set, uint8_t clear) {
    const bool was = (flags & geomflags::Collidable) != 0;
    // Clearing wins over setting: with the bit in both masks the model ends up not collidable.
    const bool now = (was || (set & geomflags::Collidable) != 0) && (clear & geomflags::Collidable) == 0;
    // Bodies join or leave the broad phase only on a real change. flags still holds the old value
    // here, because the base class updates it at the very end.
    if (now != was && bodies.GetCount() > 0) {
        ePhysicsWorld* world = GetPhysicsWorld();
        for (int32_t i = 0; i < bodies.GetCount(); ++i) {
            eCollisionBody& body = bodies[i];
            if (now) {
                if (world != nullptr) world->broadPhase.InsertBody(&body);
            } else {
                body.flags &= uint16_t(~eCollisionBody::kMoved);
                if (world != nullptr) world->broadPhase.RemoveBody(&body);
                body.ResetBounds();
            }
        }
        if (!now && world != nullptr) world->ClearControllerEntries(this);
    }
    eDynamicGeom::SetFlags(set, clear);
}

// ---- Bones ----

int32_t eDynamicModel::FindBone(const char* name, int32_t start) {
    const eDynamicMesh* mesh = GetMesh();
    // An empty name is answered with -1 before any lookup, as is a model without a usable mesh.
    if (mesh == nullptr || name == nullptr || name[0] == 0) return -1;
    cNameKey key;
    key.SetText(name);
    key.ComputeHash();
    return mesh->FindBone(key, start);
}

void eDynamicModel::GetBoneMatrix(int32_t index, cTransform& out) {
    // An emptied model keeps its children's bone numbers: those beyond the
    // bones get the world matrix, as a negative index does.
    if (index < 0 || index >= bones.GetCount()) {
        out = GetWorldMatrix();
        return;
    }
    out = bones[index];
}

// ---- Level of detail and tint ----

float eDynamicModel::ComputeLod(eCamera* camera, float factor) {
    const float lod = eDynamicGeom::ComputeLod(camera, factor);
    const eDynamicModelTemplate* t = GetTemplate();
    // The near fade only ever lowers the base value, so a base value of 0 is final. A nearDistance
    // of 0 turns the fade off, as does the camera's flag.
    if (lod == 0.0f || t == nullptr || t->nearDistance == 0.0f || camera == nullptr ||
        (camera->flags & eCamera::kFlagNearFade) != 0) {
        return lod;
    }
    const float d = camera->GetLodDistance(GetWorldMatrix().translation);
    const float n = t->nearDistance, r = scale * radius;
    if (d < n) return 0.0f;
    // The fade runs over one scaled radius beyond the near distance. With n = 10 and r = 4, a
    // distance of 11 gives a quarter of lod, 14 and more give it whole, and below 10 it is 0. The
    // test of r keeps the division from a zero radius.
    if (d < n + r && r > 0.0f) return lod * ((d - n) / r);
    return lod;
}

void eDynamicModel::UpdateTransform() {
    // The base class goes first because the light sample below is taken at
    // worldMatrix.translation, which has to be current.
    eDynamicGeom::UpdateTransform();
    if ((dynamicFlags & modelflags::LightGridTint) == 0) return;
    if (const eDynamicModel* parentModel = Cast(static_cast<cBase*>(parent))) {
        // An attached model takes over its parent's colour whole, alpha included, and skips the
        // grid. A parent with its own tint is not copied; the child then samples for itself.
        if ((parentModel->dynamicFlags & modelflags::OwnTint) == 0) {
            colour = parentModel->colour;
            return;
        }
    }
    // White stands in when there is no room or no grid, so the tint then drifts towards full
    // brightness.
    uint8_t sample[4] = {255, 255, 255, 255};
    bool hasGrid = false;
    if (room != nullptr) {
        if (eWorldServices* world = GetWorldServices()) hasGrid = world->SampleRoomLight(room, worldMatrix.translation, sample);
    }
    // The jump waits for a real sample: without a grid the bit stays set, and the first sample
    // that does arrive is taken at once.
    const bool jump = hasGrid && (dynamicFlags & modelflags::TintJump) != 0;
    // Colour bytes in memory: blue, green, red, alpha; the sample is red, green, blue.
    const int shifts[3] = {16, 8, 0};
    // Alpha is carried over; only the three colour channels are blended.
    uint32_t result = colour & 0xFF000000u;
    for (int c = 0; c < 3; ++c) {
        // The sample is brightened by half and held between 0.2 and 1. A byte of 51 gives 0.3, a
        // byte of 20 gives about 0.12 and is raised to 0.2, and anything from 170 up gives 1.
        const float target = std::max(0.2f, std::min(1.0f, std::max(0.0f, 1.5f * float(sample[c]) / 255.0f)));
        const float current = float((colour >> shifts[c]) & 0xFFu) / 255.0f;
        // Each call closes a twentieth of the gap: from 1.0 towards 0.2 the next value is 0.96.
        // The pace follows the number of transform updates, not elapsed ticks.
        const float next = jump ? target : current + (target - current) * 0.05f;
        const int32_t byte = std::clamp(FloatToInt32(next * 255.0f), 0, 255);
        result |= uint32_t(byte) << shifts[c];
    }
    colour = result;
    if (jump) dynamicFlags &= uint8_t(~modelflags::TintJump);
}
