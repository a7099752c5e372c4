/*
 * Carries out one viewport operation each time the statement is evaluated, and stores, copies and
 * renders the statement. The operation field decides which of the other fields Evaluate uses: the
 * layout, the render target handle, or the viewport operand. Nothing is remembered in the
 * statement itself. Entering the full-screen view puts the layout aside in a global and leaving
 * reads it back, so the two may be separate statements, but the entering one has to run first.
 */
#include "game/flow/gcViewportConfigStatement.h"

#include "cCore/cChunkWriter.h"
#include "cCore/cFloatConvert.h"
#include "cCore/cObject.h"
#include "cCore/cTypeTable.h"
#include "engine/video/eRenderTarget.h"
#include "game/flow/gcServices.h"
#include "game/flow/gcViewport.h"

BRZ_IMPLEMENT_CLASS(gcDoViewportSetConfig, gcAction, TypeId::gcDoViewportSetConfig);

void gcDoViewportSetConfig::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    gcAction::Write(stream);
    chunk.WriteInt32(operation);
    chunk.WriteInt32(layout);
    renderTarget.Write(chunk);
    viewport.WriteInChunk(chunk);
    chunk.End();
}

bool gcDoViewportSetConfig::Read(cObjectStream& stream, cMemPool* pool) {
    gcNodeChunk chunk;
    // The base part is read from the stream only once the chunk has opened, and a failure of
    // either ends in Abandon before a field of this class is touched.
    if (!chunk.Open(stream, kVersion) || !gcAction::Read(stream, pool)) return chunk.Abandon();
    operation = chunk.ReadInt32();
    layout = chunk.ReadInt32();
    bool ok = renderTarget.Read(chunk, pool);
    // The read stands before "&& ok" so that the viewport is still consumed when the render target
    // failed; with the operands swapped it would be skipped.
    ok = viewport.ReadInChunk(chunk) && ok;
    return chunk.End() && ok;
}

void gcDoViewportSetConfig::VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                                            void* context2) {
    gcAction::VisitReferences(mask, parent, callback, context, context2);
    VisitHandle(renderTarget, mask, this, callback, context, context2);
    VisitOperand(viewport.Get(), mask, this, callback, context, context2);
}

void gcDoViewportSetConfig::CopyFrom(const cBase* other) {
    const gcDoViewportSetConfig* from = Cast(other);
    // Cast gives null for an object of another class, which leaves this statement unchanged, as
    // does copying from itself.
    if (from == nullptr || from == this) return;
    // Takes over the flag bits only, so the copy keeps its own place in its statement list.
    CopyActionFlags(*from);
    operation = from->operation;
    layout = from->layout;
    renderTarget = from->renderTarget;
    viewport.Assign(from->viewport);
}

float gcDoViewportSetConfig::Evaluate() {
    // Before the viewports exist only the layout is kept.
    if (Viewports == nullptr && operation > kLeaveFullScreenView) return 1.0f;
    switch (operation) {
        case kSetLayout: SetViewportLayout(layout); break;
        case kEnterFullScreenView:
            // The single-viewport flag stays set: cinematics use the full-screen interface.
            SavedViewportLayout = CurrentViewportLayout;
            SetViewportLayout(0);
            if (cBase* ui = Call(FlowServices().interface.fullScreenInterface, nullptr))
                Call(FlowServices().interface.resetFades, ui);
            SingleViewport = 1;
            break;
        case kLeaveFullScreenView:
            SetViewportLayout(SavedViewportLayout);
            SingleViewport = 0;
            break;
        case kSetRenderTarget: {
            // The last index, 4: this operation ignores the viewport operand.
            gcViewport& fifth = Viewports[kViewportCount - 1];
            fifth.cameraState.camera.renderTarget = renderTarget;
            // The handle is stored whatever it names, but the viewport becomes active only if it
            // resolves to an eRenderTarget. An empty handle therefore switches the viewport off.
            fifth.active = eRenderTarget::Cast(renderTarget.Get()) != nullptr ? 1 : 0;
            break;
        }
        case kShowScene:
        case kHideScene:
        case kSetOrthographic:
        case kSetPerspective: {
            const uint32_t index =
                static_cast<uint32_t>(FloatToInt32(viewport.IsSet() ? viewport.Evaluate() : 0.0f));
            // One unsigned comparison covers both ends: -1 turns into 4294967295 and is refused
            // just as 5 is.
            if (index >= uint32_t(kViewportCount)) break;
            gcViewport& chosen = Viewports[index];
            if (operation == kShowScene) chosen.drawWorld = 1;
            if (operation == kHideScene) chosen.drawWorld = 0;
            if (operation == kSetOrthographic) chosen.cameraState.EnterOrthographic();
            if (operation == kSetPerspective) chosen.cameraState.LeaveOrthographic();
            break;
        }
        default: break;
    }
    return 1.0f;
}

void gcDoViewportSetConfig::ToScriptText(std::string& text) const {
    text += "\?\?\?( ";
    if (operation >= kSetLayout && operation <= kLeaveFullScreenView) {
        text += "\?\?\?";
    } else if (operation == kSetRenderTarget) {
        // Starts out empty, so a handle without an object adds nothing to the text.
        char name[256] = "";
        if (cObject* object = renderTarget.Get()) object->GetDisplayName(name);
        text += name;
    } else if (operation >= kShowScene && operation <= kSetPerspective) {
        gcExpression::AppendOptionalText(viewport, text);
    }
    text += " )";
}
