// fuzz_seeds FOLDER: writes the seed corpus of every fuzz target under
// FOLDER/<target>/, each input made by the project's own writers: the
// classes' Write (every registered class once, the scene's residents, the
// kit's builders of meshes, animations, templates and old world chunks),
// state machines and an instance's state bits,
// object files as objects save them, the demo data set and its pack, the
// dump tool's sample, settings files as settings keys write them, bit
// streams as the bit stream writes them, and path scripts for the XML tree.
#include "cCore/cApplication.h"
#include "cCore/cBitStream.h"
#include "cCore/cCrc32.h"
#include "cCore/cFileStream.h"
#include "cCore/cMemoryStream.h"
#include "cCore/cObject.h"
#include "cCore/cRegistryKey.h"
#include "cCore/cString.h"
#include "cCore/cTypeTable.h"
#include "engine/audio_input/eGamepad.h"
#include "engine/audio_input/eSoundData.h"
#include "engine/audio_input/eSoundSystem.h"
#include "engine/geometry/eAnimation.h"
#include "engine/geometry/eDynamicMesh.h"
#include "engine/geometry/eDynamicModel.h"
#include "engine/geometry/eDynamicModelTemplate.h"
#include "engine/geometry/eHeightmap.h"
#include "engine/geometry/eHeightmapTemplate.h"
#include "engine/geometry/eSkin.h"
#include "engine/geometry/eStaticMesh.h"
#include "engine/geometry/eStaticModel.h"
#include "engine/physics/eBodyWorldConstraint.h"
#include "engine/physics/eMeshShape.h"
#include "engine/physics/eSimpleMotor.h"
#include "engine/physics/eSimulatedControllerTemplate.h"
#include "engine/video/eCamera.h"
#include "engine/video/eTexture.h"
#include "engine/video/materials/eGeomHelperMtl.h"
#include "engine/video/materials/eOnePassModelMtl.h"
#include "engine/video/materials/eTwoPassModelMtl.h"
#include "engine/geometry/eSky.h"
#include "engine/world/eBspTree.h"
#include "engine/world/eConfigBase.h"
#include "engine/world/eFluidVolume.h"
#include "engine/world/eRoom.h"
#include "engine/world/eRoomSet.h"
#include "game/entity/gcEntityValueRecord.h"
#include "game/data/gcMessageHandler.h"
#include "game/data/gcStateHandler.h"
#include "game/data/gcStateMachine.h"
#include "game/data/gcStateMachineInstance.h"
#include "game/data/gcStateStatements.h"
#include "game/data/gcTrigger.h"
#include "game/script/gcValNumber.h"
#include "game/script/gcGameStrings.h"
#include "game/script/gcStatsTracking.h"
#include "game/script/gcStringNodes.h"
#include "game/script/gcUserStrings.h"
#include "game/data/gcFormatString.h"
#include "game/data/gcProfileString.h"
#include "game/data/gcStringTableValue.h"
#include "game/ui/gcUI.h"
#include "game/ui/gcUIButton.h"
#include "game/ui/gcUIDialog.h"
#include "game/ui/gcUIWidgetList.h"
#include "game/ui/gcDoUIEffect.h"
#include "game/ui/gcDoUIFade.h"
#include "game/ui/gcDoUIShowDialog.h"
#include "game/ui/gcDoUISendMessage.h"
#include "game/ui/gcDoUISetState.h"
#include "game/ui/gcDoUISetText.h"
#include "game/ui/gcGenericSubscriber.h"
#include "game/ui/gcUIGeom.h"
#include "game/ui/gcValUIVar.h"
#include "fuzz/FuzzScene.h"
#include "engine/video/eScene.h"
#include "game/entity/gcEntity.h"
#include "game/entity/gcValControllerState.h"
#include "game/entity/gcValInputState.h"
#include "game/entity/gcEntityTemplate.h"
#include "game/flow/gcSyncContext.h"
#include "game/data/gcDoTableQuery.h"
#include "game/data/gcNamedSet.h"
#include "game/data/gcTableTemplate.h"
#include "game/data/gcValTableEntry.h"
#include "game/data/gcDoPlay2dSound.h"
#include "game/data/gcDesiredEventParams.h"
#include "game/entity/gcDoEntityActivate.h"
#include "game/entity/gcDoEntityActivatePartialController.h"
#include "game/entity/gcDoEntityAssignPath.h"
#include "game/data/gcObjectValues.h"
#include "game/entity/gcEntitySlotValues.h"
#include "game/entity/gcEntitySpaceValues.h"
#include "game/entity/gcDoEntityAttack.h"
#include "game/entity/gcControllerVariableValues.h"
#include "game/entity/gcNavigationValues.h"
#include "game/entity/gcDoEntityAttach.h"
#include "game/entity/gcDoEntityCastRay.h"
#include "game/entity/gcDoEntityFindAttached.h"
#include "game/entity/gcDoEntityForEach.h"
#include "game/entity/gcDoEntityMoveToPoint.h"
#include "game/entity/gcDoEntityPlayAnimation.h"
#include "game/entity/gcDoEntitySendMessage.h"
#include "game/entity/gcDoEntitySpawn.h"
#include "game/entity/gcDoEntityApplyRigidBodyImpulse.h"
#include "game/entity/gcDoEntityPlaySound.h"
#include "game/entity/gcDoEntitySetPrimaryController.h"
#include "game/entity/gcDoEntitySetSkin.h"
#include "game/entity/gcDoEntitySubGeomOp.h"
#include "game/entity/gcDoPhysicsOp.h"
#include "game/entity/gcDoSetObjectRelationship.h"
#include "game/entity/gcDoInputOp.h"
#include "game/entity/gcDoMouseOp.h"
#include "game/entity/gcEntity.h"
#include "game/entity/gcEntityAnimationConfig.h"
#include "game/entity/gcEntityAnimationSets.h"
#include "game/entity/gcEntityAttack.h"
#include "game/entity/gcEntityAttackState.h"
#include "game/entity/gcLookAtController.h"
#include "game/entity/gcGeomCurveConfig.h"
#include "game/entity/gcSubGeomConfigs.h"
#include "game/entity/gcSubGeomController.h"
#include "game/entity/gcPartialBodyController.h"
#include "game/entity/gcEntityRelationship.h"
#include "game/entity/gcBipedController.h"
#include "game/entity/gcFlyingController.h"
#include "game/entity/gcProjectileController.h"
#include "game/entity/gcSimpleController.h"
#include "game/script/gcDoReturn.h"
#include "fuzz/MemoryFileSystem.h"
#include "fuzz/SaveFixture.h"
#include "game/flow/cSmoothedFloat.h"
#include "game/flow/gcActivationStatements.h"
#include "game/flow/gcCameraLookStatements.h"
#include "game/flow/gcCameraStatements.h"
#include "game/flow/gcPlayerStatements.h"
#include "game/flow/gcViewportConfigStatement.h"
#include "game/flow/gcCameraMode.h"
#include "game/flow/gcCinematic.h"
#include "game/flow/gcCinematicStatements.h"
#include "game/flow/gcConsoleNodes.h"
#include "game/flow/gcMovieStatement.h"
#include "game/flow/gcGame.h"
#include "game/flow/gcMapLoadStatements.h"
#include "game/flow/gcObjectLoadStatement.h"
#include "game/flow/gcStatisticsFiles.h"
#include "game/flow/gcStreamedCinematic.h"
#include "game/flow/gcStreamedCinematicConfig.h"
#include "game/flow/gcSyncContext.h"
#include "game/flow/gcUserOperations.h"
#include "game/flow/gcVoiceOver.h"
#include "game/ui/gcUI.h"
#include "network/nwEntityMessages.h"
#include "network/nwMapMessages.h"
#include "network/nwMovieMessages.h"
#include "network/nwPlayerMessages.h"
#include "network/nwVoice.h"
#include "platform/movie/MovieTestWriter.h"
#include "platform/os/FileSystem.h"
#include "platform/settings/SettingsKey.h"
#include "tests/kit/PixelChunk.h"
#include "tests/kit/kit.h"
#include "tests/kit/kitAnimations.h"
#include "tests/kit/kitClasses.h"
#include "tests/kit/kitFlow.h"
#include "tests/kit/kitMaps.h"
#include "tests/kit/kitMeshes.h"
#include "tests/kit/kitModels.h"
#include "tests/kit/kitNav.h"
#include "tests/kit/kitNet.h"
#include "tests/kit/kitShapes.h"
#include "tests/kit/kitSound.h"
#include "tests/kit/kitWorldData.h"
#include "tools/bfdump/bfSample.h"
#include "tools/bfpack/PackBuilder.h"
#include "tools/demodata/DemoData.h"
#include "tools/meshbuild/CollisionMeshBuilder.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// Set once by main from its argument, before the first generator runs. Save puts its files in
// root/<target>; DemoData keeps its scratch tree and packs directly under it, and Movies builds
// its paths from it without going through Save.
fs::path root;
// Sticky: generators set it and carry on, nothing clears it, and main turns it into exit code 1.
// One run can therefore report several problems and still write the seeds that worked.
bool failed = false;

// The other two overloads end here. It uses the standard library's streams and not the platform
// file layer, so seeds reach the real disk while the engine works on files in memory. A name used
// twice for the same target replaces the earlier file, so names have to differ within a target; a
// second run into the same folder replaces the first run's seeds in the same way.
void Save(const char* target, const std::string& name, const void* data, size_t size) {
    const fs::path folder = root / target;
    std::error_code error;
    // The error code is passed so that nothing is thrown, and is then ignored: if the folder could
    // not be made, opening the file below fails and that is what gets reported. A folder that
    // already exists is no error.
    fs::create_directories(folder, error);
    std::ofstream out(folder / name, std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char*>(data), std::streamsize(size));
    // A stream that failed to open already has its fail bit set and the write above does nothing,
    // so this one test also covers a missing or unwritable folder.
    if (!out) {
        std::fprintf(stderr, "fuzz_seeds: cannot write %s/%s\n", target, name.c_str());
        failed = true;
    }
}

// An empty vector may hand out a null pointer here, which goes together with size 0, so an empty
// file is written.
void Save(const char* target, const std::string& name, const Bytes& bytes) {
    Save(target, name, bytes.data(), bytes.size());
}

// Takes the length from the string and not from a terminator, so binary data read into a
// std::string, such as the demo files and packs, keeps its zero bytes.
void Save(const char* target, const std::string& name, const std::string& text) {
    Save(target, name, text.data(), text.size());
}

// Gives the object's chunks alone, without the class id. Callers that need the id in front use
// AsChild, or pass the result to WithClassId when the id or the chunk has to be a different one.
Bytes Written(const cBase& object) {
    cMemoryStream stream;
    object.Write(stream);
    return stream.Bytes();
}

// The form the targets read: class id, then the object's chunks as its own
// file holds them.
Bytes WithClassId(uint32_t classId, const Bytes& chunks) {
    // Low byte first, whatever the machine's own byte order: id 0x01020304 becomes 04 03 02 01.
    // That is the little-endian word of kClassIdBytes bytes that Scene::ChildClass expects at the
    // start of an input.
    Bytes bytes = {uint8_t(classId), uint8_t(classId >> 8), uint8_t(classId >> 16), uint8_t(classId >> 24)};
    bytes.insert(bytes.end(), chunks.begin(), chunks.end());
    return bytes;
}

// Takes the id from the object's own type, so a reference to a base class still gives the derived
// class's id. It fits objects written in their current form; older or hand-built chunks go through
// WithClassId with the id given by hand.
Bytes AsChild(const cBase& object) {
    return WithClassId(object.GetType()->id, Written(object));
}

// Used in file names. A class without a row or a name in the type table becomes "class-" and its
// number, so two such classes still get different files.
std::string NameOf(const cBase& object) {
    const cTypeTableRow* row = FindTypeTableRow(object.GetType()->id);
    return row != nullptr && row->className != nullptr ? row->className : "class-" + std::to_string(object.GetType()->id);
}

// Every registered class that a factory makes, as its default instance writes it.
void EveryClass() {
    // Runs through the type ids and lets each class make and write one default object; the
    // hand-filled objects after the loop add what defaults leave empty: arrays, owned operands and
    // flags. Types are looked up at the moment of the call, so a class registered by a later
    // generator has no default seed.
    fuzz::Scene& scene = fuzz::Scene::Get();
    // Id 0 is left out. Ids without a type, and types without a factory function, are skipped, so
    // gaps in the numbering do no harm.
    for (uint32_t id = 1; id < cType::kTypeCount; ++id) {
        const cType* type = cType::Find(id);
        if (type == nullptr || type->factory == nullptr) continue;
        // Made in the scene's pool with the scene's factory as owner, the same surroundings a read
        // object gets in Scene::ReadChild. It is deleted as soon as it is written, so no more than
        // one default object exists at a time.
        cBase* object = type->factory(scene.Pool(), scene.Factory());
        if (object == nullptr) continue;
        Save("objects", "default-" + NameOf(*object), AsChild(*object));
        delete object;
    }
    // A cube hull: every array and record block filled.
    Save("objects", "convex-hull-cube", AsChild(*kit::BoxHull(0.5f, 0.5f, 0.5f)));
    // A template's variable record with its defaults.
    gcEntityValueRecord record;
    // Saved only when the array could be sized; three values of 1.5 give the record a non-empty
    // array. The same guard is used throughout: a failed Resize skips the seed instead of writing
    // a half-filled one.
    if (record.values.Resize(3, 1.5f)) Save("objects", "entity-value-record", AsChild(record));
    // A framed template dialog with a panel grid, a widget table and a slide.
    gcUIDialog dialog;
    // Or-ed in so that the flags the constructor set stay. The member is the dialog's own flags,
    // not the one of the same name in cObject, which InterfaceStateBits has to reach by a
    // qualified name.
    dialog.flags |= gcUIDialog::kFramed | gcUIDialog::kTemplate | gcUIDialog::kBackground;
    dialog.maxInstances = 2;
    dialog.panelRows = 2;
    dialog.panelColumns = 3;
    dialog.defaultTransitionKind = 4;
    dialog.shownOffset[1] = 12.0f;
    dialog.instanceBlockSize = 512;
    if (dialog.ResizeWidgetArray(3) && dialog.root.ResizeGrid(2, 1)) {
        Save("objects", "dialog-framed-template", AsChild(dialog));
    }
    // A widget tree: a nested group holding a list beside a second list, keys
    // in the table, a neighbour key, the list flags.
    gcUIDialog tree;
    // Two cells, 0 and 1: the group goes into the first and the list into the second.
    if (tree.root.ResizeGrid(1, 2)) {
        // Widgets are allocated here and handed over by InsertIntoCell; nothing in this function
        // deletes them. The owner passed to the constructor matches the group whose cell takes the
        // widget: tree.root for these two, group for the inner list.
        auto* group = new gcUIWidgetGroup(&tree.root);
        tree.root.InsertIntoCell(0, group, nullptr);
        static_cast<void>(tree.RegisterWidget(group));
        auto* list = new gcUIWidgetList(&tree.root);
        tree.root.InsertIntoCell(1, list, nullptr);
        static_cast<void>(tree.RegisterWidget(list));
        list->listFlags = gcUIWidgetList::kRowMajor | gcUIWidgetList::kWraps;
        // Both grids need their cells before the next step: inner goes into cell 0 of group's
        // grid. If either Resize fails, the tree is not saved.
        if (group->ResizeGrid(1, 1) && list->ResizeGrid(2, 1)) {
            auto* inner = new gcUIWidgetList(group);
            group->InsertIntoCell(0, inner, nullptr);
            static_cast<void>(tree.RegisterWidget(inner));
            // Links the nested list to its parent's sibling by key, not by pointer. The sibling
            // was registered with the dialog above, before its key is copied here.
            inner->neighbours[1].key = list->key;
            group->groupFlags = gcUIWidgetGroup::kExactSize;
            group->scroll[0] = 8;
            Save("objects", "dialog-widget-tree", AsChild(tree));
        }
    }
    // A show statement with every operand: its own timed slide, three
    // parameters, both participants, a stored result and both events.
    gcDoUIShowDialog show;
    // Marks the statement as carrying its own transition, which the kind, time and end offset set
    // below then describe.
    show.flags |= gcDoUIShowDialog::kOwnTransition;
    show.transitionKind = 4;
    show.transitionTime.Set(new gcValNumber);
    show.slideEnd[0] = 16.0f;
    // Every slot gets a node of its own. The slots own what they are given, so one node shared
    // between two of them would be freed twice.
    for (gcOperand& param : show.params) param.SetChild(new gcValNumber);
    for (cOwnedPtr& participant : show.participants) participant.Set(new gcDesiredUIDialog);
    show.storeDialog = true;
    show.objectSlot = 2;
    show.onShown.list.Append(new gcDoReturn);
    show.onHidden.list.Append(new gcDoReturn);
    Save("objects", "show-gcDoUIShowDialog", AsChild(show));
    gcDoUIEffect effect;
    effect.widget.widgetKind = gcDesiredUIWidget::kExplicit;
    effect.widget.widgetKey = 0x10002u;
    effect.effect = 2;
    effect.mode = gcDoUIEffect::kToEnd;
    Save("objects", "move-gcDoUIEffect", AsChild(effect));
    gcDoUIFade fade;
    fade.layer = gcDoUIFade::kScriptLayer;
    fade.flags |= gcDoUIFade::kPauseGame;
    fade.time.Set(new gcValNumber);
    fade.barHeight.Set(new gcValNumber);
    fade.initiator.Set(new gcDesiredUIDialog);
    fade.argument.SetChild(new gcValNumber);
    fade.onCompleted.list.Append(new gcDoReturn);
    Save("objects", "script-gcDoUIFade", AsChild(fade));
    // Widget statements and values with every owned operand set.
    gcDoUISetText text;
    text.source = gcDoUISetText::kTablePosition;
    text.target = 1;
    text.number.Set(new gcValNumber);
    text.stringTable.Set(new gcDesiredStringTable);
    Save("objects", "table-gcDoUISetText", AsChild(text));
    gcDoUISetState state;
    // The low eight bits are set, and the loop below gives each of the value slots a number, so
    // mask and operands are both filled.
    state.mask = 0xFF;
    for (cOwnedPtr& value : state.values) value.Set(new gcValNumber);
    Save("objects", "every-gcDoUISetState", AsChild(state));
    gcDoUISendMessage send;
    // Counts to the class's own constant, so the seed still fills every parameter if the number of
    // parameters changes.
    for (uint32_t i = 0; i < gcDoUISendMessage::kParamCount; ++i) send.SetChild(i, new gcValNumber);
    send.eventParams.Set(new gcDesiredEventParams);
    send.dialogFlag = 1;
    Save("objects", "params-gcDoUISendMessage", AsChild(send));
    gcDoUIWidgetForEach each;
    each.body.Append(new gcDoReturn);
    Save("objects", "body-gcDoUIWidgetForEach", AsChild(each));
    gcValUITextParam param;
    param.index.SetChild(new gcValNumber);
    Save("objects", "index-gcValUITextParam", AsChild(param));
    gcValUIListInfo info;
    info.component = gcValUIListInfo::kItemAt;
    info.index.SetChild(new gcValNumber);
    Save("objects", "index-gcValUIListInfo", AsChild(info));
    gcGenericSubscriber numbers;
    if (numbers.values.Resize(3)) Save("objects", "values-gcGenericSubscriber", AsChild(numbers));
    gcUIGeomTemplate geomTemplate;
    geomTemplate.activation.list.Append(new gcDoReturn);
    Save("objects", "activation-gcUIGeomTemplate", AsChild(geomTemplate));
    // A text control with a buffer, numbers, string parameters and a markup sprite.
    gcUIButton button;
    // The order of the tests matters: strings[1] may be indexed only after strings was sized,
    // which the short-circuit guarantees. strings[0] stays as it is and strings[1] gets length 5,
    // so the seed has one untouched and one sized string parameter.
    if (button.text.Resize(12) && button.numbers.Resize(2) && button.strings.Resize(2) &&
        button.strings[1].Resize(5) && button.markupSprites.Resize(1)) {
        Save("objects", "button-with-parameters", AsChild(button));
    }
}

