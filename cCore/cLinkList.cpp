/*
 * Adds and removes nodes of a circular ring in constant time; both ways of removal null the node's
 * links, which is how Remove recognises a node that is in no ring.
 */
#include "cCore/cLinkList.h"

cLinkNode* cLinkList::PopHead() {
    cLinkNode* node = head;
    if (node == nullptr) {
        return nullptr;
    }
    if (node->previous != nullptr && node->next != nullptr) {
        head = node->next;
        node->previous->next = node->next;
        node->next->previous = node->previous;
        // A lone node is its own next, so the head still points at it after the step and the list
        // is now empty.
        if (head == node) {
            head = nullptr;
        }
    }
    node->previous = nullptr;
    node->next = nullptr;
    return node;
}

cLinkNode* cLinkList::Append(cLinkNode* node) {
    if (head == nullptr) {
        head = node;
        node->previous = node;
        node->next = node;
        return node;
    }
    // The ring is circular, so the tail is found without a walk.
    cLinkNode* tail = head->previous;
    node->previous = tail;
    node->next = head;
    tail->next = node;
    head->previous = node;
    return node;
}

void cLinkList::Remove(cLinkNode* node) {
    if (node == nullptr || node->previous == nullptr || node->next == nullptr) {
        return;
    }
    if (head == node) {
        head = node->next;
    }
    node->previous->next = node->next;
    node->next->previous = node->previous;
    node->previous = nullptr;
    node->next = nullptr;
    if (head == node) {
        head = nullptr;
    }
}
