/*
 * Carries out what a state machine does with a message. Invoke evaluates the optional timer, then
 * requests a state change, runs a function or script body, or just consumes the message, and its
 * result tells whether the message was dealt with. The base class holds all of this, and the
 * derived classes wrap its chunk in one of their own. The default handler adds two state lists,
 * from which AppliesIn tells where it counts.
 */
#include "game/data/gcStateHandler.h"

#include "cCore/cChunkReader.h"
#include "cCore/cChunkWriter.h"
#include "cCore/cObjectStream.h"
#include "cCore/cTypeTable.h"
#include "game/data/gcMessageHandler.h"
#include "game/data/gcStateMachineInstance.h"
#include "game/script/gcEvent.h"
#include "game/script/gcStatementList.h"
#include "game/script/gcTicks.h"
#include "game/script/gcValue.h"

#include <algorithm>
#include <cstring>
#include <string>

BRZ_IMPLEMENT_CLASS(gcStateHandlerBase, cBase, TypeId::gcStateHandlerBase);
BRZ_IMPLEMENT_CLASS(gcStateHandler, gcStateHandlerBase, TypeId::gcStateHandler);
BRZ_IMPLEMENT_CLASS(gcStateDefaultHandler, gcStateHandlerBase, TypeId::gcStateDefaultHandler);


gcEvent* gcStateHandlerBase::GetScript() const {
    return gcEvent::Cast(script.Get());
}

gcStateMachine* gcStateHandlerBase::GetMachine() const {
    return FindOwningMachine(owner);
}

namespace {

// The timer expression's seconds as ticks, evaluated in a frame of its own
// with the handler's context and a copy of the parameters without their
// return and break bits.
int32_t EvaluateTimer(gcExpression& timer, gcEventContext& context, const gcEventParams& params) {
    gcEventParams block = params;
    block.flags &= ~(gcEventParams::kReturnFlag | gcEventParams::kBreakFlag);
    gcScriptFrame frame;
    gcScriptFrame::Push(frame, &context, &block, gcScriptFrame::GetEvent());
    const float seconds = timer.Evaluate();
    // The frame is a local object, so it must be popped before this function returns.
    gcScriptFrame::Pop(frame);
    return SecondsToTicks(seconds);
}

float RunBody(gcEvent* body, gcEventContext& context, const gcEventParams& params) {
    // The body works on a copy, so its changes to the parameters do not reach the caller. What
    // comes back is the returned value and what the body does to the context, which is shared.
    gcEventParams block = params;
    return gcStatementList::RunWithArgs(body, &context, &block);
}

}  // namespace

bool gcStateHandlerBase::Invoke(gcStateMachineInstance& instance, gcEventContext& context, gcEventParams& params,
                                float* result) {
    gcExpression* expression = gcExpression::Cast(timer.Get());
    // The timer is evaluated before the kind is looked at, so its expression runs even for an
    // unknown kind or a missing function. -1 means that the handler has no timer.
    const int32_t ticks = expression != nullptr ? EvaluateTimer(*expression, context, params) : -1;
    *result = 0.0f;
    switch (kind) {
        case kChangeState:
        case kForceChangeState:
            // The ticks go to the instance with the request and instance.timer is not set here, so
            // 0 is passed on as 0 and a missing timer as -1.
            instance.RequestStateChange(target, &context, params, ticks, kind == kForceChangeState);
            return true;
        case kCallFunction:
        case kRunScript:
        case kConsume:
            break;
        default:
            return false;
    }
    // A handler's timer of 0 ticks still runs out, on the next frame.
    if (expression != nullptr) instance.timer = ticks == 0 ? 1 : ticks;
    // The timer is already set at this point, so a body below that changes it has the last word.
    if (kind == kConsume) {
        context.eventHandled = 1;
        return true;
    }
    if (kind == kCallFunction) {
        gcStateFunction* called = function.GetFunction();
        // Without a function the result stays 0.0 and the message counts as not handled, whatever
        // the context says.
        if (called == nullptr) return false;
        *result = RunBody(&called->body, context, params);
    } else if (gcEvent* event = GetScript()) {
        *result = RunBody(event, context, params);
    }
    // A script handler without a script also arrives here, with result 0.0 and the context's flag
    // as the caller passed it.
    return context.eventHandled != 0;
}

void gcStateHandlerBase::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    message.Write(chunk);
    chunk.WriteInt32(kind);
    function.Write(chunk);
    const gcEvent* event = GetScript();
    // An event with an empty list is stored as null, so after a load GetScript returns null for it
    // and Invoke runs nothing.
    chunk.WriteObject(event != nullptr && !event->list.IsEmpty() ? event : nullptr);
    target.Write(chunk);
    timer.WriteInChunk(chunk);
    chunk.End();
}

