/*
 * Two script nodes that switch on a stored number. The statement runs an engine or game-flow call
 * for its operation, and the value returns one reading for its query. They share the script
 * console state and the script flag, which the statement sets and the value reads back. Read also
 * upgrades older chunks, because some codes changed meaning between versions; Evaluate therefore
 * handles only the current codes. Numbers without a case do nothing in the statement and give 0.0
 * in the value.
 */
#include "game/flow/gcConsoleNodes.h"

#include "cCore/cApplication.h"
#include "cCore/cChunkWriter.h"
#include "cCore/cCommandLine.h"
#include "cCore/cFloatConvert.h"
#include "cCore/cLanguage.h"
#include "cCore/cTypeTable.h"
#include "cCore/cVector3.h"
#include "engine/audio_input/eInputState.h"
#include "engine/geometry/eDynamicModel.h"
#include "engine/video/eVideoDevice.h"
#include "engine/video/eVideoPresent.h"
#include "engine/video/materials/eMaterialDevice.h"
#include "game/flow/gcFlowLog.h"
#include "game/flow/gcFrameLoop.h"
#include "game/flow/gcStatisticsFiles.h"
#include "game/flow/gcViewport.h"
#include "game/script/gcValNumber.h"
#include "platform/os/Clock.h"
#include "platform/os/FileSystem.h"

#include <algorithm>
#include <cstring>
#include <limits>

BRZ_IMPLEMENT_CLASS(gcDoConsoleOp, gcAction, TypeId::gcDoConsoleOp);
BRZ_IMPLEMENT_CLASS(gcValConsoleInfo, gcValue, TypeId::gcValConsoleInfo);

