#pragma once
// A dialog resource ("Dialogs", "dlg"): its root widget group, message
// handlers, layout and drawing settings and its show and hide transitions. A
// template (flag bit 9) is never opened itself: every show makes or reuses an
// instance, a copy that its interface deletes after it closes. Main thread
// only; times are ticks of 1/600 second.
#include "cCore/cArray.h"
#include "cCore/cGroup.h"
#include "cCore/cObject.h"
#include "cCore/cObjectArray.h"
#include "cCore/cOwnedPtr.h"
#include "game/ui/gcUIWidgetGroup.h"

#include <cstdint>

class cBitStream;
class eCamera;
class gcDoUIShowDialog;
class gcStatementList;
class gcUI;
struct gcEventContext;

class gcUIDialog final : public cObject {
public:
    static constexpr uint32_t kVersion = 10;
    static constexpr uint32_t kOldestVersion = 7;
    // Keys carry 16-bit table slots.
    static constexpr int32_t kMaxWidgets = 65535;
    static constexpr int32_t kPointerCount = 5;  // the mouse, then players 0 to 3

    // Flag bits.
    static constexpr uint32_t kTopInputPointer = 1u << 0;
    static constexpr uint32_t kModal = 1u << 1;
    static constexpr uint32_t kOpaque = 1u << 2;
    static constexpr uint32_t kBackground = 1u << 3;
    static constexpr uint32_t kAwaitsCover = 1u << 4;
    static constexpr uint32_t kNoDefaultAccept = 1u << 5;
    static constexpr uint32_t kNoDefaultBack = 1u << 6;
    static constexpr uint32_t kAboveFade = 1u << 8;
    static constexpr uint32_t kTemplate = 1u << 9;
    static constexpr uint32_t kSizedToArea = 1u << 10;
    static constexpr uint32_t kFramed = 1u << 11;
    static constexpr uint32_t kNoMargins = 1u << 12;
    static constexpr uint32_t kTiledFrame = 1u << 13;
    static constexpr uint32_t kSinglePlayerModal = 1u << 14;
    static constexpr uint32_t kTopLayer = 1u << 15;
    static constexpr uint32_t kNoInput = 1u << 16;
    static constexpr uint32_t kStaysOnTop = 1u << 17;
    static constexpr uint32_t kNoPointer = 1u << 18;
    static constexpr uint32_t kIgnoresStatementTransition = 1u << 19;
    static constexpr uint32_t kEasedDefault = 1u << 20;
    static constexpr uint32_t kNoDefaultShown = 1u << 21;
    static constexpr uint32_t kNoDefaultHidden = 1u << 22;
    static constexpr uint32_t kDefaultFlags = kModal | kSizedToArea;

    // Runtime flag bits.
    static constexpr uint32_t kShownPending = 0x1;
    static constexpr uint32_t kInstance = 0x4;
    static constexpr uint32_t kClosing = 0x8;
    static constexpr uint32_t kHiding = 0x10;
    static constexpr uint32_t kNoFocusedTickHandler = 0x20;
    static constexpr uint32_t kWidgetUpdate = 0x80;
    static constexpr uint32_t kInputBlocked = 0x100;
    static constexpr uint32_t kTransitionShows = 0x200;
    static constexpr uint32_t kTransitionEased = 0x400;
    // A push that raised its interface's modal count; the close lowers it.
    static constexpr uint32_t kCounted = 0x800;

    struct PointerRecord {
        gcUIWidget* hovered = nullptr;
        gcUIWidget* hit = nullptr;
        gcUIWidget* pressed = nullptr;
        float cursor[2] = {};
    };

    gcUI* ui = nullptr;
    cObjectHandle participant1;
    cObjectHandle participant2;
    uint32_t flags = kDefaultFlags;  // the stored settings; cObject::flags stays the object's
    uint32_t runtimeFlags = 0;
    int32_t maxInstances = 1;
    float opacity = 1.0f;
    uint32_t alignment = 5;
    float offset[2] = {};
    float designSize[2] = {640.0f, 480.0f};
    uint8_t panelRows = 0;
    uint8_t panelColumns = 0;
    cArray<cObjectHandle> panelSprites;
    cArray<cObjectHandle> frameSprites;
    cArray<cObjectHandle> furtherHandles;
    cObjectArray handlers{this};
    gcUIDialog* handlerOwner = this;
    const cObjectArray* activeHandlers = &handlers;
    int32_t widgetCount = 0;
    gcUIWidget** widgets = nullptr;  // by the low 16 bits of their keys; owned by the groups
    gcUIWidgetGroup root{this};
    uint32_t defaultFocus = 0;
    uint32_t focused = 0;
    PointerRecord pointers[kPointerCount];
    cObjectHandle background;
    float backgroundOpacity = 0.5f;
    uint32_t instanceBlockSize = 0;
    float arguments[3] = {};
    float returnValue = 0.0f;
    float variables[3] = {};
    int32_t time = 0;
    float hiddenOffset[2] = {};
    float shownOffset[2] = {};
    uint8_t transitionMode = 0;  // 0 none, 1 timed phase, 2 second phase of a screen fade
    uint8_t defaultTransitionKind = 0;
    uint8_t transitionKind = 0;
    float progress = 0.0f;  // 0 hidden to 1 shown
    int32_t remaining = 0;
    int32_t duration = 0;
    cOwnedPtr defaultTransitionTime{this};  // seconds
    cObjectHandle fadeTexture;
    gcDoUIShowDialog* showStatement = nullptr;
    gcDoUIShowDialog* hideStatement = nullptr;
    gcStatementList* shownList = nullptr;
    gcStatementList* hiddenList = nullptr;
    gcStatementList* hideStatementList = nullptr;
    float cursor[2] = {};
    int32_t controllerIndex = -1;

