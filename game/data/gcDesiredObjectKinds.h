/*
 * Supplies gcDesiredObjectT with one set of constants per target class and derives a final class
 * from each instantiation. The constants act at three moments: kDefaultKind in the constructor,
 * kVersion when the outer chunk is written or read, and kTargetTypeId whenever the target class is
 * looked up. Targets are named by id alone, so the headers of the target classes are not needed
 * here. A new kind takes a helper, a class below it and a registration line in the .cpp file.
 */
#pragma once
// The plain reference kinds: a relationship part and the general selector,
// differing only in their target class, chunk version and first selector
// kind. The dialog kind also finds a dialog through a widget.
#include "cCore/cTypeTable.h"
#include "game/data/gcDesiredObject.h"

#include <cstdint>

// Holds constants only. gcDesiredObjectT reads them through its Resolver parameter, so the three
// names must be the same in every helper.
struct gcDesiredCustomAnimationHelper {
    static constexpr uint32_t kTargetTypeId = TypeId::gcEntityCustomAnimation;
    // Read accepts exactly this version, so raising it makes references stored as version 2 fail
    // to load unless the reading code learns to take them.
    static constexpr uint32_t kVersion = 2;
    // Kind 7 is the explicit object: a new reference depends on the handle in its selector, not on
    // a role of the running event.
    static constexpr uint32_t kDefaultKind = 7;
};

struct gcDesiredCustomAttackHelper {
    static constexpr uint32_t kTargetTypeId = TypeId::gcEntityCustomAttack;
    static constexpr uint32_t kVersion = 2;
    static constexpr uint32_t kDefaultKind = 7;
};

struct gcDesiredEnumerationHelper {
    // Looked up on each use. While the class is not registered the lookup gives null, and no
    // object matches a null class.
    static constexpr uint32_t kTargetTypeId = TypeId::gcEnumeration;
    static constexpr uint32_t kVersion = 1;
    static constexpr uint32_t kDefaultKind = 7;
};

struct gcDesiredPathHelper {
    static constexpr uint32_t kTargetTypeId = TypeId::ePath;
    static constexpr uint32_t kVersion = 1;
    static constexpr uint32_t kDefaultKind = 7;
};

struct gcDesiredPointHelper {
    static constexpr uint32_t kTargetTypeId = TypeId::ePoint;
    static constexpr uint32_t kVersion = 1;
    static constexpr uint32_t kDefaultKind = 7;
};

struct gcDesiredPortalHelper {
    static constexpr uint32_t kTargetTypeId = TypeId::ePortal;
    static constexpr uint32_t kVersion = 1;
    static constexpr uint32_t kDefaultKind = 7;
};

struct gcDesiredSkinHelper {
    static constexpr uint32_t kTargetTypeId = TypeId::eSkin;
    static constexpr uint32_t kVersion = 2;
    // Kind 1 is the initiator, so a new skin reference follows the running event instead of a
    // stored handle. Reading a stored reference replaces this start value.
    static constexpr uint32_t kDefaultKind = 1;
};

struct gcDesiredSoundDataHelper {
    static constexpr uint32_t kTargetTypeId = TypeId::eSoundData;
    static constexpr uint32_t kVersion = 1;
    static constexpr uint32_t kDefaultKind = 7;
};

struct gcDesiredSpriteHelper {
    static constexpr uint32_t kTargetTypeId = TypeId::eSprite;
    static constexpr uint32_t kVersion = 1;
    static constexpr uint32_t kDefaultKind = 7;
};

struct gcDesiredStringTableHelper {
    // The target is a whole table; gcDesiredString is the reference that resolves to a single
    // string.
    static constexpr uint32_t kTargetTypeId = TypeId::gcStringTable;
    static constexpr uint32_t kVersion = 1;
    static constexpr uint32_t kDefaultKind = 1;
};

struct gcDesiredTableTemplateHelper {
    static constexpr uint32_t kTargetTypeId = TypeId::gcTableTemplate;
    static constexpr uint32_t kVersion = 1;
    static constexpr uint32_t kDefaultKind = 1;
};

struct gcDesiredTimerHelper {
    static constexpr uint32_t kTargetTypeId = TypeId::gcTimer;
    // The version of the outer chunk only; the relationship and selector chunks inside it carry
    // their own, 1 and 3.
    static constexpr uint32_t kVersion = 2;
    static constexpr uint32_t kDefaultKind = 1;
};

struct gcDesiredTriggerHelper {
    static constexpr uint32_t kTargetTypeId = TypeId::gcTrigger;
    static constexpr uint32_t kVersion = 2;
    static constexpr uint32_t kDefaultKind = 1;
};

struct gcDesiredUIDialogHelper {
    static constexpr uint32_t kTargetTypeId = TypeId::gcUIDialog;
    static constexpr uint32_t kVersion = 1;
    // Kind 1 is also the one kind for which FindDialog accepts a widget in place of a dialog.
    static constexpr uint32_t kDefaultKind = 1;
};

