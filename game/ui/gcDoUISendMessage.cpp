/*
 * Sends an interface message to the handlers of a widget or a dialog, and runs a statement body
 * once for each widget of a group. Both statements resolve their widget selector when evaluated,
 * not when loaded. The sender evaluates its parameters, fills a private copy of the running event
 * context, dispatches the two together and hands only the handled flag back. The loop records the
 * widgets' keys first, then looks each one up again just before the body runs on it.
 */
#include "game/ui/gcDoUISendMessage.h"

#include "cCore/cArray.h"
#include "cCore/cTypeTable.h"
#include "game/data/gcDesiredEventParams.h"
#include "game/script/gcEvaluateNode.h"
#include "game/script/gcIterationScope.h"
#include "game/ui/gcUI.h"
#include "game/ui/gcUIDialog.h"
#include "game/ui/gcUIMessages.h"
#include "game/ui/gcUIWidgetGroup.h"

BRZ_IMPLEMENT_CLASS(gcDoUISendMessage, gcAction, TypeId::gcDoUISendMessage);
BRZ_IMPLEMENT_CLASS(gcDoUIWidgetForEach, gcAction, TypeId::gcDoUIWidgetForEach);

// ---- Send message ----

gcDoUISendMessage::gcDoUISendMessage(cBase* owner) : gcUIWidgetAction(owner) {
    // The slots exist from construction on, so loops up to kParamCount meet a full array even
    // before Read. Read and CopyFrom resize again because both may bring in another length.
    params.Resize(kParamCount);
}

// The field order is the stored format: Read takes the same fields in the same order, so the two
// have to change together.
void gcDoUISendMessage::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    WriteHead(stream);
    message.Write(stream);
    params.Write(chunk);
    eventParams.Write(chunk);
    chunk.WriteUInt8(dialogFlag);
    chunk.End();
}

bool gcDoUISendMessage::Read(cObjectStream& stream, cMemPool* pool) {
    gcNodeChunk chunk;
    bool ok = false;
    if (!ReadHead(chunk, stream, pool, kVersion, kVersion, &ok)) return false;
    // Each read stands left of "&& ok" so that it runs even after an earlier field failed.
    // Swapped, a failure would skip the remaining object reads and dialogFlag would come from the
    // wrong place in the chunk.
    ok = message.Read(stream, pool) && ok;
    ok = params.Read(chunk, gcExpression::GetStaticType()) && ok;
    params.Resize(kParamCount);
    ok = eventParams.Read(chunk, gcDesiredEventParams::GetStaticType()) && ok;
    dialogFlag = chunk.ReadUInt8();
    return chunk.End() && ok;
}

void gcDoUISendMessage::VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                                        void* context2) {
    gcUIWidgetAction::VisitReferences(mask, parent, callback, context, context2);
    message.VisitReferences(mask, this, callback, context, context2);
    for (uint32_t i = 0; i < kParamCount; ++i) {
        VisitOperand(ExpressionAt(params, i), mask, this, callback, context, context2);
    }
    VisitOperand(eventParams.Get(), mask, this, callback, context, context2);
}

void gcDoUISendMessage::CopyFrom(const cBase* other) {
    const gcDoUISendMessage* from = Cast(other);
    if (from == nullptr || from == this) return;
    CopyHead(*from);
    message.CopyFrom(&from->message);
    params.CopyFrom(from->params);
    params.Resize(kParamCount);
    eventParams.Assign(from->eventParams);
    dialogFlag = from->dialogFlag;
}

void gcDoUISendMessage::SetChild(uint32_t index, gcExpression* child) {
    SetArrayChild(params, index, child);
}

gcExpression* gcDoUISendMessage::GetChild(uint32_t index) const {
    return ExpressionAt(params, index);
}

float gcDoUISendMessage::Evaluate() {
    gcUIWidget* target = dialogFlag == 0 ? FindUIWidget<gcUIWidget>(widget) : nullptr;
    // A widget that does not resolve ends up on the same path as a set dialogFlag: the selector's
    // dialog gets the message. A widget that resolves brings its own dialog.
    gcUIDialog* dialog = target != nullptr ? target->dialog : FindUIDialog(widget);
    if (dialog == nullptr || dialog->ui == nullptr || !dialog->ui->IsDialogOnStack(dialog)) return 0.0f;
    gcEventParams block;
    // Runs from the last parameter to the first: i starts at 4 and drops inside the test, giving
    // 3, 2, 1, 0. Parameters with side effects take place in that order.
    for (uint32_t i = kParamCount; i-- > 0;) block.param[i] = EvaluateAt(params, i);
    gcEventContext* running = gcScriptFrame::GetContext();
    // A copy, taken after the parameters ran, so the objects filled in below do not overwrite
    // those of the event still running. Outside an event it starts from a default context.
    gcEventContext context = running != nullptr ? *running : gcEventContext{};
    if (target != nullptr) {
        target->FillEventContext(context);
    } else {
        dialog->GetEventObjects(context);
    }
    // Declared outside the if below so that the buffer lives until the dispatch has returned.
    char16_t string[kEventStringSize] = {};
    if (const gcDesiredEventParams* desired = gcDesiredEventParams::Cast(eventParams.Get())) {
        desired->Evaluate(context, block, string, kEventStringSize);
    }
    uint32_t number = 0;
    float result = 0.0f;
    // A message entry without a number is not dispatched, and the result stays 0.0.
    if (FindUIMessage(message.GetEntry(), &number)) {
        result = target != nullptr ? target->DispatchMessage(number, context, block)
                                   : dialog->DispatchMessage(number, context, block);
    }
    if (running != nullptr) running->eventHandled = context.eventHandled;
    return result;
}

