/*
 * Searches the children or siblings of an entity and hands the matches, in link order, to a
 * virtual Visit. Walk does the search for both statements: one stores the first match in a
 * temporary object slot and stops, the other runs its body on each match until the scope ends the
 * loop. Each Evaluate opens a gcIterationScope first and passes it through Walk to Visit, which
 * finds the parameters or runs the body through it. In stored form a derived class opens its own
 * chunk and the base nests another inside it.
 */
#include "game/entity/gcDoEntityFindAttached.h"

#include "cCore/cChunkWriter.h"
#include "cCore/cTypeTable.h"
#include "game/entity/gcEntity.h"
#include "game/script/gcIterationScope.h"

BRZ_IMPLEMENT_CLASS_WITHOUT_FACTORY(gcDoEntityFindAttachedBase, gcAction, TypeId::gcDoEntityFindAttachedBase);
BRZ_IMPLEMENT_CLASS(gcDoEntityFindAttached, gcDoEntityFindAttachedBase, TypeId::gcDoEntityFindAttached);
BRZ_IMPLEMENT_CLASS(gcDoEntityForEachAttached, gcDoEntityFindAttachedBase, TypeId::gcDoEntityForEachAttached);

namespace {

// Tests for null before the cast, so Walk can pass on the result of a lookup that found nothing.
gcEntity* AsEntity(cBase* object) {
    return object != nullptr ? gcEntity::Cast(object) : nullptr;
}

}  // namespace

// ---- The search ----

void gcDoEntityFindAttachedBase::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kBaseVersion);
    gcAction::Write(stream);
    entity.Write(stream);
    chunk.WriteInt32(mode);
    // The filter is stored in two parts, its kind here and its categories after the template, and
    // Read takes them in that order.
    chunk.WriteInt32(filter.kind);
    chunk.WriteInt32(activeFilter);
    chunk.WriteInt32(direction);
    entityTemplate.Write(stream);
    filter.WriteCategories(chunk);
    chunk.End();
}

bool gcDoEntityFindAttachedBase::Read(cObjectStream& stream, cMemPool* pool) {
    gcNodeChunk chunk;
    if (!chunk.Open(stream, kBaseVersion) || !gcAction::Read(stream, pool)) {
        return chunk.Abandon();
    }
    // Each read stands before the && so that it runs after a failure too and the following fields
    // stay in step.
    bool ok = entity.Read(stream, pool);
    mode = chunk.ReadInt32();
    filter.kind = chunk.ReadInt32();
    activeFilter = chunk.ReadInt32();
    direction = chunk.ReadInt32();
    ok = entityTemplate.Read(stream, pool) && ok;
    ok = filter.ReadCategories(chunk, "gcDoEntityFindAttachedBase") && ok;
    return chunk.End() && ok;
}

void gcDoEntityFindAttachedBase::VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback,
                                                 void* context, void* context2) {
    gcAction::VisitReferences(mask, parent, callback, context, context2);
    entity.VisitReferences(mask, this, callback, context, context2);
    entityTemplate.VisitReferences(mask, this, callback, context, context2);
    filter.VisitCategories(mask, this, callback, context, context2);
}

void gcDoEntityFindAttachedBase::CopyFrom(const cBase* other) {
    const gcDoEntityFindAttachedBase* source = Cast(other);
    if (source == nullptr || source == this) return;
    CopyActionFlags(*source);
    mode = source->mode;
    entity.CopyFrom(&source->entity);
    // Kind is a plain number and is copied directly, the categories go through Assign; a member
    // added to the filter needs its own line here.
    filter.kind = source->filter.kind;
    filter.categories.Assign(source->filter.categories);
    activeFilter = source->activeFilter;
    direction = source->direction;
    entityTemplate.CopyFrom(&source->entityTemplate);
}

// Gathers the matches first and visits them afterwards. With no entity, no child or an unknown
// mode it returns without a visit.
void gcDoEntityFindAttachedBase::Walk(gcIterationScope& scope) {
    gcEntity* start = nullptr;
    if (mode == kChildren) {
        gcEntity* parent = AsEntity(entity.GetEntity(1));
        if (parent == nullptr) return;
        start = parent->firstChild;
    } else if (mode == kSiblings) {
        // The search starts at the entity itself, so it can be among the matches; it is left to
        // Visit to skip it.
        start = AsEntity(entity.GetEntity(1));
    }
    if (start == nullptr) return;
    // Looked up once before the loop, as the wanted template is the same for each entity tested.
    // Other filter kinds pass null.
    const cBase* wantedTemplate =
        filter.kind == gcEntityFilter::kTemplate ? gcEntityFilter::FindWantedTemplate(entityTemplate) : nullptr;
    // Visit may run script that attaches or detaches entities. Collecting beforehand keeps such
    // changes to the sibling links from leading the search astray.
    gcEntity* collected[kMaxCollected];
    int32_t count = 0;
    gcEntity* e = start;
    do {
        const bool skipped = e->IsDestroyed() || (activeFilter == kOnlyActive && !e->IsActive()) ||
                             (activeFilter == kOnlyInactive && e->IsActive()) || !filter.Passes(*e, wantedTemplate);
        if (!skipped) collected[count++] = e;
        // Zero follows the next links, any other value the previous ones. In a ring A, B, C
        // started at A the order is A, B, C or A, C, B.
        e = direction == 0 ? e->siblingNext : e->siblingPrev;
    } while (count < kMaxCollected && e != nullptr && e != start);
    for (int32_t i = 0; i < count; ++i) {
        if (!Visit(scope, collected[i], start)) break;
    }
}