namespace {

// Never null: it starts with the platform's clock and InstallConsoleCalendarClock swaps null for
// that clock, so Evaluate calls it without a test.
gcCalendarClock CalendarClock = platform::CalendarSeconds;
// Operations 6 and 8 set 0, 9 sets 1 and 5 sets 2; queries 3, 2 and 1 test for those values in
// turn.
int32_t ScriptConsoleState = 0;
int32_t ScriptFlag = 0;

// The one language id with a word of its own in the language file; every other id is written as
// "english".
constexpr uint32_t kItalian = 5;

// The codes whose text shows the first operand, and those that add the second.
bool ShowsFirst(uint32_t code) {
    // This set and the next decide the script text only. Evaluate picks its operands case by case,
    // so a code that gains an operand there needs its entry here too.
    return code == 11 || code == 14 || code == 15 || code == 17 || code == 19 || code == 21 || code == 22 ||
           (code >= 24 && code <= 33) || code == 35 || code == 36;
}
bool ShowsSecond(uint32_t code) {
    return code == 11 || code == 25 || code == 26 || code == 31 || code == 32 || code == 33;
}

// The operand's text, or the object's display name ("<none>" when empty) in object mode.
void AppendOperand(bool objectMode, const gcOperand& operand, const cOwnedPtr& object, std::string& text) {
    if (!objectMode) {
        gcExpression::AppendOptionalText(operand, text);
        return;
    }
    const cBase* held = object.Get();
    if (held == nullptr) {
        text += "<none>";
        return;
    }
    // Zero-filled, so an object that writes no name adds an empty string instead of stray bytes.
    char name[256] = {};
    held->GetDisplayName(name);
    text += name;
}

// The language word core's language choice reads back, replaced whole so
// that a failure leaves the old file.
void WriteLanguageFile() {
    const char* folder = DataFolder();
    // An empty data folder means the working directory, which gives "./language.bin"; without the
    // "." the path would point at the file system's root.
    const std::string root = folder[0] != 0 ? folder : ".";
    const std::string path = root + "/language.bin";
    const char* word = GetCurrentLanguage() == kItalian ? "italian" : "english";
    // The piece is the bare word without its terminating zero, 7 bytes for either language.
    const platform::FilePiece piece{word, std::strlen(word)};
    if (!platform::ReplaceFile(path.c_str(), root.c_str(), &piece, 1)) {
        FlowLog("console: writing %s failed; nothing written", path.c_str());
    }
}

void ResizeScreen(int32_t width, int32_t height) {
    // The current full-screen choice is carried over, so a script changes the size only. The
    // layout in use is set again after the reset, once the device has its new size. Both results
    // are dropped: a refused size neither stops the script nor skips the steps after it.
    const VideoDeviceState& video = GetVideoDeviceState();
    static_cast<void>(VideoResetDevice(GetMainWindow(), width, height, video.fullScreen != 0, false, true));
    static_cast<void>(SetViewportLayout(CurrentViewportLayout));
    VideoSaveSettings();
}

// count x 200 ticks in 64 bits, saturated to the counter's range.
int32_t RumbleTicks(int32_t count) {
    // Widening before the multiplication is what makes the clamp work. A count of 3 gives 600;
    // 20000000 would give 4000000000, which does not fit 32 bits, and becomes 2147483647.
    const int64_t ticks = static_cast<int64_t>(count) * gcDoConsoleOp::kRumbleTicksPerUnit;
    return static_cast<int32_t>(std::clamp<int64_t>(ticks, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

gcValNumber* NewNumber(cMemPool* pool, cBase* owner, float value) {
    // The number is made in the pool being read into and is owned by the node. A null from the
    // factory is passed on, and Read turns it into a failed load.
    auto* number = static_cast<gcValNumber*>(gcValNumber::GetStaticType()->factory(pool, owner));
    if (number != nullptr) number->value = value;
    return number;
}

}  // namespace

void InstallConsoleCalendarClock(gcCalendarClock clock) {
    CalendarClock = clock != nullptr ? clock : platform::CalendarSeconds;
}

int32_t GetScriptConsoleState() {
    return ScriptConsoleState;
}
void SetScriptConsoleState(int32_t state) {
    ScriptConsoleState = state;
}
int32_t GetScriptFlag() {
    return ScriptFlag;
}
void SetScriptFlag(int32_t flag) {
    ScriptFlag = flag;
}

// ---- gcDoConsoleOp ----

void gcDoConsoleOp::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    // The order of the fields is the stored format and has to match Read. The first operand stands
    // before the mode because chunks of versions 2 to 4 hold it without any mode.
    chunk.Begin(stream, kVersion);
    gcAction::Write(stream);
    chunk.WriteUInt32(operation);
    first.WriteInChunk(chunk);
    chunk.WriteUInt32(operandMode);
    second.WriteInChunk(chunk);
    firstObject.Write(chunk);
    secondObject.Write(chunk);
    chunk.End();
}

bool gcDoConsoleOp::Read(cObjectStream& stream, cMemPool* pool) {
    gcNodeChunk chunk;
    if (!chunk.Open(stream, kOldestVersion, kVersion) || !gcAction::Read(stream, pool)) return chunk.Abandon();
    operation = chunk.ReadUInt32();
    // Failures are gathered instead of returned, because End has to run in either case to close
    // the chunk. A failed operand skips the reads after it.
    bool ok = true;
    if (chunk.version >= 2) ok = first.ReadInChunk(chunk);
    if (chunk.version >= 5) {
        operandMode = chunk.ReadUInt32();
        ok = ok && second.ReadInChunk(chunk) && firstObject.Read(chunk) && secondObject.Read(chunk);
    }
    // Version 3 keeps nothing after the first operand: End skips the rest.
    ok = chunk.End() && ok;
    // Only older chunks are converted. In version 6 code 12 sets the script flag, so converting a
    // current node would turn that statement into a resize to 800 x 600.
    if (!ok || chunk.version >= kVersion) return ok;
    struct Size {
        uint32_t code;
        float width, height;
    };
    // The row for 11 has to stay first. The loop goes on after a match with the operation now 11,
    // so a later row for 11 would match again and overwrite, say, the 800 x 600 of an old code 12
    // with 640 x 480.
    static constexpr Size kSizes[] = {{11, 640, 480}, {12, 800, 600}, {13, 1024, 1024}, {16, 1280, 1024}};
    for (const Size& size : kSizes) {
        if (operation != size.code) continue;
        // Both numbers are made before the node changes, so when one cannot be made the operation
        // and operands stay as they were read.
        gcValNumber* width = NewNumber(pool, this, size.width);
        gcValNumber* height = NewNumber(pool, this, size.height);
        if (width == nullptr || height == nullptr) return false;
        operation = 11;
        first.Clear();
        first.SetChild(width);
        second.Clear();
        second.SetChild(height);
    }
    return true;
}

void gcDoConsoleOp::VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                                    void* context2) {
    gcAction::VisitReferences(mask, parent, callback, context, context2);
    // All four are visited whatever the mode says: the objects are owned and stored even when the
    // mode leaves them unused, so a walk over the references has to reach them.
    for (const cOwnedPtr* operand : {static_cast<const cOwnedPtr*>(&first), static_cast<const cOwnedPtr*>(&second),
                                     static_cast<const cOwnedPtr*>(&firstObject),
                                     static_cast<const cOwnedPtr*>(&secondObject)}) {
        VisitOperand(operand->Get(), mask, this, callback, context, context2);
    }
}

void gcDoConsoleOp::CopyFrom(const cBase* other) {
    // An object of another class, or the node itself, leaves everything as it is. The base part is
    // copied through CopyActionFlags, so only this class's own fields follow.
    const gcDoConsoleOp* from = Cast(other);
    if (from == nullptr || from == this) return;
    CopyActionFlags(*from);
    operation = from->operation;
    operandMode = from->operandMode;
    first.Assign(from->first);
    second.Assign(from->second);
    firstObject.Assign(from->firstObject);
    secondObject.Assign(from->secondObject);
}

float gcDoConsoleOp::Evaluate() {
    switch (operation) {
    case 0:
    case 1:
    case 34: SetQuitSeen(); break;
    case 5: SetScriptConsoleState(2); break;
    case 6:
    case 8: SetScriptConsoleState(0); break;
    case 9: SetScriptConsoleState(1); break;
    case 11: {
        // The second operand is evaluated first and kept in a local. Operands are script
        // expressions, so their order can matter, and as two arguments of one call C++ would leave
        // it open. Codes 31 and 33 keep the same order; 32 takes the first operand first.
        const int32_t height = FloatToInt32(second.Evaluate());
        ResizeScreen(FloatToInt32(first.Evaluate()), height);
        break;
    }
    case 12: SetScriptFlag(1); break;
    case 14:
        VideoSetGamma(first.Evaluate());
        VideoSaveSettings();
        break;
    // Any value but zero switches debug mode on. Together with viewport 0's free camera this
    // closes the step gate in the frame loop, and the simulation then waits for a pad.
    case 15: DebugModeEnabled = first.Evaluate() != 0.0f ? 1 : 0; break;
    case 17:
        // The language has to be set before the file is written, since WriteLanguageFile asks for
        // the current language and does not see the operand.
        SetLanguage(static_cast<uint32_t>(FloatToInt32(first.Evaluate())));
        WriteLanguageFile();
        break;
    case 18: SetRestartRequest(1); break;
    case 31: {
        const int32_t count = FloatToInt32(second.Evaluate());
        const int32_t device = FloatToInt32(first.Evaluate());
        // Keeps the index inside the gamepad array. A pad out of range is ignored, but both
        // operands have been evaluated by then.
        if (device >= 0 && device < kGamepadCount) {
            GetInputRecords().gamepads[device].rumbleTicks = RumbleTicks(count);
        }
        break;
    }
    case 32: {
        eModelLightFactors& factors = ModelLightFactors();
        factors.ambient = first.Evaluate();
        factors.directional = second.Evaluate();
        break;
    }
    case 33: {
        const float pitch = second.Evaluate();
        SetShadowLightHeadingPitch(first.Evaluate(), pitch);
        break;
    }
    case 37: SaveStatisticsFiles(); break;
    case 38: LoadStatisticsFiles(); break;
    default: break;
    }
    return 0.0f;
}

void gcDoConsoleOp::ToScriptText(std::string& text) const {
    // The question marks are escaped because two of them followed by "(" form a trigraph, which
    // older C++ rules turn into "[".
    text += "Console.\?\?\?( ";
    if (ShowsFirst(operation)) AppendOperand(operandMode != 0, first, firstObject, text);
    if (ShowsSecond(operation)) {
        text += ", ";
        // Only code 25 can show an object in second place. With the mode set, 25 prints two object
        // names, while 26 prints the first object's name and the second operand's text.
        AppendOperand(operandMode != 0 && operation == 25, second, secondObject, text);
    }
    text += " )";
}

// ---- gcValConsoleInfo ----

void gcValConsoleInfo::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    gcValue::Write(stream);
    chunk.WriteUInt32(query);
    // Here the mode comes before the operand, the reverse of the statement's order; Read relies on
    // it.
    chunk.WriteUInt32(operandMode);
    operand.WriteInChunk(chunk);
    object.Write(chunk);
    chunk.End();
}

