/*
 * Plays timed cinematics: an instance counts elapsed ticks, fires its cinematic's events in list
 * order as their times pass, and for each one may speak a voice-over and show a text line.
 * UpdateCinematics walks the running ring and calls Update, which goes through StartEvent to
 * ShowLine and finishes through Stop. Stop either restarts the same object on a successor or moves
 * it to the finished ring for deletion. An instance has to leave its rings before its cinematic
 * pointer or finished flag changes, because those two pick the ring it is unlinked from.
 */
#include "game/flow/gcCinematicInstance.h"

#include "cCore/cBitStream.h"
#include "cCore/cMemPool.h"
#include "cCore/cObject.h"
#include "cCore/cTypeTable.h"
#include "engine/audio_input/eInput.h"
#include "engine/audio_input/eSoundSystem.h"
#include "game/data/gcDataServices.h"
#include "game/data/gcGameSettings.h"
#include "game/flow/gcCinematic.h"
#include "game/flow/gcCinematicSeams.h"
#include "game/flow/gcFlowEvents.h"
#include "game/flow/gcFlowLog.h"
#include "game/flow/gcGame.h"
#include "game/flow/gcMap.h"
#include "game/flow/gcPlayer.h"
#include "game/flow/gcServices.h"
#include "game/flow/gcStreamedCinematic.h"
#include "game/flow/gcStreamedCinematicConfig.h"
#include "game/flow/gcSyncContext.h"
#include "game/flow/gcViewport.h"
#include "game/flow/gcVoiceOver.h"
#include "game/script/gcExpression.h"
#include "game/script/gcScriptFrame.h"
#include "game/script/gcScriptGlobals.h"
#include "game/script/gcStatementList.h"

#include <algorithm>

BRZ_IMPLEMENT_CLASS(gcCinematicInstance, cBase, TypeId::gcCinematicInstance);

gcCinematicInstance* RunningCinematicInstances = nullptr;
gcCinematicInstance* FinishedCinematicInstances = nullptr;

namespace {

using Link = gcCinematicInstance* gcCinematicInstance::*;

// Rings are circular and doubly linked; a member's next link is null while it is in none.
template <Link Next, Link Prev>
void RingAppend(gcCinematicInstance*& head, gcCinematicInstance* item) {
    // The first member links to itself, so head's previous link is the tail from then on and
    // appending needs no walk and no null test.
    if (head == nullptr) {
        item->*Next = item->*Prev = item;
        head = item;
        return;
    }
    gcCinematicInstance* last = head->*Prev;
    item->*Next = head;
    item->*Prev = last;
    last->*Next = item;
    head->*Prev = item;
}

template <Link Next, Link Prev>
void RingRemove(gcCinematicInstance*& head, gcCinematicInstance* item) {
    // Being in no ring makes this a no-op, so the destructor can call LeaveRings again after Stop
    // has already done so.
    if (item->*Next == nullptr) return;
    // A member linked to itself is the last one, so the ring becomes empty.
    if (item->*Next == item) {
        head = nullptr;
    } else {
        (item->*Prev)->*Next = item->*Next;
        (item->*Next)->*Prev = item->*Prev;
        // The head moves on when its own member leaves; loops that delete the head until it is
        // null depend on this.
        if (head == item) head = item->*Next;
    }
    // Null links are the mark of being in no ring, which the test at the top reads.
    item->*Next = item->*Prev = nullptr;
}

constexpr Link kCinematicNext = &gcCinematicInstance::cinematicNext;
constexpr Link kCinematicPrev = &gcCinematicInstance::cinematicPrev;
constexpr Link kGameNext = &gcCinematicInstance::gameNext;
constexpr Link kGamePrev = &gcCinematicInstance::gamePrev;

// The snapshot UpdateCinematics walks; an instance destroyed meanwhile clears its entry.
gcCinematicInstance** walkSnapshot = nullptr;
// Zero outside a walk, so a destructor that runs then has no entries to clear.
int32_t walkCount = 0;

// The count must be exactly 1. SyncCinematicInstances lowers it while reading, so a count of 1
// becomes 0 there and the started and ended events are not raised.
bool ScriptsMayRun() {
    return ScriptEnableCount == 1;
}

cObject* AsObject(cObjectHandle handle) {
    return cObject::Cast(handle.Get());
}

cObject* AsEntity(cObject* object) {
    return object != nullptr ? Call(FlowServices().entities.cast, nullptr, object) : nullptr;
}

cObjectHandle HandleOf(const cObject* object) {
    return object != nullptr ? object->GetHandle() : cObjectHandle{};
}

// A local cinematic starts: the entities of players 1 to 7 that want to be
// active stop wanting it (and leave the world's pass).
void DeactivateOtherPlayersEntities() {
    // The bit is tested first so that only entities that have it set are told to give it up.
    constexpr uint32_t kWantedActive = 0x2;
    for (int32_t player = 1; player < kPlayerCount; ++player) {
        cObject* entity = AsEntity(GetPlayer(player).entity.Get());
        if (entity != nullptr && (Call(FlowServices().entities.flags, 0u, entity) & kWantedActive) != 0) {
            Call(FlowServices().entities.setWanted, entity, false);
        }
    }
}

// Evaluates an expression with the initiator and argument visible to it as a script frame. Frame,
// context and parameters live on this stack, so the frame must be popped before the function
// returns.
float EvaluateInFrame(const cOwnedPtr& expression, cBase* initiator, float argument) {
    gcEventContext context;
    context.initiator = initiator;
    gcEventParams params;
    params.InitWithArguments(argument, 0.0f, 0.0f, 0.0f);
    gcScriptFrame frame;
    gcScriptFrame::Push(frame, &context, &params, nullptr);
    const float value = EvaluateFloat(expression);
    gcScriptFrame::Pop(frame);
    return value;
}

}  // namespace

