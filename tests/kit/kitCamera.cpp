/*
 * Answers the entity, interface, cinematic and sphere cast services that camera code calls, using
 * plain test objects, and logs commands as lines of text. InstallCameraFakes copies the flow's
 * current tables, replaces the entries it needs and installs the copies, so the flow must be set
 * up before it. What the entries have to remember goes into one file-wide recorder, which tests
 * reach through Cameras(). Queries read the fields of a CameraEntity or CameraInterface, and
 * sphere casts go to the recorder's castScript, for which WallAt builds a plane.
 */
#include "tests/kit/kitCamera.h"

#include "cCore/cTypeTable.h"
#include "game/flow/gcCameraState.h"
#include "game/flow/gcServices.h"
#include "game/script/gcScriptGlobals.h"
#include "tests/kit/kitClasses.h"

#include <algorithm>
#include <cstdio>

namespace kit {

KIT_IMPLEMENT_CLASS(CameraEntity, cObject, nullptr, nullptr, 0);
KIT_IMPLEMENT_CLASS(CameraInterface, cBase, nullptr, nullptr, 0);

CameraEntity::CameraEntity(cBase* owner) : cObject(owner) {
    root.SetIdentity();
    // Findable by network id, as replicated entities are.
    static uint32_t nextId = 0x7100;
    // The counter is stepped before use and is not reset between tests: the first entity gets
    // 0x7101, the next 0x7102.
    id = cGUID{++nextId, 0x5A5A0000u};
    flags |= kLoaded;
    (void)RegisterHandle();
    model = std::make_unique<PlainObject>();
    (void)model->RegisterHandle();
}

CameraEntity::~CameraEntity() = default;

// Only nodes that already exist are moved, so size the nodes vector first; while it is empty, just
// the root changes.
void CameraEntity::PlaceAt(const cVector3& point) {
    root.SetIdentity();
    root.translation = {point.x, point.y, point.z, 1.0f};
    for (cTransform& node : nodes) node = root;
}

namespace {

CameraRecorder recorder;

// The text is the object's address, so an expected call must be formatted with the same %p within
// the same run.
std::string Name(const cObject* object) {
    char text[24];
    std::snprintf(text, sizeof text, "%p", static_cast<const void*>(object));
    return text;
}

CameraEntity* AsEntity(cObject* object) { return CameraEntity::Cast(object); }

bool ScriptedCast(eSphereQuery& query, eScene*, eRoom*) {
    // The query is copied before the script runs, because the script writes its hit into the same
    // object and the record must show what was asked.
    recorder.casts.push_back(query);
    return recorder.castScript ? recorder.castScript(query) : false;
}

CameraInterface* AsInterface(cBase* ui) { return CameraInterface::Cast(ui); }

}  // namespace

CameraRecorder& Cameras() { return recorder; }

int32_t CameraRecorder::Count(const std::string& call) const {
    return int32_t(std::count(calls.begin(), calls.end(), call));
}

// A prefix counts only at the start of a call. The break keeps a call that fits two prefixes, such
// as "update" and "update 0", from being listed twice, and the result follows the order of the
// calls, not of the prefixes.
std::vector<std::string> CameraRecorder::Matching(std::initializer_list<const char*> prefixes) const {
    std::vector<std::string> out;
    for (const std::string& call : calls)
        for (const char* prefix : prefixes)
            if (call.rfind(prefix, 0) == 0) {
                out.push_back(call);
                break;
            }
    return out;
}

CameraInterface* CameraRecorder::InterfaceOf(const cBase* owner) const {
    for (const auto& ui : interfaces)
        if (ui->ownerObject == owner) return ui.get();
    return nullptr;
}

void InstallCameraFakes() {
    recorder.calls.clear();
    recorder.casts.clear();
    recorder.castScript = nullptr;
    recorder.onEvent = nullptr;
    recorder.fullScreen.hasTopDialog = false;
    recorder.fullScreen.topDialogFlags = 0;
    // Calls on the full-screen interface are logged with index -1, which sets them apart from
    // created interfaces, numbered from 0.
    recorder.fullScreen.index = -1;
    for (auto& ui : recorder.interfaces) {
        ui->hasTopDialog = false;
        ui->topDialogFlags = 0;
    }

    // Starting from the installed table keeps every entry that is not assigned below.
    gcEntityFlowServices entities = FlowServices().entities;
    entities.cast = [](cObject* object) -> cObject* { return AsEntity(object); };
    entities.model = [](cObject* entity) -> cBase* {
        CameraEntity* e = AsEntity(entity);
        return e != nullptr ? e->model.get() : nullptr;
    };
    entities.nodeMatrix = [](cObject* entity, int32_t node, cTransform* out) {
        CameraEntity* e = AsEntity(entity);
        // False means only that the object is no CameraEntity. A node index out of range still
        // succeeds and gives the root: with two nodes, both -1 and 2 do so.
        if (e == nullptr) return false;
        *out = node >= 0 && node < int32_t(e->nodes.size()) ? e->nodes[size_t(node)] : e->root;
        return true;
    };
    entities.nodeCount = [](cObject* entity) {
        CameraEntity* e = AsEntity(entity);
        return e != nullptr ? int32_t(e->nodes.size()) : 0;
    };
    entities.attachmentParent = [](cObject* entity) -> cObject* {
        CameraEntity* e = AsEntity(entity);
        return e != nullptr ? e->parent : nullptr;
    };
    entities.player = [](cObject* entity) {
        CameraEntity* e = AsEntity(entity);
        return e != nullptr ? e->player : -1;
    };
    entities.setTransform = [](cObject* entity, const cTransform& transform) {
        char text[96];
        // Only the translation is logged, to two decimals: 1.5, 0, -2 reads "1.50 0.00 -2.00".
        std::snprintf(text, sizeof text, "setTransform %s %.2f %.2f %.2f", Name(entity).c_str(),
                      transform.translation.x, transform.translation.y, transform.translation.z);
        recorder.Record(text);
    };
    entities.sendInternalEvent = [](cObject* entity, int32_t entry, cObject* object, float, uint8_t handled) {
        // The state is noted and the call logged before onEvent runs, so whatever onEvent triggers
        // appears later in the log.
        recorder.updatingAtSend = UpdatingCameraState;
        recorder.Record("event " + std::to_string(entry) + " " + Name(entity) + " with " + Name(object) +
                        " handled " + std::to_string(handled));
        if (recorder.onEvent) recorder.onEvent();
    };
    entities.sendMessage = [](cObject* entity, int32_t entry, float param1) {
        recorder.updatingAtSend = UpdatingCameraState;
        char text[80];
        std::snprintf(text, sizeof text, "message %d %s %.1f", entry, Name(entity).c_str(), param1);
        recorder.Record(text);
        if (recorder.onEvent) recorder.onEvent();
    };
    InstallEntityFlowServices(entities);

    gcInterfaceFlowServices ui = FlowServices().interface;
    ui.createInterface = [](cBase* owner) -> cBase* {
        // One owner keeps one interface, matched by address, even across installs. The index is
        // the list size before the push, so if earlier tests made two, a new owner gets 2.
        if (CameraInterface* existing = recorder.InterfaceOf(owner)) return existing;
        auto made = std::make_unique<CameraInterface>();
        made->ownerObject = owner;
        made->index = int32_t(recorder.interfaces.size());
        recorder.interfaces.push_back(std::move(made));
        return recorder.interfaces.back().get();
    };
    // The interfaces live as long as the recorder: the viewports keep theirs to process exit.
    ui.destroyInterface = [](cBase*) {};
    ui.fullScreenInterface = []() -> cBase* { return &recorder.fullScreen; };
    ui.updateInterface = [](cBase* u, int32_t ticks) {
        recorder.Record("update " + std::to_string(AsInterface(u)->index) + " " + std::to_string(ticks));
    };
    ui.drawInterface = [](cBase* u, eCamera* camera) {
        char text[96];
        std::snprintf(text, sizeof text, "draw %d %d %d %d %d", AsInterface(u)->index, camera->viewport[0],
                      camera->viewport[1], camera->viewport[2], camera->viewport[3]);
        recorder.Record(text);
    };
    ui.resetFades = [](cBase* u) { recorder.Record("resetFades " + std::to_string(AsInterface(u)->index)); };
    ui.clearReferences = [](cBase* u) { recorder.Record("clearReferences " + std::to_string(AsInterface(u)->index)); };
    ui.copyInterface = [](cBase* u, const cBase*) { recorder.Record("copy " + std::to_string(AsInterface(u)->index)); };
    ui.saveState = [](cBase* u, gcSyncContext&) {
        recorder.scriptsAtSave = ScriptEnableCount;
        recorder.Record("saveState " + std::to_string(AsInterface(u)->index));
    };
    ui.writeStateBits = [](const cBase* u, cBitStream&) {
        recorder.Record("writeStateBits " + std::to_string(CameraInterface::Cast(u)->index));
    };
    ui.readStateBits = [](cBase* u, cBitStream&) {
        recorder.Record("readStateBits " + std::to_string(AsInterface(u)->index));
        return true;
    };
    ui.topInputDialog = [](cBase* u, uint32_t* flags) -> cBase* {
        CameraInterface* i = AsInterface(u);
        // Without a dialog the caller's flags stay untouched; with one, the interface itself is
        // returned as the dialog.
        if (!i->hasTopDialog) return nullptr;
        *flags = i->topDialogFlags;
        return i;
    };
    ui.hideDialogOn = [](cBase* u, cObjectHandle dialog) {
        recorder.Record("hideDialog " + std::to_string(AsInterface(u)->index) + " " + std::to_string(dialog.value));
    };
    InstallInterfaceFlowServices(ui);

    gcCinematicServices cinematics = FlowServices().cinematics;
    cinematics.syncCinematicInstances = [](gcSyncContext&) { recorder.Record("syncCinematicInstances"); };
    InstallCinematicServices(cinematics);

    SetSphereCastHook(ScriptedCast);
}

// Takes out the cast hook and drops both callbacks, which may capture a finished test's locals.
// The flow tables keep the entries installed above.
void RemoveCameraFakes() {
    SetSphereCastHook(nullptr);
    recorder.castScript = nullptr;
    recorder.onEvent = nullptr;
}

// The normal must have unit length, since the radius is subtracted from a dot product with it.
// Example: plane at x = 10 with normal -x, radius 1, sweep from x = 0 to 20. The sides are 10 - 1
// = 9 and -10 - 1 = -11, so t = 9 / 20 = 0.45 and the distance is 9.
std::function<bool(eSphereQuery&)> WallAt(const cVector3& point, const cVector3& normal) {
    return [point, normal](eSphereQuery& query) {
        // Signed distances of the sweep's ends from the plane, less the radius.
        cVector3 toStart;
        toStart.SetSubtract(query.start, point);
        cVector3 toEnd;
        toEnd.SetSubtract(query.end, point);
        const float startSide = toStart.Dot(normal) - query.radius;
        const float endSide = toEnd.Dot(normal) - query.radius;
        // A sweep that starts overlapping or behind the plane misses, and so does one that ends
        // just touching it. Past this test startSide is at least 0 and endSide below 0, so the
        // division cannot be by zero.
        if (startSide < 0.0f || endSide >= 0.0f) return false;
        const float t = startSide / (startSide - endSide);
        query.hit.distance = t * query.length;
        // The reported point is the sphere's centre at contact, x = 9 in the example, not the
        // touched point on the plane.
        query.hit.point.SetLerp(query.start, query.end, t);
        query.hit.point.w = 0.0f;
        query.hit.normal = normal;
        return true;
    };
}

}  // namespace kit
