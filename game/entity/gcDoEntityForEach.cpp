/*
 * Runs one statement list for a series of entities, handing each to a gcIterationScope that runs
 * the body, can stop the walk early and holds the value Evaluate returns. Evaluate takes one of
 * three paths: the players' entities, the active list narrowed by the mouse drag rectangle, or the
 * active list as a whole. The player path runs the body directly, while the other two go through
 * Visit, which applies the filter first. The remaining methods store, copy, traverse and print the
 * settings, and Write and Read must keep the same field order.
 */
#include "game/entity/gcDoEntityForEach.h"

#include "cCore/cChunkWriter.h"
#include "cCore/cTypeTable.h"
#include "engine/audio_input/eInput.h"
#include "engine/audio_input/eInputState.h"
#include "game/entity/gcEntity.h"
#include "game/entity/gcEntityPass.h"
#include "game/flow/gcPlayer.h"
#include "game/flow/gcViewport.h"
#include "game/script/gcIterationScope.h"

BRZ_IMPLEMENT_CLASS(gcDoEntityForEach, gcAction, TypeId::gcDoEntityForEach);

namespace {

// The drag rectangle and the projection share the 2-D units centred on the
// screen with y up; the edges are half-open and a point behind the camera
// is never inside.
struct DragRect {
    float left, top, width, height;
    // With left at -10 and a width of 20, x is inside from -10 up to but not including 10; a zero
    // width or height holds no point.
    bool Contains(float x, float y) const { return left <= x && x < left + width && top <= y && y < top + height; }
};

}  // namespace

gcDoEntityForEach::gcDoEntityForEach(cBase* owner) : gcAction(owner) {}

// ---- Stored form ----

void gcDoEntityForEach::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    gcAction::Write(stream);
    chunk.WriteInt32(filter.kind);
    chunk.WriteInt32(onScreen);
    entityTemplate.Write(stream);
    body.Write(chunk);
    // The categories go last, apart from the filter kind written near the front, and Read takes
    // them back in this order.
    filter.WriteCategories(chunk);
    chunk.End();
}

bool gcDoEntityForEach::Read(cObjectStream& stream, cMemPool* pool) {
    gcNodeChunk chunk;
    if (!chunk.Open(stream, kVersion) || !gcAction::Read(stream, pool)) {
        return chunk.Abandon();
    }
    filter.kind = chunk.ReadInt32();
    onScreen = chunk.ReadInt32();
    bool ok = entityTemplate.Read(stream, pool);
    // The call stands before ok so that it still runs after an earlier part has failed; the other
    // way round would short-circuit and leave this part unread.
    ok = body.Read(chunk) && ok;
    ok = filter.ReadCategories(chunk, "gcDoEntityForEach") && ok;
    return chunk.End() && ok;
}

void gcDoEntityForEach::VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                                        void* context2) {
    gcAction::VisitReferences(mask, parent, callback, context, context2);
    // Members get this node as their parent, while the base call above passes on the parent it was
    // given.
    entityTemplate.VisitReferences(mask, this, callback, context, context2);
    body.VisitReferences(mask, this, callback, context, context2);
    filter.VisitCategories(mask, this, callback, context, context2);
}

void gcDoEntityForEach::CopyFrom(const cBase* other) {
    const gcDoEntityForEach* source = Cast(other);
    if (source == nullptr || source == this) return;
    CopyActionFlags(*source);
    filter.kind = source->filter.kind;
    filter.categories.Assign(source->filter.categories);
    onScreen = source->onScreen;
    entityTemplate.CopyFrom(&source->entityTemplate);
    body.Assign(source->body);
}

gcStatementList* gcDoEntityForEach::GetStatementList(uint32_t) const {
    return const_cast<gcStatementList*>(&body);
}

void gcDoEntityForEach::SetStatementList(uint32_t, gcAction* head) {
    body.SetHead(head);
}

// ---- Running ----

void gcDoEntityForEach::Visit(gcIterationScope& scope, gcEntity* entity, const cBase* wantedTemplate) const {
    if (filter.Passes(*entity, wantedTemplate)) scope.Run(entity, body);
}

float gcDoEntityForEach::Evaluate() {
    gcIterationScope scope;
    if (!scope.IsOpen()) return 0.0f;
    if (filter.kind == kPlayers) {
        for (int32_t i = 0; i < kPlayerCount && !scope.IsStopped(); ++i) {
            cObject* object = GetPlayer(i).entity.Get();
            gcEntity* entity = object != nullptr ? gcEntity::Cast(object) : nullptr;
            // Player entities do not come from the active list, so activity is tested here.
            // Categories, template and onScreen play no part on this path.
            if (entity != nullptr && entity->IsActive()) scope.Run(entity, body);
        }
        return scope.GetResult();
    }
    // Looked up once, ahead of the walk, so every entity is compared with the same template even
    // if a body changes what the reference resolves to.
    const cBase* wantedTemplate =
        filter.kind == gcEntityFilter::kTemplate ? gcEntityFilter::FindWantedTemplate(entityTemplate) : nullptr;
    gcActiveEntityList& active = ActiveEntities();
    if (onScreen == 1) {
        if (GetInputRecords().mouse.dragShown == 0) return 0.0f;
        DragRect rect{};
        GetMouseDragRect(&rect.left, &rect.top, &rect.width, &rect.height);
        gcCameraState* camera = GetViewportCameraState(0);
        if (camera == nullptr) return 0.0f;
        // The count is read anew each step: bodies may append entities.
        for (int32_t i = 0; i < active.count && i < kActiveEntityCapacity && !scope.IsStopped(); ++i) {
            gcEntity* entity = active.entities[i];
            if (entity == nullptr) continue;
            cVector3 screen{};
            const cVector3 position = entity->GetTransform().translation;
            // False behind the camera (the point then reads as the centre)
            // and off the screen, where no drag rectangle reaches.
            if (camera->camera.WorldToScreen(position, &screen) && rect.Contains(screen.x, screen.y)) {
                Visit(scope, entity, wantedTemplate);
            }
        }
        return scope.GetResult();
    }
    // Reached for every onScreen value but 1. The index is held below both the count and the
    // array's capacity, so a count beyond the capacity cannot lead to a read past the end.
    for (int32_t i = 0; i < active.count && i < kActiveEntityCapacity && !scope.IsStopped(); ++i) {
        if (gcEntity* entity = active.entities[i]) Visit(scope, entity, wantedTemplate);
    }
    return scope.GetResult();
}

// ---- Text ----

void gcDoEntityForEach::ToScriptText(std::string& text) const {
    text += "ForEachActiveEntity";
    if (onScreen != 0) text += "???";
    text += "( ";
    switch (filter.kind) {
        case gcEntityFilter::kAnyCategory:
        case gcEntityFilter::kAllCategories:
            text += "categories = { ";
            filter.AppendCategoryText(text);
            text += "}";
            break;
        case gcEntityFilter::kTemplate: {
            char name[kReferenceDisplaySize] = {};
            entityTemplate.GetDisplayName(name);
            // Forcing the last byte to zero keeps the append below inside the buffer even when a
            // long name fills it.
            name[kReferenceDisplaySize - 1] = '\0';
            text += "template = ";
            text += name;
            break;
        }
        // The literal is in two pieces so that its last three characters cannot be taken for a
        // trigraph, which older language modes turn into a closing brace. Kind 3 and the players'
        // kind 4 both print this way.
        default: text += "<???" ">"; break;  // no name of its own
    }
    text += " )";
}