bool gcValConsoleInfo::Read(cObjectStream& stream, cMemPool* pool) {
    gcNodeChunk chunk;
    if (!chunk.Open(stream, kOldestVersion, kVersion) || !gcValue::Read(stream, pool)) return chunk.Abandon();
    query = chunk.ReadUInt32();
    bool ok = true;
    if (chunk.version >= 2) {
        operandMode = chunk.ReadUInt32();
        ok = operand.ReadInChunk(chunk) && object.Read(chunk);
    }
    ok = chunk.End() && ok;
    // Queries 11 and 12 now mean the screen height and the script flag, so an old node left alone
    // would answer a different question.
    if (chunk.version < kVersion && (query == 11 || query == 12)) query = 10;
    return ok;
}

void gcValConsoleInfo::VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                                       void* context2) {
    gcValue::VisitReferences(mask, parent, callback, context, context2);
    VisitOperand(operand.Get(), mask, this, callback, context, context2);
    VisitOperand(object.Get(), mask, this, callback, context, context2);
}

void gcValConsoleInfo::CopyFrom(const cBase* other) {
    const gcValConsoleInfo* from = Cast(other);
    if (from == nullptr || from == this) return;
    query = from->query;
    operandMode = from->operandMode;
    operand.Assign(from->operand);
    object.Assign(from->object);
}

