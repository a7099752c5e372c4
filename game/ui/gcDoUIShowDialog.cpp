#include "game/ui/gcDoUIShowDialog.h"

#include "cCore/cFloatConvert.h"
#include "cCore/cTypeTable.h"

BRZ_IMPLEMENT_CLASS(gcDoUIShowDialog, gcAction, TypeId::gcDoUIShowDialog);

int32_t gcDoUIShowDialog::GetTransitionTicks() const {
    return TransitionTicks(EvaluateFloat(transitionTime));
}

int32_t TransitionTicks(float seconds) {
    const int32_t ticks = FloatToInt32(600.0 * static_cast<double>(seconds));
    return ticks > 0 ? ticks : 0;
}

void gcDoUIShowDialog::CopyFrom(const cBase* other) {
    const gcDoUIShowDialog* source = Cast(other);
    if (source == nullptr || source == this) return;
    CopyActionFlags(*source);
    flags = source->flags;
    transitionKind = source->transitionKind;
    transitionTime.Assign(source->transitionTime);
    fade = source->fade;
    for (int32_t i = 0; i < 2; ++i) {
        slideStart[i] = source->slideStart[i];
        slideEnd[i] = source->slideEnd[i];
    }
    onShown.CopyFrom(&source->onShown);
    onHidden.CopyFrom(&source->onHidden);
}