void Residents() {
    fuzz::Scene& scene = fuzz::Scene::Get();
    const fuzz::Residents& r = scene.Resident();
    // Pairs each resident with the target made for its kind. The loop below also gives each of
    // them to the objects target; for the texture and the surface set, whose own target is objects
    // already, the second Save writes the same bytes to the same file again.
    const struct {
        const char* target;
        const cObject* object;
    } residents[] = {
        {"objects", r.texture},    {"materials", r.material},    {"materials", r.materials},
        {"meshes", r.staticMesh},  {"meshes", r.skinnedMesh},    {"meshes", r.animation},
        {"models", r.skin},        {"models", r.staticTemplate}, {"models", r.modelTemplate},
        {"objects", r.surfaces},
    };
    for (const auto& resident : residents) {
        const std::string name = "resident-" + NameOf(*resident.object);
        Save(resident.target, name, AsChild(*resident.object));
        Save("objects", name, AsChild(*resident.object));
    }
    // Object files as saving lays them down, for the object and dump targets:
    // copies under ids of their own, since a resident's id finds the resident.
    for (const auto& resident : residents) {
        // SaveToFile goes through the engine's file layer, so the file appears in fuzz::Files()
        // and not on the disk. The copy stays in the factory's group; a resident that cannot be
        // cloned is passed over.
        if (cObject* copy = resident.object->CloneInto(scene.Factory()->groups[0])) copy->SaveToFile();
    }
    // Collects whatever the saves above left in memory. Only the last part of each path goes into
    // the seed's name. These seeds are whole object files with their own headers, so no class id
    // is put in front.
    for (const auto& [path, bytes] : fuzz::Files().AllFiles()) {
        const std::string name = "file-" + fs::path(path).filename().string();
        Save("objects", name, bytes);
        Save("dump", name, bytes);
    }
    // Empties the memory files so that nothing saved here is taken up by a later step that reads
    // files or lists them.
    fuzz::Files().Clear();
}

void Textures() {
    // Each format the maps know, 4 x 4, a full chain where mipmapped.
    for (int8_t format = 0; format < 4; ++format) {
        for (bool mipMapped : {false, true}) {
            eTextureMap map;
            map.format = format;
            map.width = map.height = 4;
            map.mipMapped = mipMapped;
            std::vector<Bytes> levels;
            // Runs 4, 2, 1 for a chain and stops after 4 without one. The test for side >= 1 ends
            // the chain, since 1 / 2 is 0 in integers.
            for (uint32_t side = 4; side >= 1 && (mipMapped || side == 4); side /= 2) {
                // Builds a level in place from a byte count and a fill value. The fill differs by
                // level, 0x44, 0x42 and 0x41 for sides 4, 2 and 1, so levels that get mixed up can
                // be told apart.
                levels.emplace_back(TextureLevelBytes(format, side, side), uint8_t(0x40 + side));
            }
            // The map's own chunks carry the header fields and the kit adds the pixel levels to
            // them. The level count passed is the real one, 3 for a chain and 1 otherwise, so
            // header and pixels agree.
            const Bytes chunk = kit::PixelChunk(Written(map), 1, uint32_t(levels.size()), levels).Get();
            Save("textures", "map-" + std::to_string(format) + (mipMapped ? "-chain" : ""),
                 WithClassId(TypeId::eTextureMap, chunk));
        }
    }
    eBumpOffsetMap bump;
    Save("textures", "bump", AsChild(bump));
    eTexCoordGen grid;
    grid.mode = eTexCoordGen::kModeGrid;
    // Four columns and two rows make eight cells, numbered 0 to 7, so a lastFrame of 7 uses the
    // whole grid.
    grid.columns = 4;
    grid.rows = 2;
    grid.lastFrame = 7;
    grid.framesPerSecond = 12;
    Save("textures", "coordinates-grid", AsChild(grid));
    eTexCoordGen animated;
    Save("textures", "coordinates-animated", AsChild(animated));
}

void Materials() {
    const fuzz::Residents& r = fuzz::Scene::Get().Resident();
    eOnePassModelMtl animated;
    // The handle of a resident, whose id is fixed: when a target reads the material in its own
    // scene, the reference finds the resident texture there.
    animated.textures[0] = r.texture->GetHandle();
    animated.texCoordMode = 1;
    // Called after the textures and modes are set and before writing, here and for the other
    // materials, so that it works from the final values.
    animated.SetUp();
    Save("materials", "one-pass-animated", AsChild(animated));
    eOnePassModelMtl environment;
    environment.texCoordMode = 2;
    environment.SetUp();
    Save("materials", "one-pass-environment", AsChild(environment));
    eLightEmitModelMtl emitting;
    emitting.textures[0] = r.texture->GetHandle();
    emitting.SetUp();
    Save("materials", "light-emit", AsChild(emitting));
    // One seed for each combine mode from 0 to 4. The coordinate mode is taken modulo 4 and runs
    // 0, 1, 2, 3, 0 beside it, so it varies too without a second loop.
    for (int32_t mode = 0; mode < 5; ++mode) {
        eTwoPassModelMtl two;
        two.textures[0] = two.textures[1] = r.texture->GetHandle();
        two.combineMode = mode;
        two.texCoordMode = mode % 4;
        two.SetUp();
        Save("materials", "two-pass-" + std::to_string(mode), AsChild(two));
    }
    eGeomHelperMtl helper;
    Save("materials", "helper", AsChild(helper));
}

void Meshes() {
    Save("meshes", "static", WithClassId(TypeId::eStaticMesh, kit::StaticMeshBytes(kit::MakeStaticMesh())));
    // A static mesh owning a collision mesh from the builder; the collision
    // mesh on its own goes to the objects target.
    kit::StaticMeshFixture owning = kit::MakeStaticMesh();
    // The mesh takes the collision shape over through ownedObject, set before the build is tried.
    // Nothing here deletes it, on the failing branch either; it goes with the fixture's mesh.
    auto* collision = new eMeshShape(owning.mesh.get());
    owning.mesh->ownedObject = collision;
    // Fills the shape in place. The owning mesh is written only after this succeeded, because its
    // bytes include the collision shape as it then stands. A failure counts as a failed run, as
    // the grid is fixed and not input.
    if (meshbuild::MakeGridBuilder(4, 4, 1.0f, nullptr, 4).Build(collision)) {
        Save("meshes", "static-collision", WithClassId(TypeId::eStaticMesh, kit::StaticMeshBytes(owning)));
        Save("objects", "collision-mesh", AsChild(*collision));
    } else {
        failed = true;
    }
    Save("meshes", "skinned", WithClassId(TypeId::eDynamicMesh, kit::SkinnedMeshBytes(kit::MakeSkinnedMesh())));
    int n = 0;
    // Damaged meshes from the kit, numbered in the order of its list, so a new entry in the middle
    // of that list renames the seeds after it. The skinned flag picks the class id the bytes are
    // read under.
    for (const kit::CorruptMesh& mesh : kit::CorruptMeshes()) {
        Save("meshes", "damaged-" + std::to_string(n++),
             WithClassId(mesh.skinned ? TypeId::eDynamicMesh : TypeId::eStaticMesh, mesh.bytes));
    }
    using V = kit::AnimationVariant;
    int k = 0;
    // The number in the file name is the position in this list, not the value of the variant; a
    // variant added at the end leaves the existing names alone.
    for (V variant : {V::Basic, V::NotLooping, V::Partial, V::IndexTable, V::ThreeChannels}) {
        Save("meshes", "animation-" + std::to_string(k++),
             WithClassId(TypeId::eAnimation, kit::AnimationBytes(*kit::MakeAnimation(variant))));
    }
}

void Models() {
    fuzz::Scene& scene = fuzz::Scene::Get();
    const fuzz::Residents& r = scene.Resident();
    // Writes the resident model template once in each version the class declares, oldest to
    // current. The last argument changes with the version: true up to and including 12, false from
    // 13 on.
    for (uint32_t version = eDynamicModelTemplate::kOldestVersion; version <= eDynamicModelTemplate::kVersion; ++version) {
        Save("models", "template-" + std::to_string(version),
             WithClassId(TypeId::eDynamicModelTemplate, kit::ModelTemplateBytes(*r.modelTemplate, version, version <= 12)));
    }
    // The casts give the braced list one element type; the two residents are of different classes
    // and the list could not be deduced otherwise.
    for (cObject* made : {static_cast<cObject*>(r.modelTemplate), static_cast<cObject*>(r.staticTemplate)}) {
        // Starts as null so that a new model is made for the template. If it is still null
        // afterwards, there is nothing to write and the template is skipped.
        eGeom* geom = nullptr;
        UpdateGeomFromTemplate(scene.Pool(), scene.Factory(), eGeomTemplate::Cast(made), &geom);
        if (geom == nullptr) continue;
        Save("models", "instance-" + NameOf(*geom), AsChild(*geom));
        // The model was made in the scene's pool for this seed only and is not kept by a group
        // here, so it is freed by hand after writing.
        delete geom;
    }
}

// Builds a side x side grid of heights, row by row, as 32-bit floats with the low byte first. Side
// 5 gives 25 samples and 100 bytes, side 17 gives 289 samples and 1156 bytes.
Bytes RawHill(int side) {
    Bytes raw;
    for (int i = 0; i < side * side; ++i) {
        // Column times row times a quarter. On a side of 5, sample 13 is column 3 of row 2 and
        // gets 3 * 2 * 0.25 = 1.5. The first row and the first column stay flat at 0.
        const float height = float((i % side) * (i / side)) * 0.25f;
        uint32_t bits;
        // Copies the float's bits into an integer, which the shifts below can split; the result
        // does not depend on the machine's byte order. 1.5 has the bits 0x3FC00000 and is stored
        // as 00 00 C0 3F.
        std::memcpy(&bits, &height, 4);
        for (int k = 0; k < 4; ++k) raw.push_back(uint8_t(bits >> (8 * k)));
    }
    return raw;
}

void Heightmaps() {
    fuzz::Scene& scene = fuzz::Scene::Get();
    for (int32_t patches : {1, 4}) {
        // Each patch spans four steps and neighbours share their border samples, hence 4 * patches
        // + 1: one patch per side needs 5 samples, four need 17.
        const int32_t side = 4 * patches + 1;
        const Bytes raw = RawHill(side);
        // The raw file has to be in memory before LoadRawHeights is called; the template looks it
        // up through rawName, which is set below to the name this path belongs to.
        fuzz::Files().SetFile(fuzz::kHillRawPath, raw.data(), raw.size());
        // Slots 201 and 204 for the two sizes, so the two templates get different ids in the
        // scene. They are made in the factory's group, which keeps them, so they are not deleted
        // here.
        auto* hill = scene.Make<eHeightmapTemplate>(200 + uint32_t(patches), fuzz::kHillRawName);
        hill->rawName.SetText(fuzz::kHillRawName);
        hill->size = side;
        hill->patchesPerSide = patches;
        // The array holds the whole square, 1 or 16 patches, and must have its size before the
        // heights are loaded into it.
        if (!hill->patches.Resize(patches * patches)) continue;
        hill->LoadRawHeights(scene.Pool());
        const std::string suffix = std::to_string(side);
        // First form: the template is written while it still holds its vertices, so the seed
        // carries them itself. The bytes are copied out before ReleaseVertexData below drops them.
        Bytes withVertices = AsChild(*hill);
        Save("heightmaps", "template-vertices-" + suffix, withVertices);
        hill->ReleaseVertexData();
        // Second form: written after the vertices are gone, with the raw height file appended as
        // the tail. The heightmap target gives that tail to the engine under kHillRawName, so the
        // two parts must be of the same size of hill.
        Bytes fromRaw = AsChild(*hill);
        fromRaw.insert(fromRaw.end(), raw.begin(), raw.end());
        Save("heightmaps", "template-raw-" + suffix, fromRaw);
        // Loads the heights again, since they were released for the second form and the instance
        // made next should stand on a template with its vertices.
        hill->LoadRawHeights(scene.Pool());
        eGeom* geom = nullptr;
        UpdateGeomFromTemplate(scene.Pool(), scene.Factory(), hill, &geom);
        if (geom != nullptr) Save("heightmaps", "instance-" + suffix, AsChild(*geom));
        // geom may still be null when no instance was made; deleting null does nothing.
        delete geom;
    }
    fuzz::Files().Clear();
}