    explicit gcUIDialog(cBase* owner = nullptr);
    ~gcUIDialog() override;  // 9

    BRZ_DECLARE_CLASS(gcUIDialog);
    void Write(cObjectStream& stream) const override;                         // 4
    // Versions 7 to 10; another version, a damaged chunk or a stored root
    // whose cells hold widgets fail with the dialog as it was.
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;  // 5
    // The statement references that point into what is released are
    // dropped; whether the last of them was.
    bool ClearStatementReferences(cMemPool* pool, uint32_t mask);
    void ClearReferences(cMemPool* pool, uint32_t mask) override;  // 10
    void VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                         void* context2) override;  // 11
    void CopyFrom(const cBase* other) override;     // 12

    bool IsTemplate() const { return (flags & kTemplate) != 0; }
    bool IsInstance() const { return (runtimeFlags & kInstance) != 0; }
    bool IsHiding() const { return (runtimeFlags & kHiding) != 0; }
    bool TakesInput() const { return (flags & kNoInput) == 0 && (runtimeFlags & kInputBlocked) == 0; }
    // The template an instance was made from; null for other dialogs.
    gcUIDialog* GetSource() const { return IsInstance() ? Cast(owner) : nullptr; }
    // The template itself for a dialog that is none.
    const gcUIDialog* GetSourceOrSelf() const { return IsInstance() ? Cast(owner) : this; }

    // A new instance of the template in the game pool, id given (or fresh
    // when zero); null for a non-template, a block larger than the pool and
    // when registration fails.
    static gcUIDialog* CreateInstance(gcUIDialog* source, const cGUID* id);

    // The widget table: a new zeroed table of count entries, the first ones
    // moved, widgets in dropped entries removed (DestroyWidget). False (and
    // nothing changed) for a count below 0 or above 65535.
    bool ResizeWidgetArray(int32_t count);
    // Puts the widget into the slot of its key, growing the table (to at most
    // 65535 entries) for a slot beyond it. A widget already there is removed
    // first with replace, else the new one is refused: false.
    bool PutWidgetAtKey(gcUIWidget* widget, bool replace);
    // When the key resolves, DestroyWidget, then trailing empty entries trimmed.
    void RemoveWidget(uint32_t key);
    // Detached, unfocused, out of its entry, a group's cells removed with it,
    // then destroyed.
    void DestroyWidget(gcUIWidget* widget);
    // Clears the widget's entry, the focused key and the pointer records
    // when they name it.
    void ForgetWidget(const gcUIWidget* widget);
    // The widget of the key; null for 0, a slot beyond the table or another tag.
    // With an offset, the widget that many slots from the key's, when that
    // slot lies in the table.
    gcUIWidget* FindWidget(uint32_t key, int32_t offset = 0) const;
    gcUIWidget* GetFocusedWidget() const { return FindWidget(focused); }
    // The first empty slot, or a new one at the end; the key's high half is
    // an odd tag from the id generator. Key 0 when the table is full.
    uint32_t RegisterWidget(gcUIWidget* widget);

    // The focus model. Directions index a widget's neighbours: 0 left,
    // 1 right, 2 up, 3 down.
    enum Direction : int32_t { kLeft = 0, kRight = 1, kUp = 2, kDown = 3 };
    // True when the key is focused or a widget took the focus; false (and
    // nothing changed) for an unfocusable widget; key 0 clears the focus.
    bool SetFocusedWidget(uint32_t key);
    // Message 28 (participant 2 the new widget, 3 the old), the game's
    // focus-changed list, then effect 0 on the old and 2 on the new widget.
    void OnFocusChanged(gcUIWidget* now, gcUIWidget* old);
    // Down, up, right, then left from the widget, until one moves the focus.
    bool FocusNearest(gcUIWidget* from);
    // The first focusable widget along the neighbour chain in direction,
    // at most the table's size of steps.
    bool MoveFocus(int32_t direction, gcUIWidget* start);
    void OnWidgetFocusabilityChanged(gcUIWidget* widget, uint32_t oldFlags, uint32_t newFlags);

    // Opening and closing (show and hide sequences, transitions).
    void Open(gcDoUIShowDialog* statement, cObjectHandle first, cObjectHandle second, const float values[3]);
    void Hide(gcDoUIShowDialog* statement, const float* value);
    bool StartTransition(int32_t mode, bool show);
    void UpdateTransition(int32_t ticks);
    void OnShownOrHidden(bool show);
    void Update(int32_t ticks);
    void UpdateWidgets(int32_t ticks);
    // Initiator the dialog, participants 1 and 2 from the handles.
    void GetEventObjects(gcEventContext& context);
    // The dialog's handlers for message; *handled whether one marked it handled.
    float DispatchMessage(uint32_t message, gcEventContext& context, const struct gcEventParams& params,
                          bool* handled = nullptr);
    bool HasUsableHandler(uint32_t message) const;
    // Message 24 (gained) or 25 to the dialog's handlers; a gain ticks the
    // widgets and gives the focused widget its focus again.
    void SetInputFocus(bool gained);
    // The default focus key (when asked, or nothing is focused) or the
    // focused one; an unfocusable widget hands on to its nearest.
    bool FocusDefault(bool toDefault);
    // Message 12 once per showing, then the input step of a dialog without
    // widgets: accept and back.
    void UpdateInput(int32_t ticks, gcEventContext& context);
    // The accept (back) request: the focused widget's slot, its parent group's
    // own handlers when the group forwards, then the dialog's message 20 (21)
    // and the game's default list. Nothing while hiding.
    void Accept(const struct gcEventParams& params);
    void Back(const struct gcEventParams& params);

    // Input navigation and pointers. Pointers are -1 for the mouse and 0 to 3
    // for the players' virtual cursors; their records are pointers[pointer + 1].
    // Flag bit 18 clear, and the top input dialog or flag bit 0 clear.
    bool TakesPointerInput() const;
    // The player's cursor is active and the dialog is the player's (or anyone's).
    bool UsesVirtualCursor(int32_t slot) const;
    // 0 to 3 from the pads (unless a virtual cursor drives the dialog), else
    // from the keyboard; -1 for none.
    int32_t GetNavigationDirection() const;
    // Whether a pointer claimed an accept: the mouse, then the players' cursors.
    bool UpdatePointers();
    bool UpdatePointer(int32_t pointer);
    // Leave messages from the widget up to (not including) towards or the
    // group holding it; that widget, or null.
    gcUIWidget* SendPointerLeave(int32_t pointer, gcUIWidget* from, gcUIWidget* towards);
    // Enter messages from the outermost new ancestor below stop down to the widget.
    void SendPointerEnter(int32_t pointer, gcUIWidget* widget, gcUIWidget* stop);
    bool IsHoveredByOtherPointer(const gcUIWidget* widget, int32_t pointer) const;
    // Params x, y of the record and the pointer; to the dialog without a
    // widget, else the widget's own handlers or, with up, up the tree.
    void SendPointerMessage(int32_t pointer, uint32_t message, gcUIWidget* widget, bool up);

    // The interface is world-space: the draw carries the mouse onto its plane.
    bool UsesMouseCursor() const;
    // Flag bit 3 and a background (the linked object) that resolves.
    bool HasLinkedObject() const;
    bool IsDrawable() const;
    // While the dialog takes pointer input: the cursor from the controller's
    // active virtual cursor, else the mouse (onto a world-space plane).
    void TrackCursor(const eCamera* camera, const struct cTransform& transform);
    // The background and the panel grid through the camera, placed in area
    // (x, y, width, height) by the transform, the opacity times opacityFactor.
    void Draw(eCamera* camera, const struct cTransform& transform, const float area[4], uint32_t drawFlags,
              float opacityFactor = 1.0f);
    // Draw through a fresh screen-space camera over the whole device viewport.
    void DrawStandalone(uint32_t drawFlags);
    // The rectangles (x, y, width, height) of the dialog and its content in area.
    void ComputeLayout(bool worldSpace, const float area[4], float dialogRect[4], float contentRect[4]);

    // The dialog's state for an interface's state bits.
    void WriteStateBits(cBitStream& stream) const;
    [[nodiscard]] bool ReadStateBits(cBitStream& stream);

private:
    void Confirm(bool accept, const struct gcEventParams& params);
    // The panel grid over the dialog rectangle.
    void DrawPanels(eCamera* camera, const struct cTransform& frame, const float rect[4], float alpha) const;
    // The kind-4 slide at the current progress; (0, 0) for other kinds.
    void SlideOffset(float out[2]) const;
    // The stored fields past the cObject part, read into scratch first.
    bool ReadFields(class cChunkReader& chunk, cObjectStream& stream, cMemPool* pool);
    // The transition settings that apply to the statement of show.
    struct Transition;
    Transition GetTransition(bool show) const;
    bool FinishTransition(bool show, bool result);
};

class gcUIDialogGroup final : public cGroupOf<gcUIDialog> {
public:
    explicit gcUIDialogGroup(cBase* owner = nullptr) : cGroupOf<gcUIDialog>(owner) {}
    BRZ_DECLARE_CLASS(gcUIDialogGroup);
};

// Every interface class's record, for the game's registration.
void RegisterInterfaceClasses();