// With no current game the result is 0.0, the same value a script can return, so a caller that
// treats 0.0 as an answer has to check first that the event has statements, as
// PlayStreamedCinematic does.
float RunCinematicGameEvent(gcGame::Event which, cBase* initiator, float value, cBase* first, cBase* second) {
    gcGame* game = GetCurrentGame();
    if (game == nullptr) return 0.0f;
    gcEventContext context;
    context.initiator = initiator;
    context.participant1 = first;
    context.participant2 = second;
    gcEventParams params;
    params.InitWithArguments(value, 0.0f, 0.0f, 0.0f);
    return gcStatementList::RunWithArgs(&game->GetEvent(which), &context, &params);
}

// ---- the instance ----

gcCinematicInstance::~gcCinematicInstance() {
    // The voice goes first because StopVoice raises a game event and still needs the speaker and
    // channel fields.
    StopVoice();
    CloseWidgets();
    LeaveRings();
    ReleaseStreamedCinematicSlot(this);
    // A walk in UpdateCinematics may still hold this pointer; the null entry makes it skip the
    // destroyed instance.
    for (int32_t i = 0; i < walkCount; ++i) {
        if (walkSnapshot[i] == this) walkSnapshot[i] = nullptr;
    }
}

// The ring links and takingOver are left out on purpose of the list: a copied link would claim a
// place in a ring whose neighbours point at the source.
void gcCinematicInstance::CopyFrom(const cBase* other) {
    const gcCinematicInstance* source = Cast(other);
    if (source == nullptr || source == this) return;
    cinematic = source->cinematic;
    subject = source->subject;
    argument = source->argument;
    elapsed = source->elapsed;
    end = source->end;
    nextEvent = source->nextEvent;
    ui = source->ui;
    speaker = source->speaker;
    voicePlaying = source->voicePlaying;
    voiceChannel = source->voiceChannel;
    speakerSound = source->speakerSound;
    lineWidget = source->lineWidget;
    secondWidget = source->secondWidget;
    stopping = source->stopping;
    finished = source->finished;
    chained = source->chained;
    nextCinematic = source->nextCinematic;
    nextSubject = source->nextSubject;
    nextArgument = source->nextArgument;
}

bool gcCinematicInstance::IsStreamed() const {
    return IsStreamedCinematic(cinematic);
}

// The finished flag chooses the head to pass, and RingRemove may have to move that head. The
// cinematic must still be the one whose ring was joined, so Stop calls this before it switches to
// a successor.
void gcCinematicInstance::LeaveRings() {
    if (cinematic != nullptr) RingRemove<kCinematicNext, kCinematicPrev>(cinematic->instances, this);
    RingRemove<kGameNext, kGamePrev>(finished ? FinishedCinematicInstances : RunningCinematicInstances, this);
}

