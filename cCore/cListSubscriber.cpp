/*
 * Keeps a view's count, selection and first visible row in step with a list held elsewhere, and
 * links such views into a circular ring. A list passes its ring to one of the Notify functions,
 * which calls the matching handler on the members in turn. Removal depends on the position lookup
 * that concrete subscribers supply, and leaves clamping and scrolling to Select.
 */
#include "cCore/cListSubscriber.h"

#include "cCore/cChunkReader.h"
#include "cCore/cChunkWriter.h"
#include "cCore/cNameKey.h"
#include "cCore/cString.h"
#include "cCore/cTypeTable.h"

BRZ_IMPLEMENT_CLASS(cListSubscriber, cBase, TypeId::cListSubscriber);

void cListSubscriber::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    chunk.End();
}

bool cListSubscriber::Read(cObjectStream& stream, cMemPool*) {
    cChunkReader chunk;
    if (!chunk.BeginVersion(stream, kVersion, "cListSubscriber")) {
        return false;
    }
    return chunk.End();
}

void cListSubscriber::GetDisplayName(char* buffer) const {
    const cType* type = GetType();
    StrCopyN(buffer, type != nullptr ? type->displayName : nullptr, cNameKey::kTextSize);
}

bool cListSubscriber::ReservedSlot13() {
    return false;
}

void cListSubscriber::Activate() {
    active = 1;
}

void cListSubscriber::Deactivate() {
    if (active == 0) return;
    selection = -1;
    firstVisible = -1;
    count = 0;
    active = 0;
}

void cListSubscriber::OnItemAdded(uint32_t) {
    ++count;
    // Only an addition that finds no selection picks row 0; later ones leave the cursor where it
    // is.
    if (selection == -1) {
        selection = 0;
        firstVisible = 0;
    }
}

void cListSubscriber::OnItemRemoved(uint32_t item) {
    const int32_t position = GetItemPosition(item);
    if (position < 0) {
        --count;
        Select(selection);
        return;
    }
    // Moving both indices down keeps the same items on the same rows: with 10 items, 4 rows, first
    // row 3 and selection 5, removing position 1 gives first row 2 and selection 4. If the
    // selected item itself goes, the index stays and names the item after it, or the new last one.
    if (position < firstVisible) --firstVisible;
    --count;
    Select(position < selection ? selection - 1 : selection);
}

void cListSubscriber::OnListCleared() {
    selection = -1;
    firstVisible = -1;
    count = 0;
}

void cListSubscriber::Select(int32_t index) {
    if (count <= 0) {
        selection = -1;
        firstVisible = -1;
        return;
    }
    selection = index < 0 ? 0 : (index > count - 1 ? count - 1 : index);
    // With 10 items, 4 rows and first row 0, selecting 7 gives 4, so rows 4 to 7 show. The second
    // test below pulls the view back when rows would stay empty at the end: 5 items, first row 3
    // and selection 4 give first row 1. A list shorter than the view yields a negative value,
    // raised to 0.
    const int32_t lastShown = selection - visibleRows + 1;  // first row that shows the selection last
    if (selection < firstVisible) {
        firstVisible = selection;
    } else if (selection >= firstVisible + visibleRows || count - firstVisible < visibleRows) {
        firstVisible = lastShown > 0 ? lastShown : 0;
    }
}

void cListSubscriber::JoinRing(cListSubscriber** ring) {
    // There is one pair of links, so a subscriber can be in one ring at a time.
    if (ring == nullptr || IsInRing()) return;
    cListSubscriber* head = *ring;
    if (head == nullptr) {
        ringNext = this;
        ringPrev = this;
        *ring = this;
        return;
    }
    ringNext = head;
    ringPrev = head->ringPrev;
    // The head's ringPrev is still the old tail here; it must be overwritten last.
    head->ringPrev->ringNext = this;
    head->ringPrev = this;
}

void cListSubscriber::LeaveRing(cListSubscriber** ring) {
    if (!IsInRing()) return;
    if (ringNext == this) {
        if (ring != nullptr && *ring == this) *ring = nullptr;
    } else {
        ringPrev->ringNext = ringNext;
        ringNext->ringPrev = ringPrev;
        if (ring != nullptr && *ring == this) *ring = ringNext;
    }
    // Null links make IsInRing false, which allows a later join.
    ringNext = nullptr;
    ringPrev = nullptr;
}

namespace {

// Walks from the head to the member before it as the ring was at the start.
// The next member is taken before each call, so the called one may leave; the
// walk also never makes more calls than the ring had members.
template <class Call>
void NotifyRing(cListSubscriber** ring, Call call) {
    if (ring == nullptr || *ring == nullptr) return;
    // Fixed before the first call, so members that join at the end during the walk are not
    // notified.
    cListSubscriber* const tail = (*ring)->ringPrev;
    int32_t members = 1;
    for (cListSubscriber* s = (*ring)->ringNext; s != *ring; s = s->ringNext) ++members;
    cListSubscriber* subscriber = *ring;
    // The call limit ends the walk when the tail has left during an earlier call and is never met.
    for (int32_t calls = 0; calls < members && subscriber != nullptr; ++calls) {
        cListSubscriber* const next = subscriber->ringNext;
        const bool last = subscriber == tail;
        call(subscriber);
        if (last) break;
        subscriber = next;
    }
}

}  // namespace

void NotifyItemAdded(cListSubscriber** ring, uint32_t item) {
    NotifyRing(ring, [item](cListSubscriber* s) { s->OnItemAdded(item); });
}

void NotifyItemRemoved(cListSubscriber** ring, uint32_t item) {
    NotifyRing(ring, [item](cListSubscriber* s) { s->OnItemRemoved(item); });
}

void NotifyListCleared(cListSubscriber** ring) {
    NotifyRing(ring, [](cListSubscriber* s) { s->OnListCleared(); });
}