void gcDoEntityFindAttachedBase::AppendSearchText(std::string& text, const char* label, bool withDirection) const {
    text += label;
    text += "( ";
    text += mode == kChildren ? "parent = " : "start = ";
    entity.AppendTargetText(text);
    text += ", ";
    if (withDirection) text += "direction = ???, ";
    text += "activeFilter = ???";
    switch (filter.kind) {
        case gcEntityFilter::kAnyCategory:
        case gcEntityFilter::kAllCategories:
            text += ", categories = { ";
            filter.AppendCategoryText(text);
            text += "} ";
            break;
        case gcEntityFilter::kTemplate: {
            char name[kReferenceDisplaySize] = {};
            entityTemplate.GetDisplayName(name);
            // Ends the buffer whatever GetDisplayName wrote, since the append below reads up to a
            // terminator.
            name[kReferenceDisplaySize - 1] = '\0';
            text += ", template = ";
            text += name;
            break;
        }
        default: break;
    }
    text += " )";
}

// ---- FindAttachedEntity ----

void gcDoEntityFindAttached::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    gcDoEntityFindAttachedBase::Write(stream);
    chunk.WriteInt32(resultSlot);
    chunk.End();
}

bool gcDoEntityFindAttached::Read(cObjectStream& stream, cMemPool* pool) {
    gcNodeChunk chunk;
    // The base's result is part of this test, so a failed base gives up the outer chunk and leaves
    // resultSlot unchanged.
    if (!chunk.Open(stream, kVersion) || !gcDoEntityFindAttachedBase::Read(stream, pool)) {
        return chunk.Abandon();
    }
    resultSlot = chunk.ReadInt32();
    return chunk.End();
}

void gcDoEntityFindAttached::CopyFrom(const cBase* other) {
    const gcDoEntityFindAttached* source = Cast(other);
    if (source == nullptr || source == this) return;
    gcDoEntityFindAttachedBase::CopyFrom(source);
    resultSlot = source->resultSlot;
}

bool gcDoEntityFindAttached::Visit(gcIterationScope& scope, gcEntity* found, gcEntity* start) {
    // Returning true goes on to the next match: an entity does not count as its own sibling.
    // Children need no such test, as there the start is a real match.
    if (mode == kSiblings && found == start) return true;
    // The slot is not checked here; Evaluate has made sure of its range before calling Walk.
    scope.GetParams()->tempObject[resultSlot] = found;
    return false;
}

float gcDoEntityFindAttached::Evaluate() {
    gcIterationScope scope;
    // Only the five temporary objects: another slot finds nothing and
    // nothing is written.
    if (!scope.IsOpen() || resultSlot < 0 || resultSlot >= int32_t(gcEventParams::kTempObjectCount)) return 1.0f;
    cBase*& slot = scope.GetParams()->tempObject[resultSlot];
    // Cleared first because the return value is read from the slot; an object left by an earlier
    // statement would otherwise count as found.
    slot = nullptr;
    Walk(scope);
    // Success is 0 and failure 1, the reverse of a truth value.
    return slot == nullptr ? 1.0f : 0.0f;
}

void gcDoEntityFindAttached::ToScriptText(std::string& text) const {
    text += "??? = ";
    AppendSearchText(text, "FindAttachedEntity", mode == kSiblings);
}

// ---- ForEachAttachedEntity ----

void gcDoEntityForEachAttached::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    gcDoEntityFindAttachedBase::Write(stream);
    body.Write(chunk);
    chunk.End();
}

bool gcDoEntityForEachAttached::Read(cObjectStream& stream, cMemPool* pool) {
    gcNodeChunk chunk;
    if (!chunk.Open(stream, kVersion) || !gcDoEntityFindAttachedBase::Read(stream, pool)) {
        return chunk.Abandon();
    }
    const bool ok = body.Read(chunk);
    return chunk.End() && ok;
}

void gcDoEntityForEachAttached::VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback,
                                                void* context, void* context2) {
    gcDoEntityFindAttachedBase::VisitReferences(mask, parent, callback, context, context2);
    body.VisitReferences(mask, this, callback, context, context2);
}

void gcDoEntityForEachAttached::CopyFrom(const cBase* other) {
    const gcDoEntityForEachAttached* source = Cast(other);
    if (source == nullptr || source == this) return;
    gcDoEntityFindAttachedBase::CopyFrom(source);
    body.Assign(source->body);
}

gcStatementList* gcDoEntityForEachAttached::GetStatementList(uint32_t) const {
    // There is a single list, so the index is ignored. The cast is needed because the method is
    // const but returns a list that callers may change.
    return const_cast<gcStatementList*>(&body);
}

void gcDoEntityForEachAttached::SetStatementList(uint32_t, gcAction* head) {
    body.SetHead(head);
}

bool gcDoEntityForEachAttached::Visit(gcIterationScope& scope, gcEntity* found, gcEntity*) {
    // The result of the scope decides whether Walk goes on. In sibling mode the starting entity is
    // passed to the body as well, unlike in the find statement.
    return scope.Run(found, body);
}

float gcDoEntityForEachAttached::Evaluate() {
    gcIterationScope scope;
    if (!scope.IsOpen()) return 0.0f;
    Walk(scope);
    // Walk returns nothing, so the value comes from the scope, also when no entity matched and the
    // body never ran.
    return scope.GetResult();
}

void gcDoEntityForEachAttached::ToScriptText(std::string& text) const {
    AppendSearchText(text, "ForEachAttachedEntity", true);
}