// Needs cinematic to be set and the instance to be in no ring. It serves both a new instance and
// one that Stop hands to its successor, which is why it resets the times and the event index.
void gcCinematicInstance::Start(cObject* startSubject, float startArgument) {
    RingAppend<kCinematicNext, kCinematicPrev>(cinematic->instances, this);
    RingAppend<kGameNext, kGamePrev>(RunningCinematicInstances, this);
    argument = startArgument;
    subject = HandleOf(startSubject);
    elapsed = end = nextEvent = 0;
    // The successor is forgotten here, otherwise the next Stop would take over again. Stop has
    // already read the subject and argument it passes in.
    nextCinematic = nextSubject = cObjectHandle{};
    cObject* entity = AsEntity(startSubject);
    gcCameraState* state = entity != nullptr ? FindCameraStateForEntity(entity) : nullptr;
    // The full-screen interface is used when the cinematic asks for it, when the subject is no
    // entity, with a single viewport, or when no camera state belongs to the entity. Otherwise the
    // line goes to the interface of that entity's camera state.
    if (cinematic->fullScreenText || entity == nullptr || SingleViewport != 0 || state == nullptr) {
        ui = Call(FlowServices().interface.fullScreenInterface, nullptr);
    } else {
        ui = state->interface;
    }
    if (ScriptsMayRun()) RaiseEvent(kStarted);
}

// Order matters here: the stop test, then the end of the old line, then the clock, then the events
// now due, then the ending event. With ticks at 0 nothing happens at all.
bool gcCinematicInstance::Update(int32_t ticks) {
    if (ticks == 0) return true;
    const int32_t count = int32_t(cinematic->GetEventCount());
    // Both conditions are needed: the last event may have started while its line still runs. The
    // test uses the time before this step, so a cinematic that reaches its end stops on the
    // following update.
    if (nextEvent >= count && elapsed >= end) return Stop(false);
    // True for the one step that passes end. With elapsed 590, ticks 20 and end 600, 590 <= 600 <
    // 610 holds and the line is cleared; the next step begins at 610 and does not match. An end of
    // exactly 610 is left to that next step.
    if (elapsed <= end && end < elapsed + ticks) {
        EmptyWidgets();
        StopVoice();
    }
    elapsed += ticks;
    // A long step can start several events. The loop stops at the first event that lies ahead, so
    // events are expected in ascending time order; null entries are passed over.
    while (nextEvent < count) {
        gcCinematicEvent* event = cinematic->GetEvent(uint32_t(nextEvent));
        if (event != nullptr && event->time > elapsed) break;
        if (event != nullptr) {
            // The voice and text start before the event's own statements run, so those statements
            // see the new line already set up.
            StartEvent(nextEvent);
            gcEventContext context;
            context.initiator = subject.Get();
            gcEventParams params;
            params.InitWithArguments(argument, 0.0f, 0.0f, 0.0f);
            params.flags |= gcEventParams::kReturnFlag;
            gcStatementList::RunWithArgs(&event->onCinematicEvent, &context, &params);
        }
        ++nextEvent;
    }
    if (count > 0) {
        const gcCinematicEvent* last = cinematic->GetEvent(uint32_t(count - 1));
        // The ending event is raised when the step crosses this point. If the last event is at
        // 1200 and the line ends at 1500, t is 1500 - 300 = 1200, and a step from 1190 to 1210
        // raises it. While t is 0 or less the test cannot pass, since the time before the step
        // starts from 0. It is worked out anew each update because end moves with each line.
        const int32_t t = std::max(last != nullptr ? last->time : 0, end) - kEndingLead;
        if (elapsed - ticks < t && t <= elapsed) RaiseEvent(kEnding);
    }
    return true;
}

