#pragma once
// Stored cinematics: a timed list of events, each with a start time in
// ticks, the statements run at that time and optionally a voice-over line
// spoken by an entity with its subtitle. gcCinematic lives in a map's or
// region's cinematic group; gcExternalCinematic is a cinematic in a file of
// its own (movies, the game-wide group). Playing one is gcCinematicInstance.
// Main thread only.
#include "cCore/cArray.h"
#include "cCore/cEntryRef.h"
#include "cCore/cGroup.h"
#include "cCore/cObject.h"
#include "cCore/cObjectArray.h"
#include "cCore/cOwnedPtr.h"
#include "game/data/gcEnumeration.h"
#include "game/script/gcEvent.h"

#include <cstdint>

class gcCinematicInstance;

class gcCinematicEvent final : public cBase {
public:
    static constexpr uint32_t kVersion = 6;
    static constexpr uint32_t kOldestVersion = 5;  // no speaker-is-map-entity byte
    static constexpr uint32_t kSoundSlotVersion = 1;

    cArray<uint8_t> label;                    // stored, not interpreted
    int32_t time = 0;                         // ticks from the cinematic's start
    gcEvent onCinematicEvent{this, "OnCinematicEvent"};
    cObjectHandle voiceOver;                  // gcVoiceOver; null for none
    cEntryRef text;                           // the subtitle; none: the voice-over's own
    cObjectHandle speaker;                    // entity speaking the line
    gcEnumerationEntryRef speakerRelation;    // an entry: the related entity speaks instead
    cOwnedPtr soundSlot{this};                // expression giving the speaker's sound slot
    bool twoDimensional = false;              // plays as plain 2-D voice even with a speaker
    bool speakerIsMapEntity = false;          // the current map's map entity speaks
    cArray<cObjectHandle> arguments;          // the objects of "OnCinematicVOStarted"

    explicit gcCinematicEvent(cBase* owner = nullptr) : cBase(owner) {}

    BRZ_DECLARE_CLASS(gcCinematicEvent);
    void Write(cObjectStream& stream) const override;                        // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override; // 5
    void VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                         void* context2) override;                           // 11
    void CopyFrom(const cBase* other) override;                              // 12
};

class gcCinematic final : public cObject {
public:
    static constexpr uint32_t kVersion = 5;

    cObjectArray events{this};                // gcCinematicEvent, in start-time order
    uint8_t flagA = 0;                        // stored and copied, not interpreted
    bool interruptible = false;               // a streamed cinematic on it gives way
    bool fullScreenText = false;              // lines and dialogs on the full-screen interface
    cEntryRef textWidget;                     // dialog and widget key of the line; empty: the game's
    cEntryRef secondTextWidget;               // that of a voice-over's second string
    gcEvent onEnded{this, "OnEnded"};         // a playback ended without a successor
    gcCinematicInstance* instances = nullptr; // ring of the instances playing it; not stored

    explicit gcCinematic(cBase* owner = nullptr) : cObject(owner) {}

    BRZ_DECLARE_CLASS(gcCinematic);
    void Write(cObjectStream& stream) const override;                        // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override; // 5
    // Its instances go first (each unlinks itself), then its statements and events.
    ~gcCinematic() override;                                                 // 9
    void VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                         void* context2) override;                           // 11
    void CopyFrom(const cBase* other) override;                              // 12

    // The one queue-or-start routine: with a non-streamed instance running
    // for the subject, the cinematic follows it; else a new instance starts.
    // The instance that will play it; null when none could be made.
    static gcCinematicInstance* Start(gcCinematic* cinematic, cObject* subject, float argument, int32_t flags);
    // The first running instance, in ring order, of the cinematic and, when
    // the target resolves, with that subject; null.
    static gcCinematicInstance* FindInstance(const gcCinematic* cinematic, cObjectHandle target);

    uint32_t GetEventCount() const { return events.GetCount(); }
    // The event at index, or null when it is missing or of another class.
    gcCinematicEvent* GetEvent(uint32_t index) const;
};

class gcExternalCinematic final : public cObject {
public:
    static constexpr uint32_t kVersion = 1;

    gcCinematic cinematic{this};  // what plays

    explicit gcExternalCinematic(cBase* owner = nullptr) : cObject(owner) {}

    BRZ_DECLARE_CLASS(gcExternalCinematic);
    void Write(cObjectStream& stream) const override;                        // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override; // 5
    // The embedded cinematic takes the external object's name.
    void Initialise(cMemPool* pool, uint32_t flag) override;                 // 6
    void VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                         void* context2) override;                           // 11
    void CopyFrom(const cBase* other) override;                              // 12
};

class gcCinematicGroup final : public cGroupOf<gcCinematic> {
public:
    explicit gcCinematicGroup(cBase* owner = nullptr) : cGroupOf(owner) {}
    BRZ_DECLARE_CLASS(gcCinematicGroup);
};

class gcExternalCinematicGroup final : public cGroupOf<gcExternalCinematic> {
public:
    explicit gcExternalCinematicGroup(cBase* owner = nullptr) : cGroupOf(owner) {}
    BRZ_DECLARE_CLASS(gcExternalCinematicGroup);
};

// The cinematic behind a handle: a gcCinematic, or an external cinematic's
// embedded one; null otherwise.
gcCinematic* ResolveCinematic(cObjectHandle handle);
