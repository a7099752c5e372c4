#pragma once
// The intrusive rings of the scene record (rooms, room sets, free volumes):
// circular and doubly linked through two fields of the member, the head held
// by the scene. A member in no ring has both links null.
template <class T, T* T::*Next, T* T::*Previous>
struct eRing {
    static bool IsLinked(const T* item) { return item->*Next != nullptr; }

    // In at the tail, just before the head; nothing when it is in a ring already.
    static void Append(T*& head, T* item) {
        if (IsLinked(item)) return;
        if (head == nullptr) {
            head = item->*Previous = item->*Next = item;
            return;
        }
        item->*Next = head;
        item->*Previous = head->*Previous;
        (head->*Previous)->*Next = item;
        head->*Previous = item;
    }

    // Out of the ring, the head moved on (null for the only member); nothing
    // for a member in no ring.
    static void Remove(T*& head, T* item) {
        if (!IsLinked(item)) return;
        if (item->*Next == item) {
            if (head == item) head = nullptr;
        } else {
            if (head == item) head = item->*Next;
            (item->*Previous)->*Next = item->*Next;
            (item->*Next)->*Previous = item->*Previous;
        }
        item->*Previous = item->*Next = nullptr;
    }

    // Calls visit for each member from the head, the successor taken first.
    template <class Visit>
    static void ForEach(T* head, Visit visit) {
        if (head == nullptr) return;
        T* item = head;
        do {
            T* next = item->*Next;
            visit(item);
            item = next;
        } while (item != nullptr && item != head);
    }
};
