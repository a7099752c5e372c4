/*
 * Puts a whole interface into the 3D scene as a flat rectangle. The template holds the dimensions
 * and the activation event; each gcUIGeom owns the interface itself and looks its template up when
 * it needs it. Submit decides whether the geometry is visible and queues an item with its opacity,
 * and Draw later reads camera and opacity back from that item. Both rely on the world matrix,
 * which Update refreshes after the dialogs have run.
 */
#include "game/ui/gcUIGeom.h"

#include "cCore/cChunkReader.h"
#include "cCore/cChunkWriter.h"
#include "cCore/cTypeTable.h"
#include "engine/video/eCamera.h"
#include "engine/video/eRenderQueue.h"
#include "game/script/gcExpression.h"
#include "game/script/gcScriptFrame.h"
#include "game/ui/gcUIDialog.h"

#include <algorithm>
#include <cmath>

BRZ_IMPLEMENT_CLASS(gcUIGeomTemplate, eDynamicGeomTemplate, TypeId::gcUIGeomTemplate);
BRZ_IMPLEMENT_CLASS(gcUIGeom, eDynamicGeom, TypeId::gcUIGeom);

// ---- Template ----

void gcUIGeomTemplate::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    eDynamicGeomTemplate::Write(stream);
    // Read takes these fields in exactly this order, so a changed order or an added field needs a
    // new kVersion.
    chunk.WriteInt32(width);
    chunk.WriteInt32(height);
    chunk.WriteFloat(size);
    activation.Write(stream);
    chunk.End();
}

bool gcUIGeomTemplate::Read(cObjectStream& stream, cMemPool* pool) {
    cChunkReader chunk;
    if (!chunk.BeginVersion(stream, kVersion, "gcUIGeomTemplate")) return false;
    bool ok = eDynamicGeomTemplate::Read(stream, pool);
    width = chunk.ReadInt32();
    height = chunk.ReadInt32();
    size = chunk.ReadFloat();
    // The call stands before ok so that it still runs after an earlier failure; End below does the
    // same and closes the chunk either way.
    ok = activation.Read(stream, pool) && ok;
    ok = chunk.End() && ok;
    Initialise(pool, 1);
    return ok;
}

void gcUIGeomTemplate::VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                                       void* context2) {
    cObject::VisitReferences(mask, parent, callback, context, context2);
    VisitOperand(&activation, mask, this, callback, context, context2);
}

void gcUIGeomTemplate::CopyFrom(const cBase* other) {
    const gcUIGeomTemplate* source = Cast(other);
    if (source == nullptr || source == this) return;
    // The whole base, its stored distance with it: a copy writes the same bytes.
    eDynamicGeomTemplate::CopyFrom(source);
    visibleDistance = source->visibleDistance;
    width = source->width;
    height = source->height;
    size = source->size;
    activation.CopyFrom(&source->activation);
}

cType* gcUIGeomTemplate::GetInstanceType() const {
    return gcUIGeom::GetStaticType();
}

float gcUIGeomTemplate::GetUnitScale() const {
    // One factor serves both directions, so the height follows from the width: 640 x 480 with size
    // 1 gives 1/640, and the rectangle is 0.75 world units high.
    return width > 0 && height > 0 ? size / static_cast<float>(width) : 0.0f;
}

// ---- Geometry ----

gcUIGeom::~gcUIGeom() {
    // Hiding comes first, because the second call deletes just the dialogs that are closed by
    // then.
    ui.HideAllDialogs();
    ui.DeleteClosedDialogs();
}

void gcUIGeom::Write(cObjectStream& stream) const {
    WriteDynamicGeomForm(*this, stream);
}

bool gcUIGeom::Read(cObjectStream& stream, cMemPool* pool) {
    return ReadDynamicGeomForm(*this, stream, pool, "gcUIGeom");
}

