/*
 * Keeps an XML document as a tree of elements and attributes and finds, creates and changes its
 * nodes by path. Siblings form circular lists whose head is held by the parent or the document,
 * and names are interned in one balanced tree, so a name test compares pointers. Query checks the
 * whole path first and then walks it, creating what is missing on request. SetValue, GetValue,
 * Count and IsAttribute all build on Query. A failed allocation during creation or value setting
 * clears the document's ok flag.
 */
#include "cCore/cXML.h"

#include "cCore/cMemPool.h"
#include "cCore/cString.h"
#include "cCore/cTree.h"

#include <cstring>

namespace {

// The number of allocations that may still succeed, shared by all documents; -1 means no limit and
// 0 makes each one fail.
int32_t allocationsLeft = -1;

using NameLinks = cTreeLinks<cXML::cNameNode>;

// ---- Rings of siblings ----

template <typename N>
N* RingNextOf(N* head, N* node) {
    // The ring has no null link, so coming back to the head is what ends a walk.
    return node->ringNext == head ? nullptr : static_cast<N*>(node->ringNext);
}

template <typename N>
void RingAppend(N*& head, N* node) {
    if (head == nullptr) {
        head = node;
        node->ringNext = node;
        node->ringPrevious = node;
        return;
    }
    // The head's previous link is the tail, which makes appending independent of the ring's
    // length.
    cXML::cNode* tail = head->ringPrevious;
    node->ringNext = head;
    node->ringPrevious = tail;
    tail->ringNext = node;
    head->ringPrevious = node;
}

template <typename N>
void RingRemove(N*& head, N* node) {
    if (node->ringNext == node) {
        head = nullptr;
    } else {
        node->ringPrevious->ringNext = node->ringNext;
        node->ringNext->ringPrevious = node->ringPrevious;
        // Removing the head hands its role to the next sibling, so the caller's head pointer stays
        // valid.
        if (head == node) head = static_cast<N*>(node->ringNext);
    }
    // A removed node becomes a ring of its own again, the state in which the constructor leaves
    // it.
    node->ringNext = node;
    node->ringPrevious = node;
}

// Joins ring other after the tail of ring head.
void RingSplice(cXML::cElement*& head, cXML::cElement* other) {
    if (head == nullptr) {
        head = other;
        return;
    }
    // Both tails are read before any link changes, since the writes below overwrite the previous
    // links that lead to them. Rings a, b and c, d become a, b, c, d.
    cXML::cNode* tailA = head->ringPrevious;
    cXML::cNode* tailB = other->ringPrevious;
    tailA->ringNext = other;
    other->ringPrevious = tailA;
    tailB->ringNext = head;
    head->ringPrevious = tailB;
}

// Destroys a ring of elements and everything below them without recursion:
// each element's children join the pending ring before it is deleted.
void DestroyElements(cXML::cElement* ring) {
    while (ring != nullptr) {
        cXML::cElement* element = ring;
        RingRemove(ring, element);
        if (element->children != nullptr) {
            RingSplice(ring, element->children);
            // The children now belong to the pending ring. If the pointer stayed, the element's
            // destructor would destroy them a second time.
            element->children = nullptr;
        }
        delete element;
    }
}

// ---- Path syntax ----

struct Step {
    // The names and the filter value have no initial content; ReadStep fills the filter fields
    // only when it also sets hasFilter.
    char name[cXML::kMaxElementName + 1];
    uint32_t index = 0;
    bool hasFilter = false;
    char filterName[cXML::kMaxAttributeName + 1];
    char filterValue[cXML::kMaxFilterValue + 1];
};

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

void SkipBlanks(const char*& cursor) {
    while (IsBlank(*cursor)) ++cursor;
}

// A name up to a delimiter or blank, 1 to maxLength characters.
bool ReadName(const char*& cursor, char* out, int32_t maxLength, const char* delimiters) {
    SkipBlanks(cursor);
    int32_t length = 0;
    while (*cursor != 0 && !IsBlank(*cursor) && std::strchr(delimiters, *cursor) == nullptr) {
        // A name of exactly maxLength characters passes; one more fails the whole path instead of
        // being cut.
        if (length == maxLength) return false;
        out[length++] = *cursor++;
    }
    out[length] = 0;
    return length > 0;
}

// The text between double quotes, entities decoded, at most 255 characters.
bool ReadQuotedValue(const char*& cursor, char* out) {
    SkipBlanks(cursor);
    if (*cursor != '"') return false;
    ++cursor;
    static const struct {
        const char* entity;
        char character;
    } kEntities[] = {{"quot;", '"'}, {"amp;", '&'}, {"lt;", '<'}, {"gt;", '>'}};
    int32_t length = 0;
    while (*cursor != '"') {
        if (*cursor == 0) return false;  // unclosed quote
        char c = *cursor++;
        // An ampersand that starts none of the four entities stays as it is. Decoded text is not
        // scanned again, so &amp;lt; yields &lt; and not a less-than sign.
        if (c == '&') {
            for (const auto& entry : kEntities) {
                const size_t entityLength = std::strlen(entry.entity);
                if (std::strncmp(cursor, entry.entity, entityLength) == 0) {
                    c = entry.character;
                    cursor += entityLength;
                    break;
                }
            }
        }
        // The limit counts decoded characters: &quot; takes up one place, not six.
        if (length == cXML::kMaxFilterValue) return false;
        out[length++] = c;
    }
    ++cursor;
    out[length] = 0;
    return true;
}

// Reads one step in the form name, name[3] or name[@attribute="value"], with blanks allowed
// between the parts. A plain name leaves index at 0, which stands for the first element of that
// name. The cursor ends behind the step, and Walk decides what may follow.
bool ReadStep(const char*& cursor, Step& step) {
    if (!ReadName(cursor, step.name, cXML::kMaxElementName, ".@[]=\"")) return false;
    SkipBlanks(cursor);
    if (*cursor != '[') return true;
    ++cursor;
    SkipBlanks(cursor);
    if (*cursor == '@') {
        ++cursor;
        if (!ReadName(cursor, step.filterName, cXML::kMaxAttributeName, ".@[]=\"")) return false;
        SkipBlanks(cursor);
        if (*cursor != '=') return false;
        ++cursor;
        if (!ReadQuotedValue(cursor, step.filterValue)) return false;
        step.hasFilter = true;
    } else {
        if (*cursor < '0' || *cursor > '9') return false;
        uint64_t index = 0;
        while (*cursor >= '0' && *cursor <= '9') {
            index = index * 10 + uint64_t(*cursor++ - '0');
            // Testing after each digit keeps the 64-bit number from overflowing however many
            // digits follow, and the accepted index fits the signed subscript used later.
            if (index > 0x7FFFFFFFu) return false;
        }
        step.index = uint32_t(index);
    }
    SkipBlanks(cursor);
    if (*cursor != ']') return false;  // unclosed '['
    ++cursor;
    return true;
}

// The attribute name that ends a path: the rest of it, blanks trimmed.
bool ReadFinalAttributeName(const char* cursor, char* out) {
    SkipBlanks(cursor);
    // The rest of the path is taken whole, so dots or brackets behind the @ become part of the
    // attribute's name.
    size_t length = std::strlen(cursor);
    while (length > 0 && IsBlank(cursor[length - 1])) --length;
    if (length == 0 || length > size_t(cXML::kMaxAttributeName)) return false;
    std::memcpy(out, cursor, length);
    out[length] = 0;
    return true;
}

cXML::cAttribute* FindAttribute(cXML::cElement* element, const char* interned) {
    // A name that was never interned cannot belong to any attribute, so the search can end here.
    if (interned == nullptr) return nullptr;
    for (cXML::cAttribute* attribute = element->attributes; attribute != nullptr;
         attribute = RingNextOf(element->attributes, attribute)) {
        if (attribute->name == interned) return attribute;
    }
    return nullptr;
}

}  // namespace

