#pragma once
// The widget tree's base: the stored fields and chunk, the own and effective
// enabled and visible bits, the handler caches, effects, measuring, placing
// and pointer tracking. Concrete widgets draw themselves. Main thread only.
#include "cCore/cArray.h"
#include "cCore/cNamed.h"
#include "cCore/cObjectArray.h"
#include "cCore/cObjectHandle.h"

#include <cstdint>

class eCamera;
class gcUIDialog;
class gcUIWidgetGroup;
struct cTransform;
struct eScreenRectF;

// A frame's three column widths (left to right) and three row heights
// (upper, middle, lower).
struct gcUIFrameMetrics {
    float columns[3] = {};
    float rows[3] = {};
};

class gcUIWidget : public cNamed {
public:
    static constexpr uint32_t kVersion = 6;
    static constexpr uint32_t kOldestVersion = 5;
    static constexpr int32_t kNeighbourCount = 4;
    // Flag bits.
    static constexpr uint32_t kEnabled = 0x1;
    static constexpr uint32_t kVisible = 0x2;
    static constexpr uint32_t kFocused = 0x4;
    static constexpr uint32_t kCanFocus = 0x8;
    // The focus is inside a list, or an edit box is editing: the dialog leaves
    // the arrow keys to the widget.
    static constexpr uint32_t kFocusInside = 0x10;
    static constexpr uint32_t kKeepsLayoutSpace = 0x20;
    static constexpr uint32_t kAcceptsAtOnce = 0x40;
    static constexpr uint32_t kStillEffect = 0x80;
    static constexpr uint32_t kFramed = 0x100;
    static constexpr uint32_t kTiledFrame = 0x200;
    static constexpr uint32_t kFrameWhenFocused = 0x400;
    static constexpr uint32_t kFrameWhenPointed = 0x800;
    static constexpr uint32_t kIgnoresPointer = 0x1000;
    static constexpr uint32_t kPointerOver = 0x04000000u;
    static constexpr uint32_t kEffectRunning = 0x08000000u;
    static constexpr uint32_t kTickStale = 0x00800000u;
    static constexpr uint32_t kFocusedTickStale = 0x01000000u;
    static constexpr uint32_t kLayoutDirty = 0x02000000u;
    static constexpr uint32_t kEffectivelyEnabled = 0x10000000u;
    static constexpr uint32_t kEffectivelyVisible = 0x20000000u;
    static constexpr uint32_t kNoTickHandler = 0x40000000u;
    static constexpr uint32_t kNoFocusedTickHandler = 0x80000000u;
    static constexpr uint32_t kInitialFlags = kLayoutDirty | kEnabled | kVisible;
    // Group flag bit 29 of every group above a widget whose effect runs.
    static constexpr uint32_t kChildEffect = 0x20000000u;
    // No cell: a cell address outside every grid.
    static constexpr uint32_t kNoCell = 0xFFFFFFFFu;
    // Effect modes.
    enum Effect : uint8_t { kSettle = 0, kPulse = 1, kHold = 2, kPopAway = 3, kFadeAway = 4 };

    struct Neighbour {
        cObjectHandle dialog;
        uint32_t key = 0;
    };

    gcUIDialog* dialog = nullptr;
    uint32_t flags = kInitialFlags;
    uint32_t key = 0;
    Neighbour neighbours[kNeighbourCount];
    int32_t anchor = 5;
    int16_t offset[2] = {};
    int16_t margins[4] = {};  // left, top, right, bottom
    gcUIWidget* next = nullptr;
    gcUIWidget* previous = nullptr;
    cObjectArray handlers{this};
    cObjectArray* activeHandlers = &handlers;
    float angle = 0.0f;
    uint8_t opacity = 255;
    uint8_t effectMode = 0;
    uint8_t effectOpacity = 255;
    uint16_t scale = 2048;
    uint16_t effectClock = 0;
    float cachedSize[2] = {};
    float cachedContentSize[2] = {};
    float screenPosition[2] = {};

    // Layout flags.
    static constexpr uint32_t kLayoutNoMargins = 0x1;
    static constexpr uint32_t kLayoutForce = 0x2;
    static constexpr uint32_t kLayoutMeasureText = 0x4;
    static constexpr uint32_t kLayoutNoFrame = 0x8;

