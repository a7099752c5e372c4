#include "tools/demodata/FrontEndData.h"

#include "cCore/cMemAllocator.h"
#include "cCore/cMemPool.h"
#include "game/data/gcEnumeration.h"
#include "game/data/gcGameGlobals.h"
#include "game/data/gcMessageHandler.h"
#include "game/data/gcStringTable.h"
#include "game/flow/gcConsoleNodes.h"
#include "game/flow/gcGame.h"
#include "game/flow/gcMap.h"
#include "game/data/gcNamedSet.h"
#include "game/flow/gcMapLoadStatements.h"
#include "game/flow/gcSaveGameNodes.h"
#include "engine/audio_input/eSaveStorage.h"
#include "game/script/gcDoSetValue.h"
#include "game/script/gcDoSwitch.h"
#include "game/script/gcValBinaryOp.h"
#include "game/script/gcValNumber.h"
#include "game/ui/gcValUIWidget.h"
#include "game/script/gcTimer.h"
#include "game/entity/gcValControllerState.h"
#include "game/entity/gcValInputState.h"
#include "game/flow/gcActivationStatements.h"
#include "engine/geometry/eFont.h"
#include "engine/geometry/eSprite.h"
#include "engine/video/eTexture.h"
#include "engine/video/materials/eStandardMtl.h"
#include "game/script/gcEvent.h"
#include "game/ui/gcDoUIShowDialog.h"
#include "game/ui/gcUIButton.h"
#include "game/ui/gcUIDialog.h"
#include "game/ui/gcUIMessages.h"
#include "game/ui/gcUITextControl.h"
#include "game/ui/gcUIWidgetGroup.h"
#include "tools/demodata/DemoWriters.h"
#include "tools/demodata/FightData.h"
#include "tools/demodata/HudData.h"

#include <functional>
#include <string>

