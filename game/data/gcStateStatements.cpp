/*
 * Stores, prints and evaluates the script nodes that work on the running state machine: they
 * change its state, call a state function, run the overridden state's handler, or read and set the
 * state timer. The first three share argument expressions and optional event parameters, which
 * gcStateStatement handles for them. On evaluation the arguments fill a parameter block and the
 * event parameters are applied to a copy of the running context; both go to the instance, a
 * function body or a nested dispatch. The change, parent and timer nodes find their instance in
 * DispatchInstance and give 0 without one.
 */
#include "game/data/gcStateStatements.h"

#include "cCore/cChunkWriter.h"
#include "cCore/cTypeTable.h"
#include "game/data/gcDesiredEventParams.h"
#include "game/data/gcStateMachineInstance.h"
#include "game/script/gcEvaluateNode.h"
#include "game/script/gcScriptFrame.h"
#include "game/script/gcStatementList.h"
#include "game/script/gcTicks.h"

// The three statements name gcAction as their parent type, although gcStateStatement stands
// between them and is not registered here.
BRZ_IMPLEMENT_CLASS(gcDoChangeState, gcAction, TypeId::gcDoChangeState);
BRZ_IMPLEMENT_CLASS(gcDoStateFunction, gcAction, TypeId::gcDoStateFunction);
BRZ_IMPLEMENT_CLASS(gcDoStateParentHandler, gcAction, TypeId::gcDoStateParentHandler);
BRZ_IMPLEMENT_CLASS(gcValStateTimer, gcLValue, TypeId::gcValStateTimer);

// ---- The shared operands ----

gcStateStatement::gcStateStatement(cBase* owner) : gcAction(owner) {
    params.Resize(kParamCount);
}

void gcStateStatement::SetChild(uint32_t index, gcExpression* child) {
    SetArrayChild(params, index, child);
}

gcExpression* gcStateStatement::GetChild(uint32_t index) const {
    return ExpressionAt(params, index);
}

uint32_t gcStateStatement::GetTextFlags() const {
    return kTextCloseBracket | kTextLabelFirst;
}

void gcStateStatement::VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                                       void* context2) {
    gcAction::VisitReferences(mask, parent, callback, context, context2);
    // The event parameters are not among the indexed children that GetChild returns, so they get
    // their own visit.
    VisitOperand(eventParams.Get(), mask, this, callback, context, context2);
}

gcDesiredEventParams* gcStateStatement::GetEventParams() const {
    return gcDesiredEventParams::Cast(eventParams.Get());
}

void gcStateStatement::WriteOperands(cChunkWriter& chunk) const {
    params.Write(chunk);
    eventParams.Write(chunk);
}

bool gcStateStatement::ReadOperands(cChunkReader& chunk) {
    bool ok = params.Read(chunk, gcExpression::GetStaticType());
    // The stored array may have another length, while the evaluation goes through kParamCount
    // places. The read below stands left of the && so that it runs even when this one failed.
    params.Resize(kParamCount);
    ok = eventParams.Read(chunk, gcDesiredEventParams::GetStaticType()) && ok;
    return ok;
}

void gcStateStatement::CopyOperands(const gcStateStatement& source) {
    CopyActionFlags(source);
    params.CopyFrom(source.params);
    params.Resize(kParamCount);
    eventParams.Assign(source.eventParams);
}

void gcStateStatement::EvaluateParams(gcEventParams& block) const {
    // From the last to the first, as calls evaluate their arguments.
    for (uint32_t i = kParamCount; i-- > 0;) {
        // An empty operand leaves block.param[i] as the caller set it. gcDoStateParentHandler
        // relies on this: with running parameters 1 and 2 and only the second operand given, as 5,
        // the parent gets 1 and 5.
        if (ExpressionAt(params, i) != nullptr) block.param[i] = EvaluateAt(params, i);
    }
}

void gcStateStatement::AppendTail(std::string& text, bool writtenBefore) const {
    const gcDesiredEventParams* desired = GetEventParams();
    const bool wrote = desired != nullptr && desired->ToString(text, writtenBefore);
    // With nothing written since the opening bracket, no separator is due. After "ChangeState( S",
    // a first operand gives "ChangeState( S, " and a missing one gives "ChangeState( S ".
    if (!writtenBefore && !wrote) return;
    text += ExpressionAt(params, 0) != nullptr ? ", " : " ";
}

