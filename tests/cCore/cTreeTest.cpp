/*
 * Exercises a fixed-capacity red-black tree whose nodes come from a block inside the tree, along
 * with the vertex and edge trees. A recursive checker walks the raw nodes after changes and
 * confirms order, parent links and count, and on request the colour rules. The checks that follow
 * a Remove leave the colour rules out, while those after inserts alone include them. Other tests
 * pin down which node an insert hands out, since released nodes are used only after the block has
 * run out.
 */
#include "cCore/cTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <random>
#include <vector>

namespace {

struct Record {
    uint32_t key = 0;
    // The order ignores this field, so a test can look up a key without knowing the payload and
    // can tell whether an insert overwrote the record.
    uint32_t payload = 0;
};

struct RecordOrder {
    // Comparing instead of subtracting matters because the keys are unsigned: 1 - 2 would wrap to
    // a large positive number.
    int operator()(const Record& a, const Record& b) const { return a.key < b.key ? -1 : (a.key > b.key ? 1 : 0); }
};

using Tree = cFixedTree<Record, RecordOrder, 200>;
using Node = Tree::Node;
using Links = Tree::Links;

// Walks the subtree: parent links, strict key order within (low, high),
// optionally the colour rules. Gives the black height, or -1 on a fault.
int CheckSubtree(const Node* node, const Node* parent, int64_t low, int64_t high, bool colours, int& visited) {
    // An empty subtree has black height 1, so a black node without children gives 2 and a red one
    // gives 1.
    if (node == nullptr) return 1;
    ++visited;
    if (Links::Parent(node) != parent) return -1;
    // The bounds are 64-bit so that the outermost ones, -1 and 2^33, lie outside the range of a
    // 32-bit key; key 0 and the largest key both pass. Each step down narrows them, so a link back
    // to an ancestor fails here instead of recursing forever.
    if (int64_t(node->record.key) <= low || int64_t(node->record.key) >= high) return -1;
    // A red node must not have a red child. The children may be null here, so IsRed has to accept
    // null.
    if (colours && Links::IsRed(node) && (Links::IsRed(node->left) || Links::IsRed(node->right))) return -1;
    const int left = CheckSubtree(node->left, node, low, node->record.key, colours, visited);
    const int right = CheckSubtree(node->right, node, node->record.key, high, colours, visited);
    if (left < 0 || right < 0) return -1;
    // Both sides must hold the same number of black nodes on every path down; comparing at each
    // node proves it for the whole subtree.
    if (colours && left != right) return -1;
    return left + (Links::IsBlack(node) ? 1 : 0);
}

// Order, parent links and count; with colours also a black root and the
// red-black rules.
::testing::AssertionResult IsValidTree(const Tree& tree, bool colours) {
    if (tree.root != nullptr && Links::Parent(tree.root) != nullptr) return ::testing::AssertionFailure() << "root has a parent";
    if (colours && tree.root != nullptr && !Links::IsBlack(tree.root)) return ::testing::AssertionFailure() << "red root";
    int visited = 0;
    if (CheckSubtree(tree.root, nullptr, -1, int64_t(1) << 33, colours, visited) < 0) {
        return ::testing::AssertionFailure() << "order, link or colour fault";
    }
    // The walk has found no fault by now, so a mismatch means that nodes were lost from the links
    // or that count was not kept up.
    if (visited != tree.count) return ::testing::AssertionFailure() << visited << " nodes, count " << tree.count;
    return ::testing::AssertionSuccess();
}

// Counts nodes, not links, on the longest path: an empty tree gives 0 and a lone root gives 1.
int Height(const Node* node) {
    return node == nullptr ? 0 : 1 + std::max(Height(node->left), Height(node->right));
}

// Uses its own stack rather than the parent links, so a wrong parent link cannot change the
// result. Each round goes left as far as it can, takes the node on top of the stack, then turns to
// its right child.
std::vector<uint32_t> InOrderKeys(const Tree& tree) {
    std::vector<uint32_t> keys;
    std::vector<const Node*> stack;
    const Node* node = tree.root;
    while (node != nullptr || !stack.empty()) {
        while (node != nullptr) {
            stack.push_back(node);
            node = node->left;
        }
        node = stack.back();
        stack.pop_back();
        keys.push_back(node->record.key);
        node = node->right;
    }
    return keys;
}

std::vector<uint32_t> KeySequence(int kind, int n) {
    std::vector<uint32_t> keys(n);
    std::iota(keys.begin(), keys.end(), 1u);
    if (kind == 1) std::reverse(keys.begin(), keys.end());
    // The fixed seed gives the same order on each run with the same standard library, so a failure
    // can be repeated.
    if (kind == 2) std::shuffle(keys.begin(), keys.end(), std::mt19937(12345));
    return keys;
}

TEST(cTree, StaysRedBlackAfterEveryInsert) {
    for (int kind = 0; kind < 3; ++kind) {
        SCOPED_TRACE(kind == 0 ? "ascending" : kind == 1 ? "descending" : "shuffled");
        Tree tree;
        for (uint32_t key : KeySequence(kind, 200)) {
            bool isNew = false;
            // The payload is derived from the key, so the lookups below can prove that each record
            // stayed with its key through the rotations.
            Node* node = tree.Insert({key, key * 3}, false, false, &isNew);
            ASSERT_NE(node, nullptr);
            EXPECT_TRUE(isNew);
            ASSERT_TRUE(IsValidTree(tree, true)) << "after key " << key;
        }
        EXPECT_EQ(tree.count, 200);
        // A red-black tree of n nodes is at most 2 log2(n + 1) high: for 200 that is 15.3, so 15.
        // Ascending keys without rebalancing would give 200.
        EXPECT_LE(Height(tree.root), 15) << "2 log2(201)";
        for (uint32_t key = 1; key <= 200; ++key) {
            const Node* found = tree.Find({key, 0});
            ASSERT_NE(found, nullptr);
            EXPECT_EQ(found->record.payload, key * 3);
        }
        EXPECT_EQ(tree.Find({0, 0}), nullptr);
        EXPECT_EQ(tree.Find({201, 0}), nullptr);
    }
}

TEST(cTree, FirstInsertIsABlackRoot) {
    Tree tree;
    Node* node = tree.Insert({5, 0}, false, false);
    ASSERT_EQ(node, tree.root);
    EXPECT_TRUE(Links::IsBlack(node));
    EXPECT_EQ(Links::Parent(node), nullptr);
    EXPECT_EQ(tree.count, 1);
}

TEST(cTree, ExistingKeyFollowsTheFlags) {
    Tree tree;
    for (uint32_t key : {4u, 2u, 6u}) tree.Insert({key, 1}, false, false);
    Node* existing = tree.Find({2, 0});
    const Node* left = existing->left;
    // Parent and colour share one word, so comparing this value later covers both.
    const uintptr_t linkWord = existing->parentAndColour;

    bool isNew = true;
    // The first flag asks to replace the record of an existing key, the second to keep it. Both
    // return the existing node, and isNew tells this apart from a real insert.
    EXPECT_EQ(tree.Insert({2, 9}, true, false, &isNew), existing);
    EXPECT_FALSE(isNew);
    EXPECT_EQ(existing->record.payload, 9u) << "replace overwrites";
    EXPECT_EQ(existing->parentAndColour, linkWord) << "replace keeps the links";
    EXPECT_EQ(existing->left, left);

    EXPECT_EQ(tree.Insert({2, 7}, false, true), existing);
    EXPECT_EQ(existing->record.payload, 9u) << "keep existing leaves the record";
    // With neither flag a duplicate is refused with null, the same answer as for a full pool.
    EXPECT_EQ(tree.Insert({2, 7}, false, false), nullptr);
    EXPECT_EQ(tree.count, 3);
    EXPECT_EQ(tree.live, 3);
}

TEST(cTree, FullPoolGivesNullAndReusesRemovedNodesOnlyAfterTheBlock) {
    Tree tree;
    for (uint32_t key = 1; key <= 200; ++key) ASSERT_NE(tree.Insert({key, 0}, false, false), nullptr);
    const Node* rootBefore = tree.root;
    bool isNew = true;
    EXPECT_EQ(tree.Insert({500, 0}, false, false, &isNew), nullptr);
    EXPECT_FALSE(isNew);
    EXPECT_EQ(tree.count, 200);
    EXPECT_EQ(tree.live, 200);
    // A refused insert must leave the tree as it was, with the root, count and contents unchanged.
    EXPECT_EQ(tree.root, rootBefore);
    EXPECT_EQ(tree.Find({500, 0}), nullptr);
    EXPECT_TRUE(IsValidTree(tree, true));

    Node* removed = tree.Find({77, 0});
    tree.Remove(removed);
    // All 200 block nodes have been handed out, so the node that held 77 is the only one
    // available.
    EXPECT_EQ(tree.Insert({500, 0}, false, false), removed) << "the released node comes back";
    EXPECT_TRUE(IsValidTree(tree, false));

    // A fresh tree hands out every block node once before any released one.
    Tree fresh;
    Node* first = fresh.Insert({1, 0}, false, false);
    fresh.Remove(first);
    // The first node has been released, but nodes[1] has not yet been used and therefore goes
    // first.
    EXPECT_EQ(fresh.Insert({2, 0}, false, false), &fresh.nodes[1]);
}

TEST(cTree, RemovingTheRootAndTheOnlyNode) {
    Tree tree;
    // This order fills the levels evenly, giving 4 at the root with 2 and 6 below it. The root
    // therefore has two children when it is removed, and the tree must join both sides under a new
    // one.
    for (uint32_t key : {4u, 2u, 6u, 1u, 3u, 5u, 7u}) tree.Insert({key, 0}, false, false);
    Node* oldRoot = tree.root;
    ASSERT_EQ(oldRoot->record.key, 4u);
    tree.Remove(oldRoot);
    EXPECT_TRUE(IsValidTree(tree, false));
    EXPECT_TRUE(Links::IsBlack(tree.root));
    EXPECT_EQ(InOrderKeys(tree), (std::vector<uint32_t>{1, 2, 3, 5, 6, 7}));
    EXPECT_EQ(tree.Find({4, 0}), nullptr);

    Tree single;
    single.Remove(single.Insert({1, 0}, false, false));
    EXPECT_EQ(single.root, nullptr);
    EXPECT_EQ(single.count, 0);
    EXPECT_EQ(single.live, 0);
}

TEST(cTree, RemovalsKeepOrderAndLinksAndLaterInsertsWork) {
    Tree tree;
    std::vector<uint32_t> keys = KeySequence(2, 150);
    for (uint32_t key : keys) tree.Insert({key, 0}, false, false);
    std::vector<uint32_t> remaining(keys.begin(), keys.end());
    std::mt19937 random(99);
    for (int i = 0; i < 100; ++i) {
        // The generator has a fixed seed, and `remaining` shrinks along with the tree, so each
        // pick is a key that is still present.
        const size_t at = random() % remaining.size();
        tree.Remove(tree.Find({remaining[at], 0}));
        remaining.erase(remaining.begin() + at);
        ASSERT_TRUE(IsValidTree(tree, false)) << "after removal " << i;
    }
    std::sort(remaining.begin(), remaining.end());
    EXPECT_EQ(InOrderKeys(tree), remaining);
    // Of these 100 inserts, 50 use the rest of the block and 50 use released nodes. With the 50
    // records that survived, the count returns to 150.
    for (uint32_t key = 1000; key < 1100; ++key) ASSERT_NE(tree.Insert({key, 0}, false, false), nullptr);
    EXPECT_TRUE(IsValidTree(tree, false));
    EXPECT_EQ(tree.count, 150);
}

TEST(cTree, ClearReturnsEveryNodeAndKeepsNextUnused) {
    Tree tree;
    for (uint32_t key : KeySequence(2, 50)) tree.Insert({key, 0}, false, false);
    tree.Clear();
    EXPECT_EQ(tree.root, nullptr);
    EXPECT_EQ(tree.count, 0);
    EXPECT_EQ(tree.live, 0);
    EXPECT_EQ(tree.nextUnused, 50);
    // Clear does not rewind nextUnused, so the next insert takes nodes[50] although 50 released
    // nodes are waiting.
    EXPECT_EQ(tree.Insert({1, 0}, false, false), &tree.nodes[50]) << "unused block nodes first";
    for (uint32_t key = 2; key <= 200; ++key) ASSERT_NE(tree.Insert({key, 0}, false, false), nullptr);
    EXPECT_EQ(tree.Insert({201, 0}, false, false), nullptr) << "50 released and 150 block nodes";
    EXPECT_TRUE(IsValidTree(tree, true));
}

struct Vertex {
    float x, y, z, w;
};

TEST(cTree, VertexOrderIsZThenYThenXAndNaNDoesNotDecide) {
    const float nan = std::nanf("");
    struct Case {
        Vertex a, b;
        int order;
    } cases[] = {
        {{5, 5, 0, 0}, {0, 0, 1, 0}, -1},    // z decides before y and x
        {{9, 1, 2, 0}, {0, 2, 2, 0}, -1},    // equal z: y
        {{1, 2, 2, 0}, {0, 2, 2, 0}, 1},     // equal z and y: x
        {{1, 2, 3, 7}, {1, 2, 3, 0}, 0},     // w is no part of the key
        {{1, nan, 3, 0}, {2, 0, 3, 0}, -1},  // NaN y passes to x
        {{nan, nan, nan, 0}, {1, 2, 3, 0}, 0},
    };
    for (const Case& c : cases) {
        // A NaN is neither less nor greater, so that coordinate counts as equal and the next one
        // decides. In the fifth case y is passed over and x gives 1 < 2, so -1.
        EXPECT_EQ(cVertexOrder()(c.a, c.b), c.order) << c.a.x << " " << c.a.y << " " << c.a.z;
        // Swapping the arguments must flip the sign, or a lookup could turn the other way from the
        // insert.
        EXPECT_EQ(cVertexOrder()(c.b, c.a), -c.order);
    }
    cVertexTree<Vertex> tree;
    tree.Insert({0, 0, 1, 0}, false, false);
    tree.Insert({5, 5, 0, 0}, false, false);
    // The second vertex has larger x and y, but its z of 0 is below 1, so it belongs on the left.
    ASSERT_NE(tree.root->left, nullptr) << "the second vertex is the smaller";
    EXPECT_EQ(tree.root->left->record.x, 5.0f);
}

TEST(cTree, EdgeKeyIsTheSameInBothDirections) {
    cEdgeTree tree;
    cEdgeTree::Node* forward = tree.FindOrInsertEdge(3, 7);
    ASSERT_NE(forward, nullptr);
    EXPECT_EQ(tree.FindOrInsertEdge(7, 3), forward);
    // The larger index fills the upper 16 bits and the smaller one the lower, so 3-7 and 7-3 both
    // give 458755.
    EXPECT_EQ(forward->record.key, (7u << 16) + 3u);
    EXPECT_EQ(forward->record.a, 3u);
    EXPECT_EQ(forward->record.b, 7u);
    EXPECT_EQ(forward->record.reserved0 | forward->record.reserved1, 0u);
    EXPECT_EQ(tree.count, 1);
    // With the edge 3-7 already stored, 199 more fill the 200 nodes.
    for (uint32_t i = 0; i < 199; ++i) ASSERT_NE(tree.FindOrInsertEdge(100 + i, 1000 + i), nullptr);
    EXPECT_EQ(tree.FindOrInsertEdge(1, 2), nullptr) << "the 201st edge";
    // The lookup comes before the need for a new node, so a full tree still answers for the edges
    // it holds.
    EXPECT_EQ(tree.FindOrInsertEdge(7, 3), forward) << "existing edges are still found";
}

}  // namespace