bool gcStateHandlerBase::Read(cObjectStream& stream, cMemPool*) {
    cChunkReader chunk;
    if (!chunk.BeginVersion(stream, kVersion, "gcStateHandlerBase")) return false;
    bool ok = message.ReadAndMark(chunk);
    kind = chunk.ReadInt32();
    // The read stands before ok, so each field is read even after an earlier one failed, and the
    // fields behind it are still taken from their own places.
    ok = function.Read(chunk) && ok;
    ok = script.Read(chunk, gcEvent::GetStaticType()) && ok;
    ok = target.Read(chunk) && ok;
    ok = timer.ReadInChunk(chunk, gcValue::GetStaticType()) && ok;
    return chunk.End() && ok;
}

void gcStateHandlerBase::GetDisplayName(char* buffer) const {
    MessageDisplayName(message, buffer);
}

void gcStateHandlerBase::VisitReferences(uint32_t mask, cBase*, cVisitCallback callback, void* context,
                                         void* context2) {
    // The entry references are visited through their container handles, while the script and the
    // timer value are asked to visit their own contents with this handler as parent.
    VisitHandle(message.container, mask, this, callback, context, context2);
    VisitHandle(function.container, mask, this, callback, context, context2);
    if (cBase* event = script.Get()) event->VisitReferences(mask, this, callback, context, context2);
    VisitHandle(target.container, mask, this, callback, context, context2);
    if (cBase* value = timer.Get()) value->VisitReferences(mask, this, callback, context, context2);
}

void gcStateHandlerBase::CopyFrom(const cBase* other) {
    const gcStateHandlerBase* source = Cast(other);
    if (source == nullptr || source == this) return;
    message = source->message;
    kind = source->kind;
    function = source->function;
    script.Assign(source->script);
    target = source->target;
    timer.Assign(source->timer);
    // This works on the references just assigned and so must follow the copies above. It gets both
    // objects, so that a reference into the source can be turned to this copy.
    RepointIntoCopy(function, source, this);
    RepointIntoCopy(target, source, this);
}

// ---- State handlers ----

void gcStateHandler::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    // The base writes its own chunk inside this one, so each class has a version number of its
    // own.
    gcStateHandlerBase::Write(stream);
    chunk.End();
}

bool gcStateHandler::Read(cObjectStream& stream, cMemPool* pool) {
    cChunkReader chunk;
    if (!chunk.BeginVersion(stream, kVersion, "gcStateHandler")) return false;
    const bool ok = gcStateHandlerBase::Read(stream, pool);
    return chunk.End() && ok;
}

void gcStateHandler::CopyFrom(const cBase* other) {
    // An object of another class becomes null here, and the base then copies nothing.
    gcStateHandlerBase::CopyFrom(Cast(other));
}

// ---- Default handlers ----

void gcStateDefaultHandler::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    gcStateHandlerBase::Write(stream);
    includeStates.Write(chunk);
    excludeStates.Write(chunk);
    chunk.End();
}

bool gcStateDefaultHandler::Read(cObjectStream& stream, cMemPool* pool) {
    cChunkReader chunk;
    if (!chunk.BeginVersion(stream, kVersion, "gcStateDefaultHandler")) return false;
    bool ok = gcStateHandlerBase::Read(stream, pool);
    // Unlike the base's fields, the lists are skipped after a failure, but the chunk is still
    // ended below.
    ok = ok && includeStates.Read(chunk);
    ok = ok && excludeStates.Read(chunk);
    return chunk.End() && ok;
}

void gcStateDefaultHandler::VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                                            void* context2) {
    gcStateHandlerBase::VisitReferences(mask, parent, callback, context, context2);
    // Both lists only refer to states, so each entry reports its container and nothing is visited
    // inside the states.
    for (const cArray<cEntryRef>* list : {&includeStates, &excludeStates}) {
        for (int32_t i = 0; i < list->GetCount(); ++i) {
            VisitHandle(list->data[i].container, mask, this, callback, context, context2);
        }
    }
}

void gcStateDefaultHandler::CopyFrom(const cBase* other) {
    const gcStateDefaultHandler* source = Cast(other);
    if (source == nullptr || source == this) return;
    gcStateHandlerBase::CopyFrom(source);
    includeStates.Assign(source->includeStates);
    excludeStates.Assign(source->excludeStates);
}

namespace {

bool InList(const cArray<cEntryRef>& list, const gcStateRef& state) {
    for (int32_t i = 0; i < list.GetCount(); ++i) {
        // A listed state also covers the states that derive from it, so naming a parent is enough
        // for the whole family.
        if (state.IsOrDerivesFrom(gcStateRef{list.data[i]})) return true;
    }
    return false;
}

}  // namespace

// A filled include list decides alone. With A included, B excluded and B derived from A, the
// handler applies in B, because the exclude list is not looked at. With only A excluded it applies
// everywhere but in A and the states derived from it, and with both lists empty it applies in
// every state.
bool gcStateDefaultHandler::AppliesIn(const gcStateRef& state) const {
    if (includeStates.GetCount() != 0) return InList(includeStates, state);
    return excludeStates.GetCount() == 0 || !InList(excludeStates, state);
}