void World() {
    // Versions 1 to 11, each with default values, so the seeds differ in chunk layout and not in
    // content. The upper bound is written out here and does not follow the class.
    for (uint32_t version = 1; version <= 11; ++version) {
        Save("objects", "config-" + std::to_string(version),
             WithClassId(TypeId::eConfigBase, kit::ConfigChunk(version, eConfigValues{})));
    }
    eRoom room;
    // The same default room in each of the three old layouts. Its lists are empty; rooms with a
    // fluid volume follow further down.
    for (uint32_t version = 1; version <= 3; ++version) {
        Save("objects", "room-" + std::to_string(version), WithClassId(TypeId::eRoom, kit::OldRoomChunk(version, room)));
    }
    eRoomSet set;
    Save("objects", "room-set-1", WithClassId(TypeId::eRoomSet, kit::OldRoomSetChunk(set)));
    // Navigation meshes with edge and triangle links and one of corners and
    // bends; a path and a point.
    kit::NavMeshSet meshes;
    kit::AddNavLinkedPair(meshes);
    kit::AddNavCorridor(meshes);
    // One seed for each mesh of the set, numbered in the order in which the two calls above added
    // them. The links between meshes exist only after both sides were added, so nothing is written
    // before the set is complete.
    for (size_t i = 0; i < meshes.Size(); ++i) Save("objects", "nav-mesh-" + std::to_string(i), AsChild(meshes[i]));
    ePath path;
    kit::SetFiveNodePath(path);
    Save("objects", "path-five-nodes", AsChild(path));
    ePoint point;
    kit::SetPoint(point);
    Save("objects", "point", AsChild(point));
    // Rooms with a fluid volume in the old forms, in every fluid version.
    eRoom wet;
    // Filled through a plain pointer and handed to the room's list below, which owns it from then
    // on. The tree has to be set first, because GetTree is dereferenced right after.
    auto* fluid = new eFluidVolume;
    fluid->bsp.Set(new eBspTree);
    kit::SetOutwardBoxTree(*fluid->GetTree(), kit::Box(-2, -2, -2, 0, 0, 0));
    fluid->densityFactor = 2.0f;
    fluid->extraDrag = 0.5f;
    if (wet.fluidVolumes.Resize(1)) wet.fluidVolumes.SetElement(0, fluid);
    // Room and fluid carry separate version numbers, so they are crossed: two room versions and
    // three fluid versions give six seeds, "room-2-fluid-1" to "room-3-fluid-3".
    for (uint32_t version : {2u, 3u}) {
        for (uint32_t fluidVersion = 1; fluidVersion <= 3; ++fluidVersion) {
            Save("objects", "room-" + std::to_string(version) + "-fluid-" + std::to_string(fluidVersion),
                 WithClassId(TypeId::eRoom, kit::OldRoomChunk(version, wet, fluidVersion)));
        }
    }
    // Skies of version 4 (unplaced pieces) and 3 (instances) on the resident template.
    fuzz::Scene& scene = fuzz::Scene::Get();
    // Both old sky forms lead back to this resident: version 4 names the template by its handle,
    // version 3 holds an instance made from it.
    const cObjectHandle piece = scene.Resident().staticTemplate->GetHandle();
    eSky sky;
    sky.SetName("old");
    cArray<cObjectHandle> background, pieces;
    if (background.Resize(1) && pieces.Resize(2)) {
        // The background list and both pieces name the same template, so a reader also meets a
        // repeated reference.
        background[0] = pieces[0] = pieces[1] = piece;
        Save("objects", "sky-4", WithClassId(TypeId::eSky, kit::OldSkyChunk(4, sky, 2.5f, background, pieces, {})));
        eGeom* instance = nullptr;
        UpdateGeomFromTemplate(scene.Pool(), scene.Factory(), scene.Resident().staticTemplate, &instance);
        // Version 3 needs a live instance to write, so it is skipped when none could be made. The
        // instance is written inside this call and freed just below; the delete stands outside the
        // test because null is allowed there.
        if (instance != nullptr) {
            Save("objects", "sky-3", WithClassId(TypeId::eSky, kit::OldSkyChunk(3, sky, 9.0f, background, {}, {instance})));
        }
        delete instance;
    }
    // A surface property table of four kinds, with its pair records.
    Save("objects", "surface-pairs", AsChild(*kit::FourKindTable()));
}