// ---- Allocation ----

void cXML::SetAllocationLimitForTests(int32_t allocations) {
    allocationsLeft = allocations < 0 ? -1 : allocations;
}

void* cXML::Allocate(size_t size, size_t alignment, cMemPool* pool) {
    // The limit is tested before the pool is asked, so a forced failure takes the same path as a
    // real one.
    if (allocationsLeft == 0) return nullptr;
    if (allocationsLeft > 0) --allocationsLeft;
    return PoolAllocAligned(size, alignment, pool);
}

// ---- Nodes ----

cXML::cNode::cNode(NodeKind nodeKind, const char* internedName) : kind(nodeKind), name(internedName) {
    ringNext = this;
    ringPrevious = this;
}

cXML::cNode::~cNode() {
    MemFree(value);
}

bool cXML::cNode::SetValue(const char* text) {
    const int32_t length = StrLen(text);
    // Empty text is stored as no value at all; GetValue turns that back into an empty string.
    if (text == nullptr || length == 0) {
        MemFree(value);
        value = nullptr;
        return true;
    }
    // The copy is made before the old value is freed. A failed allocation thus leaves the old
    // value in place, and text may point into that value.
    char* copy = static_cast<char*>(Allocate(size_t(length) + 1, 1, cMemPool::FindOwner(this)));
    if (copy == nullptr) return false;
    std::memcpy(copy, text, size_t(length) + 1);
    MemFree(value);
    value = copy;
    return true;
}

