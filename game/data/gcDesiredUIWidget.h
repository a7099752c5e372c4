#pragma once
// A reference to an interface widget: a stored dialog and widget key (the
// key's low 16 bits index the dialog's widgets; an open dialog answers for
// its resource), or a role of the running event, the focused control or the
// control under the mouse. It never consults its relationship part.
#include "cCore/cObjectHandle.h"
#include "game/data/gcDesiredObject.h"

#include <cstdint>
#include <string>

class gcDesiredUIWidget final : public gcDesiredObject {
public:
    static constexpr uint32_t kVersion = 1;
    static constexpr uint32_t kSelectorVersion = 1;
    enum Kind : uint32_t {
        kNone = 0,
        kInitiator = 1,     // 2 to 4: participants 1 to 3
        kIterator = 5,
        kTempObject1 = 6,
        kExplicit = 7,
        kTempObject2 = 8,
        kFocusedControl = 9,
        kTempObject3 = 10,  // 10 to 12: temporary objects 3 to 5
        kMouseOverControl = 13,
        kKindCount = 14,
    };

    uint32_t widgetKind = kInitiator;
    cObjectHandle dialog;
    uint32_t widgetKey = 0;

    explicit gcDesiredUIWidget(cBase* owner = nullptr) : gcDesiredObject(owner) {}

    BRZ_DECLARE_CLASS(gcDesiredUIWidget);
    // Version 1: the relationship chunk, a chunk of version 1 with the kind,
    // the dialog and the key.
    void Write(cObjectStream& stream) const override;                          // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;   // 5
    void VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                         void* context2) override;                             // 11
    void CopyFrom(const cBase* other) override;                                // 12
    cBase* FindTarget(uint32_t word) override;                                 // 13: FindWidget of gcUIWidget
    // Kind 7: the dialog's name, then ".%s" with the widget's name, or ".???"
    // for a stored key that finds none; other kinds their names.
    void AppendTargetText(std::string& text) const override;                   // 14
    const cType* GetTargetType() const override;                               // 15: gcUIWidget

    // The widget named, when it is of type.
    cBase* FindWidget(const cType* type, uint32_t word);
    // The dialog of the reference: kind 7 the stored one, else the selected
    // object when it is a dialog or else its widget's dialog; an open
    // dialog stands for its resource.
    cBase* FindDialog(uint32_t flag);
    static const char* GetKindName(uint32_t kind);
    // The selector alone (kind, dialog, key) in its chunk of version 1, as
    // statements that hold a widget inline store it.
    void WriteSelector(cObjectStream& stream) const;
    [[nodiscard]] bool ReadSelector(cObjectStream& stream, cMemPool* pool);

private:
    // The object of the kind other than 0 and 7, in the current frame.
    cBase* SelectedObject() const;
    // Kind 7: the widget of the stored key in the open instance of the
    // stored dialog, or null.
    cBase* ExplicitWidget() const;
};