// Asks the engine's own loader what an object file holds, by placing the bytes in memory under a
// probe name and reading its header information. Clear removes all memory files and not just the
// probe, so this must not be called while other files there are still needed; DemoData, its
// caller, reads from the disk.
bool IsMapOrRegion(const std::string& bytes) {
    constexpr const char* kProbe = "/fuzz/probe.obj";
    fuzz::Files().SetFile(kProbe, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    cObjectInfo info;
    // The class id is looked at only when loading succeeded, as info is not to be relied on
    // otherwise.
    const bool found = LoadObjectFile(kProbe, &info) && (info.classId == TypeId::gcMap || info.classId == TypeId::gcRegion);
    fuzz::Files().Clear();
    return found;
}

// The kit's maps of both kinds and the regions of the kind-1 map, as the
// maps save them, for the map target.
void Maps() {
    // Holds the world the kit's maps are built in and lives to the end of the function, past the
    // deletion of the game.
    kit::FlowWorld world;
    kit::RegisterKitClasses();
    kit::InstallRecordingFlow();
    fuzz::Files().Clear();
    // Tried from left to right: the maps are written only once a game exists, and the second only
    // after the first. On failure the run is marked but goes on, so files that did get written are
    // still saved and the clean-up below still happens.
    if (CreateGame() == nullptr || !kit::WriteKindOneMap() || !kit::WriteKindZeroMap()) {
        std::fprintf(stderr, "fuzz_seeds: the kit's maps could not be written\n");
        failed = true;
    }
    for (const auto& [path, bytes] : fuzz::Files().AllFiles()) Save("maps", "kit-" + fs::path(path).filename().string(), bytes);
    // The map's localisation file, naming the scene's residents.
    const fuzz::Residents& r = fuzz::Scene::Get().Resident();
    // Three groups of handles: two residents, none, and one, so an empty group sits between filled
    // ones. The handles are those of residents, which a target finds in its own scene.
    Save("maps", "localisation",
         kit::LocalisationFile({{r.texture->GetHandle(), r.material->GetHandle()}, {}, {r.materials->GetHandle()}}));
    // Undone in reverse: the game goes first, while the recording flow it was made under is still
    // installed, then the flow, then the files. Deleting is harmless when CreateGame gave no game.
    delete GetCurrentGame();
    kit::RemoveRecordingFlow();
    fuzz::Files().Clear();
}

// The string values, providers, user and statistics nodes and activation
// statements with every operand set: a format string with numbers and nested
// strings, the comparison, the assignment, the table string values.
void StringNodes() {
    // Makes a new constant node on each call. Operands own their child, so each one needs its own
    // node; a result must not be given to two of them.
    const auto number = [](float value) {
        auto* node = new gcValNumber;
        node->value = value;
        return node;
    };
    gcStringTable table;
    table.SetName("Texts");
    // The text asks for numbers 0 and 1 and for string 0 twice over in its kinds: i takes from the
    // numbers, s from the strings. The arrays sized below must reach those indices; the second
    // string is filled although the text does not name it.
    static_cast<void>(table.SetStringText(0, u"{0:i} of {1:i}: {0:s}"));
    gcFormatString format;
    format.formatString = table.GetStringRef(0);
    if (format.numbers.Resize(2) && format.strings.Resize(2)) {
        SetArrayChild(format.numbers, 0, number(1.0f));
        format.strings.SetElement(0, new gcEventString);
        auto* language = new gcLanguageStrings;
        language->index.SetChild(number(2.0f));
        format.strings.SetElement(1, language);
    }
    Save("objects", "format-string", AsChild(format));
    gcStringTableValue tableValue;
    tableValue.string.stringSelector.kind = gcDesiredObjectHelper::kExplicit;
    // Takes only the key out of the table's reference to string 0, so the selector here and
    // format.formatString above name the same string by the same key.
    tableValue.string.stringSelector.key = table.GetStringRef(0).key;
    tableValue.string.index.SetChild(number(1.0f));
    Save("objects", "string-table-value", AsChild(tableValue));
    gcValStringIndex index;
    // Reuses the string selection and index that were just filled in tableValue, so this has to
    // come after them.
    index.string.CopyFrom(&tableValue.string);
    Save("objects", "string-index", AsChild(index));
    gcValStringCompare compare;
    compare.first.Set(new gcGameStrings);
    auto* user = new gcUserStrings;
    user->user.SetChild(number(3.0f));
    compare.second.Set(user);
    compare.equalityForm = 0;
    Save("objects", "string-compare", AsChild(compare));
    // Source and target are both string providers. The target also carries operands of its own, a
    // number and a path, so the seed nests one level deeper than the comparison above.
    gcDoSetStringValue assign;
    auto* target = new gcStatsTrackingStrings;
    target->number.SetChild(number(1.0f));
    target->path.Set(new gcEventString);
    assign.target.Set(target);
    assign.source.Set(new gcEventString);
    Save("objects", "set-string-value", AsChild(assign));
    gcDoStatsTrackingOp statistics;
    statistics.numberA.SetChild(number(1.0f));
    statistics.numberB.SetChild(number(2.0f));
    statistics.stringA.Set(new gcEventString);
    statistics.stringB.Set(new gcGameStrings);
    Save("objects", "stats-tracking-op", AsChild(statistics));
    gcValStatsTracking query;
    query.number.SetChild(number(1.0f));
    query.path.Set(new gcEventString);
    Save("objects", "stats-tracking-value", AsChild(query));
    gcDoUserOp userOp;
    userOp.operation = gcDoUserOp::kSetPrimaryController;
    userOp.argument.SetChild(number(-1.0f));
    Save("objects", "user-op", AsChild(userOp));
    gcValUserStatus status;
    status.status = 3;
    status.user.SetChild(number(2.0f));
    Save("objects", "user-status", AsChild(status));
    gcDoTimerActivate timer;
    timer.reset = 1;
    Save("objects", "timer-activate", AsChild(timer));
    gcDoTriggerActivate trigger;
    trigger.activate = 0;
    Save("objects", "trigger-activate", AsChild(trigger));
    gcDoPortalActivate portal;
    portal.activate = 0;
    Save("objects", "portal-activate", AsChild(portal));
    gcProfileString profile;
    profile.field = 1;
    profile.index.SetChild(number(1.0f));
    profile.entry.index.SetChild(number(2.0f));
    Save("objects", "profile-string", AsChild(profile));
    gcDoLoadMap loadMap;
    // Set together with mapIndex below: the flag says that the map is chosen by number, and the
    // operand supplies the number.
    loadMap.mapByIndex = 1;
    loadMap.mapIndex.SetChild(number(1.0f));
    loadMap.regionSet.SetChild(number(2.0f));
    Save("objects", "load-map", AsChild(loadMap));
    gcDoLoadRegionSet loadRegions;
    loadRegions.group.SetChild(number(1.0f));
    // A statement inside the list of another one, so reading this seed creates a nested object
    // besides the number operand.
    loadRegions.preLoad.list.Append(new gcDoPortalActivate);
    loadRegions.byExpression = 1;
    Save("objects", "load-region-set", AsChild(loadRegions));
    gcValMapLoading mapLoading;
    mapLoading.query = 2;
    mapLoading.initial = 1;
    Save("objects", "map-loading", AsChild(mapLoading));
    gcDoPlayCinematic playCinematic;
    playCinematic.operation = gcDoPlayCinematic::kPlayFromMapList;
    playCinematic.streamedCinematic = cGUID{0x5C1, 2};
    // Here as in the movie statement below, operands that belong to different operations are
    // filled side by side. The chosen operation need not use them; the aim is that each optional
    // part is present in the bytes.
    playCinematic.target.Set(new gcDesiredUIDialog);
    playCinematic.SetChild(0, number(2.0f));
    playCinematic.group.SetChild(number(1.0f));
    playCinematic.entry.SetChild(number(3.0f));
    Save("objects", "play-cinematic", AsChild(playCinematic));
    gcValCinematicInfo cinematicInfo;
    cinematicInfo.query = 8;
    cinematicInfo.group.SetChild(number(1.0f));
    Save("objects", "cinematic-info", AsChild(cinematicInfo));
    gcDoPlayMovie playMovie;
    // The fixed name, the name provider and the list position are all set, although mode selects
    // the list. The written form then contains each of the three ways to name a movie.
    playMovie.movieName.SetText("intro");
    playMovie.nameValue.Set(new gcEventString);
    playMovie.mode = gcDoPlayMovie::kFromGameList;
    playMovie.target.Set(new gcDesiredUIDialog);
    playMovie.parameter.SetChild(number(1.0f));
    playMovie.group.SetChild(number(1.0f));
    playMovie.entry.SetChild(number(2.0f));
    playMovie.fade.SetChild(number(0.5f));
    Save("objects", "play-movie", AsChild(playMovie));
    gcDoObjectLoad objectLoad;
    objectLoad.row.SetChild(number(1.0f));
    objectLoad.priority.SetChild(number(1.0f));
    Save("objects", "object-load", AsChild(objectLoad));
    gcDoConsoleOp console;
    console.operation = 31;
    console.first.SetChild(number(1.0f));
    console.second.SetChild(number(3.0f));
    console.firstObject.Set(number(2.0f));
    Save("objects", "console-op", AsChild(console));
    gcValConsoleInfo consoleInfo;
    consoleInfo.query = 21;
    consoleInfo.operand.SetChild(number(1.0f));
    Save("objects", "console-info", AsChild(consoleInfo));
    gcDoCameraFollowEntity follow;
    follow.camera.mode = gcDesiredCamera::kViewport2;
    follow.blendTime.SetChild(number(0.5f));
    follow.override = 1;
    follow.variant = gcDoCameraFollowEntity::kChase;
    Save("objects", "camera-follow", AsChild(follow));
    gcValCameraIsValid cameraValid;
    cameraValid.camera.mode = gcDesiredCamera::kViewport5;
    Save("objects", "camera-is-valid", AsChild(cameraValid));
    gcValCameraVariable cameraVariable;
    cameraVariable.camera.mode = gcDesiredCamera::kViewport3;
    cameraVariable.override = 1;
    cameraVariable.index = 18;
    Save("objects", "camera-variable", AsChild(cameraVariable));
    gcDoCameraOp cameraOp;
    cameraOp.camera.mode = gcDesiredCamera::kViewport1;
    cameraOp.operation = gcDoCameraOp::kStartEffect;
    cameraOp.value.SetChild(number(3.0f));
    cameraOp.time.SetChild(number(0.5f));
    cameraOp.mask = 0x9;
    cameraOp.colour = 0x00FF8000;
    Save("objects", "camera-op", AsChild(cameraOp));
    gcDoPlayerSetEntity playerEntity;
    playerEntity.player.SetChild(number(1.0f));
    Save("objects", "player-set-entity", AsChild(playerEntity));
    gcDoPlayerSetViewport playerViewport;
    playerViewport.player.SetChild(number(1.0f));
    playerViewport.viewport.SetChild(number(2.0f));
    Save("objects", "player-set-viewport", AsChild(playerViewport));
    Save("objects", "player-warp", AsChild(gcDoPlayerWarp{}));
    Save("objects", "camera-value-old", AsChild(gcValCameraValue{}));
    Save("objects", "camera-follow-3rd-old", AsChild(gcValCameraFollowEntity3rdVariable{}));
    gcDoCameraLookFromEntityNode lookFromNode;
    lookFromNode.camera.mode = gcDesiredCamera::kViewport2;
    lookFromNode.nodeName.SetText("tip");
    // The hash is worked out from the text, so it must follow SetText.
    lookFromNode.nodeName.ComputeHash();
    lookFromNode.pullBack = 1;
    lookFromNode.nodeIndex.SetChild(number(2.0f));
    Save("objects", "camera-look-from-node", AsChild(lookFromNode));
    gcDoCameraLookFromPoint lookFromPoint;
    lookFromPoint.camera.mode = gcDesiredCamera::kViewport1;
    lookFromPoint.blendTime.SetChild(number(0.5f));
    lookFromPoint.lookAt.objectSelector.kind = gcObjectSelector::kPlayer1;
    Save("objects", "camera-look-from-point", AsChild(lookFromPoint));
    gcDoPlayerAssignController assignController;
    assignController.operation = gcDoPlayerAssignController::kAssignController;
    assignController.first.SetChild(number(1.0f));
    assignController.second.SetChild(number(2.0f));
    Save("objects", "player-assign-controller", AsChild(assignController));
    gcDoViewportSetConfig viewportConfig;
    viewportConfig.operation = gcDoViewportSetConfig::kShowScene;
    viewportConfig.layout = 3;
    viewportConfig.viewport.SetChild(number(2.0f));
    Save("objects", "viewport-set-config", AsChild(viewportConfig));
}

// A derived state machine over a base: states that override, handlers of
// every kind with a timer and an inline script, default handlers with
// include and exclude lists, a state function, the state statements; a
// message handler; a trigger. The instances' state bits are the states
// target's seeds, over its own machine.
void StateMachines() {
    // Builds two machines by hand, the second deriving from the first, writes both, and reuses the
    // message reference for a message handler and a trigger. All of them are locals and go in
    // reverse order, so derived is destroyed before the base it refers to.
    gcStateMachine base;
    base.SetName("Base");
    base.flags |= cObject::kLoaded;
    gcStateMachine derived;
    derived.SetName("Derived");
    // References to states and functions consist of the machine's handle and a key, so both
    // machines need their handles before the first GetRef or GetHandle below. Without them no seed
    // of this function would make sense, hence the early return.
    if (!base.RegisterHandle() || !derived.RegisterHandle()) return;
    derived.base = base.GetHandle();
    // Makes a state, hands it to the machine with SetState and returns a pointer the machine keeps
    // valid. The slot is in the low bits of the key: slot 2 gives 0x00A00002. Slots count per
    // machine, so both machines can use slot 0.
    const auto addState = [](gcStateMachine& machine, const char* name, uint32_t slot, gcStateRef parent) {
        auto* state = new gcState(&machine);
        state->SetName(name);
        state->key = 0x00A00000u | slot;
        state->parent = parent;
        machine.SetState(state);
        return state;
    };
    gcState* idle = addState(base, "Idle", 0, {});
    gcState* walk = addState(base, "Walk", 2, {});
    // A state of the derived machine whose parent is in the base, which is the case of an
    // override: its slot is 0 in derived while its parent has slot 2 in base.
    gcState* walk2 = addState(derived, "Walk2", 0, walk->GetRef());
    gcState* fly = addState(derived, "Fly", 1, {});
    base.startState = idle->GetRef();
    // The derived machine starts in a state that belongs to its base, so this reference crosses
    // from one object into the other.
    derived.startState = walk->GetRef();
    auto* function = new gcStateFunction(&derived);
    function->SetName("Shout");
    function->key = 0x00F00000u;
    function->body.list.Append(new gcDoStateParentHandler);
    derived.SetFunction(function);
    const gcEnumerationEntryRef message{GetInternalEventRef(5)};
    const uint32_t kinds[] = {0, 1, 2, 3, 4};
    // Five handlers, one for each kind. The loop uses the kind as the index as well, so the array
    // must hold as many elements as kinds has entries.
    if (!fly->handlers.Resize(5)) return;
    for (uint32_t kind : kinds) {
        auto* handler = new gcStateHandler(fly);
        handler->message = message;
        handler->kind = static_cast<int32_t>(kind);
        // Function, target and timer are set whatever the kind is, so each kind is also seen with
        // fields that it may not use itself.
        handler->function = gcStateRef{derived.GetHandle(), function->key};
        handler->target = walk2->GetRef();
        auto* seconds = new gcValNumber;
        seconds->value = 1.5f;
        handler->timer.Set(seconds);
        // One kind gets an inline script as well: a forced change of state followed by a call of
        // the function the handler names. The script is handed over at the end, after both
        // statements were appended.
        if (kind == 1) {
            auto* script = new gcEvent(handler);
            auto* change = new gcDoChangeState;
            change->target = idle->GetRef();
            change->force = true;
            script->list.Append(change);
            auto* call = new gcDoStateFunction;
            call->function = handler->function;
            script->list.Append(call);
            handler->script.Set(script);
        }
        fly->handlers.SetElement(kind, handler);
    }
    if (!derived.defaultHandlers.Resize(2)) return;
    for (uint32_t i = 0; i < 2; ++i) {
        auto* handler = new gcStateDefaultHandler(&derived);
        handler->message = message;
        // The first default handler fills its include list and the second its exclude list, so
        // each list is seen filled once and empty once. Both name one base state and one derived
        // state.
        cArray<cEntryRef>& list = i == 0 ? handler->includeStates : handler->excludeStates;
        if (list.Resize(2)) {
            list.data[0] = walk->GetRef();
            list.data[1] = fly->GetRef();
        }
        derived.defaultHandlers.SetElement(i, handler);
    }
    derived.flags |= cObject::kLoaded;
    // The base first, since the derived machine refers to it, and both only after their states,
    // functions and handlers are in place.
    base.BuildStateTable();
    derived.BuildStateTable();
    Save("objects", "state-machine-base", AsChild(base));
    Save("objects", "state-machine-derived", AsChild(derived));

    gcMessageHandler handler;
    handler.message = message;
    auto* script = new gcEvent(&handler);
    script->list.Append(new gcDoStateParentHandler);
    handler.script.Set(script);
    Save("objects", "message-handler", AsChild(handler));

    gcTrigger trigger;
    trigger.mode = gcTrigger::kModeObject;
    trigger.object = base.GetHandle();
    trigger.onEnter.list.Append(new gcDoStateParentHandler);
    if (trigger.categories.Resize(2)) {
        trigger.categories.data[0] = message;
        trigger.categories.data[1] = gcEnumerationEntryRef{GetInternalEventRef(6)};
    }
    Save("objects", "trigger", AsChild(trigger));

}

// A cinematic with an event of every field, the same inside an external
// cinematic, and a voice-over with its text.
void Cinematics() {
    // The cinematic is the one embedded in external, filled through a reference. It is written
    // twice from the same object: alone, and as part of its owner.
    gcExternalCinematic external;
    gcCinematic& cinematic = external.cinematic;
    if (cinematic.events.Resize(2)) {
        for (uint32_t i = 0; i < 2; ++i) {
            auto* event = new gcCinematicEvent(&cinematic);
            // The two events lie at 0 and 600, in rising order. They also differ in the two flags
            // below: the first is two-dimensional, the second has a map entity as its speaker.
            event->time = int32_t(i) * 600;
            static_cast<void>(event->label.Resize(3, uint8_t('L')));
            event->onCinematicEvent.list.Append(new gcDoStateParentHandler);
            auto* slot = new gcValNumber;
            slot->value = 2.0f;
            event->soundSlot.Set(slot);
            event->text.key = 0x10001;
            event->twoDimensional = i == 0;
            event->speakerIsMapEntity = i == 1;
            static_cast<void>(event->arguments.Resize(2));
            cinematic.events.SetElement(i, event);
        }
    }
    cinematic.interruptible = true;
    cinematic.textWidget.key = 3;
    cinematic.onEnded.list.Append(new gcDoStateParentHandler);
    Save("objects", "cinematic", AsChild(cinematic));
    Save("objects", "external-cinematic", AsChild(external));
    gcVoiceOver voice;
    voice.length = 600;
    voice.text.key = 0x10002;
    Save("objects", "voice-over", AsChild(voice));
    gcStreamedCinematicConfig config;
    config.cinematicId = {0x5C, 1};
    config.secondId = {0x5C, 2};
    config.local = config.usesCinematicPools = true;
    Save("objects", "streamed-cinematic-config", AsChild(config));
    gcStreamedCinematic streamed;
    // Copies the cinematic after it was filled completely, so the streamed form carries the same
    // two events.
    streamed.cinematic.CopyFrom(&cinematic);
    Save("objects", "streamed-cinematic", AsChild(streamed));
}

// The demo data set, its object files and its pack in two block sizes. The
// demo writer puts its raw height file straight on the disk: the set is
// written to a real folder.
void DemoData() {
    // Scratch folder on the real disk. It is cleared first, because files left by a run that
    // stopped early would otherwise end up among the seeds and in the packs.
    const fs::path tree = root / "demo-tree";
    std::error_code ignored;
    fs::remove_all(tree, ignored);
    // Switches the platform layer from the files in memory to the real ones for the one call
    // below. Nothing may return between here and the line that puts fuzz::Files() back, or the
    // rest of the run would work on the disk.
    platform::SetFileSystem(nullptr);
    std::string error;
    const bool written = demodata::WriteDemoData(tree.c_str(), &error);
    platform::SetFileSystem(&fuzz::Files());
    // Stands to the left of the || so that the data folder is put back whether or not the demo
    // data could be written; everything after this function counts on kDataRoot.
    if (!SetDataFolder(fuzz::kDataRoot) || !written) {
        std::fprintf(stderr, "fuzz_seeds: demo data: %s\n", error.c_str());
        failed = true;
        return;
    }
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(tree, ignored)) {
        // Only object files are wanted; the raw height file has no object header. Folders are
        // skipped as well.
        if (!entry.is_regular_file() || entry.path().extension() == ".raw") continue;
        std::ifstream in(entry.path(), std::ios::binary);
        // Stream-buffer iterators copy each byte as it is, whitespace included. The extra
        // parentheses keep the line from being read as a function declaration.
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        Save("objects", "demo-" + entry.path().filename().string(), bytes);
        Save("dump", "demo-" + entry.path().filename().string(), bytes);
        // Maps and regions go to a third target. The test loads the bytes through the memory files
        // and clears those, which is harmless here since the demo files come from the disk.
        if (IsMapOrRegion(bytes)) Save("maps", "demo-" + entry.path().filename().string(), bytes);
    }
    // Packs the same tree with a large and a small block size, so the small one splits files over
    // many more blocks. The pack is made beside the target folders, read back, saved as a seed and
    // removed again.
    for (uint32_t blockSize : {2048u, 16u}) {
        const fs::path pack = root / ("demo-" + std::to_string(blockSize) + ".pak");
        const tools::PackResult result = tools::BuildPack(tree, pack, blockSize);
        if (!result.ok) {
            std::fprintf(stderr, "fuzz_seeds: pack: %s\n", result.error.c_str());
            failed = true;
            continue;
        }
        std::ifstream in(pack, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        Save("pack", "demo-" + std::to_string(blockSize), bytes);
        fs::remove(pack, ignored);
    }
    fs::remove_all(tree, ignored);
}

void Settings() {
    // Puts the settings files below a path that the memory file system serves. It must be set
    // before the first key is made, and stays set for the rest of the run.
    setenv("XDG_CONFIG_HOME", "/fuzz/config", 1);
    platform::SettingsKey key("Software\\Tarrowind\\Brazenfall\\Fuzz");
    const uint8_t window[6] = {0x80, 0x02, 0xE0, 0x01, 0x00, 0x01};
    // The last value is binary with no bytes at all, the smallest one the format has to carry. The
    // calls stop at the first failure.
    if (!key.WriteDword("Width", 640) || !key.WriteDword("Language", 3) || !key.WriteBinary("Window", window, 6) ||
        !key.WriteBinary("Empty", nullptr, 0)) {
        std::fprintf(stderr, "fuzz_seeds: settings could not be written\n");
        failed = true;
    }
    // The pointer leads into the memory file system, so the text has to be saved and converted
    // before Clear below. It is null when no file was written.
    if (const std::string* file = fuzz::Files().GetFile(key.FilePath())) {
        Save("settings", "key", *file);
        std::string crlf;
        // Turns each line feed into a carriage return and a line feed and copies other characters:
        // "a\nb" becomes "a\r\nb". The second seed puts a line of command switches in front, with
        // the same line ending.
        for (char c : *file) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
        Save("settings", "key-crlf", "/ffp /window=640 /lang \"de\"\r\n" + crlf);
    }
    fuzz::Files().Clear();
    // Learned gamepad maps, as the input layer saves them, beside another value.
    cRegistryKey pads("Gamepads");
    const struct {
        uint16_t vendor, product;
        eGamepadLayout layout;
    } learned[] = {{0x045E, 0x028E, eGamepadLayout::F}, {0x054C, 0x05C4, eGamepadLayout::H}};
    bool ok = pads.WriteDword("Version", 1);
    for (const auto& pad : learned) {
        eGamepadMap map;
        // Starts from a complete layout and then changes one button to -1, so the saved map
        // differs from the built-in one. The layout must be filled first, or it would overwrite
        // the change.
        FillGamepadLayout(pad.layout, map);
        map.buttons[3] = -1;
        uint8_t bytes[kGamepadMapBytes];
        WriteGamepadMapBytes(map, bytes);
        char name[kGuidNameSize];
        // The value's name is the product id made from vendor and product numbers, so the two pads
        // land in two values of the same key.
        FormatGuidName(MakeProductGuid(pad.vendor, pad.product), name);
        // The write stands before && ok so that it is carried out even when an earlier one failed;
        // the other way round, the first failure would skip the rest.
        ok = pads.WriteBinary(name, bytes, kGamepadMapBytes) && ok;
    }
    // Opens a settings key on the same path only to learn where its file lies. The file itself was
    // written by the registry key above.
    const std::string* file = fuzz::Files().GetFile(platform::SettingsKey(pads.path).FilePath());
    if (!ok || file == nullptr) {
        std::fprintf(stderr, "fuzz_seeds: gamepad maps could not be written\n");
        failed = true;
    } else {
        Save("settings", "gamepads", *file);
    }
    fuzz::Files().Clear();
}

// A bit stream input: operation count, three bytes per operation, payload.
void BitStreams() {
    // Eleven rows for the eleven writes below, in the same order: {6, 5, 0} goes with the five
    // bytes, {1, 12, 0} with the twelve raw bits. A write added or moved below needs the same
    // change here, or reader and payload drift apart.
    const uint8_t ops[][3] = {
        {0, 1, 0},  {2, 16, 1}, {3, 32, 1}, {4, 0, 1}, {5, 8, 16}, {6, 5, 0},
        {7, 32, 0}, {8, 16, 0}, {9, 0, 0},  {1, 12, 0}, {10, 0, 0},
    };
    uint8_t buffer[256] = {};
    cBitStream writer(buffer, sizeof buffer, true);
    writer.WriteBit(true);
    writer.WriteInt(-1234, 16, true);
    WriteCompactUInt32(writer, 1);
    writer.WriteFloat(0.5f, true);
    writer.WriteFixed(3.25f, 8, 8, false);
    writer.WriteBytes(5, "abcde");
    writer.WriteString("player one");
    writer.WriteWideString(u"\u00e9t\u00e9");
    WriteCompactUInt32(writer, 0xDEADBEEFu);
    const uint16_t twelve = 0x0ABC;
    // Twelve bits out of a 16-bit variable; 0x0ABC fits in them exactly. From here on the writes
    // no longer begin on a byte boundary that a 16-bit value would have left.
    writer.WriteBits(&twelve, 12);
    WriteCompactUInt32(writer, 0);
    // The count comes from the table itself and is stored in one byte, so the table can hold at
    // most 255 rows.
    Bytes input = {uint8_t(std::size(ops))};
    for (const auto& op : ops) input.insert(input.end(), op, op + 3);
    // position counts bits, so it is rounded up to whole bytes: 13 bits give (13 + 7) / 8 = 2
    // bytes. The buffer starts out as zeros, which makes the unused bits of the last byte zero
    // too. The same step recurs wherever a bit stream becomes a seed.
    input.insert(input.end(), buffer, buffer + (writer.position + 7) / 8);
    Save("bits", "message", input);
    // The same operations with no payload behind them: 1 + 11 * 3 = 34 bytes. The first read
    // already finds the stream at its end.
    Bytes empty = {uint8_t(std::size(ops))};
    for (const auto& op : ops) empty.insert(empty.end(), op, op + 3);
    Save("bits", "cut-short", empty);
}

// An interface's open dialogs with their state bits, as a peer's state
// carries them: an input of the states target (reader 7, gcUI::ReadStateBits).
void InterfaceStateBits() {
    // Declared before ui so that the interface, which holds pointers to the dialogs, is destroyed
    // before them.
    gcUIDialog first, second;
    gcUI ui;
    for (gcUIDialog* dialog : {&first, &second}) {
        dialog->id.Generate();
        // The qualified name picks the flags of cObject; the dialog has a member of the same name
        // that hides it.
        dialog->cObject::flags |= cObject::kLoaded;
        if (!dialog->RegisterHandle()) return;
        static_cast<void>(ui.ShowDialog(dialog, nullptr, {}, {}, nullptr));
    }
    // Changed after the dialogs were shown, so the second one's bits carry a variable and a time
    // that differ from the first one's.
    second.variables[2] = 4.0f;
    second.time = 900;
    uint8_t buffer[512] = {};
    cBitStream writer(buffer, sizeof buffer);
    ui.WriteStateBits(writer);
    // The first byte names the reader, 7, and must agree with the place of Interface in the enum
    // inside States.
    Bytes input = {7};
    input.insert(input.end(), buffer, buffer + (writer.position + 7) / 8);
    Save("states", "interface-two-dialogs", input);
    // Closes the dialogs while they still exist; they are locals and go at the end of the
    // function.
    ui.HideAllDialogs();
}

// The check value a host of version 101 and the built-in constant expects.
uint32_t Check(uint32_t nonce) {
    // For nonce 41 the complement is 0xFFFFFFD6, and with 101 (0x65) it becomes 0xFFFFFFB3; the
    // constant is then mixed in the same way. The result depends on the nonce, so a check value
    // fits one nonce only. The "bad-check" seeds pass the nonce itself or 0 in its place.
    return ~nonce ^ 101u ^ kHandshakeConstant;
}

// A discovery reply's body as a host writes it.
Bytes DiscoverReplyBody(uint32_t version) {
    // Name, one bit, version, then four signed 32-bit numbers, -1 among them. The version is a
    // parameter so that the same body can be made to agree with the 101 used in Check, or to
    // differ from it.
    uint8_t buffer[64] = {};
    cBitStream stream(buffer, sizeof buffer);
    stream.WriteString("host");
    stream.WriteBit(true);
    WriteCompactUInt32(stream, version);
    for (int32_t value : {0, 4, 1, -1}) stream.WriteInt(value, 32, true);
    return Bytes(buffer, buffer + (stream.position + 7) / 8);
}

// A voice packet of the length, and a status message of each kind, as a client writes them.
Bytes VoiceBody(int32_t length) {
    nwMsgVoice voice;
    voice.player = 1;
    voice.length = length;
    // A counting pattern that wraps at 256, so byte 300 holds 44. The length must stay within the
    // message's own array; the callers use 40 and 512, and the 600-byte buffer leaves room for the
    // fields before the sound.
    for (int32_t i = 0; i < length; ++i) voice.bytes[i] = uint8_t(i);
    uint8_t buffer[600] = {};
    cBitStream stream(buffer, sizeof buffer);
    voice.Write(stream, 0, nwAddress{}, 0);
    return Bytes(buffer, buffer + (stream.position + 7) / 8);
}

Bytes StatusBody(int32_t kind) {
    nwMsgVoiceUpdateStatus status;
    status.player = -1;
    status.kind = kind;
    // Kind 0 is addressed to player 1, the other kinds to 0, so the field is seen with both
    // values.
    status.target = kind == 0 ? 1 : 0;
    status.channel = 2;
    status.a = 1;
    uint8_t buffer[16] = {};
    cBitStream stream(buffer, sizeof buffer);
    status.Write(stream, 0, nwAddress{}, 0);
    return Bytes(buffer, buffer + (stream.position + 7) / 8);
}

// Datagrams as a peer writes them; the first byte picks the sender, the
// receiving network and the session's side (bit 0: the peer, bit 1: a
// hosting network with a free slot, bit 2: a client).
void Datagrams() {
    using kit::DatagramBuilder;
    const Bytes record = kit::NumberedRecord(7);
    // Each entry is a complete datagram. The second argument of Block is its number: "held" sends
    // 3, 2, 1 on one channel, so two blocks come before the one that should be first. Two entries
    // carry wrong check values and one a different version, and "long-block" is filled with 1023
    // bytes.
    const std::vector<std::pair<const char*, Bytes>> datagrams = {
        {"control", DatagramBuilder().Marker().Ack(3).Ping(100).Pong(90).Done()},
        {"blocks", DatagramBuilder().Marker().Block(0, 1, record).Block(2, 1, record).Block(1, 1, record).Done()},
        {"held", DatagramBuilder().Marker().Block(2, 3, record).Block(2, 2, record).Block(2, 1, record).Done()},
        {"disconnect", DatagramBuilder().Marker().Ack(0).Disconnect().Done()},
        {"long-block", DatagramBuilder().Marker().Block(2, 1, Bytes(1023, 0x5A)).Done()},
        {"handshake", DatagramBuilder().Marker().Type(0).Bytes(Bytes(12, 1)).Done()},
        {"connect-request", DatagramBuilder().Marker().ConnectRequest(41, Check(41), "").Done()},
        {"connect-request-long-password",
         DatagramBuilder().Marker().ConnectRequest(42, Check(42), "a password past seven").Done()},
        {"connect-request-bad-check", DatagramBuilder().Marker().ConnectRequest(43, 43, "").Done()},
        {"reject", DatagramBuilder().Marker().Reject(2).Done()},
        {"connectionless", DatagramBuilder().Marker().Connectionless(44, Check(44), 52, {1, 2, 3})
                               .Connectionless(45, Check(45), 49, {4}).Done()},
        {"connectionless-bad-check", DatagramBuilder().Marker().Connectionless(46, 0, 52, {}).Done()},
        {"discover", DatagramBuilder().Marker().Connectionless(47, Check(47), 32, {}).Done()},
        {"discover-reply", DatagramBuilder().Marker().Connectionless(48, Check(48), 33, DiscoverReplyBody(101)).Done()},
        {"discover-reply-other-version",
         DatagramBuilder().Marker().Connectionless(49, Check(49), 33, DiscoverReplyBody(102)).Done()},
    };
    // A reliable block of framed messages: every registered id (the game's
    // rows with a class, the one of each receive rule) and an unknown one.
    Bytes framed;
    // The body's length is the id modulo 5 and its bytes are the id itself: id 48 gets three
    // bytes, while ids 50 and 40 get none, so empty messages occur too.
    for (uint8_t id : {uint8_t(1), uint8_t(48), uint8_t(49), uint8_t(50), uint8_t(51), uint8_t(52), uint8_t(40)}) {
        const Bytes body(id % 5, id);
        // Two-byte header: six bits of id and the two low bits of the length, then the rest of the
        // length. Id 48 with three bytes gives 0xF0 and 0x00. An id must be below 64 and a length
        // below 1024 to fit. The voice and status messages below are framed the same way.
        framed.push_back(uint8_t(id | (body.size() & 3) << 6));
        framed.push_back(uint8_t(body.size() >> 2));
        framed.insert(framed.end(), body.begin(), body.end());
    }
    // Voice and its status messages from the peer, on their channels.
    Bytes voice, status;
    // A short packet and one with 512 bytes of sound; the second one's length does not fit in
    // eight bits, so both header bytes take part in it.
    for (const Bytes& body : {VoiceBody(40), VoiceBody(512)}) {
        voice.push_back(uint8_t(3 | (body.size() & 3) << 6));
        voice.push_back(uint8_t(body.size() >> 2));
        voice.insert(voice.end(), body.begin(), body.end());
    }
    for (int32_t kind = 0; kind < 4; ++kind) {
        const Bytes body = StatusBody(kind);
        status.push_back(uint8_t(4 | (body.size() & 3) << 6));
        status.push_back(uint8_t(body.size() >> 2));
        status.insert(status.end(), body.begin(), body.end());
    }
    // Sent as the peer in both cases; 5 sets bit 2 as well, so the receiver is once not a client
    // and once a client. The block of framed messages below uses the same two modes.
    for (uint8_t mode : {1, 5}) {
        Bytes input = {mode};
        const Bytes datagram = DatagramBuilder().Marker().Block(1, 1, voice).Block(2, 1, status).Done();
        input.insert(input.end(), datagram.begin(), datagram.end());
        Save("network", "voice-" + std::to_string(mode), input);
    }
    for (uint8_t mode : {1, 5}) {
        Bytes input = {mode};
        // The same messages go out on two channels, 2 and then 0, so one input takes them through
        // both ways of handling a block.
        const Bytes datagram = DatagramBuilder().Marker().Block(2, 1, framed).Block(0, 1, framed).Done();
        input.insert(input.end(), datagram.begin(), datagram.end());
        Save("network", "messages-" + std::to_string(mode), input);
    }
    for (const auto& [name, datagram] : datagrams) {
        // Peer, stranger, and peer towards a hosting network with a free slot. With the fifteen
        // datagrams above this makes forty-five seeds.
        for (uint8_t mode : {1, 0, 3}) {
            Bytes input = {mode};
            input.insert(input.end(), datagram.begin(), datagram.end());
            Save("network", std::string(name) + "-" + std::to_string(mode), input);
        }
    }
}

// Blocks of game messages as their writers frame them, to a host (0) and
// to a client (1): the client's requests and acknowledgements, the host's
// greeting, state and map messages, the generators' pair.
void GameMessages() {
    // Writes the message into a scratch buffer first, because the header in front needs the
    // finished length. 301 bytes give 1 in the top bits of the first byte and 75 in the second: 75
    // * 4 + 1 = 301. The header is the one that Datagrams builds by hand.
    auto frame = [](Bytes& block, nwMsg& message) {
        uint8_t body[nwMsg::kScratchBytes] = {};
        cBitStream stream(body, sizeof body);
        message.Write(stream, 0, nwAddress{}, 0);
        const uint32_t length = uint32_t(stream.position + 7) / 8;
        block.push_back(uint8_t(message.GetMsgType()->id | (length & 3) << 6));
        block.push_back(uint8_t(length >> 2));
        block.insert(block.end(), body, body + length);
    };
    gcMsgRequestPlayerId request;
    request.controllerSlot = 1;
    std::snprintf(request.name, sizeof request.name, "%s", "Guest");
    request.joinValue = 0.5f;
    request.loadSerial = 6;
    gcMsgAckPlayerState ack;
    ack.playerIndex = 2;
    gcMsgLoadedState loaded;
    loaded.requestReply = 1;
    loaded.mapId = {0xAB, 1};
    loaded.loadSerial = 6;
    gcMsgCinematicEnded ended;
    Bytes toHost = {0};
    // The list's type is spelled out because the messages are of different classes and the common
    // base could not be deduced. The order here is the order in the block.
    for (nwMsg* message : std::initializer_list<nwMsg*>{&request, &ack, &loaded, &ended}) frame(toHost, *message);
    Save("gamemessages", "to-host", toHost);

    gcMsgConnected connected;
    connected.playerNumber = 2;
    gcMsgUpdateGameState game;
    gcMsgLoadMap load;
    load.mapId = {0xAB, 1};
    load.loadSerial = 7;
    load.regionIds[0] = {0x52, 1};
    gcMsgAssignPlayerId assign;
    assign.playerIndex = 1;
    assign.controllerSlot = 0;
    std::snprintf(assign.name, sizeof assign.name, "%s", "Remote");
    gcMsgUpdatePlayerState player;
    player.playerIndex = 1;
    player.force = 1;
    gcMsgUpdateMapState mapState;
    mapState.mapId = {0xAB, 1};
    gcMsgRequestLoadedState ask;
    gcMsgSynchronize sync;
    gcMsgCheckSynchronization check;
    gcMsgPlayCinematic play;
    play.kind = 1;
    play.streamedId = {0xC1, 2};
    play.reset = 1;
    gcMsgUpdateRegionState region;
    region.regionId = {0x52, 1};
    gcMsgLoadRegions regions;
    regions.regionIds[0] = {0x52, 1};
    regions.force = 1;
    gcMsgPlayMovie movie;
    std::snprintf(movie.name, sizeof movie.name, "%s", "intro");
    movie.skippable = 1;
    movie.fadeTicks = 40;
    Bytes toClient = {1};
    // The greeting comes first and the map load last, after the state messages that refer to the
    // same map id. loaded is the object already sent to the host and is used for both directions.
    for (nwMsg* message : std::initializer_list<nwMsg*>{&connected, &game, &assign, &player, &mapState, &region, &regions,
                                                          &loaded, &ask, &sync, &check, &play, &movie, &load}) {
        frame(toClient, *message);
    }
    Save("gamemessages", "to-client", toClient);

    // The entity messages, into a running map (first byte bit 1) that holds
    // the template {0x7E01, 1}: a spawn, a state, an acknowledgement, an
    // attachment, moves of and a message to the spawned entity, a control
    // message, its destroy.
    auto* entityTemplate = new gcEntityTemplate();
    // A fixed id, because the target's running map holds a template of the same id and the spawn
    // message has to find it by its handle.
    entityTemplate->id = {0x7E01, 1};
    entityTemplate->flags |= cObject::kLoaded;
    if (entityTemplate->RegisterHandle()) {
        // A real entity is spawned so that its handle and state can be written by the message
        // classes themselves. Its first id word, 0x5151, returns in the destroy message, while the
        // spawn message asks for a different one, 0x5152.
        if (gcEntity* spawned = entityTemplate->Spawn(cGUID{0x5151, 0}, -1, 0)) {
            gcMsgEntitySpawn spawn;
            spawn.entityTemplate = cObjectHandle::FromObject(entityTemplate);
            spawn.networkId = 0x5152;
            gcMsgUpdateEntityState state;
            state.entity = cObjectHandle::FromObject(spawned);
            state.force = 1;
            gcMsgUpdateEntityStateSimulated simulated;
            simulated.entity = state.entity;
            gcMsgAckEntityState acknowledged;
            acknowledged.entity = state.entity;
            gcMsgAckEntityState unknown;  // of no entity
            gcMsgAttachEntity attach;
            // Parent and child are the same entity, so the reader meets an attachment to itself.
            attach.entity = attach.parent = state.entity;
            gcMsgEntityMoveTo moveTo;
            moveTo.entity = state.entity;
            moveTo.transform.translation = cVector3{100.25f, 2.0f, -3.0f, 0.0f};
            gcMsgEntityMoveTo moveToTarget;
            moveToTarget.entity = moveToTarget.target = state.entity;
            moveToTarget.kind = 1;
            moveToTarget.point = 2;
            gcMsgEntitySendMessage sent;
            sent.target = state.entity;
            sent.mode = 2;
            sent.params = gcEventParams(1.0f, 0.5f, 0.0f, -4.0f);
            sent.context.participant1 = spawned;
            // A named copy, since the message keeps a pointer to the location and reads it when
            // frame writes it in the loops below. A temporary would be gone by then.
            const cTransform at = moveTo.transform;
            sent.context.eventLocation = &at;
            sent.context.eventString = u"seed";
            gcMsgAssignEntityControl control;
            control.entity = state.entity;
            control.owner = 1;
            gcMsgEntityDestroy destroy;
            destroy.networkId = 0x5151;
            // Bit 1 stands for the running map and bit 0 for the client's side, so 2 is the host
            // with a map and 3 a client with one. The block's contents are the same.
            for (uint8_t side : {2, 3}) {
                Bytes block = {side};
                for (nwMsg* message : std::initializer_list<nwMsg*>{&spawn, &state, &simulated, &acknowledged, &unknown,
                                                                      &attach, &moveTo, &moveToTarget, &sent,
                                                                      &control, &destroy}) {
                    frame(block, *message);
                }
                Save("gamemessages", side == 2 ? "entities-to-host" : "entities-to-client", block);
            }
            // Order matters: the entity is flagged, then really destroyed, and only after that is
            // its template deleted, since the entity was made from it.
            spawned->Destroy(0);
            DestroyFlaggedEntities();
        }
    }
    // Outside the test, so that the template is freed even if it got no handle.
    delete entityTemplate;
}

// Wave files and music tracks as the kit's RIFF writer lays them down, and
// sound data with wave chunks of several formats, as data files carry them.
void Sounds() {
    using platform::PcmFormat;
    // Shared by the stereo and mono tracks; 4000 bytes are 1000 stereo or 2000 mono frames of 16
    // bits.
    const Bytes samples = kit::PatternBytes(4000);
    Save("sounds", "track-stereo", kit::RiffWriter().Fmt(PcmFormat(2, 44100, 16)).Data(samples).Bytes());
    // Puts a LIST chunk of nine bytes in front of the format and uses an 18-byte format chunk. The
    // odd length matters because RIFF chunks start on even offsets, so a reader has to step over a
    // padding byte.
    Save("sounds", "track-mono-listed",
         kit::RiffWriter().Chunk("LIST", kit::PatternBytes(9)).Fmt(PcmFormat(1, 44100, 16), 18).Data(samples).Bytes());
    // The data chunk claims 100000 bytes while 4000 follow, as in a file that was cut off.
    Save("sounds", "track-cut-off", kit::RiffWriter().Fmt(PcmFormat(2, 44100, 16)).Data(samples, 100000).Bytes());
    // One byte per frame and an odd count of 301, so the data chunk itself ends on an odd offset.
    Save("sounds", "wave-8-bit", kit::RiffWriter().Fmt(PcmFormat(1, 22050, 8)).Data(kit::PatternBytes(301)).Bytes());
    Save("sounds", "wave-no-data", kit::RiffWriter().Fmt(PcmFormat(1, 22050, 16)).Bytes());
    const struct {
        uint16_t channels, bits;
        uint32_t rate;
        bool looping;
    } formats[] = {{1, 16, 22050, false}, {2, 16, 44100, true}, {1, 8, 11025, false}};
    int n = 0;
    for (const auto& f : formats) {
        eSoundDataMap sound;
        // Bits of all channels together: 2 channels of 16 bits make 32. The fields must agree with
        // the format built below from the same row.
        sound.bitsPerFrame = uint32_t(f.bits) * f.channels;
        sound.sampleRate = f.rate;
        sound.looping = f.looping;
        sound.length = 120;
        const platform::SoundFormat format = PcmFormat(f.channels, f.rate, f.bits);
        // A fifth of a second of sound: 22050 frames of two bytes are 44100 bytes a second, so
        // 8820 bytes. wave refers to no outside storage and lives until the chunk is written.
        const kit::WaveSpec wave{format, kit::PatternBytes(size_t(format.averageBytesPerSecond) / 5)};
        Save("sounds", "data-" + std::to_string(n++), WithClassId(TypeId::eSoundDataMap, kit::SoundDataBytes(sound, &wave)));
    }
    // A streamed sound has no wave in its own data, so none is passed.
    eSoundDataMap streamed;
    streamed.streamed = true;
    streamed.length = 600;
    Save("sounds", "data-streamed", WithClassId(TypeId::eSoundDataMap, kit::SoundDataBytes(streamed)));
}

// The state readers' inputs: the reader's byte (low four bits; a selector
// above), then what the reader's own writer puts down for a live object.
void State(const std::string& name, uint8_t reader, const std::function<void(cBitStream&)>& write) {
    // Each state goes into a fresh zeroed buffer of 1024 bytes, and the callback writes through
    // the stream it is given. That stream exists only during the call, so a context pointing to it
    // must not be used afterwards.
    uint8_t buffer[1024] = {};
    cBitStream stream(buffer, sizeof buffer, true);
    write(stream);
    Bytes input = {reader};
    input.insert(input.end(), buffer, buffer + (stream.position + 7) / 8);
    Save("states", name, input);
}

void States() {
    const fuzz::Residents& r = fuzz::Scene::Get().Resident();
    // The order is the numbering that the states target knows its readers by, from 0 for Float to
    // 10 for Controllers. New readers belong at the end, and the numbers must fit in four bits, as
    // the upper four are the selector.
    enum : uint8_t { Float, Vector, Target, Mode, Slots, Sound, Machine, Interface, Blocks, Groups, Controllers };
    cSmoothedFloat smoothed;
    // Settled at 2 and then sent towards 7.5, so it is written in the middle of a change and not
    // at rest.
    smoothed.Settle(2.0f);
    smoothed.SetGoal(7.5f, 30);
    State("smoothed-float", Float, [&](cBitStream& s) { smoothed.WriteBits(s); });
    cSmoothedVector angles;
    // The first angle goes from 10 to -170, exactly half a turn, where neither direction is
    // shorter.
    angles.Settle(cVector3{10, 80, 170, 0});
    angles.SetGoal(cVector3{-170, -80, 0, 0}, 60);
    State("smoothed-vector", Vector, [&](cBitStream& s) { angles.WriteBits(s); });
    gcCameraMode mode;
    mode.kind = gcCameraMode::kChase;
    mode.blendTicks = 30;
    mode.target.entity = r.modelTemplate->GetHandle();
    mode.target.node = 1;
    mode.target.viewAngles.Settle(cVector3{0, 20, 0, 0});
    State("camera-target", Target, [&](cBitStream& s) { mode.target.WriteBits(s); });
    // One seed for each kind, all with the target and blend set above; the object is reused and
    // just the kind and one flag change. The flag follows the kind's lowest bit, so it alternates.
    for (uint32_t kind = gcCameraMode::kFixed; kind < gcCameraMode::kKindCount; ++kind) {
        mode.kind = kind;
        mode.orbitBlend = uint8_t(kind & 1);
        State("camera-mode-" + std::to_string(kind), Mode, [&](cBitStream& s) { mode.WriteBits(s); });
    }
    eCamera camera;
    camera.SetEffectSlot(0, true, 60, r.material->GetHandle());
    camera.SetEffectSlot(5, false, 0, r.texture->GetHandle());
    State("effect-slots", Slots, [&](cBitStream& s) { camera.WriteEffectSlots(s); });
    // The sound system has to run before a category's volume can be set and the state written. The
    // fader is given a duration so that it is written while moving, and is reset afterwards so
    // that later steps find the faders at rest.
    fuzz::StartSound();
    SetSoundCategoryVolume(1, 1, 0.5f, 30);
    State("sound-state", Sound, [](cBitStream& s) { WriteSoundState(s); });
    ResetSoundCategoryFaders();
    const cObjectHandle machineHandle = fuzz::TwoStateMachine()->GetHandle();  // the state target's definition
    for (int32_t timer : {-1, 45}) {
        gcStateMachineInstance machine;
        if (!machine.SetUp(machineHandle, nullptr)) continue;
        // Current and second state are 2 and 1, the two states that the resident definition has,
        // so both references can be found when read.
        machine.currentState.key = 2;
        machine.secondState = cEntryRef{machineHandle, 1};
        machine.timer = timer;
        // The counter is 3 when the timer is -1, and -1 when the timer is 45, so each seed has one
        // negative and one positive value. The seeds are named by timer + 1: "machine-0" and
        // "machine-46".
        machine.counter = timer < 0 ? 3 : -1;
        State("machine-" + std::to_string(timer + 1), Machine, [&](cBitStream& s) { machine.WriteState(s); });
    }
    gcUI ui;
    State("interface", Interface, [&](cBitStream& s) { ui.WriteStateBits(s); });
    // Written by hand, since the interface itself would not hold it: a set bit, the handle of a
    // texture where a dialog's belongs, and a clear bit.
    State("interface-unknown-dialog", Interface, [&](cBitStream& s) {
        s.WriteBit(true);
        r.texture->GetHandle().WriteBits(s);
        s.WriteBit(false);
    });
    gcSyncContext full(gcSyncContext::kFullWrite);
    gcSyncRecord records[2];
    // Reader 8 with selector 2 gives the byte 0x28. The six blocks take turns on two records, so
    // each record is written three times and the later ones meet what the earlier ones left.
    State("sync-blocks", uint8_t(Blocks | 2 << 4), [&](cBitStream& s) {
        full.writer = &s;
        for (int32_t block = 0; block < 6; ++block) {
            // A null stream means that no block was opened, and then EndWriteBlock must not be
            // called either.
            if (cBitStream* fields = full.BeginWriteBlock(records[block % 2], 0)) {
                fields->WriteFloat(float(block) * 0.5f, true);
                full.EndWriteBlock();
            }
        }
    });

    // The resident entity's controllers as their own writers put them down.
    gcEntity* entity = fuzz::ControllerEntity();
    auto* still = gcEntityController::Cast(entity->controllers.GetElement(0));
    auto* rigid = gcEntityController::Cast(entity->controllers.GetElement(1));
    if (still != nullptr && rigid != nullptr && still->controllerTemplate != nullptr) {
        // The last configuration of the last set: the resident template has two sets of three. The
        // controller also gets a step of movement and attacks in its record, so its state is
        // written in the middle of activity.
        still->PlayAnimationConfig(still->controllerTemplate->GetAnimationSet(1)->GetConfig(2), 10, false);
        still->MoveStep(20);
        if (auto* record = static_cast<gcAttackState*>(still->attackState)) {
            const auto* attacks = gcEntityAttackSet::Cast(still->controllerTemplate->attackSets.GetElement(0));
            // Attack 1 is running and attack 0 is queued; without an attack set both stay null,
            // which is a valid state to write.
            record->current = attacks != nullptr ? attacks->GetAttack(1) : nullptr;
            record->queued[1] = attacks != nullptr ? attacks->GetAttack(0) : nullptr;
            record->takenMask = 1;
        }
        entity->movementState->facingFactors[1] = 0.5f;
        entity->movementState->velocity = cVector3{3.0f, -2.0f, 0.5f, 0.0f};
        for (uint8_t force : {0, 1}) {
            // Reader 10 with force as the selector: 0x0A and 0x1A. The context inside gets the
            // same force, so the reader is told how the bits were written.
            State("controller-state-" + std::to_string(force), uint8_t(Controllers | force << 4), [&](cBitStream& s) {
                gcSyncContext write(gcSyncContext::kFullWrite);
                write.writer = &s;
                write.force = force;
                static_cast<void>(still->SyncState(write));
                // From here on the order of the writes is the order in which the target reads:
                // stationary controller, rigid body, biped, flyer, partial controllers, then
                // sub-geometry. A step left out or moved would shift everything after it.
                still->WriteMovement(s, true);
                s.WriteBit(true);  // a rigid body with a simulated controller, as a peer's would be
                // The rigid controller's model has no physics, so its bits are put down by hand: a
                // position of three numbers, a 3 x 3 identity matrix and a signed byte of 0.
                // Widths and order have to match what the rigid controller reads.
                for (const float value : {1.0f, 2.0f, 3.0f}) s.WriteFixed(value, 14, 11, false);
                for (int32_t row = 0; row < 3; ++row) {
                    for (int32_t column = 0; column < 3; ++column) s.WriteFixed(row == column ? 1.0f : 0.0f, 9, 2, false);
                }
                s.WriteInt(0, 8, true);
                if (auto* biped = gcEntityController::Cast(entity->controllers.GetElement(2))) {
                    biped->WriteMovement(s, true);
                }
                if (auto* flyer = gcEntityController::Cast(entity->controllers.GetElement(3))) {
                    flyer->WriteMovement(s, true);
                }
                for (uint32_t i = 0; i < entity->partialControllers.GetCount(); ++i) {
                    auto* partial = gcPartialEntityController::Cast(entity->partialControllers.GetElement(i));
                    if (partial != nullptr) static_cast<void>(partial->SyncState(write));
                }
                for (uint32_t i = 0; i < entity->subGeomControllers.GetCount(); ++i) {
                    auto* driver = gcSubGeomController::Cast(entity->subGeomControllers.GetElement(i));
                    if (driver != nullptr) static_cast<void>(driver->SyncState(write));
                }
            });
        }
    }

    fuzz::Scene& scene = fuzz::Scene::Get();
    kit::TestFactory::GetStaticType();
    auto* factory = static_cast<kit::TestFactory*>(CreateInPool<kit::TestFactory>(scene.Pool(), scene.Factory()));
    // Three objects in each of two groups, under fixed ids so that the seed is the same on each
    // run. The first id word differs between the groups, so no id is used twice.
    for (uint32_t n = 0; n < 3; ++n) {
        const cGUID id{0x5EED0000u, n + 1};
        if (auto* plain = kit::PlainObject::Cast(factory->Plains()->CreateItem(kit::PlainObject::GetStaticType(), &id,
                                                                             scene.Pool(), false, false))) {
            plain->value = 100 + n;
        }
        const cGUID other{0x5EED0100u, n + 1};
        factory->Standalones()->CreateItem(kit::StandaloneObject::GetStaticType(), &other, scene.Pool(), false, false);
    }
    cMemoryStream groups;
    factory->WriteGroups(groups);
    Bytes input = {Groups};
    input.insert(input.end(), groups.Bytes().begin(), groups.Bytes().end());
    Save("states", "factory-groups", input);
    // Taken down after its groups were copied into the input, and with it the objects made above.
    delete factory;
}

// Small movies as the test writer makes them, with and without sound, one
// of them wider than tall and one a single frame.
void Movies() {
    struct Spec {
        const char* name;
        uint32_t width, height, frames;
        bool sound;
    };
    // The movie writer opens its own file, so this does not pass through Save: the folder is made
    // here and failure is reported here. If the folder could not be made, the writer's error says
    // so.
    for (const Spec& spec : {Spec{"with-sound", 32, 24, 6, true}, Spec{"silent", 32, 24, 6, false},
                             Spec{"wide", 96, 16, 3, false}, Spec{"one-frame", 16, 16, 1, true}}) {
        platform::MovieTestSpec movie;
        movie.width = spec.width;
        movie.height = spec.height;
        movie.frames = spec.frames;
        movie.sound = spec.sound;
        std::error_code ignored;
        fs::create_directories(root / "movies", ignored);
        std::string error;
        if (!platform::WriteTestMovie((root / "movies" / spec.name).string(), movie, &error)) {
            std::fprintf(stderr, "fuzz_seeds: movie %s: %s\n", spec.name, error.c_str());
            failed = true;
        }
    }
}

// Tables with a column of each kind, sets with values, the table nodes with
// keys and operands, relationships with an index; and each column's bits
// for the score-block target (kind byte, buffer length, bits).
void Tables() {
    gcTableTemplate table;
    // Kept in a variable of its own, because the length is needed again for the score-block
    // inputs, whose second byte is this 6.
    auto* text = new gcTableColumnStringBuffer;
    text->bufferLength = 6;
    gcTableColumn* columns[] = {new gcTableColumnByte, new gcTableColumnShort, new gcTableColumnFloat, text,
                                new gcTableColumnGUID, new gcTableColumnStringTable};
    if (!table.columns.Resize(uint32_t(std::size(columns))) || !table.rows.Resize(3)) failed = true;
    for (uint32_t c = 0; c < std::size(columns); ++c) {
        // The last column, the string table one, is allowed to refuse the size; a refusal by one
        // of the others marks the run as failed.
        if (!columns[c]->Resize(3) && c + 1 < std::size(columns)) failed = true;
        for (int32_t r = 0; r < 3; ++r) {
            // Rows get -1, 99 and 199: a negative number, a small one, and one beyond the range of
            // a signed byte. Each column is then also offered a text, 16 hexadecimal digits in row
            // 1 and a negative number in the others.
            columns[c]->SetFloat(r, float(r * 100 - 1));
            columns[c]->SetText(r, r == 1 ? u"DEADBEEF00000007" : u"-12", 0);
        }
        table.columns.SetElement(c, columns[c]);
        // Turns the row order around to 2, 1, 0, so the table is not in its natural order. Columns
        // 3 to 5 repeat the same three assignments.
        table.rows[int32_t(c % 3)] = 2 - c % 3;
    }
    Save("objects", "table", AsChild(table));
    // The first four columns, byte, short, float and text, are the ones with a kind byte in the
    // target; c is that byte, so the order of columns above must not change.
    for (uint32_t c = 0; c < 4; ++c) {
        uint8_t buffer[256] = {};
        cBitStream stream(buffer, sizeof buffer);
        columns[c]->WriteBits(stream);
        Bytes input = {uint8_t(c), uint8_t(text->bufferLength)};
        input.insert(input.end(), buffer, buffer + (stream.position + 7) / 8);
        Save("tablebits", NameOf(*columns[c]), input);
    }

    gcFloatSet floats;
    gcBoolSet bools;
    gcStringSet strings;
    if (!floats.values.Resize(3, 0.5f) || !bools.values.Resize(2, 1) || !strings.values.Resize(2)) failed = true;
    for (const gcNamedSet* set : {static_cast<gcNamedSet*>(&floats), static_cast<gcNamedSet*>(&bools),
                                  static_cast<gcNamedSet*>(&strings)}) {
        Save("objects", "values-" + NameOf(*set), AsChild(*set));
    }

    const auto number = [](float value) {
        auto* made = new gcValNumber;
        made->value = value;
        return made;
    };
    gcDoTableQuery query;
    if (!query.columnKeys.Resize(2) || !query.directionKeys.Resize(2)) failed = true;
    // Column and direction keys belong together by index: first column 1 with -1, then column 0
    // with 1. Both arrays therefore need the same size.
    query.columnKeys.SetElement(0, number(1));
    query.directionKeys.SetElement(0, number(-1));
    query.columnKeys.SetElement(1, number(0));
    query.directionKeys.SetElement(1, number(1));
    query.preSort.list.Append(new gcDoReturn);
    query.table.relationship.Set(new gcEntityRelationship);
    Save("objects", "keys-gcDoTableQuery", AsChild(query));
    gcValTableEntry entry;
    entry.row.SetChild(number(2));
    entry.column.SetChild(number(1));
    Save("objects", "cell-gcValTableEntry", AsChild(entry));
    gcValTableInfo info;
    info.index.SetChild(number(0));
    Save("objects", "result-gcValTableInfo", AsChild(info));
    gcEntityRelationship related;
    related.subject.firstRelation = gcObjectSelector::kParent;
    related.entry.index.SetChild(number(1));
    Save("objects", "hop-gcEntityRelationship", AsChild(related));
    gcEntityTemplateRelationship ofTemplate;
    ofTemplate.entry.index.SetChild(number(2));
    Save("objects", "index-gcEntityTemplateRelationship", AsChild(ofTemplate));
    gcDoEntitySpawn spawn;
    spawn.storeResult = true;
    spawn.resultSlot = 2;
    spawn.aim = gcDoEntitySpawn::kAimEntity;
    spawn.placementNode.name.SetText("hand");
    spawn.placementNode.number.SetChild(number(1));
    spawn.aimNode.number.SetChild(number(2));
    spawn.launchSpeed.SetChild(number(10));
    spawn.entityRoll.SetChild(number(5));
    spawn.fadeInSeconds.SetChild(number(0.5f));
    spawn.liftByBaseHeight = true;
    Save("objects", "spawn-gcDoEntitySpawn", AsChild(spawn));
    gcDoEntityCastRay cast;
    cast.origin = gcDoEntityCastRay::kEntityTowards;
    cast.casterNode.name.SetText("hand");
    cast.casterNode.number.SetChild(number(1));
    cast.towardsNode.name.SetText("head");
    cast.maxDistance.SetChild(number(20));
    cast.sphereRadius.SetChild(number(0.5f));
    cast.slides.SetChild(number(2));
    cast.towards.Set(new gcDesiredEntity);
    cast.eventParams.Set(new gcDesiredEventParams);
    // One entry is prepared and Resize copies it into both places, so the list holds two equal
    // exclusions.
    cFlaggedRef excluded;
    excluded.flags[1] = gcObjectSelector::kParent;
    if (cast.exclusions.Resize(2, excluded)) Save("objects", "cast-gcDoEntityCastRay", AsChild(cast));
    gcDoEntityForEach forEach;
    forEach.filter.kind = gcEntityFilter::kAllCategories;
    if (forEach.filter.categories.Resize(2)) {
        // References without an object, just a key, so the reader meets categories that belong to
        // no enumeration.
        forEach.filter.categories[0] = cEntryRef{cObjectHandle{}, 0x10001u};
        forEach.filter.categories[1] = cEntryRef{cObjectHandle{}, 0x10002u};
    }
    forEach.body.Append(new gcDoReturn);
    Save("objects", "categories-gcDoEntityForEach", AsChild(forEach));
    gcDoEntityAttach attach;
    attach.op = gcDoEntityAttach::kDetach;
    attach.node.name.SetText("Node");
    attach.node.number.SetChild(number(2));
    attach.speed.SetChild(number(5));
    Save("objects", "detach-gcDoEntityAttach", AsChild(attach));
    gcDoEntityFindAttached find;
    find.mode = gcDoEntityFindAttachedBase::kSiblings;
    find.resultSlot = 3;
    find.filter.kind = gcEntityFilter::kAnyCategory;
    if (find.filter.categories.Resize(1)) find.filter.categories[0] = cEntryRef{cObjectHandle{}, 0x10001u};
    Save("objects", "siblings-gcDoEntityFindAttached", AsChild(find));
    gcDoEntityForEachAttached eachAttached;
    eachAttached.body.Append(new gcDoReturn);
    Save("objects", "body-gcDoEntityForEachAttached", AsChild(eachAttached));
    gcDoEntityAssignPath assignPath;
    assignPath.pathFlags = gcDoEntityAssignPath::kSnapToStart | gcDoEntityAssignPath::kNeverComplete;
    assignPath.startFraction.SetChild(number(0.25f));
    assignPath.onCompleted.list.Append(new gcDoReturn);
    Save("objects", "path-gcDoEntityAssignPath", AsChild(assignPath));
    gcDoEntityMoveToPoint moveTo;
    moveTo.target = gcDoEntityMoveToPoint::kToCamera;
    moveTo.moveFlags = gcDoEntityMoveToPoint::kLerp | gcDoEntityMoveToPoint::kKeepOrientation;
    moveTo.duration.SetChild(number(1));
    // One of the offsets and one of the angles get an operand while the others stay empty, so
    // present and absent ones alternate in the bytes.
    moveTo.frameOffset[2].SetChild(number(2));
    moveTo.finalAngles[0].SetChild(number(45));
    moveTo.targetNode.name.SetText("hand");
    Save("objects", "camera-gcDoEntityMoveToPoint", AsChild(moveTo));
    gcDoEntitySetAttractor attractor;
    attractor.attractorNode.name.SetText("Head");
    attractor.attractorNode.number.SetChild(number(1));
    Save("objects", "node-gcDoEntitySetAttractor", AsChild(attractor));
    gcDoEntityApplyRigidBodyImpulse impulse;
    impulse.applyAt = gcDoEntityApplyRigidBodyImpulse::kLinearAngular;
    impulse.applyNode.SetText("Hip");
    impulse.angularRate.SetChild(number(2));
    impulse.linearZ.SetChild(number(3));
    Save("objects", "linear-gcDoEntityApplyRigidBodyImpulse", AsChild(impulse));
    gcDoEntityPlaySound sound;
    // Two places but one sound: the second keeps what Resize left there, so the list is seen with
    // an unset entry.
    if (sound.sounds.Resize(2)) sound.sounds.SetElement(0, new gcDesiredSoundData);
    sound.volume.SetChild(number(0.5f));
    sound.volumeMax.SetChild(number(0.2f));
    sound.useController = 1;
    sound.controller.SetChild(number(1));
    Save("objects", "sounds-gcDoEntityPlaySound", AsChild(sound));
    gcDoEntityBipedSetShape shape;
    shape.shape.SetChild(number(1));
    shape.offset[1] = 1.5f;
    Save("objects", "offset-gcDoEntityBipedSetShape", AsChild(shape));
    gcDoEntitySetSkin skin;
    skin.skinSource = gcDoEntitySetSkin::kNamed;
    skin.variant.SetChild(number(1));
    skin.blendTime.SetChild(number(0.5f));
    Save("objects", "named-gcDoEntitySetSkin", AsChild(skin));
    gcDoEntitySubGeomOp subGeom;
    subGeom.op = gcDoEntitySubGeomOp::kLevel;
    subGeom.a.SetChild(number(1));
    subGeom.b.SetChild(number(2));
    subGeom.node.SetText("Tip");
    Save("objects", "level-gcDoEntitySubGeomOp", AsChild(subGeom));
    gcDoSetObjectRelationship relationship;
    relationship.relationship.Set(new gcEntityRelationship);
    relationship.object.Set(new gcDesiredEntity);
    Save("objects", "entity-gcDoSetObjectRelationship", AsChild(relationship));
    gcDoObjectForEachRelationship eachRelated;
    eachRelated.object.Set(new gcDesiredEntity);
    eachRelated.body.Append(new gcDoReturn);
    Save("objects", "body-gcDoObjectForEachRelationship", AsChild(eachRelated));
    gcDoPhysicsOp physicsOp;
    physicsOp.op = gcDoPhysicsOp::kGravity;
    physicsOp.value.SetChild(number(-9.8f));
    Save("objects", "gravity-gcDoPhysicsOp", AsChild(physicsOp));
    gcDoDecalSpawn decal;
    decal.randomRotation = 0;
    decal.angle.SetChild(number(30));
    Save("objects", "angle-gcDoDecalSpawn", AsChild(decal));
    gcDoInputOp inputOp;
    inputOp.source = gcDoInputOp::kPlayer;
    inputOp.op = gcDoInputOp::kShowCursor;
    inputOp.number.SetChild(number(1));
    inputOp.first.SetChild(number(1));
    inputOp.second.SetChild(number(2));
    Save("objects", "cursor-gcDoInputOp", AsChild(inputOp));
    gcDoMouseOp mouseOp;
    mouseOp.op = gcDoMouseOp::kSetCursorSprite;
    Save("objects", "sprite-gcDoMouseOp", AsChild(mouseOp));
    gcValMouseState mouseState;
    mouseState.component = 12;
    Save("objects", "click-gcValMouseState", AsChild(mouseState));
    gcValControllerState controllerState;
    controllerState.source = gcValControllerState::kNumber;
    controllerState.query = 6;
    controllerState.number.SetChild(number(2));
    Save("objects", "held-gcValControllerState", AsChild(controllerState));
    gcDoPlay2dSound playSound;
    playSound.op = gcDoPlay2dSound::kStopCategory;
    playSound.fadeSeconds.SetChild(number(0.5f));
    playSound.pitch.SetChild(number(12));
    Save("objects", "fade-gcDoPlay2dSound", AsChild(playSound));
    gcDoEntityActivate activate;
    activate.target = gcDoEntityActivate::kTargetEntity;
    activate.op = gcDoEntityActivate::kDeactivate;
    activate.time.SetChild(number(2));
    Save("objects", "fade-gcDoEntityActivate", AsChild(activate));
    gcDoEntityActivatePartialController activatePartial;
    activatePartial.op = 1;
    activatePartial.controller.entry = gcEnumerationEntryRef{cObjectHandle{}, 0x10002u};
    Save("objects", "off-gcDoEntityActivatePartialController", AsChild(activatePartial));
    gcDoEntitySendMessage sendMessage;
    sendMessage.level = 2;
    sendMessage.delivery = gcDoEntitySendMessage::kPostAndNetwork;
    // Sets the second parameter and leaves the first empty; the partial controller message below
    // does it the other way round.
    sendMessage.SetChild(1, number(3));
    sendMessage.eventParams.Set(new gcDesiredEventParams(&sendMessage));
    Save("objects", "net-gcDoEntitySendMessage", AsChild(sendMessage));
    gcDoEntitySendPartialControllerMessage partialMessage;
    partialMessage.SetChild(0, number(1));
    Save("objects", "param-gcDoEntitySendPartialControllerMessage", AsChild(partialMessage));
    gcDoEntityPlayAnimation playAnimation;
    playAnimation.custom = 1;
    playAnimation.offset.SetChild(number(0.5f));
    Save("objects", "offset-gcDoEntityPlayAnimation", AsChild(playAnimation));
    gcDoEntityPlayPartialBodyAnimation playPartial;
    Save("objects", "plain-gcDoEntityPlayPartialBodyAnimation", AsChild(playPartial));
    gcDoEntityAttack attack;
    attack.op = gcDoEntityAttack::kChain;
    attack.branch.SetChild(number(1));
    Save("objects", "chain-gcDoEntityAttack", AsChild(attack));
    gcDoEntityPartialBodyAttack partialAttack;
    partialAttack.op = gcDoEntityAttack::kForceBegin;
    partialAttack.custom = 1;
    Save("objects", "force-gcDoEntityPartialBodyAttack", AsChild(partialAttack));
}

// The save target's inputs: a profile file's data (its header, then the
// profile record), a state record's start (its header, then the profile
// tables) and a whole stored save file.
void SaveFiles() {
    // Supplies a profile and a table that the save writers can work on; both stay alive to the end
    // of the function. A few values are set in different places so that the records are not all
    // defaults.
    fuzz::SaveFixture fixture;
    gcProfile& profile = *fixture.settings.GetProfile(0);
    WStrCopy(profile.displayNames[0], u"Seed player");
    profile.floatsA[0][1] = 2.0f;
    profile.floatsB[0][0] = -1.0f;
    WStrCopy(profile.textsA[0][0].text, u"a text");
    fixture.table.GetColumn(0)->SetFloat(1, 7.0f);
    Bytes record(fuzz::kSaveBlockBytes, 0);
    // Byte 0 stays zero and the name takes bytes 1 to 8; the zeros the record was filled with end
    // it. The profile's bits start after the 24-byte header, and the stream is given just the
    // space that is left.
    std::memcpy(record.data() + 1, "Profile1", 8);
    cBitStream profileBits(record.data() + 24, int32_t(record.size()) - 24);
    WriteProfileBits(profile, profileBits);
    Save("saves", "profile-record", record);
    Bytes state(fuzz::kSaveBlockBytes, 0);
    cBitStream stateBits(state.data() + kSaveHeaderSize, int32_t(state.size()) - kSaveHeaderSize);
    WriteProfileTables(profile, stateBits);
    Save("saves", "state-record", state);
    Bytes stored(12, 0);
    // Three words in front of the state record: build number, checksum and length. The checksum
    // covers the whole block, its zero tail included, so it must be taken after the tables were
    // written into it.
    const uint32_t words[3] = {GetBuildNumber(), Crc32(state.data(), state.size(), 0xFFFFFFFFu),
                               uint32_t(state.size())};
    std::memcpy(stored.data(), words, sizeof(words));
    stored.insert(stored.end(), state.begin(), state.end());
    Save("saves", "stored-file", stored);
}

// An animation configuration with all it can hold, in a set of a simple
// controller template, in a custom animation, and a stationary controller.
void AnimationConfigs() {
    // Fills a configuration that the caller owns and makes new children on each call, so the
    // configurations and attacks that use it share nothing.
    const auto fill = [](gcEntityAnimationConfig& config) {
        config.configFlags = 0x2D;
        // Two sounds, the first unset. The second is the handle of the resident texture: it finds
        // an object, but one of a different class than a sound.
        if (config.sounds.Resize(2)) config.sounds[1] = fuzz::Scene::Get().Resident().texture->GetHandle();
        auto* events = new gcAnimationEvents;
        events->onStarted.list.Append(new gcDoReturn);
        events->onStopped.list.Append(new gcDoReturn);
        config.events.Set(events);
        if (config.timedEvents.Resize(2)) {
            for (uint32_t i = 0; i < 2; ++i) {
                auto* timed = new gcAnimationEvent;
                // Ticks 10 and 40, in rising order.
                timed->tick = 10 + 30 * i;
                timed->event.list.Append(new gcDoReturn);
                config.timedEvents.SetElement(i, timed);
            }
        }
        auto* channel = new gcValNumber;
        channel->value = 1.0f;
        config.soundChannel.Set(channel);
    };
    gcEntityAnimationConfig config;
    fill(config);
    Save("objects", "animation-config-full", AsChild(config));
    gcSimpleControllerTemplate simple;
    simple.facingFactors[2] = 0.5f;
    simple.speedSmoothing = 0.25f;
    auto* set = new gcEntityAnimationConfigSet;
    if (set->Resize(2)) {
        auto* element = new gcEntityAnimationConfig;
        fill(*element);
        // Element 0 is left out, so the set has a gap before its one configuration. The attack set
        // below is built in the same way.
        set->elements.SetElement(1, element);
    }
    if (simple.animationSets.Resize(1)) simple.animationSets.SetElement(0, set);
    Save("objects", "simple-controller-template-with-set", AsChild(simple));
    gcEntityCustomAnimation custom;
    custom.SetName("custom");
    if (gcEntityAnimationConfig* own = custom.GetConfig()) fill(*own);
    Save("objects", "custom-animation-full", AsChild(custom));
    gcEntityAttack attack;
    fill(attack.config);
    attack.windowStart = 10;
    attack.windowEnd = 40;
    attack.sweepMode = 1;
    attack.surfaceEvent = 1;
    attack.onHit.list.Append(new gcDoReturn);
    if (attack.hitPoints.Resize(2)) {
        for (uint32_t i = 0; i < 2; ++i) {
            auto* point = new gcEntityAttackHelper;
            point->bone.SetText("root");
            point->helperFlag = uint8_t(i);
            attack.hitPoints.SetElement(i, point);
        }
    }
    Save("objects", "attack-full", AsChild(attack));
    gcSimpleControllerTemplate fighter;
    auto* attacks = new gcEntityAttackSet;
    if (attacks->Resize(2)) {
        auto* element = new gcEntityAttack;
        // Takes the attack after its hit points and events were filled, so the copies in the set
        // and in the custom attack are complete.
        element->CopyFrom(&attack);
        attacks->elements.SetElement(1, element);
    }
    if (fighter.attackSets.Resize(1)) fighter.attackSets.SetElement(0, attacks);
    Save("objects", "simple-controller-template-with-attacks", AsChild(fighter));
    gcEntityCustomAttack customAttack;
    customAttack.SetName("custom attack");
    if (gcEntityAttack* own = customAttack.GetAttack()) own->CopyFrom(&attack);
    Save("objects", "custom-attack-full", AsChild(customAttack));
    gcLookAtControllerTemplate lookTemplate;
    lookTemplate.slotIndex = 1;
    lookTemplate.name.key = 2;
    Save("objects", "look-at-template", AsChild(lookTemplate));
    gcLookAtController look;
    Save("objects", "look-at-controller", AsChild(look));
    gcDynamicModelConfig modelConfig;
    modelConfig.controllable = 1;
    modelConfig.offset[1] = 0.5f;
    Save("objects", "dynamic-model-config", AsChild(modelConfig));
    gcGeomCurveConfig curveConfig;
    curveConfig.collide = 1;
    curveConfig.collisionLimit = 2;
    curveConfig.eventValues.Set(new gcDesiredEventParams);
    if (curveConfig.exclusions.Resize(2)) curveConfig.exclusions[1].flags[1] = 1;
    Save("objects", "curve-config", AsChild(curveConfig));
    gcPartialBodyControllerTemplate bodyTemplate;
    bodyTemplate.slotIndex = 1;
    auto* bodySet = new gcEntityAnimationConfigSet;
    // The smallest filled form: one set with one default configuration, and one attack set with
    // one default attack, in contrast to the full ones above.
    if (bodySet->Resize(1)) bodySet->elements.SetElement(0, new gcEntityAnimationConfig);
    if (bodyTemplate.animationSets.Resize(1)) bodyTemplate.animationSets.SetElement(0, bodySet);
    auto* bodyAttacks = new gcEntityAttackSet;
    if (bodyAttacks->Resize(1)) bodyAttacks->elements.SetElement(0, new gcEntityAttack);
    if (bodyTemplate.attackSets.Resize(1)) bodyTemplate.attackSets.SetElement(0, bodyAttacks);
    Save("objects", "partial-body-template", AsChild(bodyTemplate));
    gcPartialBodyController body;
    Save("objects", "partial-body-controller", AsChild(body));
    gcStationaryController stationary;
    stationary.SetName("still");
    Save("objects", "stationary-controller", AsChild(stationary));
    gcNPCBipedControllerTemplate npcBiped;
    npcBiped.keepsOrientation = 1;
    npcBiped.value = 7;
    Save("objects", "npc-biped-controller-template", AsChild(npcBiped));
    gcPCBipedControllerTemplate pcBiped;
    Save("objects", "pc-biped-controller-template", AsChild(pcBiped));
    gcNPCBipedController npcWalker;
    npcWalker.SetName("npc");
    Save("objects", "npc-biped-controller", AsChild(npcWalker));
    gcPCBipedController pcWalker;
    pcWalker.SetName("pc");
    Save("objects", "pc-biped-controller", AsChild(pcWalker));
    gcProjectileControllerTemplate projectile;
    projectile.projectileFlags = 0x1001;
    projectile.sphereRadius = 0.25f;
    projectile.queryFlag = 1;
    Save("objects", "projectile-controller-template", AsChild(projectile));
    gcNPCFlyingControllerTemplate flyer;
    flyer.value = 4;
    Save("objects", "npc-flying-controller-template", AsChild(flyer));
    gcNPCFlyingController bird;
    bird.SetName("bird");
    Save("objects", "npc-flying-controller", AsChild(bird));
    gcProjectileController shot;
    shot.SetName("shot");
    Save("objects", "projectile-controller", AsChild(shot));
}

// The statistics files, as the saves target reads them.
void StatisticsFiles() {
    fuzz::StatisticsFixture statistics;
    statistics.saves.table.GetColumn(2)->SetFloat(3, -2.5f);
    Save("saves", "statistics-text", WriteStatisticsText(statistics.externals));
    // The score file has a fixed size. The writer reports false when the table needs more than
    // that, which marks the run as failed.
    uint8_t block[kScoreFileBytes];
    if (!WriteScoreBlock(statistics.saves.table, block)) {
        std::fprintf(stderr, "fuzz_seeds: the score table does not fit\n");
        failed = true;
    }
    Save("saves", "score-block", block, sizeof(block));
}

void XmlScripts() {
    // One operation to a line: a letter, then the path, then a tab and a value where the operation
    // takes one. Besides plain names the paths use an index, an attribute after @, and a filter
    // whose value contains quoted entities; the last line has a tab with an empty value behind it.
    Save("xml", "stats",
         std::string("Sstats.player[2].score@best\t1200\n"
                     "Gstats.player[2].score@best\n"
                     "Sstats.entry[@name=\"a &quot;b&quot;\"].count\t3\n"
                     "Cstats.player\n"
                     "Astats.player[2].score@best\n"
                     "Qoptions.video.width\n"
                     "qoptions.audio\n"
                     "soptions.video.width\t\n"));
    // L3 is followed by a path of four names, one more than three, which is both set and read; L-1
    // then stands before another path with an index and an attribute.
    Save("xml", "budget", std::string("L3\nSa.b.c.d\tx\nGa.b.c.d\nL-1\nSa.b[1]@k\tv\n"));
}

// An entity's state walks: the walk's byte (delta 0, checksum 1, full 2;
// 0x10 forced), then what an owner of the resident template writes.
void EntityStates() {
    // The entity's model refers to this scene, so the scene must outlive it; being static, it
    // lasts until the program ends, while owner goes at the end of the function.
    static eScene world;
    std::unique_ptr<gcEntity> owner(fuzz::NewReplicatedEntity(&world));
    // Too large for 16 bits, whose maximum is 65535. Together with the self-reference, the time
    // and the age below, the walks have something other than defaults to write.
    owner->variables[0][1] = 70000.0f;
    owner->relations[0][0] = owner->GetHandle();
    owner->timeSince[0][2] = 99;
    owner->age = 1234;
    // Starts a delayed destruction. The entity remains alive for the walks below, and its state
    // includes that it is about to go.
    owner->Destroy(30);
    const struct {
        const char* name;
        uint32_t mode;
        uint8_t reader;
        bool force;
    } walks[] = {{"delta", gcSyncContext::kDeltaWrite, 0, false},
                 {"delta-forced", gcSyncContext::kDeltaWrite, 0x10, true},
                 {"checksums", gcSyncContext::kChecksumWrite, 1, false},
                 {"full", gcSyncContext::kFullWrite, 0x12, true}};
    for (const auto& walk : walks) {
        uint8_t buffer[1024] = {};
        cBitStream stream(buffer, sizeof buffer);
        // A new context and buffer for each walk, but the same entity, so the walks follow one
        // another on one object in the order of the table.
        gcSyncContext context(walk.mode);
        context.writer = &stream;
        context.force = walk.force ? 1 : 0;
        owner->SyncState(context);
        Bytes input = {walk.reader};
        input.insert(input.end(), buffer, buffer + (stream.position + 7) / 8);
        Save("entitystates", walk.name, input);
    }
}

}  // namespace

