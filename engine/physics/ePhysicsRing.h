#pragma once
// The intrusive rings of the physics (node bodies, pair lists, controllers,
// constraints): the world's rings, with a walk that tolerates members joining
// while it runs and a stable sort.
#include "engine/world/eRing.h"

template <class T, T* T::*Next, T* T::*Previous>
struct ePhysicsRing : eRing<T, Next, Previous> {
    // Visits every member present when the walk starts, once, from the head
    // to the member that was last then; members appended meanwhile are left
    // for the next walk. The successor is taken before each visit.
    template <class Visit>
    static void ForEachPresent(T* head, Visit visit) {
        if (head == nullptr) return;
        T* last = head->*Previous;
        T* item = head;
        for (;;) {
            T* next = item->*Next;
            const bool wasLast = item == last;
            visit(item);
            if (wasLast || next == nullptr) return;
            item = next;
        }
    }

    // A stable bottom-up merge sort of the ring by less(a, b); the new head.
    template <class Less>
    static T* Sort(T* head, Less less) {
        if (head == nullptr) return nullptr;
        (head->*Previous)->*Next = nullptr;  // a chain through Next
        for (int width = 1;; width *= 2) {
            T* rest = head;
            T* tail = nullptr;
            head = nullptr;
            int merges = 0;
            while (rest != nullptr) {
                ++merges;
                T* left = rest;
                T* right = rest;
                int leftSize = 0;
                while (leftSize < width && right != nullptr) {
                    right = right->*Next;
                    ++leftSize;
                }
                int rightSize = width;
                while (leftSize > 0 || (rightSize > 0 && right != nullptr)) {
                    T* taken;
                    if (leftSize == 0 || (rightSize > 0 && right != nullptr && less(*right, *left))) {
                        taken = right;
                        right = right->*Next;
                        --rightSize;
                    } else {
                        taken = left;
                        left = left->*Next;
                        --leftSize;
                    }
                    if (tail == nullptr) head = taken;
                    else tail->*Next = taken;
                    tail = taken;
                }
                rest = right;
            }
            tail->*Next = nullptr;
            if (merges <= 1) break;
        }
        T* previous = nullptr;
        T* item = head;
        for (; item != nullptr; item = item->*Next) {
            item->*Previous = previous;
            previous = item;
        }
        previous->*Next = head;
        head->*Previous = previous;
        return head;
    }
};
