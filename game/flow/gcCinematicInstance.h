#pragma once
// A running cinematic: walks its cinematic's events by elapsed ticks, runs
// each event's statements, speaks its voice-over through the speaking entity
// or as a plain voice sound, shows the line in a text widget, raises the
// started, ending and ended events, and can hand itself over to a chained
// successor. Instances live in the game's "Dynamic Instances" pool, in two
// process-wide rings: the running ones and the finished ones waiting to be
// deleted. At most kMaxRunning run at once. Main thread only.
#include "cCore/cBase.h"
#include "cCore/cGUID.h"
#include "cCore/cObjectHandle.h"
#include "game/flow/gcGame.h"

#include <cstdint>

class cBitStream;
class cObject;
class gcCinematic;
class gcMap;
class gcSyncContext;

class gcCinematicInstance final : public cBase {
public:
    static constexpr int32_t kMaxRunning = 128;
    static constexpr int32_t kEndingLead = 300;  // the ending event comes this many ticks before the end

    enum RaisedEvent : int32_t { kStarted, kEnding, kEnded };

    gcCinematic* cinematic = nullptr;
    cObjectHandle subject;        // the initiator of every script run; may be null
    float argument = 0.0f;        // every script run's float argument
    int32_t elapsed = 0;
    int32_t end = 0;              // ticks at which the current line ends
    int32_t nextEvent = 0;
    cBase* ui = nullptr;          // where the dialogs are shown
    cObjectHandle speaker;
    bool voicePlaying = false;
    int32_t voiceChannel = -1;    // channel of a 2-D line
    int32_t speakerSound = -1;    // entity sound slot of a positional line
    cBase* lineWidget = nullptr;
    cBase* secondWidget = nullptr;
    bool stopping = false;
    bool finished = false;
    bool chained = false;
    cObjectHandle nextCinematic;  // the successor; null for none
    cObjectHandle nextSubject;
    float nextArgument = 0.0f;
    gcCinematicInstance* cinematicNext = nullptr;  // ring of one cinematic's instances
    gcCinematicInstance* cinematicPrev = nullptr;
    gcCinematicInstance* gameNext = nullptr;       // the running or the finished ring
    gcCinematicInstance* gamePrev = nullptr;

    explicit gcCinematicInstance(cBase* owner = nullptr) : cBase(owner) {}

    BRZ_DECLARE_CLASS(gcCinematicInstance);
    // Stops the voice, closes the dialogs, leaves its rings and releases any
    // streamed-cinematic slot naming it.
    ~gcCinematicInstance() override;                                         // 9
    void CopyFrom(const cBase* other) override;                              // 12

    void Start(cObject* startSubject, float startArgument);
    // False once the instance has stopped for good.
    bool Update(int32_t ticks);
    // True when a successor took over the instance.
    bool Stop(bool deleteInstance);
    void StartEvent(int32_t index);
    void StopVoice();
    void RaiseEvent(RaisedEvent kind);

    void WriteBits(cBitStream& stream) const;
    // Ends by restarting the line of the last started event without its statements.
    bool ReadBits(cBitStream& stream);

    bool IsStreamed() const;

private:
    bool takingOver = false;  // Stop is starting the successor: its start is the chained one

    void RaiseStreamedEvent(RaisedEvent kind);
    void ShowLine(int32_t index, bool withVoiceOver);
    void EmptyWidgets();
    void CloseWidgets();
    void LeaveRings();
};

// Heads of the rings of running and of finished instances.
extern gcCinematicInstance* RunningCinematicInstances;
extern gcCinematicInstance* FinishedCinematicInstances;
int32_t CountRunningCinematicInstances();

// A new instance of the cinematic; null (one line) when kMaxRunning already
// run or there is no room.
gcCinematicInstance* CreateCinematicInstance(gcCinematic* cinematic);
// The first running instance for the subject whose cinematic is streamed or not as asked.
gcCinematicInstance* FindCinematicInstance(cObjectHandle subject, bool streamed);
// Every running instance advances; then the finished ones are deleted. An
// instance destroyed during the walk is not updated again.
void UpdateCinematics(int32_t ticks);
// A following streamed cinematic can take over seamlessly when this one ends:
// no start pending, the playing one not interruptible, and the current or
// queued configuration local exactly when map flag 0x4000 is set.
bool CanChainStreamedCinematic(const gcMap& map);
// Every instance of the cinematic, running or finished, is deleted (before the cinematic goes).
void DeleteCinematicInstances(gcCinematic& cinematic);
// The cinematic belongs to a streamed cinematic.
bool IsStreamedCinematic(const gcCinematic* cinematic);
// The running non-streamed instances through the context.
void SyncCinematicInstances(gcSyncContext& context);
// The game's event with the initiator, the two objects and the float; its
// result, 0.0 when nothing ran.
float RunCinematicGameEvent(gcGame::Event which, cBase* initiator, float value, cBase* first = nullptr,
                            cBase* second = nullptr);


// The fields of the play-cinematic message.
struct gcPlayCinematicFields {
    uint8_t kind = 0;               // 0: clear the spawn confirmations; 1: play
    cGUID streamedId;
    cObjectHandle cinematic;
    cObjectHandle subject;
    bool reset = false;             // the sender's low 16 filter bits are cleared
    bool streamed = false;          // plays the streamed cinematic of streamedId
    float argument = 0.0f;
};
// Applies a received play-cinematic message from the connection (0: none).
void ApplyPlayCinematic(const gcPlayCinematicFields& fields, uint32_t sender);