// Being noexcept, a null result makes the new expression yield null without running the
// constructor, which is why callers test the pointer. Attributes get the alignment of cElement
// too, as both kinds come through here.
void* cXML::cNode::operator new(size_t size, cMemPool* pool) noexcept {
    return Allocate(size, alignof(cElement), pool);
}

void cXML::cNode::operator delete(void* address) {
    MemFree(address);
}

// The counterpart of the pool form of new, which the language calls if a constructor throws.
void cXML::cNode::operator delete(void* address, cMemPool*) {
    MemFree(address);
}

cXML::cElement::cElement(const char* internedName) : cAttribute(NodeKind::Element, internedName) {}

cXML::cElement::~cElement() {
    while (attributes != nullptr) {
        cAttribute* attribute = attributes;
        RingRemove(attributes, attribute);
        delete attribute;
    }
    // When DestroyElements deletes this element, its children have already been moved out, so this
    // call finds nothing and the depth of the tree does not become depth of recursion.
    DestroyElements(children);
    children = nullptr;
}

// ---- Name set ----

const char* cXML::cNameSet::Find(const char* name) const {
    for (cNameNode* node = root; node != nullptr;) {
        const int32_t order = StrCompare(name, node->name, false);
        if (order == 0) return node->name;
        node = order < 0 ? node->left : node->right;
    }
    return nullptr;
}

const char* cXML::cNameSet::Intern(const char* name) {
    // This limit holds for attribute names as well, since both kinds are interned here.
    if (StrLen(name) > kMaxElementName) return nullptr;
    cNameNode* parent = nullptr;
    bool asLeft = false;
    for (cNameNode* node = root; node != nullptr;) {
        const int32_t order = StrCompare(name, node->name, false);
        if (order == 0) return node->name;
        // The last node visited and the side taken are where the new name is linked, so no second
        // search is needed.
        parent = node;
        asLeft = order < 0;
        node = asLeft ? node->left : node->right;
    }
    cNameNode* node = static_cast<cNameNode*>(Allocate(sizeof(cNameNode), alignof(cNameNode), pool));
    if (node == nullptr) return nullptr;
    StrCopy(node->name, name);
    NameLinks::ClearLinks(node);
    NameLinks::LinkAndBalance(node, parent, asLeft, root);
    ++count;
    // The text lies inside the tree node, so nodes of the document may keep the pointer until
    // Clear.
    return node->name;
}

void cXML::cNameSet::Clear() {
    NameLinks::ReleaseAll(root, [](cNameNode* node) { MemFree(node); });
    count = 0;
}

// ---- Document ----

cXML::cXML() {
    names.pool = cMemPool::FindOwner(this);
}

cXML::~cXML() {
    DestroyElements(rootElements);
    rootElements = nullptr;
    // Elements and attributes point at the interned names, so the names are released after them.
    names.Clear();
}