// A rigid-body template with a constraint and a motor in its lists, and the
// motor configuration's older versions.
void ConstraintsAndMotors() {
    // Fills both lists of a template, then writes the motor configuration's two older layouts by
    // hand, since the class itself writes just its current one.
    eRigidBodyControllerTemplate rigid;
    auto* motor = new eSimpleMotorConfig;
    motor->velocityMode = 1;
    auto* constraint = new eBodyWorldConstraintConfig;
    constraint->coneEnabled = 1;
    if (rigid.motorList.Resize(2) && rigid.constraintList.Resize(1)) {
        rigid.motorList.SetElement(0, motor);
        rigid.motorList.SetElement(1, new eBodyWorldConstraintConfig);
        rigid.constraintList.SetElement(0, constraint);
        Save("objects", "rigid-body-template-with-motors", AsChild(rigid));
    } else {
        // When the lists could not be sized they never took the two objects over, so they are
        // freed here. In the branch above the lists own them.
        delete motor;
        delete constraint;
    }
    for (uint32_t version = 1; version <= 2; ++version) {
        kit::Bytes bytes;
        // The outer chunk carries the version and stays open; an inner chunk of version 1 with the
        // name is opened and closed inside it, and the numbers follow. Version 2 adds one byte at
        // the end. Close in the last line ends the outer chunk.
        bytes.Open(version).Open(1).Name("fan").Close().F32(0).F32(0).F32(1).F32(45).F32(0.1f).U32(0);
        if (version == 2) bytes.U8(0);
        Save("objects", "simple-motor-config-" + std::to_string(version),
             WithClassId(TypeId::eSimpleMotorConfig, bytes.Close().Get()));
    }
}

