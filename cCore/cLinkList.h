#pragma once
// An intrusive ring: nodes carry their own previous and next links and form a
// circular ring; the list holds the head. A node in no ring has both links
// null. No lock: each ring is used by one thread.
#include <cstdint>

struct cLinkNode {
    cLinkNode* previous = nullptr;
    cLinkNode* next = nullptr;
};

class cLinkList {
public:
    cLinkNode* head = nullptr;

    bool IsEmpty() const { return head == nullptr; }
    // The former head, unlinked with both links null; null for an empty list.
    cLinkNode* PopHead();
    // Links node in as the last node, just before the head. The node's own
    // links are not checked first.
    cLinkNode* Append(cLinkNode* node);
    // Takes node out of the ring with both links null; nothing for null or a
    // node with a null link.
    void Remove(cLinkNode* node);

    // Bottom-up merge sort of the ring from head through its next links, with
    // no memory of its own; order(a, b) < 0 keeps a first, otherwise b comes
    // first (equal nodes: the later run's first). Returns the new head.
    template <class Order>
    static cLinkNode* MergeSort(cLinkNode* head, Order order);
};

template <class Order>
cLinkNode* cLinkList::MergeSort(cLinkNode* head, Order order) {
    if (head == nullptr) {
        return nullptr;
    }
    for (int64_t width = 1;; width *= 2) {
        cLinkNode* oldHead = head;
        cLinkNode* p = head;
        cLinkNode* first = nullptr;
        cLinkNode* last = nullptr;
        int merges = 0;
        // Steps a run on by one node; the run ends at the old head or a null link.
        auto step = [oldHead](cLinkNode* node) { return node->next == oldHead ? nullptr : node->next; };
        while (p != nullptr) {
            ++merges;
            cLinkNode* q = p;
            int64_t firstSize = 0;
            for (int64_t i = 0; i < width && q != nullptr; ++i) {
                ++firstSize;
                q = step(q);
            }
            int64_t secondSize = width;
            while (firstSize > 0 || (secondSize > 0 && q != nullptr)) {
                cLinkNode* taken;
                if (firstSize == 0) {
                    taken = q;
                    q = step(q);
                    --secondSize;
                } else if (secondSize == 0 || q == nullptr || order(p, q) < 0) {
                    taken = p;
                    p = step(p);
                    --firstSize;
                } else {
                    taken = q;
                    q = step(q);
                    --secondSize;
                }
                if (last != nullptr) {
                    last->next = taken;
                } else {
                    first = taken;
                }
                taken->previous = last;
                last = taken;
            }
            p = q;
        }
        last->next = first;
        first->previous = last;
        if (merges <= 1) {
            return first;
        }
        head = first;
    }
}