namespace {

// The work of one query, after the whole path has been checked.
struct QueryRun {
    cXML& document;
    cMemPool* pool;
    bool create;

    // Marks the document as failed and returns null, so that a creation step can report and leave
    // in one statement.
    cXML::cElement* Fail() {
        document.ok = 0;
        return nullptr;
    }

    // A new element at the end of the ring; after the first of its name it
    // also becomes the last of the first's followers.
    cXML::cElement* CreateElement(cXML::cElement*& ring, cXML::cElement* first, const char* name) {
        const char* interned = document.names.Intern(name);
        if (interned == nullptr) return Fail();
        cXML::cElement* element = new (pool) cXML::cElement(interned);
        if (element == nullptr) return Fail();
        // The first element of a name lists the later ones, without itself, in followers. The list
        // grows before the element enters the ring, so on failure the element can be deleted with
        // nothing pointing to it.
        if (first != nullptr && !first->followers.Resize(first->followers.GetCount() + 1, element)) {
            delete element;
            return Fail();
        }
        RingAppend(ring, element);
        return element;
    }

    // Whether count more elements of a name with followers already fit in
    // the document's pool: each element's block, and the followers' array
    // twice over (old and new block while it grows). Outside any pool only
    // the array's own limit applies.
    bool Fits(uint64_t count, uint64_t followers) const {
        const uint64_t pointers = followers + count;
        if (pointers >= kArrayCountLimit) return false;
        if (pool == nullptr || pool->allocator == nullptr) return true;
        // Rounds the size up to a multiple of 8 and adds 8 bytes: 96 becomes 104 and 100 becomes
        // 112.
        const uint64_t elementBytes = (sizeof(cXML::cElement) + 15) / 8 * 8;
        const uint64_t needed = count * elementBytes + 2 * pointers * sizeof(cXML::cElement*) + 64;
        const uint64_t used = pool->allocator->GetUsedBytes();
        const uint64_t capacity = pool->allocator->capacity;
        // Comparing used with capacity first keeps the unsigned subtraction from wrapping.
        return used <= capacity && needed <= capacity - used;
    }

    cXML::cAttribute* CreateAttribute(cXML::cElement* element, const char* name, const char* value) {
        const char* interned = document.names.Intern(name);
        if (interned == nullptr) {
            Fail();
            return nullptr;
        }
        cXML::cAttribute* attribute = new (pool) cXML::cAttribute(interned);
        if (attribute == nullptr || !attribute->SetValue(value)) {
            // The attribute is not in the ring yet, so it can simply be deleted; deleting null
            // does nothing.
            delete attribute;
            Fail();
            return nullptr;
        }
        RingAppend(element->attributes, attribute);
        return attribute;
    }

    // Finds the element a step names within one ring, or creates it when create is set. The ring's
    // head comes by reference because the first element created becomes the head. With a filter,
    // the first element of the name whose attribute matches is taken; otherwise the index counts
    // elements of the name from 0.
    cXML::cElement* FindElement(cXML::cElement*& ring, const Step& step) {
        const char* interned = document.names.Find(step.name);
        cXML::cElement* first = nullptr;
        if (interned != nullptr) {
            // Stopping at the first match matters, since that element alone holds the list of its
            // followers.
            for (cXML::cElement* element = ring; element != nullptr; element = RingNextOf(ring, element)) {
                if (element->name == interned) {
                    first = element;
                    break;
                }
            }
        }
        if (step.hasFilter) {
            const char* filterName = document.names.Find(step.filterName);
            for (cXML::cElement* element = first; element != nullptr; element = RingNextOf(ring, element)) {
                if (element->name != interned) continue;
                cXML::cAttribute* attribute = FindAttribute(element, filterName);
                if (attribute != nullptr && StrCompare(attribute->value, step.filterValue, false) == 0) return element;
            }
            if (!create) return nullptr;
            // A new element of the name that carries the filter's attribute.
            cXML::cElement* element = CreateElement(ring, first, step.name);
            if (element == nullptr) return nullptr;
            if (CreateAttribute(element, step.filterName, step.filterValue) == nullptr) return nullptr;
            return element;
        }
        const uint32_t followers = first != nullptr ? uint32_t(first->followers.GetCount()) : 0;
        if (first != nullptr) {
            if (step.index == 0) return first;
            // Index 0 is the first element itself, so index 3 is follower 2.
            if (step.index - 1 < followers) return first->followers[int32_t(step.index - 1)];
        }
        if (!create) return nullptr;
        // With a first element and two followers, indices 0 to 2 exist, and asking for 5 creates
        // three more. With none at all, asking for 2 creates three: 0, 1 and 2.
        uint32_t missing = first != nullptr ? step.index - followers : step.index + 1;
        // Checked before the loop, so a huge index is refused as a whole instead of filling the
        // pool with elements first.
        if (!Fits(missing, followers)) return Fail();
        cXML::cElement* last = nullptr;
        while (missing-- > 0) {
            last = CreateElement(ring, first, step.name);
            if (last == nullptr) return nullptr;
            // The first element created takes over the role of first, so the ones after it are
            // entered as its followers.
            if (first == nullptr) first = last;
        }
        return last;
    }