float gcValConsoleInfo::Evaluate() {
    const auto truth = [](bool value) { return value ? 1.0f : 0.0f; };
    int32_t width = 0;
    int32_t height = 0;
    switch (query) {
    case 0: return truth(GetCommandLineOption("demo", nullptr));
    case 1: return truth(GetScriptConsoleState() == 2);
    case 2: return truth(GetScriptConsoleState() == 1);
    case 3: return truth(GetScriptConsoleState() == 0);
    case 4:
    case 5:
    case 6: return 1.0f;
    case 7: return truth(GetCommandLineOption("europe", nullptr));
    case 8: return static_cast<float>(GetCurrentLanguage());
    case 9: return static_cast<float>(GetDataLanguage());
    // Width and height come from one call; each query returns its half and ignores the other.
    case 10: VideoGetResolution(&width, &height); return static_cast<float>(width);
    case 11: VideoGetResolution(&width, &height); return static_cast<float>(height);
    case 12: return static_cast<float>(GetScriptFlag());
    case 13: return VideoGetGamma();
    case 14: return truth(VideoIsGammaSupported());
    case 15: return truth(GetRestartRequest() != 0);
    case 16: return truth(GetRestarted() != 0);
    case 26: {
        const VideoFrameState& frames = GetVideoFrameState();
        // The time between the two newest frames, turned into frames per second: 0.02 seconds
        // gives 50.0. A missing earlier stamp, equal stamps or a negative difference give 0.0, so
        // nothing is divided by zero.
        const int64_t counts = frames.frameTimestamps[0] - frames.frameTimestamps[1];
        if (counts == 0 || frames.frameTimestamps[1] == 0) return 0.0f;
        const double seconds = static_cast<double>(counts) * GetVideoPacingClock().SecondsPerCount();
        return seconds > 0.0 ? static_cast<float>(1.0 / seconds) : 0.0f;
    }
    case 27: return truth(VideoIsWideScreen());
    case 28:
    case 29:
    case 30:
    case 31: {
        const platform::LocalDate date = platform::LocalDateOf(CalendarClock());
        // The order has to follow the case labels, since the query less 28 is the index: query 30
        // takes index 2, the year.
        const int32_t parts[] = {date.dayOfMonth, date.month, date.year, date.dayOfYear};
        return static_cast<float>(parts[query - 28]);
    }
    default: return 0.0f;
    }
}

void gcValConsoleInfo::ToScriptText(std::string& text) const {
    text += "ConsoleInfo.\?\?\?( ";
    // Queries 21 to 23 use the operand for this text only; Evaluate has no case for them and
    // returns 0.0.
    if (query >= 21 && query <= 23) AppendOperand(operandMode != 0, operand, object, text);
    text += " )";
}