class gcDesiredCustomAnimation final : public gcDesiredObjectT<gcDesiredCustomAnimationHelper> {
public:
    // The base's name without arguments means the instantiation this class derives from. Its
    // constructor body runs after the member defaults, so the helper's kind wins over the one set
    // in gcDesiredObjectHelper.
    explicit gcDesiredCustomAnimation(cBase* owner = nullptr) : gcDesiredObjectT(owner) {}
    BRZ_DECLARE_CLASS(gcDesiredCustomAnimation);
};

class gcDesiredCustomAttack final : public gcDesiredObjectT<gcDesiredCustomAttackHelper> {
public:
    explicit gcDesiredCustomAttack(cBase* owner = nullptr) : gcDesiredObjectT(owner) {}
    BRZ_DECLARE_CLASS(gcDesiredCustomAttack);
};

class gcDesiredEnumeration final : public gcDesiredObjectT<gcDesiredEnumerationHelper> {
public:
    explicit gcDesiredEnumeration(cBase* owner = nullptr) : gcDesiredObjectT(owner) {}
    BRZ_DECLARE_CLASS(gcDesiredEnumeration);
};

class gcDesiredPath final : public gcDesiredObjectT<gcDesiredPathHelper> {
public:
    explicit gcDesiredPath(cBase* owner = nullptr) : gcDesiredObjectT(owner) {}
    BRZ_DECLARE_CLASS(gcDesiredPath);
};

class gcDesiredPoint final : public gcDesiredObjectT<gcDesiredPointHelper> {
public:
    explicit gcDesiredPoint(cBase* owner = nullptr) : gcDesiredObjectT(owner) {}
    BRZ_DECLARE_CLASS(gcDesiredPoint);
};

class gcDesiredPortal final : public gcDesiredObjectT<gcDesiredPortalHelper> {
public:
    explicit gcDesiredPortal(cBase* owner = nullptr) : gcDesiredObjectT(owner) {}
    BRZ_DECLARE_CLASS(gcDesiredPortal);
};

// A new skin reference written at once gives an outer chunk of version 2, holding the relationship
// chunk of version 1 and a selector chunk of version 3 with kind 1.
class gcDesiredSkin final : public gcDesiredObjectT<gcDesiredSkinHelper> {
public:
    explicit gcDesiredSkin(cBase* owner = nullptr) : gcDesiredObjectT(owner) {}
    BRZ_DECLARE_CLASS(gcDesiredSkin);
};

class gcDesiredSoundData final : public gcDesiredObjectT<gcDesiredSoundDataHelper> {
public:
    explicit gcDesiredSoundData(cBase* owner = nullptr) : gcDesiredObjectT(owner) {}
    BRZ_DECLARE_CLASS(gcDesiredSoundData);
};

class gcDesiredSprite final : public gcDesiredObjectT<gcDesiredSpriteHelper> {
public:
    explicit gcDesiredSprite(cBase* owner = nullptr) : gcDesiredObjectT(owner) {}
    BRZ_DECLARE_CLASS(gcDesiredSprite);
};

class gcDesiredStringTable final : public gcDesiredObjectT<gcDesiredStringTableHelper> {
public:
    explicit gcDesiredStringTable(cBase* owner = nullptr) : gcDesiredObjectT(owner) {}
    BRZ_DECLARE_CLASS(gcDesiredStringTable);
};

class gcDesiredTableTemplate final : public gcDesiredObjectT<gcDesiredTableTemplateHelper> {
public:
    explicit gcDesiredTableTemplate(cBase* owner = nullptr) : gcDesiredObjectT(owner) {}
    BRZ_DECLARE_CLASS(gcDesiredTableTemplate);
};

class gcDesiredTimer final : public gcDesiredObjectT<gcDesiredTimerHelper> {
public:
    explicit gcDesiredTimer(cBase* owner = nullptr) : gcDesiredObjectT(owner) {}
    BRZ_DECLARE_CLASS(gcDesiredTimer);
};

// CopyFrom takes only a reference of the same class, so a trigger reference cannot be filled from
// a timer reference, although their helpers differ in nothing but the target class.
class gcDesiredTrigger final : public gcDesiredObjectT<gcDesiredTriggerHelper> {
public:
    explicit gcDesiredTrigger(cBase* owner = nullptr) : gcDesiredObjectT(owner) {}
    BRZ_DECLARE_CLASS(gcDesiredTrigger);
};

// FindDialog is not virtual: code that holds only a gcDesiredObject reaches FindTarget, which does
// not go from a widget to its dialog.
class gcDesiredUIDialog final : public gcDesiredObjectT<gcDesiredUIDialogHelper> {
public:
    explicit gcDesiredUIDialog(cBase* owner = nullptr) : gcDesiredObjectT(owner) {}
    BRZ_DECLARE_CLASS(gcDesiredUIDialog);
    // The relationship's dialog; kind 1: the initiator when it is a dialog,
    // or the dialog of the initiator when it is a widget; other kinds the
    // selected object when it is a dialog.
    cBase* FindDialog(uint32_t word);
};
