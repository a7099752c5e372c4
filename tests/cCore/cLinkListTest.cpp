/*
 * Exercises a circular, doubly linked list whose links live inside the nodes, and the static merge
 * sort that reorders such a ring. The tests own the nodes and derive them from cLinkNode, so a key
 * and a tag travel with the links. After each change Walk follows the ring from the head, checks
 * both link directions and returns the tags for comparison. The sort knows only nodes, so its
 * result has to be stored back as the list's head.
 */
#include "cCore/cLinkList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {

struct KeyNode : cLinkNode {
    float key = 0.0f;
    int tag = 0;
};

int ByKey(const cLinkNode* a, const cLinkNode* b) {
    float x = static_cast<const KeyNode*>(a)->key;
    float y = static_cast<const KeyNode*>(b)->key;
    // A NaN key makes both comparisons false, so it ties with every other key.
    return x < y ? -1 : (x > y ? 1 : 0);
}

// The ring from head: every node's next and previous agree; the tags in order.
std::vector<int> Walk(cLinkNode* head, size_t expected) {
    // The head must not be null: the loop reads it before testing anything.
    std::vector<int> tags;
    cLinkNode* node = head;
    do {
        EXPECT_EQ(node->next->previous, node);
        tags.push_back(static_cast<KeyNode*>(node)->tag);
        // The size bound ends the loop at expected + 1 tags, so a ring that never returns to the
        // head fails the comparison instead of hanging.
        node = node->next;
    } while (node != head && tags.size() <= expected);
    return tags;
}

}  // namespace

TEST(cLinkList, AppendRemoveAndPopHead) {
    KeyNode a, b, c;
    cLinkList list;
    EXPECT_EQ(list.PopHead(), nullptr);
    EXPECT_EQ(list.Append(&a), &a);
    EXPECT_EQ(a.next, &a);
    EXPECT_EQ(a.previous, &a);
    list.Remove(&a);
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_EQ(a.next, nullptr);
    EXPECT_EQ(a.previous, nullptr);

    a.tag = 1;
    b.tag = 2;
    c.tag = 3;
    list.Append(&a);
    list.Append(&b);
    list.Append(&c);
    EXPECT_EQ(Walk(list.head, 3), (std::vector<int>{1, 2, 3}));

    KeyNode loose;
    list.Remove(&loose);  // null links: nothing changes
    list.Remove(nullptr);
    EXPECT_EQ(Walk(list.head, 3), (std::vector<int>{1, 2, 3}));

    list.Remove(&b);
    EXPECT_EQ(Walk(list.head, 2), (std::vector<int>{1, 3}));
    list.Remove(&a);  // the head moves on
    EXPECT_EQ(list.head, &c);
    EXPECT_EQ(list.PopHead(), &c);  // the only node: the list empties
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_EQ(c.next, nullptr);

    list.Append(&a);
    list.Append(&b);
    EXPECT_EQ(list.PopHead(), &a);
    EXPECT_EQ(list.head, &b);
    EXPECT_EQ(b.next, &b);
}

TEST(cLinkList, MergeSortOfOneAndOfTwoEqualNodes) {
    EXPECT_EQ(cLinkList::MergeSort(nullptr, ByKey), nullptr);
    KeyNode a, b;
    cLinkList list;
    list.Append(&a);
    EXPECT_EQ(cLinkList::MergeSort(&a, ByKey), &a);
    EXPECT_EQ(a.next, &a);
    list.Append(&b);
    cLinkNode* head = cLinkList::MergeSort(&a, ByKey);
    EXPECT_EQ(head, &b);  // of equal nodes the later run's comes first
    EXPECT_EQ(b.next, &a);
    EXPECT_EQ(a.next, &b);
    EXPECT_EQ(a.previous, &b);
}

TEST(cLinkList, SeededRingsComeOutAscending) {
    uint32_t state = 12345;
    // Tries 1 to 20 nodes one by one, then 43, 66 and so on up to 181.
    for (int count = 1; count < 200; count += (count < 20 ? 1 : 23)) {
        std::vector<KeyNode> nodes(static_cast<size_t>(count));
        cLinkList list;
        for (int i = 0; i < count; ++i) {
            state = state * 1664525u + 1013904223u;
            // Only 17 different keys exist, so rings of 18 or more nodes must contain ties.
            nodes[static_cast<size_t>(i)].key = static_cast<float>((state >> 16) % 17);
            nodes[static_cast<size_t>(i)].tag = i;
            list.Append(&nodes[static_cast<size_t>(i)]);
        }
        list.head = cLinkList::MergeSort(list.head, ByKey);
        auto tags = Walk(list.head, static_cast<size_t>(count));
        ASSERT_EQ(tags.size(), static_cast<size_t>(count));
        for (int i = 1; i < count; ++i) {
            EXPECT_LE(nodes[static_cast<size_t>(tags[i - 1])].key, nodes[static_cast<size_t>(tags[i])].key);
        }
        // Sorted tags must read 0, 1, 2 and so on, which shows that no node was lost or linked
        // twice.
        std::sort(tags.begin(), tags.end());
        for (int i = 0; i < count; ++i) {
            ASSERT_EQ(tags[static_cast<size_t>(i)], i);
        }
    }
}

TEST(cLinkList, InconsistentOrderingKeepsEveryNodeInTheRing) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<KeyNode> nodes(50);
    cLinkList list;
    for (int i = 0; i < 50; ++i) {
        // Thirteen of the fifty keys are NaN. Node 1 (49) and node 47 (3) both tie with NaN yet
        // differ from each other, so no consistent order exists and only the ring's completeness
        // is checked.
        nodes[static_cast<size_t>(i)].key = i % 4 == 0 ? nan : static_cast<float>(50 - i);
        nodes[static_cast<size_t>(i)].tag = i;
        list.Append(&nodes[static_cast<size_t>(i)]);
    }
    list.head = cLinkList::MergeSort(list.head, ByKey);
    auto tags = Walk(list.head, 50);
    std::sort(tags.begin(), tags.end());
    ASSERT_EQ(tags.size(), 50u);
    for (int i = 0; i < 50; ++i) {
        EXPECT_EQ(tags[static_cast<size_t>(i)], i);
    }
}
