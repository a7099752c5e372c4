/*
 * Turns a stored mode and an entity reference into a camera in two steps: GetCameraState picks a
 * camera state, and FindCamera asks for that state's view camera. Both steps go through
 * gcFlowServices, so without an installed provider the answer is null. The entity reference is
 * stored, copied and visited in every mode, but only mode 0 uses it to find a state.
 */
#include "game/data/gcDesiredCamera.h"

#include "cCore/cChunkReader.h"
#include "cCore/cChunkWriter.h"
#include "cCore/cTypeTable.h"
#include "game/data/gcDataLog.h"
#include "game/data/gcDataServices.h"

BRZ_IMPLEMENT_CLASS(gcDesiredCamera, cBase, TypeId::gcDesiredCamera);

void gcDesiredCamera::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    chunk.WriteUInt32(mode);
    entity.Write(stream);
    chunk.End();
}

bool gcDesiredCamera::Read(cObjectStream& stream, cMemPool* pool) {
    cChunkReader chunk;
    if (!chunk.Begin(stream, kVersion, 0)) {
        return false;
    }
    if (chunk.version != kVersion) {
        DataLog("gcDesiredCamera: chunk version %u unknown, skipped", chunk.version);
        chunk.Skip();
        return false;
    }
    // Any value is accepted; one above 7 ends in the default case of GetCameraState and gives
    // null.
    mode = chunk.ReadUInt32();
    bool ok = entity.Read(stream, pool);
    // End comes before ok so that the chunk is closed even when the entity reference failed to
    // read.
    return chunk.End() && ok;
}

void gcDesiredCamera::VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                                      void* context2) {
    cBase::VisitReferences(mask, parent, callback, context, context2);
    entity.VisitReferences(mask, this, callback, context, context2);
}

void gcDesiredCamera::CopyFrom(const cBase* other) {
    const gcDesiredCamera* source = Cast(other);
    if (source == nullptr || source == this) {
        return;
    }
    mode = source->mode;
    entity.CopyFrom(&source->entity);
}

cBase* gcDesiredCamera::GetCameraState(uint32_t flag) {
    switch (mode) {
        case kEntityCamera: {
            cBase* target = entity.GetLocalEntity(flag);
            return target != nullptr ? gcFlowServices::CameraStateForEntity(target) : nullptr;
        }
        case kViewport1:
        case kViewport1Again: return gcFlowServices::ViewportCameraState(1);
        case kViewport2:
        case kViewport3:
        // Mode 2 repeats viewport 1, so the later modes run one ahead of their viewport: mode 4
        // gives 4 - 1 = viewport 3.
        case kViewport4: return gcFlowServices::ViewportCameraState(static_cast<int32_t>(mode) - 1);
        case kUpdatingCamera: return gcFlowServices::UpdatingCameraState();
        case kViewport5: return gcFlowServices::ViewportCameraState(5);
        default: return nullptr;
    }
}

eCamera* gcDesiredCamera::FindCamera(uint32_t word) {
    cBase* state = GetCameraState(word);
    return state != nullptr ? gcFlowServices::StateCamera(state) : nullptr;
}

void gcDesiredCamera::AppendText(std::string& text) const {
    if (mode == kEntityCamera) {
        entity.AppendTargetText(text);
    } else {
        text += "???";
    }
    text += ".Camera";
}
