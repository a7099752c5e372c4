#include "game/ui/gcDoUIEffect.h"

#include "cCore/cChunkWriter.h"
#include "cCore/cTypeTable.h"
#include "game/script/gcEvaluateNode.h"
#include "game/ui/gcUIWidget.h"

BRZ_IMPLEMENT_CLASS(gcDoUIEffect, gcAction, TypeId::gcDoUIEffect);

void gcDoUIEffect::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    gcAction::Write(stream);
    widget.WriteSelector(stream);
    chunk.WriteInt32(effect);
    chunk.WriteInt32(mode);
    chunk.End();
}

bool gcDoUIEffect::Read(cObjectStream& stream, cMemPool* pool) {
    gcNodeChunk chunk;
    if (!chunk.Open(stream, kOldestVersion, kVersion) || !gcAction::Read(stream, pool)) {
        return chunk.Abandon();
    }
    const bool ok = widget.ReadSelector(stream, pool);
    effect = chunk.ReadInt32();
    mode = chunk.version >= 3 ? chunk.ReadInt32() : kStartEffect;
    return chunk.End() && ok;
}

void gcDoUIEffect::VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                                   void* context2) {
    gcAction::VisitReferences(mask, parent, callback, context, context2);
    widget.VisitReferences(mask, this, callback, context, context2);
}

void gcDoUIEffect::CopyFrom(const cBase* other) {
    const gcDoUIEffect* source = Cast(other);
    if (source == nullptr || source == this) return;
    CopyActionFlags(*source);
    widget.CopyFrom(&source->widget);
    effect = source->effect;
    mode = source->mode;
}

float gcDoUIEffect::Evaluate() {
    gcUIWidget* target = gcUIWidget::Cast(widget.FindWidget(gcUIWidget::GetStaticType(), 1));
    if (target == nullptr) return 0.0f;
    switch (mode) {
        case kStartEffect: target->StartEffect(static_cast<uint8_t>(effect)); break;
        case kAwayFromHead: static_cast<void>(target->MoveInCell(false)); break;
        case kTowardsHead: static_cast<void>(target->MoveInCell(true)); break;
        case kToEnd:
        case kToHead:
            // Each step moves one place along a finite ring; the bound only
            // guards a ring that never reports its end.
            for (int32_t step = 0; step < 65536 && target->MoveInCell(mode == kToHead); ++step) {}
            break;
        default: break;
    }
    return 1.0f;
}

void gcDoUIEffect::ToScriptText(std::string& text) const {
    widget.AppendTargetText(text);
    text += mode == kStartEffect ? ".Effect( ??? )" : ".???( )";
}