void gcUIGeom::Initialise(cMemPool*, uint32_t) {
    const gcUIGeomTemplate* t = GetTemplate();
    if (t == nullptr) return;
    // A size of 1 gives about 0.707. The transform is marked dirty only if the value differs, so
    // repeated calls cost no update.
    const float wanted = std::sqrt(2.0f) * t->size / 2.0f;
    if (wanted != radius) {
        radius = wanted;
        SetFlags(geomflags::TransformDirty, 0);
    }
}

void gcUIGeom::CopyFrom(const cBase* other) {
    const gcUIGeom* source = Cast(other);
    if (source == nullptr || source == this) return;
    eDynamicGeom::CopyFrom(source);
    ui.CopyFrom(&source->ui);
}

float gcUIGeom::DistanceFade(float distance, float visibleDistance) {
    if (distance <= visibleDistance + 1.0f) return 1.0f;
    // With a visible distance of 1000 the result is 1 at 1001, 0.5 at 1002 and 0 from 1003 on.
    return std::max(0.0f, 1.0f - (distance - visibleDistance - 1.0f) / 2.0f);
}

void gcUIGeom::Submit(const eSubmitArgs& args) {
    if (args.stamp == visitStamp) return;
    // The stamp is taken before the other tests, so a second call with it returns at once even if
    // the first queued nothing.
    visitStamp = args.stamp;
    const gcUIGeomTemplate* t = GetTemplate();
    // Special passes (shadows, reflections) draw no interfaces.
    if (t == nullptr || lodScale == 0.0f || args.overrideCount != 0 || args.overrides != nullptr) return;
    eRenderQueue* queue = args.queue;
    if (queue == nullptr || (queue->passMask & kPassBits) == 0 || queue->count >= kQueueLimit) return;
    const float distance = args.camera != nullptr ? args.camera->GetLodDistance(worldMatrix.translation) : 0.0f;
    const float fade = DistanceFade(distance, t->visibleDistance);
    if (!(fade > 0.0f)) return;
    // The opacities multiply: argument 1, lodScale 0.5 and fade 0.5 queue 0.25. The unscaled
    // argument travels beside it.
    static_cast<void>(queue->Add(nullptr, nullptr, queue->passMask & kPassBits, kItemFlags, args.camera, this, 0,
                                 distance, args.argument * lodScale * fade, args.argument));
}

cTransform gcUIGeom::GetDrawTransform(float unitScale) const {
    cTransform transform = worldMatrix;
    // The axes alone are scaled; the translation stays in world units, so the rectangle keeps its
    // place.
    transform.rotation.row0.Scale(unitScale);
    transform.rotation.row1.Scale(unitScale);
    transform.rotation.row2.Scale(unitScale);
    return transform;
}

void gcUIGeom::Draw(const void* queued) {
    const auto* item = static_cast<const eRenderQueueItem*>(queued);
    const gcUIGeomTemplate* t = GetTemplate();
    if (item == nullptr || t == nullptr) return;
    const float unit = t->GetUnitScale();
    // Written as a negation, the test also stops a size that is not a number.
    if (!(unit > 0.0f)) return;
    // GetDrawTransform copies the world matrix, so a pending change has to be applied before it.
    if (IsDirty()) UpdateTransform();
    const float w = static_cast<float>(t->width);
    const float h = static_cast<float>(t->height);
    // The origin is the centre: 640 x 480 gives (-320, -240, 640, 480).
    const float area[4] = {-w / 2.0f, -h / 2.0f, w, h};
    ui.Draw(item->camera, GetDrawTransform(unit), area, item->opacity);
}

void gcUIGeom::OnAddedToScene() {
    gcUIGeomTemplate* t = GetTemplate();
    if (t == nullptr) return;
    gcUICurrentScope current(&ui);
    gcEventContext context;
    context.initiator = owner;
    context.eventHandled = 1;
    static_cast<void>(RunUIList(&t->activation.list, context, 0.0f, 0.0f, 0.0f, 0.0f));
}

void gcUIGeom::Update(int32_t ticks) {
    static_cast<void>(ui.Update(ticks));
    if (IsDirty()) UpdateTransform();
}
