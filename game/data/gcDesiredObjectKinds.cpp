/*
 * Registers the plain reference classes and implements the dialog reference's wider search, which
 * takes a relationship's answer first and otherwise turns the selected event object into a dialog.
 */
#include "game/data/gcDesiredObjectKinds.h"

#include "game/data/gcDataServices.h"

// The registered parent is gcDesiredObject, not the C++ base gcDesiredObjectT, which declares no
// class of its own.
BRZ_IMPLEMENT_CLASS(gcDesiredCustomAnimation, gcDesiredObject, TypeId::gcDesiredCustomAnimation);
BRZ_IMPLEMENT_CLASS(gcDesiredCustomAttack, gcDesiredObject, TypeId::gcDesiredCustomAttack);
BRZ_IMPLEMENT_CLASS(gcDesiredEnumeration, gcDesiredObject, TypeId::gcDesiredEnumeration);
BRZ_IMPLEMENT_CLASS(gcDesiredPath, gcDesiredObject, TypeId::gcDesiredPath);
BRZ_IMPLEMENT_CLASS(gcDesiredPoint, gcDesiredObject, TypeId::gcDesiredPoint);
BRZ_IMPLEMENT_CLASS(gcDesiredPortal, gcDesiredObject, TypeId::gcDesiredPortal);
BRZ_IMPLEMENT_CLASS(gcDesiredSkin, gcDesiredObject, TypeId::gcDesiredSkin);
BRZ_IMPLEMENT_CLASS(gcDesiredSoundData, gcDesiredObject, TypeId::gcDesiredSoundData);
BRZ_IMPLEMENT_CLASS(gcDesiredSprite, gcDesiredObject, TypeId::gcDesiredSprite);
BRZ_IMPLEMENT_CLASS(gcDesiredStringTable, gcDesiredObject, TypeId::gcDesiredStringTable);
BRZ_IMPLEMENT_CLASS(gcDesiredTableTemplate, gcDesiredObject, TypeId::gcDesiredTableTemplate);
BRZ_IMPLEMENT_CLASS(gcDesiredTimer, gcDesiredObject, TypeId::gcDesiredTimer);
BRZ_IMPLEMENT_CLASS(gcDesiredTrigger, gcDesiredObject, TypeId::gcDesiredTrigger);
BRZ_IMPLEMENT_CLASS(gcDesiredUIDialog, gcDesiredObject, TypeId::gcDesiredUIDialog);

cBase* gcDesiredUIDialog::FindDialog(uint32_t word) {
    const cType* dialogType = GetTargetType();
    if (gcObjectRelationship* part = GetRelationship()) {
        // GetTarget already filters by class, and its null is final: the selector is not tried
        // after it.
        return part->GetTarget(word, dialogType);
    }
    cBase* object = selector.GetSelectedObject();
    // Only kind 1 goes from a widget to its dialog; a participant of kind 2 that is a widget but
    // no dialog gives null.
    if (selector.kind == gcDesiredObjectHelper::kInitiator && IsOfType(object, cType::Find(TypeId::gcUIWidget))) {
        object = gcInterfaceServices::WidgetDialog(object);
    }
    return IsOfType(object, dialogType) ? object : nullptr;
}