    // The dialog is found by climbing the owners while they are groups.
    explicit gcUIWidget(cBase* owner = nullptr);
    // Leaves its cell and its dialog's table entry, so that neither names it.
    ~gcUIWidget() override;

    BRZ_DECLARE_CLASS(gcUIWidget);
    void Write(cObjectStream& stream) const override;                         // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;  // 5
    void VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                         void* context2) override;                            // 11
    void CopyFrom(const cBase* other) override;                               // 12
    // Name, flags, placement and opacity; the handlers shared with an
    // instance's template or cloned; the key taken over into another dialog
    // (replacing a widget at its slot) and the neighbour keys kept.
    void CopyWidgetFrom(const gcUIWidget& other);

    // Stores the dialog and registers the widget in its table, which gives
    // the key; a group does the same for every child.
    virtual void SetDialog(gcUIDialog* owner);                                // 14
    virtual bool IsEffectRunning() const { return (flags & kEffectRunning) != 0; }  // 16
    // Whether no per-frame message of the kind (true: the tick, false: the
    // focused tick) has a usable handler; groups ask their children too.
    virtual bool IsIdle(bool everyFrame, bool includeSelf);                  // 32
    // Draws the widget into the cell rectangle parent (null: the camera's
    // view); groups cull and clip their children with clip.
    virtual void Draw(eCamera* camera, const cTransform& parentTransform, const eScreenRectF* parent,
                      const eScreenRectF& clip, float opacity, float scale, float angle,
                      uint32_t layoutFlags) = 0;                             // 31

    // Bit 28 (29) from the own bit and the parent group's effective one; true
    // when it changed. A visibility change sends message 22 (now visible) or 23.
    virtual bool UpdateEffectiveEnabled(bool notify);  // 26
    virtual bool UpdateEffectiveVisible(bool notify);  // 27
    void SetVisible(bool visible);
    void SetEnabled(bool enabled);
    void MarkLayoutDirty();
    // Bit 5 on the widget or a group above it: hidden, it still takes room.
    bool KeepsLayoutSpace() const;
    // The outermost of the unbroken chain of focus-taking groups above the
    // widget, not above stop; the widget itself (when it can take focus) if
    // its parent does not; null when neither can.
    gcUIWidget* FindFocusScope(const gcUIWidgetGroup* stop);
    // Each extent (width, height) becomes that of the box around it turned by
    // angle degrees in the interface plane; nothing at exactly 0.
    static void RotateBounds(float size[2], float content[2], float angle);

    // The dialog's nine frame sprites; null without a dialog.
    virtual const cArray<cObjectHandle>* GetFrameSprites() const;
    // The measure: margins, the frame's border (bit 8), the class's content
    // and the turn, cached while bit 25 is clear and nothing forces it.
    void ComputeSize(float size[2], float contentSize[2], uint32_t layoutFlags);
    // Adds the class's own content to both sizes; nothing here.
    virtual void AdjustLayout(float size[2], float contentSize[2], uint32_t layoutFlags);
    // The box placed at its anchor in parent (or the camera's view) moved by
    // the offset in 1/32 units, inside its margins; the content inside the frame.
    void Layout(const eCamera* camera, const struct eScreenRectF* parent, uint32_t layoutFlags, float position[2],
                float size[2], float contentPosition[2], float contentSize[2]);

    // Byte and u16 setters from script floats: the opacities clamp to 0..1 and
    // store value x 255 truncated, the scale value x 2048 rounded half away
    // from zero (then the layout is dirty). NaN stores 0.
    void SetOpacity(float value);
    // The offset from script floats in design units: 1/32 units rounded half
    // away from zero into the i16 range (NaN 0); a change dirties the layout.
    void SetPosition(float x, float y);
    float GetPosition(int32_t axis) const { return static_cast<float>(offset[axis & 1]) / 32.0f; }
    // value x units rounded half away from zero into the i16 range; NaN 0.
    static int16_t ToFixed16(float value, float units);
    void SetEffectOpacity(float value);
    void SetScale(float value);
    float GetEffectiveOpacity() const;
    float GetScale() const { return static_cast<float>(scale) / 2048.0f; }

    // Can take focus (bit 3), effectively enabled and visible.
    bool IsFocusable() const;
    // Can take focus and has it or a pointer over it (not ignoring pointers).
    bool IsHighlighted() const;
    // Sets or clears bit 2 (focusing needs a focusable widget), then message
    // 24 or 25; with notify the dialog hears of the focusability change.
    virtual void SetFocus(bool focus, bool notify);  // 25
    // Effects: mode 0 settles the scale and effect opacity back to 1.0, the
    // others run while bit 27 is set, one step per frame.
    virtual void StartEffect(uint8_t mode);  // 17
    void StepEffect(int32_t ticks);

    // Initiator the widget, participants 1 and 2 from its dialog's handles.
    void FillEventContext(struct gcEventContext& context);
    // The widget's handlers in use, with its dialog and that dialog's
    // interface current; *handled whether one marked it handled.
    float DispatchMessage(uint32_t message, struct gcEventContext& context, const struct gcEventParams& params,
                          bool* handled = nullptr);
    // This widget, then its groups up the tree, then its dialog, until handled.
    float DispatchMessageUp(uint32_t message, const struct gcEventParams& params);
    bool HasUsableHandler(uint32_t message) const;
    // Bit 31 (30) from whether a usable handler of message 27 (26) exists;
    // true when one does.
    virtual bool RefreshFocusedTickHandler();  // 18
    virtual bool RefreshTickHandler();         // 19
    // Every frame of an open dialog: the stale tick cache is rebuilt, a
    // running effect steps, then message 26 while a handler for it is usable.
    virtual void Tick(int32_t ticks, const struct gcEventParams& params);
    // Every frame of the dialog with input: the same for message 27, sent only
    // while the widget has the focus.
    virtual void Update(int32_t ticks, const struct gcEventParams& params);
    // Message 20 (accept) or 21 (back) to the own handlers and their result;
    // accept gives 1.0 at once with bit 6.
    virtual float Accept(const struct gcEventParams& params);
    virtual float Back(const struct gcEventParams& params);
    // The parent when it is a group; null.
    gcUIWidgetGroup* GetParentGroup() const;
    bool IsLinked() const { return next != nullptr; }
    // The cell in the parent group, row | column << 16; 0xFFFFFFFF when the
    // parent is no group or the widget lies in none of its cells.
    uint32_t GetCell() const;
    // One place along its cell's ring towards the head (drawn earlier) or
    // away from it; false at that end or outside a group's cell.
    bool MoveInCell(bool towardsHead);
    // Out of its cell, and every neighbour key of the dialog's other widgets
    // that names it cleared.
    void Detach();
    // The draw's pointer test: the screen position becomes the rectangle's
    // origin; the mouse and each active cursor inside it (left and lower
    // edges in, right and upper out) name this widget in the dialog's
    // records with the offset into it; bit 26 says whether any did.
    void TrackPointer(const float position[2], const float size[2]);
    // The rectangle (x, y from the viewport's upper left, width, height) in
    // device pixels that the interface rectangle covers through the camera,
    // inside the device viewport.
    static struct eScreenRect ComputeScreenClipRect(eCamera* camera, const eScreenRectF& rect);
    // The owning dialog of the outermost group above the widget; null.
    static gcUIDialog* FindDialog(const gcUIWidget* widget);
    // Nine frame sprites, three rows of three, upper row first: each column
    // as wide and each row as high as its widest and tallest sprite (a
    // missing or unresolved one counts as nothing); the middle column and
    // row take the content size rounded up.
    static gcUIFrameMetrics GetFrameMetrics(const cArray<cObjectHandle>& sprites, const float content[2]);
    // The frame around the content from the outer rectangle's rounded
    // corner, the lower row first; with tileMiddle the middle row and column
    // are tiled. Nothing for an empty array.
    // The frame of a drawn widget, when bit 8 and the focus and pointer
    // conditions of bits 10 and 11 ask for it.
    void DrawOwnFrame(eCamera* camera, const cTransform& parent, const float outer[4], const float content[4],
                      float opacity, float scale, float angle);
    static void DrawFrame(eCamera* camera, const cTransform& parent, const float outer[4], const float content[4],
                          const cArray<cObjectHandle>& sprites, float opacity, float scale, float angle,
                          bool tileMiddle);

protected:
    bool ReadWidget(class cChunkReader& chunk, cObjectStream& stream, cMemPool* pool);
    void WriteWidget(class cChunkWriter& chunk, cObjectStream& stream) const;
};
