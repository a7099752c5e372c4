#pragma once
// An intrusive red-black tree over records in a fixed block of nodes: no heap
// use after set-up. Each node is the record followed by three link words: the
// parent pointer with the colour in bit 0 (1 black, 0 red), left and right.
// Remove does not rebalance; the tree stays ordered and later inserts
// rebalance from whatever shape removals left. Main thread only.
//
// The linking and balancing code (cTreeLinks) works on any node type with the
// fields parentAndColour, left and right, so other ordered sets share it.
#include <cstdint>

template <typename Node>
struct cTreeLinks {
    static Node* Parent(const Node* node) { return reinterpret_cast<Node*>(node->parentAndColour & ~uintptr_t(1)); }
    static bool IsBlack(const Node* node) { return (node->parentAndColour & 1) != 0; }
    static bool IsRed(const Node* node) { return node != nullptr && !IsBlack(node); }
    static void SetParent(Node* node, Node* parent) {
        node->parentAndColour = reinterpret_cast<uintptr_t>(parent) | (node->parentAndColour & 1);
    }
    static void SetBlack(Node* node, bool black) {
        node->parentAndColour = (node->parentAndColour & ~uintptr_t(1)) | (black ? 1 : 0);
    }
    // No parent, red, no children.
    static void ClearLinks(Node* node) {
        node->parentAndColour = 0;
        node->left = nullptr;
        node->right = nullptr;
    }

    // Puts replacement where node hangs (its parent's link, or the root).
    static void ReplaceInParent(Node* node, Node* replacement, Node*& root) {
        Node* parent = Parent(node);
        if (parent == nullptr) {
            root = replacement;
        } else if (parent->left == node) {
            parent->left = replacement;
        } else {
            parent->right = replacement;
        }
        if (replacement != nullptr) SetParent(replacement, parent);
    }

    // Colours stay with their nodes, except that a node rotated into the
    // root becomes black. Rotate lifts x's child on side up into x's place
    // (side right: a left rotation); other is the opposite side.
    using Side = Node* Node::*;
    static void Rotate(Node* x, Side side, Side other, Node*& root) {
        Node* y = x->*side;
        x->*side = y->*other;
        if (y->*other != nullptr) SetParent(y->*other, x);
        ReplaceInParent(x, y, root);
        y->*other = x;
        SetParent(x, y);
        if (root == y) SetBlack(y, true);
    }
    static void RotateLeft(Node* x, Node*& root) { Rotate(x, &Node::right, &Node::left, root); }
    static void RotateRight(Node* x, Node*& root) { Rotate(x, &Node::left, &Node::right, root); }

    // Restores the red-black properties after node was linked in as a red leaf.
    static void InsertFixup(Node* node, Node*& root) {
        for (Node* parent = Parent(node); parent != nullptr && IsRed(parent); parent = Parent(node)) {
            Node* grandparent = Parent(parent);
            if (grandparent == nullptr) break;  // a red root: coloured below
            // near: the parent's side of the grandparent; far: the uncle's.
            const bool parentIsLeft = parent == grandparent->left;
            const Side near = parentIsLeft ? &Node::left : &Node::right;
            const Side far = parentIsLeft ? &Node::right : &Node::left;
            Node* uncle = grandparent->*far;
            if (IsRed(uncle)) {
                SetBlack(parent, true);
                SetBlack(uncle, true);
                SetBlack(grandparent, false);
                node = grandparent;
                continue;
            }
            if (node == parent->*far) {
                node = parent;
                Rotate(node, far, near, root);
            }
            SetBlack(Parent(node), true);
            SetBlack(grandparent, false);
            Rotate(grandparent, near, far, root);
        }
        SetBlack(root, true);
    }

    // Links a cleared node as child (left or right) of parent, or as the
    // root when parent is null, then rebalances.
    static void LinkAndBalance(Node* node, Node* parent, bool asLeft, Node*& root) {
        SetParent(node, parent);
        if (parent == nullptr) {
            root = node;
        } else if (asLeft) {
            parent->left = node;
        } else {
            parent->right = node;
        }
        InsertFixup(node, root);
    }

    // Hands every node to release(node), children before their parent, and
    // empties the tree. No node is visited after its release.
    template <typename Release>
    static void ReleaseAll(Node*& root, Release release) {
        Node* node = root;
        while (node != nullptr) {
            if (node->left != nullptr) {
                node = node->left;
            } else if (node->right != nullptr) {
                node = node->right;
            } else {
                Node* parent = Parent(node);
                if (parent != nullptr) (parent->left == node ? parent->left : parent->right) = nullptr;
                release(node);
                node = parent;
            }
        }
        root = nullptr;
    }

    // Unlinks node without rebalancing: it sinks by left rotations until it
    // has no right child, then its left child takes its place.
    static void Unlink(Node* node, Node*& root) {
        while (node->right != nullptr) RotateLeft(node, root);
        const bool wasRoot = root == node;
        ReplaceInParent(node, node->left, root);
        if (wasRoot && root != nullptr) SetBlack(root, true);
    }
};

template <typename T>
struct cTreeNode {
    T record;
    uintptr_t parentAndColour = 0;
    cTreeNode* left = nullptr;
    cTreeNode* right = nullptr;
};

// Order is a function object: Order()(a, b) < 0 when a's key is smaller,
// 0 when equal, > 0 when larger.
template <typename T, typename Order>
class cTree {
public:
    using Node = cTreeNode<T>;
    using Links = cTreeLinks<Node>;