// Entity and object values whose optional operands and older forms the
// defaults leave out.
void EntityValues() {
    const auto number = [](float value) {
        auto* made = new gcValNumber;
        made->value = value;
        return made;
    };
    // Sets as many optional parts as there are at once: both bones, one of them without a name,
    // and each numeric operand. Modes that exclude one another in use can still stand side by side
    // in the written form.
    gcValEntityDirection direction;
    direction.towards = gcValEntityDirection::kCamera;
    direction.offsetMode = gcValEntityDirection::kCircleOffset;
    direction.bone.name.SetText("hand");
    direction.bone.number.SetChild(number(2));
    direction.secondBone.number.SetChild(number(1));
    direction.speed.SetChild(number(10));
    direction.gravity.SetChild(number(1));
    direction.offset.SetChild(number(2));
    direction.angle.SetChild(number(45));
    direction.camera.mode = gcDesiredCamera::kViewport1;
    Save("objects", "full-gcValEntityDirection", AsChild(direction));
    gcValEntityDistance distance;
    distance.towards = gcValEntityDistance::kHeightOverNavMesh;
    distance.bone.number.SetChild(number(1));
    distance.secondBone.name.SetText("head");
    Save("objects", "full-gcValEntityDistance", AsChild(distance));
    gcValEntityScreenValue screen;
    screen.speed.SetChild(number(20));
    screen.reserved.SetChild(number(1));
    screen.height.SetChild(number(2));
    Save("objects", "full-gcValEntityScreenValue", AsChild(screen));
    gcValEntitySoundFrequency sound;
    sound.soundIndex.SetChild(number(1));
    Save("objects", "index-gcValEntitySoundFrequency", AsChild(sound));
    gcValEntityIsAttacking attacking;
    attacking.controller.index.SetChild(number(1));
    Save("objects", "index-gcValEntityIsAttacking", AsChild(attacking));
    gcValObjectCompare compare;
    // The two sides are selectors of different classes, so the reader has to create each by its
    // own class id.
    compare.left.Set(new gcDesiredEntity);
    compare.right.Set(new gcDesiredEntityTemplate);
    Save("objects", "both-gcValObjectCompare", AsChild(compare));
    gcValObjectHasRelation relation;
    relation.reference.Set(new gcDesiredEntity);
    relation.validObject = true;
    Save("objects", "entity-gcValObjectHasRelation", AsChild(relation));
    gcValObjectIsValid valid;
    valid.reference.Set(new gcDesiredPath);
    Save("objects", "path-gcValObjectIsValid", AsChild(valid));
    gcValObjectHasCategory category;
    category.reference.Set(new gcDesiredEntityTemplate);
    Save("objects", "template-gcValObjectHasCategory", AsChild(category));
}