// Starts the voice and line of one event and sets end. Update runs the event's statements itself,
// which lets ReadBits call this to bring a line back without running them twice.
void gcCinematicInstance::StartEvent(int32_t index) {
    // The record SyncCinematicInstances reads discarded bits into has no cinematic, so it leaves
    // here and plays nothing.
    gcCinematicEvent* event = cinematic != nullptr ? cinematic->GetEvent(uint32_t(index)) : nullptr;
    if (event == nullptr) return;
    gcVoiceOver* voiceOver = ResolveVoiceOver(event->voiceOver);
    bool started = false;
    if (voiceOver != nullptr) {
        // The length is divided by 600 and multiplied back, so it ends up in ticks: at elapsed 300
        // a length of 1200 gives 2.0, then 1200, and end becomes 1500.
        end = elapsed + int32_t(float(voiceOver->length) * 0.0016666667f * 600.0f);
        const gcGameSettings* settings = GetGameSettings();
        // During a restore the end time is still set, but no sound plays and started stays false,
        // so ShowLine can use only the event's own text.
        const bool restoring = settings != nullptr && (settings->requestWord & gcGameSettings::kRestoreRuns) != 0;
        if (!restoring) {
            const gcMap* map = GetCurrentMap();
            cObject* who = event->speakerIsMapEntity && map != nullptr ? AsObject(map->mapEntity)
                                                                       : AsObject(event->speaker);
            // A valid relation replaces the speaker with an entity related to it; with no speaker
            // to start from the result stays null.
            if (event->speakerRelation.IsValid(0)) {
                who = who != nullptr ? Call(FlowServices().entities.relatedEntity, nullptr, who, event->speakerRelation)
                                     : nullptr;
            }
            who = AsEntity(who);
            speaker = HandleOf(who);
            // A positional voice needs an entity. Without one, or for a two-dimensional event, the
            // plain sound is used. The field not used is set to -1, and StopVoice tells the two
            // kinds apart by the channel.
            if (who != nullptr && !event->twoDimensional) {
                // The slot expression runs with the speaker as initiator, not with the cinematic's
                // subject.
                speakerSound = int32_t(EvaluateInFrame(event->soundSlot, who, argument));
                voiceChannel = -1;
                Call(FlowServices().entities.playSound, who, speakerSound, voiceOver->GetHandle(), 1.0f, 1.0f);
            } else {
                speakerSound = -1;
                // If this yields a negative channel, StopVoice takes its entity branch, finds
                // speakerSound at -1 and stops no sound.
                voiceChannel = PlaySoundData(voiceOver->GetHandle(), nullptr, 0, 0, false, 1.0f, -1);
            }
            voicePlaying = true;
            started = true;
            const int32_t argumentCount = event->arguments.GetCount();
            // The event gets the length divided by 600, so 900 is passed as 1.5, and up to two of
            // the cinematic event's arguments as participants; those not given are null.
            RunCinematicGameEvent(gcGame::OnCinematicVOStarted, who, float(voiceOver->length) / 600.0f,
                         argumentCount > 0 ? event->arguments[0].Get() : nullptr,
                         argumentCount > 1 ? event->arguments[1].Get() : nullptr);
        }
    } else if (!voicePlaying) {
        // A silent line lasts until the next event: with that event at 900, end is 900. The last
        // event has none after it and its line ends at once. While an earlier voice is still
        // speaking this branch is skipped and end stays with that voice.
        const gcCinematicEvent* following = cinematic->GetEvent(uint32_t(index + 1));
        end = following != nullptr ? following->time : elapsed;
    }
    ShowLine(index, started);
}

// Picks the text and puts it in the widgets, opening them on first use. Widgets that are already
// open are reused, so later lines change only their text.
void gcCinematicInstance::ShowLine(int32_t index, bool withVoiceOver) {
    const gcCinematicEvent* event = cinematic->GetEvent(uint32_t(index));
    const gcVoiceOver* voiceOver = withVoiceOver ? ResolveVoiceOver(event->voiceOver) : nullptr;
    const cEntryRef* line = nullptr;
    // The event's own text wins; the voice-over's text is the fallback, and only when that
    // voice-over was really started.
    if (event->text.ResolveString(0) != nullptr) {
        line = &event->text;
    } else if (voiceOver != nullptr && voiceOver->text.ResolveString(0) != nullptr) {
        line = &voiceOver->text;
    }
    if (line == nullptr) {
        // An event without text leaves the current line up while a voice is speaking, so a purely
        // scripted event does not blank it.
        if (!voicePlaying) EmptyWidgets();
        return;
    }
    const gcInterfaceFlowServices& interface = FlowServices().interface;
    if (lineWidget != nullptr) {
        Call(interface.setTextFromStringRef, lineWidget, *line, false);
        if (secondWidget != nullptr) Call(interface.setTextFromStringRef, secondWidget, *line, true);
        return;
    }
    if (ui == nullptr) return;
    // The cinematic's own widget comes first, then the game's default, which differs for streamed
    // and other cinematics.
    cEntryRef widget = cinematic->textWidget;
    if (widget.container.Get() == nullptr) {
        const gcGame* game = GetCurrentGame();
        if (game != nullptr) widget = IsStreamed() ? game->cinematicVoiceOverTextWidget : game->voiceOverTextWidget;
    }
    cObject* owner = AsObject(subject);
    lineWidget = Call(interface.showTextWidget, nullptr, ui, widget, owner);
    if (lineWidget != nullptr) Call(interface.setTextFromStringRef, lineWidget, *line, false);
    // The second widget is considered only while lineWidget is still null on entry, and only for a
    // line whose voice-over started. Once the first widget is open, the early return above keeps a
    // later voiced line from adding it.
    if (voiceOver != nullptr && cinematic->secondTextWidget.container.Get() != nullptr) {
        secondWidget = Call(interface.showTextWidget, nullptr, ui, cinematic->secondTextWidget, owner);
        if (secondWidget != nullptr) Call(interface.setTextFromStringRef, secondWidget, *line, true);
    }
}

