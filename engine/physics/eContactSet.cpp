/*
 * Fills and edits the contacts of one shape pair test. The flip and the byte setters touch just
 * the contacts held when they run, so they belong after the last Append they should cover.
 */
#include "engine/physics/eContactSet.h"

void MakeContactFeatureIds(eContactIdentity& id, uint32_t kindA, uint32_t firstA, uint32_t secondA, uint32_t kindB,
                           uint32_t firstB, uint32_t secondB) {
    id.featureA = MakeFeatureCode(kindA, firstA, secondA);
    id.featureB = MakeFeatureCode(kindB, firstB, secondB);
    for (uint8_t& b : id.partBytes) b = 0;
}

void eContactSet::Append(const eContact& contact) {
    // A full set keeps its first 32 contacts, whatever the depth of the refused one.
    if (count >= kCapacity) return;
    eContact& slot = contacts[count++];
    slot.normal = contact.normal;
    slot.pointA = contact.pointA;
    slot.pointB = contact.pointB;
    slot.depth = contact.depth;
    slot.id = contact.id;
}

void eContactSet::FlipNormals(int32_t first) {
    // A negative first means from the start; a first at or past count changes nothing.
    for (int32_t i = first < 0 ? 0 : first; i < count; ++i) contacts[i].normal.SetNegated(contacts[i].normal);
}

void eContactSet::SetPartBytesA(uint8_t a, uint8_t b) {
    for (int32_t i = 0; i < count; ++i) {
        contacts[i].id.partBytes[0] = a;
        contacts[i].id.partBytes[1] = b;
    }
}

void eContactSet::SetPartBytesB(uint8_t a, uint8_t b) {
    for (int32_t i = 0; i < count; ++i) {
        contacts[i].id.partBytes[2] = a;
        contacts[i].id.partBytes[3] = b;
    }
}

void eContactSet::SetSeparated(const cVector3& axis) {
    separatingAxis = axis;
    separatingAxis.Normalise();
    separated = 1;
}
