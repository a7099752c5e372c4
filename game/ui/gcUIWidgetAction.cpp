/*
 * Resolves the widget statements' target dialog and handles the part those statements share:
 * visiting, storing, loading and copying the action fields and the widget reference.
 */
#include "game/ui/gcUIWidgetAction.h"

#include "game/ui/gcUIDialog.h"

gcUIDialog* FindUIDialog(gcDesiredUIWidget& reference) {
    return gcUIDialog::Cast(reference.FindDialog(1));
}

void gcUIWidgetAction::VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                                       void* context2) {
    gcAction::VisitReferences(mask, parent, callback, context, context2);
    widget.VisitReferences(mask, this, callback, context, context2);
}

void gcUIWidgetAction::WriteHead(cObjectStream& stream) const {
    gcAction::Write(stream);
    widget.WriteSelector(stream);
}

// A true result means only that the chunk is open and positioned after the selector; a selector
// that failed to load shows in *ok alone, so callers must check both.
bool gcUIWidgetAction::ReadHead(gcNodeChunk& chunk, cObjectStream& stream, cMemPool* pool, uint32_t oldest,
                                uint32_t newest, bool* ok) {
    if (!chunk.Open(stream, oldest, newest) || !gcAction::Read(stream, pool)) return chunk.Abandon();
    *ok = widget.ReadSelector(stream, pool);
    return true;
}

void gcUIWidgetAction::CopyHead(const gcUIWidgetAction& source) {
    CopyActionFlags(source);
    widget.CopyFrom(&source.widget);
}