// The widgets stay open with an empty text so that the next line can reuse them; CloseWidgets is
// what ends the dialogs.
void gcCinematicInstance::EmptyWidgets() {
    const gcInterfaceFlowServices& interface = FlowServices().interface;
    for (cBase* widget : {lineWidget, secondWidget}) {
        if (widget != nullptr) Call(interface.setTextFromStringRef, widget, cEntryRef{}, false);
    }
}

void gcCinematicInstance::CloseWidgets() {
    const gcInterfaceFlowServices& interface = FlowServices().interface;
    // With scripts disabled, as while a sync is being read, the dialogs are closed without the
    // transition.
    const bool withTransition = ScriptsMayRun();
    if (lineWidget != nullptr) Call(interface.closeTextWidgetDialog, lineWidget, withTransition);
    // Both fields may hold the same widget, which must be closed only once.
    if (secondWidget != nullptr && secondWidget != lineWidget) {
        Call(interface.closeTextWidgetDialog, secondWidget, withTransition);
    }
    // Cleared so that a second call does nothing and a successor opens widgets of its own in
    // ShowLine.
    lineWidget = secondWidget = nullptr;
}

void gcCinematicInstance::StopVoice() {
    // Update, Stop and the destructor all call this; the flag makes repeated calls do nothing and
    // keeps the ended event to one for a playing voice.
    if (!voicePlaying) return;
    cObject* who = AsObject(speaker);
    // A negative channel means the voice was given to the speaking entity, which may be gone by
    // now; then there is nothing to stop, but the ended event is still raised.
    if (voiceChannel < 0) {
        if (who != nullptr && speakerSound >= 0) Call(FlowServices().entities.stopSound, who, speakerSound);
        speakerSound = -1;
    } else {
        StopChannel(voiceChannel, 0);
        voiceChannel = -1;
    }
    // The flag drops before the event runs, so a script that leads back here returns at once.
    voicePlaying = false;
    RunCinematicGameEvent(gcGame::OnCinematicVOEnded, who, 0.0f);
}

bool CanChainStreamedCinematic(const gcMap& map) {
    if ((map.mapFlags & gcMap::kStreamedCinematicStartPending) != 0) return false;
    // The slot number is masked with 1 because there are two slots.
    const gcStreamedCinematic* playing = gcStreamedCinematic::Cast(CinematicSlots[CurrentCinematicSlot & 1]);
    if (playing != nullptr && playing->cinematic.interruptible) return false;
    const gcStreamedCinematicConfig* config = gcStreamedCinematicConfig::Cast(map.currentStreamedCinematic);
    // The queued id counts only when the map has no current configuration.
    if (config == nullptr && !map.queuedStreamedCinematic.IsNull()) {
        config = gcStreamedCinematicConfig::Cast(FindStreamedCinematicConfig(map.queuedStreamedCinematic));
    }
    return config != nullptr && ((map.mapFlags & gcMap::kCinematicLocal) != 0) == config->local;
}

// Called for streamed cinematics in place of the ordinary events. It also keeps the map's flags in
// step with the start and end.
void gcCinematicInstance::RaiseStreamedEvent(RaisedEvent kind) {
    cBase* initiator = subject.Get();
    gcMap* map = GetCurrentMap();
    if (map != nullptr && CanChainStreamedCinematic(*map)) {
        // The next streamed cinematic takes over seamlessly.
        if (kind == kStarted) {
            chained = true;
            RunCinematicGameEvent(gcGame::OnStreamedCinematicChained, initiator, argument);
        }
        // For a seamless change the ending and ended events are not raised. The return also skips
        // the flag clearing under kEnded, so kStreamedCinematicRuns stays as it is for the
        // follower.
        return;
    }
    // Read before any script runs, so the kEnded case below decides by the state on entry even if
    // a script changes the flag.
    const bool local = map != nullptr && (map->mapFlags & gcMap::kCinematicLocal) != 0;
    switch (kind) {
        case kStarted:
            if (local) {
                // Set before the started event so that IsLocalCinematicActive already answers true
                // to its scripts.
                map->SetFlags(gcMap::kLocalCinematicStarted, true);
                DeactivateOtherPlayersEntities();
            }
            RunCinematicGameEvent(gcGame::OnStreamedCinematicStarted, initiator, argument);
            break;
        case kEnding: RunCinematicGameEvent(gcGame::OnStreamedCinematicEnding, initiator, argument); break;
        case kEnded:
            RunCinematicGameEvent(gcGame::OnStreamedCinematicEnded, initiator, argument);
            RunFlowEvent(cinematic->onEnded, initiator, argument);
            // The flags are cleared after the ended scripts. A script that plays another streamed
            // cinematic still finds kStreamedCinematicRuns set, if it was, and
            // PlayStreamedCinematic then queues the new one.
            if (map != nullptr) {
                map->SetFlags(gcMap::kStreamedCinematicRuns | gcMap::kStreamedCinematicState |
                                  gcMap::kLocalCinematicStarted,
                              false);
            }
            if (local) {
                const gcServiceTables& services = FlowServices();
                Call(services.network.broadcastCinematicEnded);
                Call(services.network.sendLoadedState);
                Call(services.entities.resolveCinematicEntities);
            }
            InputResetIdleTimes();
            break;
    }
}

