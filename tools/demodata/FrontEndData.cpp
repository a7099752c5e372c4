#include "tools/demodata/FrontEndData.h"

#include "game/data/gcStringTable.h"
#include "game/flow/gcGame.h"
#include "game/flow/gcMap.h"
#include "game/flow/gcMapLoadStatements.h"
#include "game/script/gcTimer.h"
#include "game/ui/gcDoUIShowDialog.h"
#include "game/ui/gcUIButton.h"
#include "game/ui/gcUIDialog.h"
#include "game/ui/gcUITextControl.h"
#include "game/ui/gcUIWidgetGroup.h"
#include "tools/demodata/DemoWriters.h"
#include "tools/demodata/FightData.h"

#include <string>

namespace demodata {

namespace {

constexpr int32_t kTextCapacity = 32;
// Neighbour directions of the focus model.
constexpr int32_t kUp = 2, kDown = 3;

// The string slots: the title, the buttons, the check box.
constexpr int32_t kCheckBoxString = 1 + kMenuButtonCount;

// A new control of class T in row of the dialog's one-column root, its text
// the table's string at slot; its key, 0 when the dialog's table is full.
template <class T>
uint32_t AddControl(gcUIDialog& dialog, int32_t row, const gcStringTable& strings, int32_t slot, T** out) {
    auto* control = new T(&dialog.root);
    dialog.root.InsertIntoCell(row, control, nullptr);
    *out = control;
    control->stringRef = strings.GetStringRef(slot);
    (void)control->text.Resize(kTextCapacity);
    return dialog.RegisterWidget(control);
}

// The dialog's root of rows x 1, shown and enabled.
bool PrepareRoot(gcUIDialog& dialog, int32_t rows) {
    if (!dialog.root.ResizeGrid(rows, 1)) return false;
    dialog.root.SetVisible(true);
    return true;
}

bool WriteMenu(gcUIDialog& menu, const gcStringTable& strings) {
    if (!PrepareRoot(menu, 1 + kMenuButtonCount)) return false;
    gcUITextControl* title = nullptr;
    if (AddControl(menu, 0, strings, 0, &title) == 0) return false;
    uint32_t keys[kMenuButtonCount] = {};
    gcUIButton* buttons[kMenuButtonCount] = {};
    for (int32_t i = 0; i < kMenuButtonCount; ++i) {
        keys[i] = AddControl(menu, 1 + i, strings, 1 + i, &buttons[i]);
        if (keys[i] == 0) return false;
    }
    // Up and down move between the buttons, each end wrapping to the other.
    for (int32_t i = 0; i < kMenuButtonCount; ++i) {
        buttons[i]->neighbours[kUp].key = keys[(i + kMenuButtonCount - 1) % kMenuButtonCount];
        buttons[i]->neighbours[kDown].key = keys[(i + 1) % kMenuButtonCount];
    }
    menu.defaultFocus = keys[0];
    return WireModeButtons(*buttons[0], *buttons[1]);
}

}  // namespace

gcStringTable* WriteFrontEndStrings(gcGame& game, std::string* error) {
    auto* strings = ListedObject<gcStringTable>(game, kFrontEndStrings, "demo_strings");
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
    auto* menu = ListedObject<gcUIDialog>(map, kMenuDialog, "demo_menu");
    auto* options = ListedObject<gcUIDialog>(map, kOptionsDialog, "demo_options");
    gcUICheckBox* box = nullptr;
    if (menu == nullptr || options == nullptr || !WriteMenu(*menu, strings) ||
        !PrepareRoot(*options, 1) ||
        (options->defaultFocus = AddControl(*options, 0, strings, kCheckBoxString, &box)) == 0) {
        *error = "the front end's dialogs have no room";
        return false;
    }
    auto* attract = ListedObject<gcTimer>(map, kAttractTimer, "demo_attract");
    if (attract == nullptr) {
        *error = "the map has no room for the attract timer";
        return false;
    }
    attract->timerFlags = gcTimer::kStartsWithRegion;
    attract->duration = kAttractTicks;
    auto* watch = new gcDoLoadMap(attract->onCompleted.list.owner);
    watch->operation = gcDoLoadMap::kLoadAndEnd;
    watch->mapId = IdOf(kArenaMap);
    attract->onCompleted.list.Append(watch);
    // The menu shows on the full-screen interface as the map starts, focus
    // on its default button; not modal, so the map's timers (the attract
    // mode's) run beneath it.
    menu->flags &= ~gcUIDialog::kModal;
    gcStatementList& started = map.events[gcMap::OnMapStarted].list;
    auto* show = new gcDoUIShowDialog(started.owner);
    show->dialog.selector.kind = gcDesiredObjectHelper::kExplicit;
    show->dialog.selector.object = menu->GetHandle();
    started.Append(show);
    if (!menu->SaveToFile() || !options->SaveToFile()) {
        *error = "writing the front end's dialogs failed";
        return false;
    }
    return true;
}

}  // namespace demodata
