/*
 * Calls a function from a script: it resolves the handle, evaluates four arguments into a
 * parameter block and runs the function's body with it. If event parameters are present and the
 * game data offers a service to evaluate them, the body runs under a changed copy of the current
 * event context; otherwise it gets that context directly. The argument array is kept at four
 * entries after construction, loading and copying.
 */
#include "game/script/gcDoFunction.h"

#include "cCore/cChunkWriter.h"
#include "cCore/cString.h"
#include "cCore/cTypeTable.h"
#include "game/script/gcEvaluateNode.h"
#include "game/script/gcResource.h"
#include "game/script/gcScriptDataServices.h"
#include "game/script/gcScriptFrame.h"

BRZ_IMPLEMENT_CLASS(gcDoFunction, gcAction, TypeId::gcDoFunction);

gcDoFunction::gcDoFunction(cBase* owner) : gcAction(owner) {
    // Gives the array its four slots at once, matching GetChildCount.
    arguments.Resize(kArgumentCount);
}

void gcDoFunction::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    gcAction::Write(stream);
    function.Write(chunk);
    arguments.Write(chunk);
    eventParams.Write(chunk);
    chunk.End();
}

bool gcDoFunction::Read(cObjectStream& stream, cMemPool* pool) {
    gcNodeChunk chunk;
    if (!chunk.Open(stream, kVersion) || !gcAction::Read(stream, pool)) {
        return chunk.Abandon();
    }
    function = cObjectHandle{};
    bool ok = function.Read(chunk, pool);
    ok = arguments.Read(chunk, gcExpression::GetStaticType()) && ok;
    // The stored array may have another length; a shorter or longer one is brought back to four
    // here.
    arguments.Resize(kArgumentCount);
    // Without the game data's class the event parameters cannot be kept.
    if (const cType* kind = cType::Find(kEventParamsTypeId)) {
        ok = eventParams.Read(chunk, kind) && ok;
    } else {
        // Steps over the stored object so that the chunk can still be read to its end; the rest of
        // the statement is kept.
        ok = chunk.SkipObject() && ok;
    }
    return chunk.End() && ok;
}

void gcDoFunction::VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                                   void* context2) {
    gcAction::VisitReferences(mask, parent, callback, context, context2);
    // Goes through GetFunction, so a handle that is stale or names another class is visited as
    // null.
    VisitResource(GetFunction(), mask, this, callback, context, context2);
    VisitOperand(eventParams.Get(), mask, this, callback, context, context2);
}

void gcDoFunction::CopyFrom(const cBase* other) {
    if (const gcDoFunction* source = Cast(other)) {
        CopyActionFlags(*source);
        function = source->function;
        arguments.CopyFrom(source->arguments);
        arguments.Resize(kArgumentCount);
        eventParams.Assign(source->eventParams);
    }
}

gcFunction* gcDoFunction::GetFunction() const {
    cObject* object = function.Get();
    // The kind is checked before the static_cast, which checks nothing itself.
    return object != nullptr && functionCheck.IsKindOf(*object, &gcFunction::GetStaticType)
               ? static_cast<gcFunction*>(object)
               : nullptr;
}

float gcDoFunction::Evaluate() {
    gcFunction* callee = GetFunction();
    // Returns before the arguments are evaluated, so their effects do not happen when there is no
    // function to call.
    if (callee == nullptr) {
        return 0.0f;
    }
    // The arguments are evaluated from the first to the last, as every node
    // takes its operands: draws and other effects run in argument order.
    const float p1 = EvaluateAt(arguments, 0);
    const float p2 = EvaluateAt(arguments, 1);
    const float p3 = EvaluateAt(arguments, 2);
    const float p4 = EvaluateAt(arguments, 3);
    gcEventParams block(p1, p2, p3, p4);
    gcEventContext* context = gcScriptFrame::GetContext();
    const gcScriptDataServices& services = GetScriptDataServices();
    cBase* parameters = eventParams.Get();
    if (parameters == nullptr || services.evaluateEventParams == nullptr) {
        // Nothing would alter the context here, so the body gets the caller's own without a copy.
        return gcStatementList::RunWithArgs(&callee->body, context, &block);
    }
    // The event parameters are applied to a copy, which keeps them from leaking into the caller's
    // context. Without a current context they start from a default one.
    gcEventContext copy = context != nullptr ? *context : gcEventContext{};
    char16_t eventString[kEventStringSize];
    // Terminated beforehand, so the buffer is a valid empty string even if the service writes
    // nothing to it.
    eventString[0] = u'\0';
    services.evaluateEventParams(parameters, &copy, &block, eventString, kEventStringSize);
    const float result = gcStatementList::RunWithArgs(&callee->body, &copy, &block);
    if (context != nullptr) {
        // The one field carried back: a body that marks the event as handled does so for the
        // caller too, while other changes end with the copy.
        context->eventHandled = copy.eventHandled;
    }
    return result;
}

void gcDoFunction::SetChild(uint32_t index, gcExpression* child) {
    SetArrayChild(arguments, index, child);
}

gcExpression* gcDoFunction::GetChild(uint32_t index) const {
    return ExpressionAt(arguments, index);
}

uint32_t gcDoFunction::GetTextFlags() const {
    // Leaves out the opening bracket that the base asks for, because ToScriptText writes its own
    // after the function's name.
    return kTextCloseBracket | kTextLabelFirst;
}

void gcDoFunction::ToScriptText(std::string& text) const {
    text += function.GetName();
    text += "( ";
    const gcScriptDataServices& services = GetScriptDataServices();
    const cBase* parameters = eventParams.Get();
    // The service is called inside the condition and appends its text there. The comma follows
    // only if it returned true and a first argument exists to be separated.
    if (parameters != nullptr && services.appendEventParamsText != nullptr &&
        services.appendEventParamsText(parameters, text, false) && ExpressionAt(arguments, 0) != nullptr) {
        text += ", ";
    }
}