void gcCinematicInstance::RaiseEvent(RaisedEvent kind) {
    if (IsStreamed()) {
        RaiseStreamedEvent(kind);
        return;
    }
    cBase* initiator = subject.Get();
    // Two tests are needed: a recorded successor silences the ending and ended events of the
    // outgoing run, but Start clears that handle before it raises kStarted, so takingOver marks
    // the successor's start.
    if (nextCinematic.Get() != nullptr || takingOver) {
        // The instance hands over: only the successor's start is told.
        if (kind == kStarted) {
            RunCinematicGameEvent(gcGame::OnCinematicChained, initiator, argument);
            chained = true;
        }
        return;
    }
    switch (kind) {
        case kStarted: RunCinematicGameEvent(gcGame::OnCinematicStarted, initiator, argument); break;
        case kEnding: RunCinematicGameEvent(gcGame::OnCinematicEnding, initiator, argument); break;
        case kEnded:
            RunCinematicGameEvent(gcGame::OnCinematicEnded, initiator, argument);
            RunFlowEvent(cinematic->onEnded, initiator, argument);
            break;
    }
}

// Ends the current run. A true result means the same object lives on with its successor, even when
// deleteInstance was set; after a false result with deleteInstance set the pointer must not be
// used, unless a Stop was already under way.
bool gcCinematicInstance::Stop(bool deleteInstance) {
    // The scripts run below can call Stop again; the flag turns such a call into a no-op.
    if (stopping) return false;
    stopping = true;
    // Leaving first means the ended scripts no longer find this instance as running: a cinematic
    // they start for the same subject gets an instance of its own instead of being recorded as
    // successor here.
    LeaveRings();
    StopVoice();
    CloseWidgets();
    end = 0;
    if (ScriptsMayRun()) RaiseEvent(kEnded);
    // The handle is resolved after the ended event, so it counts what the scripts left in it. If
    // it yields no cinematic, the instance ends as if none had been set.
    if (gcCinematic* next = gcCinematic::Cast(nextCinematic.Get())) {
        cinematic = next;
        takingOver = true;
        Start(AsObject(nextSubject), nextArgument);
        takingOver = false;
        // Still set during Start above, so a Stop called from the chained event's scripts has no
        // effect.
        stopping = false;
        return true;
    }
    if (deleteInstance) {
        delete this;
        return false;
    }
    // Set before joining the finished ring, because LeaveRings uses it to find the right head when
    // UpdateCinematics deletes the instance.
    finished = true;
    RingAppend<kGameNext, kGamePrev>(FinishedCinematicInstances, this);
    // The object lives on until the finished ring is emptied, so the slot must let go of it now
    // and not wait for the destructor.
    ReleaseStreamedCinematicSlot(this);
    return false;
}

// Field order and widths must match ReadBits exactly. The cinematic itself is not written here;
// SyncCinematicInstances puts its handle in front.
void gcCinematicInstance::WriteBits(cBitStream& stream) const {
    subject.WriteBits(stream);
    stream.WriteFloat(argument, false);
    stream.WriteInt(elapsed, 32, true);
    stream.WriteInt(end, 32, true);
    stream.WriteInt(nextEvent, 32, false);
    nextCinematic.WriteBits(stream);
    nextSubject.WriteBits(stream);
    stream.WriteFloat(nextArgument, false);
}

bool gcCinematicInstance::ReadBits(cBitStream& stream) {
    bool ok = subject.ReadBits(stream);
    // The read stands before && ok, so each field is still read after an earlier one failed.
    ok = stream.ReadFloat(&argument, false) && ok;
    ok = stream.ReadInt(&elapsed, 32, true) && ok;
    ok = stream.ReadInt(&end, 32, true) && ok;
    ok = stream.ReadInt(&nextEvent, 32, false) && ok;
    ok = nextCinematic.ReadBits(stream) && ok;
    ok = nextSubject.ReadBits(stream) && ok;
    ok = stream.ReadFloat(&nextArgument, false) && ok;
    // With nextEvent 3, event 2 was the last one started and its line is restarted; with 0 the
    // index is held at 0.
    if (ok) StartEvent(std::max(nextEvent - 1, 0));
    return ok;
}

