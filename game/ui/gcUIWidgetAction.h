#pragma once
// What the widget statements and interface values share: the widget
// reference held inline (only its selector is stored) and its resolution to
// a widget of a class, and the smoothing of assigned values.
#include "cCore/cChunkReader.h"
#include "cCore/cChunkWriter.h"
#include "game/data/gcDesiredUIWidget.h"
#include "game/script/gcAction.h"
#include "game/script/gcValue.h"

#include <cstdint>
#include <string>

class gcUIDialog;
class gcUIWidget;

// The widget of class T the reference names, or null. The reference checks
// the class itself, so the result needs no second check.
template <class T>
T* FindUIWidget(gcDesiredUIWidget& reference) {
    return static_cast<T*>(reference.FindWidget(T::GetStaticType(), 1));
}
// The reference's dialog (an open instance for a template), or null.
gcUIDialog* FindUIDialog(gcDesiredUIWidget& reference);

class gcUIWidgetAction : public gcAction {
public:
    gcDesiredUIWidget widget{this};

    void VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                         void* context2) override;  // 11

protected:
    explicit gcUIWidgetAction(cBase* owner) : gcAction(owner) {}
    // The action part and the selector, after the chunk was begun.
    void WriteHead(cObjectStream& stream) const;
    // The action part and the selector of a chunk opened at one of the
    // versions; false (the chunk skipped) when it did not open.
    bool ReadHead(gcNodeChunk& chunk, cObjectStream& stream, cMemPool* pool, uint32_t oldest, uint32_t newest,
                  bool* ok);
    void CopyHead(const gcUIWidgetAction& source);
};

// An assigned value blended with the present one: (1 - factor) x value +
// factor x present when the flag is set, else the value.
struct gcUIBlend {
    static constexpr float kDefaultFactor = 0.85f;
    uint8_t flag = 0;
    float factor = kDefaultFactor;

    float Apply(float value, float present) const {
        return flag != 0 ? (1.0f - factor) * value + factor * present : value;
    }
    void Write(cChunkWriter& chunk) const {
        chunk.WriteUInt8(flag);
        chunk.WriteFloat(factor);
    }
    void Read(cChunkReader& chunk) {
        flag = chunk.ReadUInt8();
        factor = chunk.ReadFloat();
    }
};

// The interface values' shared part: the widget reference after the value part.
template <class Base>
class gcUIWidgetValueT : public Base {
public:
    gcDesiredUIWidget widget{this};

    void VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                         void* context2) override {
        Base::VisitReferences(mask, parent, callback, context, context2);
        widget.VisitReferences(mask, this, callback, context, context2);
    }

protected:
    explicit gcUIWidgetValueT(cBase* owner) : Base(owner) {}
    // The class chunk (version, the value part, the selector) begun; End is the caller's.
    void WriteHead(cChunkWriter& chunk, cObjectStream& stream, uint32_t version) const {
        chunk.Begin(stream, version);
        Base::Write(stream);
        widget.WriteSelector(stream);
    }
    bool ReadHead(gcNodeChunk& chunk, cObjectStream& stream, cMemPool* pool, uint32_t oldest, uint32_t newest,
                  bool* ok) {
        if (!chunk.Open(stream, oldest, newest) || !Base::Read(stream, pool)) return chunk.Abandon();
        *ok = widget.ReadSelector(stream, pool);
        return true;
    }
};

using gcUIWidgetValue = gcUIWidgetValueT<gcValue>;
using gcUIWidgetLValue = gcUIWidgetValueT<gcLValue>;