namespace {

// Runs the body with the block, under a copy of the running context filled
// by the event parameters when there are any; their EventHandled is copied back.
float RunWithEventParams(gcEvent* body, const gcDesiredEventParams* desired, gcEventParams& block) {
    gcEventContext* running = gcScriptFrame::GetContext();
    if (desired == nullptr) return gcStatementList::RunWithArgs(body, running, &block);
    gcEventContext copy = running != nullptr ? *running : gcEventContext{};
    // The buffer belongs to this frame and stays valid for the whole run, since the body ends
    // before this function returns.
    char16_t text[gcStateStatement::kEventStringSize] = {};
    desired->Evaluate(copy, block, text, gcStateStatement::kEventStringSize);
    const float result = gcStatementList::RunWithArgs(body, &copy, &block);
    if (running != nullptr) running->eventHandled = copy.eventHandled;
    return result;
}

}  // namespace

// ---- Change state ----

void gcDoChangeState::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    gcAction::Write(stream);
    // Read takes the parts back in this same order, from the gcAction part to force, so the two
    // methods must change together.
    target.Write(chunk);
    nextTimer.WriteInChunk(chunk);
    WriteOperands(chunk);
    chunk.WriteBool(force);
    chunk.End();
}

bool gcDoChangeState::Read(cObjectStream& stream, cMemPool* pool) {
    gcNodeChunk chunk;
    if (!chunk.Open(stream, kVersion) || !gcAction::Read(stream, pool)) return chunk.Abandon();
    bool ok = target.Read(chunk);
    ok = nextTimer.ReadInChunk(chunk, gcValue::GetStaticType()) && ok;
    ok = ReadOperands(chunk) && ok;
    force = chunk.ReadBool();
    // End is called before ok is looked at, so the chunk is also closed after a failed read.
    return chunk.End() && ok;
}

void gcDoChangeState::VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                                      void* context2) {
    gcStateStatement::VisitReferences(mask, parent, callback, context, context2);
    VisitHandle(target.container, mask, this, callback, context, context2);
    VisitOperand(nextTimer.Get(), mask, this, callback, context, context2);
}

void gcDoChangeState::CopyFrom(const cBase* other) {
    const gcDoChangeState* source = Cast(other);
    if (source == nullptr || source == this) return;
    CopyOperands(*source);
    target = source->target;
    RepointIntoCopy(target, source, this);
    nextTimer.Assign(source->nextTimer);
    force = source->force;
}

// Only records the change. Statements that follow in the same handler still run in the old state,
// because the change waits for the outermost dispatch to end.
float gcDoChangeState::Evaluate() {
    gcStateMachineInstance* instance = DispatchInstance;
    if (instance == nullptr) return 0.0f;
    gcExpression* timer = gcExpression::Cast(nextTimer.Get());
    // Without a timer operand the count is -1, which leaves the timer of the new state off.
    const int32_t ticks = timer != nullptr ? SecondsToTicks(timer->Evaluate()) : -1;
    gcEventParams block;
    EvaluateParams(block);
    const gcEventContext* running = gcScriptFrame::GetContext();
    if (const gcDesiredEventParams* desired = GetEventParams()) {
        // The copy ends with this block. That is enough, because during a dispatch
        // RequestStateChange stores the context, location and string by value.
        gcEventContext copy = running != nullptr ? *running : gcEventContext{};
        desired->Evaluate(copy, block, nullptr, 0);
        instance->RequestStateChange(target, &copy, block, ticks, force);
    } else {
        instance->RequestStateChange(target, running, block, ticks, force);
    }
    // This tells only that an instance was there: a request that is ignored, or that cancels a
    // pending change, gives 1 as well.
    return 1.0f;
}

void gcDoChangeState::ToScriptText(std::string& text) const {
    text += force ? "ForceChangeState( " : "ChangeState( ";
    std::string state;
    target.ToString(state, false, true);
    text += state;
    if (const gcExpression* timer = gcExpression::Cast(nextTimer.Get())) {
        text += ", nextTimer=";
        timer->AppendText(text);
    }
    AppendTail(text, true);
}

// ---- State functions ----

void gcDoStateFunction::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    gcAction::Write(stream);
    function.Write(chunk);
    WriteOperands(chunk);
    chunk.End();
}

bool gcDoStateFunction::Read(cObjectStream& stream, cMemPool* pool) {
    gcNodeChunk chunk;
    if (!chunk.Open(stream, kVersion) || !gcAction::Read(stream, pool)) return chunk.Abandon();
    bool ok = function.Read(chunk);
    ok = ReadOperands(chunk) && ok;
    return chunk.End() && ok;
}

void gcDoStateFunction::VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                                        void* context2) {
    gcStateStatement::VisitReferences(mask, parent, callback, context, context2);
    VisitHandle(function.container, mask, this, callback, context, context2);
}