// ---- the rings ----

int32_t CountRunningCinematicInstances() {
    int32_t count = 0;
    if (gcCinematicInstance* at = RunningCinematicInstances) {
        // The test comes after the step because a walk of a ring starts at the head it also ends
        // on.
        do {
            ++count;
            at = at->gameNext;
        } while (at != RunningCinematicInstances);
    }
    return count;
}

bool IsStreamedCinematic(const gcCinematic* cinematic) {
    return IsStreamedCinematicOwner(cinematic);
}

// The new instance is in no ring and does not count as running until its Start is called.
gcCinematicInstance* CreateCinematicInstance(gcCinematic* cinematic) {
    if (cinematic == nullptr) return nullptr;
    if (CountRunningCinematicInstances() >= gcCinematicInstance::kMaxRunning) {
        FlowLog("cinematic \"%s\": %d instances already run, none made", cinematic->name.text,
                gcCinematicInstance::kMaxRunning);
        return nullptr;
    }
    gcGame* game = GetCurrentGame();
    cMemPool* pool = game != nullptr ? &game->dynamicInstancesPool : nullptr;
    auto* instance = static_cast<gcCinematicInstance*>(CreateInPool<gcCinematicInstance>(pool, nullptr));
    if (instance == nullptr) {
        FlowLog("cinematic \"%s\": no room for an instance", cinematic->name.text);
        return nullptr;
    }
    instance->cinematic = cinematic;
    // A streamed cinematic keeps a pointer to its instance, through which the slot code stops it.
    if (gcStreamedCinematic* streamed = gcStreamedCinematic::Cast(cinematic->owner)) streamed->instance = instance;
    return instance;
}

gcCinematicInstance* FindCinematicInstance(cObjectHandle subject, bool streamed) {
    gcCinematicInstance* at = RunningCinematicInstances;
    if (at == nullptr) return nullptr;
    do {
        if (at->subject == subject && at->IsStreamed() == streamed) return at;
        at = at->gameNext;
    } while (at != RunningCinematicInstances);
    return nullptr;
}

void UpdateCinematics(int32_t ticks) {
    // The walk uses a copy because Update can stop, delete or start instances and so change the
    // ring. Instances started during the walk wait for the next call. The array size equals the
    // limit CreateCinematicInstance enforces.
    gcCinematicInstance* snapshot[gcCinematicInstance::kMaxRunning];
    int32_t count = 0;
    if (gcCinematicInstance* at = RunningCinematicInstances) {
        do {
            snapshot[count++] = at;
            at = at->gameNext;
        } while (at != RunningCinematicInstances && count < gcCinematicInstance::kMaxRunning);
    }
    // The previous snapshot is kept and put back, so a nested call gives the outer walk its own
    // again.
    gcCinematicInstance** outerSnapshot = walkSnapshot;
    const int32_t outerCount = walkCount;
    walkSnapshot = snapshot;
    walkCount = count;
    for (int32_t i = 0; i < count; ++i) {
        if (snapshot[i] != nullptr) snapshot[i]->Update(ticks);
    }
    walkSnapshot = outerSnapshot;
    walkCount = outerCount;
    while (FinishedCinematicInstances != nullptr) delete FinishedCinematicInstances;
}

// Each delete unlinks the instance in its destructor, which moves the head on until the ring is
// empty.
void DeleteCinematicInstances(gcCinematic& cinematic) {
    while (cinematic.instances != nullptr) delete cinematic.instances;
    // Finished instances have left the cinematic's ring but still name it.
    for (bool found = true; found;) {
        found = false;
        gcCinematicInstance* at = FinishedCinematicInstances;
        if (at == nullptr) break;
        do {
            if (at->cinematic == &cinematic) {
                delete at;
                found = true;
                // The deletion changed the ring, and possibly its head, so the search starts over.
                // It ends after a full pass that finds none.
                break;
            }
            at = at->gameNext;
        } while (at != FinishedCinematicInstances);
    }
}