namespace demodata {

namespace {

constexpr int32_t kTextCapacity = 32;
// Neighbour directions of the focus model.
constexpr int32_t kUp = 2, kDown = 3;
// The sprites' slots: texture, material, sprite for each of the three colours.
constexpr Slot kFirstSpriteSlot = kFrontEndSlots;
constexpr int32_t kSpriteSlots = 3;
constexpr int32_t kTextureSide = 4;
enum Look : int32_t { kButtonLook = 0, kFocusLook, kCheckedLook, kLookCount };
constexpr uint32_t kLookTexels[kLookCount] = {kButtonTexel, kFocusTexel, kCheckedTexel};
constexpr const char* kLookNames[kLookCount] = {"demo_button", "demo_focus", "demo_checked"};
// The dialogs' offset from the middle of the frame: their controls 10 units
// from its left edge.
constexpr float kDialogOffsetX = kControlWidth / 2.0f + 10.0f - 320.0f;
// A device's idle seconds: the keyboard's and mouse's component, the pads' query.
constexpr int32_t kIdleSecondsComponent = 6, kIdleSecondsQuery = 7;
// The console operation that ends the program.
constexpr uint32_t kRequestExit = 0;

// The string slots: the title, the buttons, the check box.
constexpr int32_t kCheckBoxString = 1 + kMenuButtonCount;

// One solid sprite of the look, its texture and material listed in map and
// written; null when the map has no room or a file was not written.
eSprite* WriteSprite(gcMap& map, Look look) {
    const Slot first = Slot(kFirstSpriteSlot + look * kSpriteSlots);
    const char* name = kLookNames[look];
    auto* texture = ListedObject<eTextureMap>(map, first, name);
    auto* material = ListedObject<eStandardSpriteMtl>(map, Slot(first + 1), name);
    auto* sprite = ListedObject<eSprite>(map, Slot(first + 2), name);
    if (texture == nullptr || material == nullptr || sprite == nullptr) return nullptr;
    texture->format = 2;
    texture->width = texture->height = kTextureSide;
    texture->mipMapped = false;
    material->textures[0] = texture->GetHandle();
    sprite->material = material->GetHandle();
    sprite->size = {kControlWidth, kControlHeight};
    const bool written = SaveTextureFile(*texture, SolidPixels(kTextureSide, kLookTexels[look])) &&
                         material->SaveToFile() && sprite->SaveToFile();
    return written ? sprite : nullptr;
}

// A new control of class T in row of the dialog's one-column root, its text
// the table's string at slot in the game's font, white under focus too; its
// key, 0 when the dialog's table is full or the game has no font.
template <class T>
uint32_t AddControl(gcUIDialog& dialog, int32_t row, const gcStringTable& strings, int32_t slot, T** out) {
    const eFont* font = DemoFont();
    if (font == nullptr) return 0;
    auto* control = new T(&dialog.root);
    dialog.root.InsertIntoCell(row, control, nullptr);
    *out = control;
    control->stringRef = strings.GetStringRef(slot);
    (void)control->text.Resize(kTextCapacity);
    control->font = font->GetHandle();
    control->normalColour = control->highlightedColour = kLabelTexel;
    return dialog.RegisterWidget(control);
}

// The dialog's root of rows x 1, shown and enabled.
bool PrepareRoot(gcUIDialog& dialog, int32_t rows) {
    if (!dialog.root.ResizeGrid(rows, 1)) return false;
    dialog.root.SetVisible(true);
    return true;
}

// A new handler of message (an entry of the game's "Events") appended to
// handlers: its script's statements, empty for now; null without the events.
gcStatementList* AddHandler(cBase& owner, cObjectArray& handlers, uint32_t message) {
    const gcGameGlobals* globals = GetGameGlobals();
    const gcEnumeration* events = globals != nullptr ? gcEnumeration::Cast(globals->eventsEnumeration.Get()) : nullptr;
    const uint32_t at = handlers.GetCount();
    if (events == nullptr || !handlers.Resize(at + 1)) return nullptr;
    auto* handler = new gcMessageHandler(&owner);
    handler->message = events->GetEntryRef(int32_t(message));
    handler->kind = gcMessageHandler::kRunScript;
    auto* script = new gcEvent(handler);
    handler->script.Set(script);
    handlers.SetElement(at, handler);
    return &script->list;
}

// Appends the statement that shows dialog on the current interface (the
// full-screen one outside an interface's handler), focus on its default
// widget; without a dialog the statement hides the one whose handler runs it.
void AppendShowDialog(gcStatementList& list, const gcUIDialog* dialog) {
    auto* statement = new gcDoUIShowDialog(list.owner);
    if (dialog != nullptr) {
        statement->dialog.selector.kind = gcDesiredObjectHelper::kExplicit;
        statement->dialog.selector.object = dialog->GetHandle();
    } else {
        statement->dialog.selector.kind = gcDesiredObjectHelper::kInitiator;
        statement->flags &= ~gcDoUIShowDialog::kShow;
    }
    list.Append(statement);
}

// The statements fill each of the two handlers of a press of the control:
// accepted (Return, keypad Enter, the pad's accept) and clicked (the mouse's
// first button let go over it).
bool OnPress(gcUIControl& control, const std::function<void(gcStatementList&)>& fill) {
    for (uint32_t message : {gcUIMessage::kAccept, gcUIMessage::kButtonReleased[0]}) {
        gcStatementList* list = AddHandler(control, control.handlers, message);
        if (list == nullptr) return false;
        fill(*list);
    }
    return true;
}

// "Options" opens the options dialog over the menu, and its back (Escape,
// the pad's back control) closes it; "Quit" ends the program as closing
// its window does.
bool WireMenuButtons(gcUIButton& options, gcUIButton& quit, gcUIDialog& optionsDialog) {
    gcStatementList* close = AddHandler(optionsDialog, optionsDialog.handlers, gcUIMessage::kBack);
    if (close == nullptr) return false;
    AppendShowDialog(*close, nullptr);
    return OnPress(options, [&](gcStatementList& list) { AppendShowDialog(list, &optionsDialog); }) &&
           OnPress(quit, [](gcStatementList& list) {
               auto* request = new gcDoConsoleOp(list.owner);
               request->operation = kRequestExit;
               list.Append(request);
           });
}

gcDoSaveGameOp* SaveGameOp(cBase* owner, gcDoSaveGameOp::Operation operation) {
    auto* statement = new gcDoSaveGameOp(owner);
    statement->operation = operation;
    return statement;
}

// The health bars' setting of the current profile.
gcValGameSetting* HealthBars(cBase* owner, const gcEnumerationEntryRef& entry) {
    auto* setting = new gcValGameSetting(owner);
    setting->entry.entry = entry;
    return setting;
}

gcDoSetValue* Assignment(cBase* owner, gcExpression* target, gcExpression* value) {
    auto* statement = new gcDoSetValue(owner);
    statement->SetChild(0, target);
    statement->SetChild(1, value);
    return statement;
}

// The options enumeration's one entry, from the current game.
gcEnumerationEntryRef HealthBarsEntry() {
    gcGame* game = GetCurrentGame();
    const gcEnumeration* options = game != nullptr ? ListedMember<gcEnumeration>(*game, kOptionsEnumeration) : nullptr;
    return options != nullptr ? options->GetEntryRef(0) : gcEnumerationEntryRef{};
}

// The check box shows the setting as it is shown with the options dialog;
// pressing it turns the setting over, shows it and stores the profile.
bool WireCheckBox(gcUICheckBox& box) {
    const gcEnumerationEntryRef entry = HealthBarsEntry();
    if (entry.key == 0) return false;
    // The box whose handler runs.
    const auto checked = [](cBase* owner) { return new gcValUIChecked(owner); };
    gcStatementList* shown = AddHandler(box, box.handlers, gcUIMessage::kShown);
    if (shown == nullptr) return false;
    shown->Append(Assignment(shown->owner, checked(shown->owner), HealthBars(shown->owner, entry)));
    return OnPress(box, [&](gcStatementList& list) {
        auto* flipped = new gcValBinaryOp(list.owner);
        flipped->operation = gcValBinaryOp::kSubtract;
        flipped->SetChild(0, Number(flipped, 1.0f));
        flipped->SetChild(1, HealthBars(flipped, entry));
        list.Append(Assignment(list.owner, HealthBars(list.owner, entry), flipped));
        list.Append(Assignment(list.owner, checked(list.owner), HealthBars(list.owner, entry)));
        list.Append(SaveGameOp(list.owner, gcDoSaveGameOp::kSaveProfileOverwrite));
    });
}

// A control that takes focus, drawn with the button's sprite, the focus's
// under focus or the pointer.
void MakeFocusable(gcUIControl& control, eSprite* const (&looks)[kLookCount]) {
    control.flags |= gcUIWidget::kCanFocus;
    control.sprites[gcUIControl::kNormal] = looks[kButtonLook]->GetHandle();
    control.sprites[gcUIControl::kHighlighted] = looks[kFocusLook]->GetHandle();
}

bool WriteMenu(gcUIDialog& menu, gcUIDialog& options, const gcStringTable& strings,
               eSprite* const (&looks)[kLookCount]) {
    if (!PrepareRoot(menu, 1 + kMenuButtonCount)) return false;
    menu.offset[0] = kDialogOffsetX;
    // Not modal: the map's timers (the attract mode's) run on under the menu.
    menu.flags &= ~gcUIDialog::kModal;
    gcUITextControl* title = nullptr;
    if (AddControl(menu, 0, strings, 0, &title) == 0) return false;
    uint32_t keys[kMenuButtonCount] = {};
    gcUIButton* buttons[kMenuButtonCount] = {};
    for (int32_t i = 0; i < kMenuButtonCount; ++i) {
        keys[i] = AddControl(menu, 1 + i, strings, 1 + i, &buttons[i]);
        if (keys[i] == 0) return false;
        MakeFocusable(*buttons[i], looks);
    }
    // Up and down move between the buttons, each end wrapping to the other.
    for (int32_t i = 0; i < kMenuButtonCount; ++i) {
        buttons[i]->neighbours[kUp].key = keys[(i + kMenuButtonCount - 1) % kMenuButtonCount];
        buttons[i]->neighbours[kDown].key = keys[(i + 1) % kMenuButtonCount];
    }
    menu.defaultFocus = keys[0];
    gcGame* game = GetCurrentGame();
    bool started = game != nullptr;
    for (int32_t i = 0; i < 2 && started; ++i) {
        const float mode = i == 0 ? 1.0f : 0.0f;  // "Fight", then "Watch"
        started = OnPress(*buttons[i], [&](gcStatementList& list) { started = started && AppendModeStart(list, *game, mode); });
    }
    return started && WireMenuButtons(*buttons[kOptionsButton], *buttons[kQuitButton], options);
}

// Each frame the attract timer runs: when the keyboard, the mouse or a pad
// changed this frame (the least of their idle times is 0), it counts again
// from 0, so the attract mode waits while someone uses the menu.
void RestartOnInput(gcTimer& attract) {
    gcStatementList& list = attract.onUpdated.list;
    auto* branch = new gcDoSwitch(list.owner);
    auto* least = new gcValBinaryOp(branch);
    least->operation = gcValBinaryOp::kMinimum;
    auto* keyboard = new gcValKeyboardState(least);
    keyboard->component = kIdleSecondsComponent;
    auto* devices = new gcValBinaryOp(least);
    devices->operation = gcValBinaryOp::kMinimum;
    auto* mouse = new gcValMouseState(devices);
    mouse->component = kIdleSecondsComponent;
    auto* pads = new gcValControllerState(devices);
    pads->source = gcValControllerState::kAll;
    pads->query = kIdleSecondsQuery;
    devices->SetChild(0, mouse);
    devices->SetChild(1, pads);
    least->SetChild(0, keyboard);
    least->SetChild(1, devices);
    branch->value.SetChild(least);
    auto* input = new gcDoSwitchCase(branch);
    input->SetChild(0, Number(input, 0.0f));
    auto* restart = new gcDoTimerActivate(input);
    restart->timer.selector.kind = gcDesiredObjectHelper::kExplicit;
    restart->timer.selector.object = attract.GetHandle();
    restart->reset = 1;
    input->body.Append(restart);
    branch->cases.Append(input);
    list.Append(branch);
}

}  // namespace

bool MakeWriterGlobals() {
    if (GetGameGlobals() != nullptr) return true;
    // A pool of their own each time: deleted globals leave their room used,
    // so writes repeated in one process would fill a single pool. The last
    // pool stays to the process's end, past static destruction: objects made
    // in it may still be released then.
    static cStaticMemPool* pool = nullptr;
    delete pool;
    pool = new cStaticMemPool("DemoGlobals", 16384 * kMemoryScale, 0);
    return CreateGameGlobals(pool) != nullptr;
}

bool WriteProfileSettings(gcGame& game, std::string* error) {
    auto* options = ListedObject<gcEnumeration>(game, kOptionsEnumeration, kOptionsEnumerationName);
    gcGameSettings& settings = game.settings;
    cMemPool* pool = cMemPool::FindOwner(&game);
    auto* set = new gcFloatSet(&settings);
    const uint32_t at = settings.floatSetsA.GetCount();
    if (options == nullptr || !settings.floatSetsA.Resize(at + 1) || !set->values.Resize(1) ||
        !settings.profiles.Resize(1, nullptr)) {
        delete set;
        *error = "the game has no room for the profile's settings";
        return false;
    }
    auto* entry = new gcEnumerationEntry(options);
    entry->SetName(kHealthBarsEntry);
    options->AddEntry(entry);
    set->enumeration = options->GetHandle();
    set->values[0] = kHealthBarsDefault;
    settings.floatSetsA.SetElement(at, set);
    settings.Initialise(pool, 0);
    if (!options->SaveToFile()) {
        *error = "writing the options enumeration failed";
        return false;
    }
    // As the game starts: the profile's file read; without a save folder the
    // folder is made (the load then finds no file and the defaults stay).
    gcStatementList& started = game.GetEvent(gcGame::OnGameStarted).list;
    started.Append(SaveGameOp(started.owner, gcDoSaveGameOp::kLoadProfile));
    auto* missing = new gcValMemCardStatus(started.owner);
    missing->queryKind = 0;
    missing->statusCode = kSaveStatusNoRoot;
    auto* branch = new gcDoSwitch(started.owner);
    branch->value.SetChild(missing);
    auto* noRoot = new gcDoSwitchCase(branch);
    noRoot->SetChild(0, Number(noRoot, 1.0f));
    noRoot->body.Append(SaveGameOp(noRoot, gcDoSaveGameOp::kFormat));
    branch->cases.Append(noRoot);
    started.Append(branch);
    return true;
}

gcStringTable* WriteFrontEndStrings(gcGame& game, std::string* error) {
    auto* strings = ListedObject<gcStringTable>(game, kFrontEndStrings, "demo_strings");
    if (WriteDemoFont(game) == nullptr) {
        *error = "writing demo_font failed";
        return nullptr;
    }
    bool ok = strings != nullptr && strings->SetStringText(0, kMenuTitle) != 0 &&
              strings->SetStringText(kCheckBoxString, kOptionsCheckBox) != 0;
    for (int32_t i = 0; ok && i < kMenuButtonCount; ++i) ok = strings->SetStringText(1 + i, kMenuButtons[i]) != 0;
    if (!ok || !strings->SaveToFile()) {
        *error = "writing the front end's strings failed";
        return nullptr;
    }
    return strings;
}

bool WriteFrontEnd(gcMap& map, const gcStringTable& strings, std::string* error) {
    eSprite* looks[kLookCount] = {};
    for (int32_t look = 0; look < kLookCount; ++look) {
        if ((looks[look] = WriteSprite(map, Look(look))) == nullptr) {
            *error = std::string("writing the sprite ") + kLookNames[look] + " failed";
            return false;
        }
    }
    auto* menu = ListedObject<gcUIDialog>(map, kMenuDialog, "demo_menu");
    auto* options = ListedObject<gcUIDialog>(map, kOptionsDialog, "demo_options");
    gcUICheckBox* box = nullptr;
    if (menu == nullptr || options == nullptr || !WriteMenu(*menu, *options, strings, looks) ||
        !PrepareRoot(*options, 1) ||
        (options->defaultFocus = AddControl(*options, 0, strings, kCheckBoxString, &box)) == 0) {
        *error = "the front end's dialogs have no room";
        return false;
    }
    options->offset[0] = kDialogOffsetX;
    MakeFocusable(*box, looks);
    box->checkedSprites[gcUIControl::kNormal] = box->checkedSprites[gcUIControl::kHighlighted] =
        looks[kCheckedLook]->GetHandle();
    if (!WireCheckBox(*box)) {
        *error = "the options' check box has no profile setting";
        return false;
    }
    auto* attract = ListedObject<gcTimer>(map, kAttractTimer, "demo_attract");
    if (attract == nullptr) {
        *error = "the map has no room for the attract timer";
        return false;
    }
    attract->timerFlags = gcTimer::kStartsWithRegion;
    attract->duration = kAttractTicks;
    RestartOnInput(*attract);
    auto* watch = new gcDoLoadMap(attract->onCompleted.list.owner);
    watch->operation = gcDoLoadMap::kLoadAndEnd;
    watch->mapId = IdOf(kArenaMap);
    attract->onCompleted.list.Append(watch);
    // The menu shows as the map starts.
    AppendShowDialog(map.events[gcMap::OnMapStarted].list, menu);
    if (!menu->SaveToFile() || !options->SaveToFile()) {
        *error = "writing the front end's dialogs failed";
        return false;
    }
    return true;
}

}  // namespace demodata