// Controller variable and navigation values with their operands and
// references set, and a rigid-body variable of the older chunk.
void MovementValues() {
    const auto number = [](float value) {
        auto* made = new gcValNumber;
        made->value = value;
        return made;
    };
    gcValRigidBodyControllerVariable rigid;
    rigid.variable = 7;
    rigid.part.SetText("hand");
    Save("objects", "part-gcValRigidBodyControllerVariable", AsChild(rigid));
    gcValBipedControllerVariable older;  // the same fields as a version-1 rigid-body chunk
    older.variable = 1;
    // Uses Written and not AsChild, because the chunk has to go under a different class id than
    // the one of the object that wrote it.
    Save("objects", "version1-gcValRigidBodyControllerVariable",
         WithClassId(TypeId::gcValRigidBodyControllerVariable, Written(older)));
    gcValLookAtControllerVariable look;
    look.controller.index.SetChild(number(1));
    Save("objects", "index-gcValLookAtControllerVariable", AsChild(look));
    gcDoQueryNavMesh query;
    // Source and target are selectors of different kinds, an entity and a point; together with the
    // two numbers and the bone name each optional part of the query is present.
    query.source.Set(new gcDesiredEntity);
    query.target.Set(new gcDesiredPoint);
    query.headingOffset.SetChild(number(90));
    query.distance.SetChild(number(4));
    query.sourceBone.SetText("head");
    query.query = gcDoQueryNavMesh::kRandomPositionOverLinks;
    Save("objects", "full-gcDoQueryNavMesh", AsChild(query));
    gcValNavMeshDirection heading;
    heading.destination.Set(new gcDesiredPoint);
    heading.destinationNode.SetText("hip");
    heading.options = 0xF;
    heading.temporary = 4;
    Save("objects", "full-gcValNavMeshDirection", AsChild(heading));
    gcValEntityPathDistance distance;
    distance.choice = gcValEntityPathDistance::kExpression;
    distance.position.SetChild(number(2));
    Save("objects", "expression-gcValEntityPathDistance", AsChild(distance));
}

