#pragma once
// The template base of the dynamic-buffer effects (particles, trails, curves,
// wakes): their stored parameters are one plain record with a material
// reference, so the reference visit, the copy and the end of a read (all or
// nothing) are the same for each.
#include "cCore/cChunkReader.h"
#include "engine/geometry/eGeomTemplate.h"
#include "engine/geometry/eGeometryLog.h"

template <class Parameters>
class eEffectGeomTemplate : public eDynamicGeomTemplate, public Parameters {
public:
    explicit eEffectGeomTemplate(cBase* owner, float lod) : eDynamicGeomTemplate(owner) { lodDistance = lod; }

    void VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                         void* context2) override {  // 11
        eDynamicGeomTemplate::VisitReferences(mask, parent, callback, context, context2);
        VisitHandle(this->material, mask, this, callback, context, context2);
    }
    // The LOD distance and every stored parameter of a template of this kind.
    void CopyFrom(const cBase* other) override {  // 12
        if (other == nullptr || !other->IsKindOf(GetType())) return;
        eDynamicGeomTemplate::CopyFrom(other);
        static_cast<Parameters&>(*this) = static_cast<const Parameters&>(*static_cast<const eEffectGeomTemplate*>(other));
    }

protected:
    // The end of a read: with a reason, one line, the chunk skipped and the
    // parameters kept; otherwise they become the read ones.
    bool FinishRead(cChunkReader& chunk, const Parameters& read, const char* reason, const char* className) {
        if (reason != nullptr) {
            GeometryLog("%s: %s", className, reason);
            chunk.Skip();
            return false;
        }
        static_cast<Parameters&>(*this) = read;
        return chunk.End();
    }
};