// The stream holds a 1 bit, the cinematic's handle and the instance's state for each running
// instance that is not streamed, then a single 0 bit. Reading replaces the local instances by
// those in the stream.
void SyncCinematicInstances(gcSyncContext& context) {
    if (context.IsWriting()) {
        cBitStream* out = context.writer;
        if (out == nullptr) return;
        if (gcCinematicInstance* at = RunningCinematicInstances) {
            do {
                if (!at->IsStreamed()) {
                    out->WriteBit(true);
                    at->cinematic->GetHandle().WriteBits(*out);
                    at->WriteBits(*out);
                }
                at = at->gameNext;
            } while (at != RunningCinematicInstances);
        }
        out->WriteBit(false);
        return;
    }
    if (!context.IsReading() || context.reader == nullptr) return;
    cBitStream& in = *context.reader;
    // With scripts disabled, the Start calls below raise no started event for cinematics that are
    // already under way.
    --ScriptEnableCount;
    // One instance is deleted per pass, since deleting changes the ring being walked; streamed
    // ones are left alone.
    while (true) {
        gcCinematicInstance* doomed = nullptr;
        if (gcCinematicInstance* at = RunningCinematicInstances) {
            do {
                if (!at->IsStreamed()) doomed = at;
                at = at->gameNext;
            } while (doomed == nullptr && at != RunningCinematicInstances);
        }
        if (doomed == nullptr) break;
        delete doomed;
    }
    uint8_t more = 0;
    while (in.ReadBit(&more) && more != 0) {
        cObjectHandle handle;
        if (!handle.ReadBits(in)) break;
        gcCinematic* cinematic = gcCinematic::Cast(handle.Get());
        gcCinematicInstance* instance = CreateCinematicInstance(cinematic);
        // This happens when the handle names no cinematic or the instance limit is reached. The
        // bits that follow must still be consumed or the next record would be read from the wrong
        // place.
        if (instance == nullptr) {
            // The bits are read into a record that plays nothing.
            gcCinematicInstance dropped;
            if (!dropped.ReadBits(in)) break;
            continue;
        }
        // Start joins the rings and, having no subject, picks the full-screen interface; ReadBits
        // then fills in the real subject, times and event index.
        instance->Start(nullptr, 0.0f);
        if (!instance->ReadBits(in)) break;
    }
    // Every break in the loop arrives here, so the count is restored after a failed read too.
    ++ScriptEnableCount;
}

// ---- starting ----

gcCinematicInstance* gcCinematic::Start(gcCinematic* cinematic, cObject* subject, float argument, int32_t) {
    if (cinematic == nullptr) return nullptr;
    // A second start for the same subject does not interrupt: it is recorded as the successor,
    // replacing one recorded earlier, and Stop switches to it when the current run ends. The
    // running instance is returned.
    if (gcCinematicInstance* running = FindCinematicInstance(HandleOf(subject), false)) {
        running->nextCinematic = cinematic->GetHandle();
        running->nextSubject = HandleOf(subject);
        running->nextArgument = argument;
        return running;
    }
    gcCinematicInstance* instance = CreateCinematicInstance(cinematic);
    if (instance != nullptr) instance->Start(subject, argument);
    return instance;
}

gcCinematicInstance* gcCinematic::FindInstance(const gcCinematic* cinematic, cObjectHandle target) {
    gcCinematicInstance* at = RunningCinematicInstances;
    if (cinematic == nullptr || at == nullptr) return nullptr;
    // A target that resolves to no object matches any subject.
    const bool anySubject = target.Get() == nullptr;
    do {
        if (at->cinematic == cinematic && (anySubject || at->subject == target)) return at;
        at = at->gameNext;
    } while (at != RunningCinematicInstances);
    return nullptr;
}

void ApplyPlayCinematic(const gcPlayCinematicFields& fields, uint32_t sender) {
    const gcNetworkServices& network = FlowServices().network;
    // Kind 0 only clears the confirmations. SendStreamedCinematicStart broadcasts such a message
    // just before the one that plays.
    if (fields.kind == 0) {
        Call(network.clearSpawnConfirmations);
        return;
    }
    Call(network.destroyUnconfirmedSpawns);
    if (fields.reset && sender != 0) Call(network.clearConnectionFilterBits, sender, 0xFFFFu);
    gcMap* map = GetCurrentMap();
    // Without a loaded map the play request is dropped, though the network steps above have been
    // done.
    if (map == nullptr || !map->IsLoaded()) return;
    if (fields.streamed) {
        PlayStreamedCinematic(map, fields.streamedId);
        return;
    }
    // The handles come from a peer: each must name an object of its class.
    gcCinematic* cinematic = gcCinematic::Cast(fields.cinematic.Get());
    if (cinematic == nullptr) {
        FlowLog("play-cinematic message: the handle names no cinematic, ignored");
        return;
    }
    // A subject handle that names no object is passed on as null, and the cinematic plays without
    // a subject.
    gcCinematic::Start(cinematic, cObject::Cast(fields.subject.Get()), fields.argument, 0);
}