void gcDoStateFunction::CopyFrom(const cBase* other) {
    const gcDoStateFunction* source = Cast(other);
    if (source == nullptr || source == this) return;
    CopyOperands(*source);
    function = source->function;
    RepointIntoCopy(function, source, this);
}

float gcDoStateFunction::Evaluate() {
    gcStateFunction* called = function.GetFunction();
    // Returns before the arguments are evaluated, so a call without a function causes none of
    // their side effects.
    if (called == nullptr) return 0.0f;
    // The function starts from a fresh block; unlike the parent handler, it does not inherit the
    // running parameters.
    gcEventParams block;
    EvaluateParams(block);
    return RunWithEventParams(&called->body, GetEventParams(), block);
}

void gcDoStateFunction::ToScriptText(std::string& text) const {
    std::string name;
    function.FunctionToString(name, false, true);
    text += name;
    text += "( ";
    AppendTail(text, false);
}

// ---- The parent handler ----

void gcDoStateParentHandler::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    gcAction::Write(stream);
    WriteOperands(chunk);
    chunk.End();
}

bool gcDoStateParentHandler::Read(cObjectStream& stream, cMemPool* pool) {
    gcNodeChunk chunk;
    if (!chunk.Open(stream, kVersion) || !gcAction::Read(stream, pool)) return chunk.Abandon();
    const bool ok = ReadOperands(chunk);
    return chunk.End() && ok;
}

void gcDoStateParentHandler::CopyFrom(const cBase* other) {
    if (const gcDoStateParentHandler* source = Cast(other); source != nullptr && source != this) {
        CopyOperands(*source);
    }
}

float gcDoStateParentHandler::Evaluate() {
    gcStateMachineInstance* instance = DispatchInstance;
    gcState* state = DispatchState;
    if (instance == nullptr || state == nullptr) return 0.0f;
    gcState* parent = state->GetParentState();
    // A state that overrides no other has nothing to pass the message to, and the statement gives
    // 0 without evaluating its arguments.
    if (parent == nullptr) return 0.0f;
    const gcEventParams* runningParams = gcScriptFrame::GetParams();
    // Starts from the running handler's values, so operands left empty pass them on. Being a copy,
    // it keeps the parent's writes out of the running block.
    gcEventParams block = runningParams != nullptr ? *runningParams : gcEventParams{};
    EvaluateParams(block);
    // Dispatch takes the message by reference and also assigns DispatchMessage, so it is given a
    // local copy instead of the global.
    const cEntryRef message = DispatchMessage;
    gcEventContext* running = gcScriptFrame::GetContext();
    gcEventContext copy = running != nullptr ? *running : gcEventContext{};
    const gcDesiredEventParams* desired = GetEventParams();
    char16_t text[kEventStringSize] = {};
    if (desired != nullptr) desired->Evaluate(copy, block, text, kEventStringSize);
    // This runs one level deeper on the same instance, so a change asked for by the parent's
    // handler still waits for the outermost dispatch. The running context itself is passed when
    // there are no event parameters; the copy serves when there are some or when no context is
    // running.
    const float result = instance->Dispatch(parent, message, desired != nullptr || running == nullptr ? copy : *running, block);
    if (desired != nullptr && running != nullptr) running->eventHandled = copy.eventHandled;
    return result;
}

void gcDoStateParentHandler::ToScriptText(std::string& text) const {
    text += "ParentHandler( ";
    AppendTail(text, false);
}

// ---- The state timer ----

void gcValStateTimer::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    gcLValue::Write(stream);
    chunk.End();
}

bool gcValStateTimer::Read(cObjectStream& stream, cMemPool* pool) {
    gcNodeChunk chunk;
    if (!chunk.Open(stream, kVersion) || !gcLValue::Read(stream, pool)) return chunk.Abandon();
    return chunk.End();
}

// The node holds no value of its own: it reads and sets the timer of the instance being
// dispatched.
void gcValStateTimer::CopyFrom(const cBase*) {}

float gcValStateTimer::Evaluate() {
    return DispatchInstance != nullptr ? TicksToSeconds(DispatchInstance->timer) : 0.0f;
}

void gcValStateTimer::ToScriptText(std::string& text) const {
    text += "[StateTimer]";
}

void gcValStateTimer::Assign(float value) {
    if (DispatchInstance == nullptr) return;
    const int32_t ticks = SecondsToTicks(value);
    // A count of 0 would mean "off", so a value that converts to 0 ticks becomes 1 and runs out on
    // the next Tick of at least one tick. A negative count is stored as it is and turns the timer
    // off.
    DispatchInstance->timer = ticks == 0 ? 1 : ticks;
}
