#pragma once
// An in-memory document of named elements with text values, attributes and
// child elements, addressed by query paths such as
//   stats.player[2].score@best      stats.entry[@name="a &quot;b&quot;"].count
// Names are interned in the document's name set. Every node, name and value
// lives in the memory pool that holds the cXML object. A failed allocation
// clears ok and the query gives null; the document stays consistent.
#include "cCore/cArray.h"

#include <cstddef>
#include <cstdint>

class cMemPool;

class cXML {
public:
    static constexpr int32_t kMaxElementName = 79;
    static constexpr int32_t kMaxAttributeName = 31;
    static constexpr int32_t kMaxFilterValue = 255;

    enum class NodeKind : uint32_t { Element = 0, Attribute = 1 };

    class cNode {
    public:
        NodeKind kind;
        const char* name;          // interned
        char* value = nullptr;     // owned; null reads as empty
        cNode* ringNext;           // siblings of the same kind
        cNode* ringPrevious;

        cNode(NodeKind nodeKind, const char* internedName);
        cNode(const cNode&) = delete;
        cNode& operator=(const cNode&) = delete;
        virtual ~cNode();

        // The value becomes a copy of text in the node's pool; null or empty
        // removes it. False when the copy cannot be allocated (the old value
        // is kept then).
        bool SetValue(const char* text);

        static void* operator new(size_t size, cMemPool* pool) noexcept;
        static void operator delete(void* address);
        static void operator delete(void* address, cMemPool* pool);
    };

    class cAttribute : public cNode {
    public:
        explicit cAttribute(const char* internedName) : cNode(NodeKind::Attribute, internedName) {}

    protected:
        cAttribute(NodeKind nodeKind, const char* internedName) : cNode(nodeKind, internedName) {}
    };

    class cElement : public cAttribute {
    public:
        cAttribute* attributes = nullptr;
        cElement* children = nullptr;
        // In the first element of a name among its siblings: the further
        // elements of that name, in creation order.
        cArray<cElement*> followers;

        explicit cElement(const char* internedName);
        ~cElement() override;
    };

    // A name-set node: one name of up to 79 characters, then the tree links.
    struct cNameNode {
        char name[kMaxElementName + 1];
        uintptr_t parentAndColour;
        cNameNode* left;
        cNameNode* right;
    };

    // Interned names ordered by case-sensitive comparison.
    struct cNameSet {
        cNameNode* root = nullptr;
        int32_t count = 0;
        cMemPool* pool = nullptr;

        // The interned text, or null when absent.
        const char* Find(const char* name) const;
        // The interned text, added when absent; null when it cannot be allocated.
        const char* Intern(const char* name);
        void Clear();
    };

    cElement* rootElements = nullptr;
    uint8_t ok = 1;
    cNameSet names;

    cXML();
    ~cXML();
    cXML(const cXML&) = delete;
    cXML& operator=(const cXML&) = delete;

    // The node the path names, or null. With create every missing element
    // and attribute along the path is made. A malformed path (an over-long
    // name or value, an unclosed '[' or quote, an index beyond 31 bits)
    // gives null and creates nothing; so does an index whose elements the
    // document's pool has no room for (then ok is cleared).
    cNode* Query(const char* path, bool create);
    // Query, then the node's value becomes a copy of text (null or empty
    // removes it). False when there is no node or the copy failed.
    bool SetValue(const char* path, const char* text, bool create);
    // The node's value, "" when it has none, null when there is no node.
    const char* GetValue(const char* path);
    // For an element 1 plus its same-name followers; 0 otherwise.
    uint32_t Count(const char* path);
    bool IsAttribute(const char* path);

    // Test seam: after this many further allocations every one fails;
    // a negative number lifts the limit.
    static void SetAllocationLimitForTests(int32_t allocations);

    // One allocation in pool with the given alignment, subject to the test limit.
    static void* Allocate(size_t size, size_t alignment, cMemPool* pool);
};