    // Walks (or, with execute false, only checks) the path.
    bool Walk(const char* path, bool execute, cXML::cNode*& outNode) {
        const char* cursor = path;
        cXML::cElement* current = nullptr;
        for (;;) {
            Step step;
            if (!ReadStep(cursor, step)) return false;
            if (execute) {
                // The first step searches the document's root elements, each later one the
                // children of the element just found.
                current = FindElement(current != nullptr ? current->children : document.rootElements, step);
                if (current == nullptr) {
                    outNode = nullptr;
                    // True says that the path is well formed; a node that was not found or not
                    // created shows as a null outNode.
                    return true;
                }
            }
            SkipBlanks(cursor);
            if (*cursor == '.') {
                ++cursor;
                continue;
            }
            if (*cursor == '@') {
                char attributeName[cXML::kMaxAttributeName + 1];
                if (!ReadFinalAttributeName(cursor + 1, attributeName)) return false;
                if (execute) {
                    cXML::cAttribute* attribute = FindAttribute(current, document.names.Find(attributeName));
                    // The attribute is created without a value; a SetValue on the document fills
                    // it afterwards.
                    if (attribute == nullptr && create) attribute = CreateAttribute(current, attributeName, nullptr);
                    outNode = attribute;
                }
                return true;
            }
            // After a step, a dot, an @ or the end of the path may follow; anything else is a
            // syntax error.
            if (*cursor != 0) return false;
            outNode = current;
            return true;
        }
    }
};

}  // namespace

cXML::cNode* cXML::Query(const char* path, bool create) {
    if (path == nullptr) return nullptr;
    QueryRun run{*this, names.pool, create};
    cNode* node = nullptr;
    // The first pass only checks syntax, so a path with an error near its end creates none of the
    // elements named before it. The second pass can then ignore Walk's result.
    if (!run.Walk(path, false, node)) return nullptr;
    run.Walk(path, true, node);
    return node;
}

bool cXML::SetValue(const char* path, const char* text, bool create) {
    cNode* node = Query(path, create);
    if (node == nullptr) return false;
    if (!node->SetValue(text)) {
        // The allocation for the text failed; the node itself remains, with its former value.
        ok = 0;
        return false;
    }
    return true;
}

const char* cXML::GetValue(const char* path) {
    cNode* node = Query(path, false);
    if (node == nullptr) return nullptr;
    // An empty string means that the node exists without a value, while null means that there is
    // no such node.
    return node->value != nullptr ? node->value : "";
}

uint32_t cXML::Count(const char* path) {
    cNode* node = Query(path, false);
    if (node == nullptr || node->kind != NodeKind::Element) return 0;
    // A plain name leads to the first element of that name, so one with two followers counts as 3.
    return 1 + uint32_t(static_cast<cElement*>(node)->followers.GetCount());
}

bool cXML::IsAttribute(const char* path) {
    cNode* node = Query(path, false);
    return node != nullptr && node->kind == NodeKind::Attribute;
}