    Node* root = nullptr;
    int32_t count = 0;
    Node* nodes = nullptr;
    Node* freeList = nullptr;  // chained through each free node's left link
    int32_t capacity = 0;
    int32_t nextUnused = 0;
    int32_t live = 0;

    cTree() = default;
    cTree(Node* block, int32_t blockCapacity) { Init(block, blockCapacity); }
    cTree(const cTree&) = delete;
    cTree& operator=(const cTree&) = delete;

    // Takes over a block of blockCapacity nodes; the tree starts empty.
    void Init(Node* block, int32_t blockCapacity) {
        root = nullptr;
        count = 0;
        nodes = block;
        freeList = nullptr;
        capacity = block != nullptr && blockCapacity > 0 ? blockCapacity : 0;
        nextUnused = 0;
        live = 0;
        for (int32_t i = 0; i < capacity; ++i) Links::ClearLinks(&nodes[i]);
    }

    Node* Find(const T& key) const {
        Node* node = root;
        while (node != nullptr) {
            const int order = Order()(key, node->record);
            if (order == 0) return node;
            node = order < 0 ? node->left : node->right;
        }
        return nullptr;
    }

    // The node that holds the key afterwards, or null: for an existing key
    // null unless replace (the record is overwritten, links kept) or
    // keepExisting is set; for a new key null when no node is left, with
    // the tree unchanged. outIsNew tells whether a node was added.
    Node* Insert(const T& record, bool replace, bool keepExisting, bool* outIsNew = nullptr) {
        if (outIsNew != nullptr) *outIsNew = false;
        Node* parent = nullptr;
        bool asLeft = false;
        for (Node* node = root; node != nullptr;) {
            const int order = Order()(record, node->record);
            if (order == 0) {
                if (replace) {
                    node->record = record;
                    return node;
                }
                return keepExisting ? node : nullptr;
            }
            parent = node;
            asLeft = order < 0;
            node = asLeft ? node->left : node->right;
        }
        Node* node = AllocateNode(record);
        if (node == nullptr) return nullptr;
        Links::LinkAndBalance(node, parent, asLeft, root);
        ++count;
        if (outIsNew != nullptr) *outIsNew = true;
        return node;
    }

    // node must be a node of this tree.
    void Remove(Node* node) {
        Links::Unlink(node, root);
        ReleaseNode(node);
        --count;
    }

    // Every node goes back to the free list; next unused stays where it is.
    void Clear() {
        Links::ReleaseAll(root, [this](Node* node) { ReleaseNode(node); });
        count = 0;
    }

    void RotateLeft(Node* node) { Links::RotateLeft(node, root); }
    void RotateRight(Node* node) { Links::RotateRight(node, root); }

private:
    // Block nodes never handed out come first; released ones only after.
    Node* AllocateNode(const T& record) {
        Node* node = nullptr;
        if (nextUnused < capacity) {
            node = &nodes[nextUnused++];
        } else if (freeList != nullptr) {
            node = freeList;
            freeList = node->left;
        } else {
            return nullptr;
        }
        ++live;
        node->record = record;
        Links::ClearLinks(node);
        return node;
    }

    void ReleaseNode(Node* node) {
        Links::ClearLinks(node);
        node->left = freeList;
        freeList = node;
        --live;
    }
};

// A tree with its block of N nodes inline.
template <typename T, typename Order, int32_t N>
class cFixedTree : public cTree<T, Order> {
public:
    using Node = typename cTree<T, Order>::Node;

    cFixedTree() { this->Init(block, N); }

private:
    Node block[N];
};

inline constexpr int32_t kPolytopeTreeCapacity = 200;

// Positions ordered by z, then y, then x; a component pair that is equal or
// not comparable (NaN) does not decide. Works on any type with float x, y, z.
struct cVertexOrder {
    template <typename V>
    int operator()(const V& a, const V& b) const {
        if (a.z < b.z) return -1;
        if (a.z > b.z) return 1;
        if (a.y < b.y) return -1;
        if (a.y > b.y) return 1;
        if (a.x < b.x) return -1;
        if (a.x > b.x) return 1;
        return 0;
    }
};

template <typename Vector>
using cVertexTree = cFixedTree<Vector, cVertexOrder, kPolytopeTreeCapacity>;

// An edge between two vertex indices; the key is the same in both directions.
struct cTreeEdge {
    uint32_t a = 0;
    uint32_t b = 0;
    uint32_t reserved0 = 0;
    uint32_t reserved1 = 0;
    uint32_t key = 0;

    static uint32_t Key(uint32_t a, uint32_t b) {
        const uint32_t high = a > b ? a : b;
        const uint32_t low = a > b ? b : a;
        return (high << 16) | (low & 0xFFFFu);
    }
};

struct cEdgeOrder {
    int operator()(const cTreeEdge& a, const cTreeEdge& b) const {
        return a.key < b.key ? -1 : (a.key > b.key ? 1 : 0);
    }
};

class cEdgeTree : public cFixedTree<cTreeEdge, cEdgeOrder, kPolytopeTreeCapacity> {
public:
    // The edge's node, inserted as (a, b, 0, 0, key) when absent; null when
    // absent and no node is left.
    Node* FindOrInsertEdge(uint32_t a, uint32_t b) {
        cTreeEdge edge;
        edge.a = a;
        edge.b = b;
        edge.key = cTreeEdge::Key(a, b);
        return Insert(edge, false, true);
    }
};
