#include "game/ui/gcDoUIFade.h"

#include "cCore/cChunkReader.h"
#include "cCore/cChunkWriter.h"
#include "cCore/cFloatConvert.h"
#include "cCore/cObject.h"
#include "cCore/cTypeTable.h"
#include "game/data/gcDesiredObject.h"
#include "game/script/gcEvaluateNode.h"
#include "game/ui/gcDoUIShowDialog.h"
#include "game/ui/gcUI.h"

BRZ_IMPLEMENT_CLASS(gcDoUIFade, gcAction, TypeId::gcDoUIFade);

void gcDoUIFade::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    gcAction::Write(stream);
    chunk.WriteInt32(layer);
    chunk.WriteUInt32(flags);
    camera.Write(stream);
    texture.Write(chunk);
    time.WriteInChunk(chunk);
    barHeight.WriteInChunk(chunk);
    onCompleted.Write(stream);
    initiator.Write(chunk);
    chunk.WriteInt32(1);
    argument.Write(chunk);
    chunk.End();
}

bool gcDoUIFade::Read(cObjectStream& stream, cMemPool* pool) {
    gcNodeChunk chunk;
    if (!chunk.Open(stream, kOldestVersion, kVersion) || !gcAction::Read(stream, pool)) {
        return chunk.Abandon();
    }
    layer = chunk.ReadInt32();
    flags = chunk.ReadUInt32();
    bool ok = camera.Read(stream, pool);
    ok = texture.Read(chunk, pool) && ok;
    ok = time.ReadInChunk(chunk) && ok;
    if (chunk.version >= 4) {
        ok = barHeight.ReadInChunk(chunk) && ok;
    } else {
        barHeight.Clear();
    }
    ok = onCompleted.Read(stream, pool) && ok;
    ok = initiator.Read(chunk, gcDesiredObject::GetStaticType()) && ok;
    // The node has one child: a stored array of another length is damage.
    const int32_t count = chunk.ReadInt32();
    if (count == 1) {
        ok = argument.Read(chunk) && ok;
    } else {
        argument.Clear();
        ok = count == 0 && ok;
    }
    return chunk.End() && ok;
}

void gcDoUIFade::VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                                 void* context2) {
    gcAction::VisitReferences(mask, parent, callback, context, context2);
    camera.VisitReferences(mask, this, callback, context, context2);
    VisitHandle(texture, mask, this, callback, context, context2);
    VisitOperand(time.Get(), mask, this, callback, context, context2);
    VisitOperand(barHeight.Get(), mask, this, callback, context, context2);
    onCompleted.VisitReferences(mask, this, callback, context, context2);
    VisitOperand(initiator.Get(), mask, this, callback, context, context2);
    VisitOperand(argument.Get(), mask, this, callback, context, context2);
}

void gcDoUIFade::CopyFrom(const cBase* other) {
    const gcDoUIFade* source = Cast(other);
    if (source == nullptr || source == this) return;
    CopyActionFlags(*source);
    layer = source->layer;
    flags = source->flags;
    camera.CopyFrom(&source->camera);
    texture = source->texture;
    time.Assign(source->time);
    barHeight.Assign(source->barHeight);
    onCompleted.CopyFrom(&source->onCompleted);
    initiator.Assign(source->initiator);
    argument.Assign(source->argument);
}

void gcDoUIFade::SetChild(uint32_t index, gcExpression* child) {
    if (index == 0) argument.SetChild(child);
}

gcExpression* gcDoUIFade::GetChild(uint32_t index) const {
    return index == 0 ? argument.Get() : nullptr;
}

void gcDoUIFade::ToScriptText(std::string& text) const {
    text += (flags & kFadeIn) != 0 ? "FadeIn???( " : "FadeOut???( ";
    text += texture.GetName();
    if (const gcExpression* seconds = gcExpression::Cast(time.Get())) {
        text += ", over ";
        seconds->AppendText(text);
        text += " seconds";
    }
    if ((flags & kResetLevel) != 0) text += ", ResetOpacity";
    if ((flags & kPauseGame) != 0) text += ", PauseGame";
    if (!onCompleted.list.IsEmpty()) text += ", onCompleted";
    text += argument.Get() != nullptr ? ", " : " ";
}

gcUIFade* gcDoUIFade::FindFade(gcUI& ui) const {
    if (layer == kScriptLayer) return &ui.scriptFade;
    if (layer == kTransitionLayer) return &ui.transitionFade;
    return nullptr;
}

float gcDoUIFade::Evaluate() {
    if (texture.Get() == nullptr) return 0.0f;
    gcUI* ui = &FullScreenUI();
    if ((flags & kFullScreen) == 0) ui = CameraInterface(camera);
    gcUIFade* fade = ui != nullptr ? FindFade(*ui) : nullptr;
    if (fade == nullptr) return 0.0f;
    const int32_t ticks = TransitionTicks(EvaluateFloat(time));
    gcDesiredObject* reference = gcDesiredObject::Cast(initiator.Get());
    const cObjectHandle initiatorHandle =
        cObjectHandle::FromObject(cObject::Cast(reference != nullptr ? reference->FindTarget(1) : nullptr));
    const float value = argument.Evaluate();
    const float height = EvaluateFloat(barHeight);
    const bool rising = (flags & kFadeIn) != 0;
    if ((flags & kResetLevel) != 0) fade->level = rising ? 0.0f : 1.0f;
    fade->pause = (flags & kPauseGame) != 0 ? 1 : 0;
    fade->texture = texture;
    fade->barHeight = height;
    fade->completion = onCompleted.list.IsEmpty() ? nullptr : &onCompleted.list;
    fade->completionInitiator = initiatorHandle;
    fade->completionArgument = value;
    fade->Start(rising, ticks);
    return 1.0f;
}