void gcDoUISendMessage::ToScriptText(std::string& text) const {
    widget.AppendTargetText(text);
    text += ".SendMessage( ";
    message.ToScriptText(text);
    if (const gcDesiredEventParams* desired = gcDesiredEventParams::Cast(eventParams.Get())) {
        static_cast<void>(desired->ToString(text, true));
    }
    // The bracket opened above stays open, as GetTextFlags asks for it to be closed later. Only
    // the first parameter decides whether a comma follows.
    text += ExpressionAt(params, 0) != nullptr ? ", " : " ";
}

// ---- For each widget ----

void gcDoUIWidgetForEach::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    WriteHead(stream);
    body.Write(chunk);
    chunk.End();
}

bool gcDoUIWidgetForEach::Read(cObjectStream& stream, cMemPool* pool) {
    gcNodeChunk chunk;
    bool ok = false;
    if (!ReadHead(chunk, stream, pool, kVersion, kVersion, &ok)) return false;
    ok = body.Read(chunk) && ok;
    return chunk.End() && ok;
}

void gcDoUIWidgetForEach::VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                                          void* context2) {
    gcUIWidgetAction::VisitReferences(mask, parent, callback, context, context2);
    body.VisitReferences(mask, this, callback, context, context2);
}

void gcDoUIWidgetForEach::CopyFrom(const cBase* other) {
    const gcDoUIWidgetForEach* from = Cast(other);
    if (from == nullptr || from == this) return;
    CopyHead(*from);
    body.Assign(from->body);
}

// The index is ignored because there is one list. The const_cast lets this const getter hand out a
// list the caller can edit.
gcStatementList* gcDoUIWidgetForEach::GetStatementList(uint32_t) const {
    return const_cast<gcStatementList*>(&body);
}

void gcDoUIWidgetForEach::SetStatementList(uint32_t, gcAction* head) {
    body.SetHead(head);
}

float gcDoUIWidgetForEach::Evaluate() {
    gcUIWidgetGroup* group = FindUIWidget<gcUIWidgetGroup>(widget);
    if (group == nullptr || group->dialog == nullptr) return 0.0f;
    gcIterationScope scope;
    if (!scope.IsOpen()) return 0.0f;
    int32_t count = 0;
    // Two passes over the same children, with no script run in between, so the count matches the
    // number of keys stored: three children give at = 0, 1, 2.
    group->ForEachChild([&](gcUIWidget*) { ++count; });
    cArray<uint32_t> keys;
    if (!keys.Resize(count)) return 0.0f;
    int32_t at = 0;
    // Keys are kept instead of pointers because a body may destroy a widget, which would leave a
    // stored pointer dangling.
    group->ForEachChild([&](gcUIWidget* child) { keys[at++] = child->key; });
    // A body may close the dialog: a registered one is found again by its
    // handle before each step, and the walk ends once it is gone.
    gcUIDialog* dialog = group->dialog;
    // A dialog that is not registered yields the empty handle; the check in the loop is then
    // skipped and the first pointer is used throughout.
    const cObjectHandle handle = cObjectHandle::FromObject(dialog);
    for (int32_t i = 0, n = keys.GetCount(); i < n && !scope.IsStopped(); ++i) {
        if (handle != cObjectHandle{} && (dialog = gcUIDialog::Cast(handle.Get())) == nullptr) break;
        gcUIWidget* child = dialog->FindWidget(keys[i]);
        // Skips this key only; the remaining ones still get their turn. The group is compared by
        // address and not read inside the loop.
        if (child == nullptr || child->GetParentGroup() != group) continue;
        static_cast<void>(scope.Run(child, body));
    }
    return scope.GetResult();
}

void gcDoUIWidgetForEach::ToScriptText(std::string& text) const {
    text += "ForEachWidgetIn( ";
    widget.AppendTargetText(text);
    text += " )";
}