int main(int argc, char** argv) {
    // Exactly one argument is required. Wrong use gives 2, which keeps it apart from 1 for seeds
    // that could not be made.
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_seeds FOLDER\n");
        return 2;
    }
    root = argv[1];
    // Must come before the first generator: it registers the classes, starts the video device and
    // puts the files in memory, and Scene::Get relies on it.
    fuzz::StartEngine();
    // The generators share the engine, the scene and the memory files. Those that write memory
    // files clear them again before they return. Maps comes late: it registers the kit's classes
    // and creates a game, which the default objects made here should not see.
    EveryClass();
    Residents();
    Textures();
    Materials();
    Meshes();
    Models();
    Heightmaps();
    World();
    StateMachines();
    StringNodes();
    Cinematics();
    DemoData();
    Settings();
    BitStreams();
    Tables();
    AnimationConfigs();
    InterfaceStateBits();
    XmlScripts();
    SaveFiles();
    StatisticsFiles();
    Datagrams();
    GameMessages();
    Sounds();
    States();
    EntityStates();
    Movies();
    Maps();
    ConstraintsAndMotors();
    EntityValues();
    MovementValues();
    Save("dump", "sample", bfdump::MakeSample());
    // Seeds that could be written stay in place even when this returns 1.
    return failed ? 1 : 0;
}
