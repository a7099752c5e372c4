/*
 * Checks the XML document through path strings such as a.b[2]@k, which find elements and
 * attributes and can create them on the way. Most cases are rows of a table: one loop runs each
 * row's actions in order on a new document and compares the tree, written out as text by Shape,
 * with the expected one. The remaining tests cover shared names, failing allocations, the limit
 * set by a memory pool and very deep documents.
 */
#include "cCore/cXML.h"

#include "cCore/cMemPool.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The document as text: name, "=value", "[@attribute=value]"..., "(children)".
std::string Shape(const cXML::cElement* ring) {
    std::string text;
    // Siblings and attributes are linked in rings, so each loop ends on coming back to its first
    // node; a null start means there are none. The call for the children goes one level deeper
    // each time, so keep this away from very deep documents.
    for (const cXML::cElement* element = ring; element != nullptr;) {
        if (!text.empty()) text += ',';
        text += element->name;
        if (element->value != nullptr) text.append("=").append(element->value);
        for (const cXML::cNode* attribute = element->attributes; attribute != nullptr;) {
            text.append("[@").append(attribute->name).append("=");
            text.append(attribute->value ? attribute->value : "").append("]");
            attribute = attribute->ringNext == element->attributes ? nullptr : attribute->ringNext;
        }
        if (element->children != nullptr) text.append("(").append(Shape(element->children)).append(")");
        element = element->ringNext == ring ? nullptr : static_cast<const cXML::cElement*>(element->ringNext);
    }
    return text;
}

// QueryIsLast expects the very node that the latest Create returned. Refused asks with creation
// switched on and still expects nothing, while NotFound only looks.
enum class Op { Create, QueryIsLast, NotFound, Refused, Set, SetFails, Value, NoValue, Count, IsAttribute, NotAttribute, Shape };

struct Action {
    Op op;
    std::string path;
    std::string text = {};  // Set text, Value expected, Shape expected
    uint32_t number = 0;    // Count expected
};

struct Case {
    const char* name;
    std::vector<Action> actions;
};

// The longest element name that is accepted; the table refuses one of 80.
const std::string kName79(79, 'n');

// Indices count from 0, so creating a.b[2] makes three elements. Count goes from the addressed
// element to the end of its namesakes: with two b, a.b gives 2 and a.b[1] gives 1, while an
// attribute or a missing path gives 0. A filter picks the element by its attribute, and when
// creating it adds one that carries the attribute. The refused lengths lie one above the longest
// allowed ones, and the refused index 2147483648 lies one above the largest signed 32-bit number.
std::vector<Case> Cases() {
    return {
        {"a.b is created and then found", {
            {Op::Create, "a.b"}, {Op::QueryIsLast, " a . b "}, {Op::Shape, "", "a(b)"}, {Op::Count, "a.b", "", 1}}},
        {"a.b[2] makes three b", {
            {Op::Create, "a.b[2]"}, {Op::Count, "a.b", "", 3}, {Op::Shape, "", "a(b,b,b)"}, {Op::QueryIsLast, "a.b[2]"},
            {Op::NotFound, "a.b[3]"}}},
        {"a.b[1] after a.x makes the first b and its follower", {
            {Op::Create, "a.x"}, {Op::Create, "a.b[1]"}, {Op::Shape, "", "a(x,b,b)"}, {Op::QueryIsLast, "a.b[1]"},
            {Op::Count, "a.b", "", 2}, {Op::Count, "a.b[1]", "", 1}}},
        {"an attribute is created by SetValue", {
            {Op::Set, "a.b@k", "v"}, {Op::Value, "a.b@k", "v"}, {Op::IsAttribute, "a.b@k"}, {Op::Count, "a.b@k", "", 0},
            {Op::NotAttribute, "a.b"}, {Op::NotAttribute, "a.b@z"}, {Op::Shape, "", "a(b[@k=v])"}}},
        {"values of elements without value and of missing paths", {
            {Op::Create, "a.b"}, {Op::Value, "a.b", ""}, {Op::NoValue, "a.c"}, {Op::NoValue, "q"}, {Op::Count, "q", "", 0}}},
        {"a filter with an entity matches a quote", {
            {Op::Set, "a.b@k", "say \"hi\" & <go>"}, {Op::Set, "a.b", "yes"},
            {Op::Value, "a.b[@k=\"say &quot;hi&quot; &amp; &lt;go&gt;\"]", "yes"},
            {Op::NotFound, "a.b[@k=\"say hi\"]"}, {Op::NotFound, "a.b[@j=\"say &quot;hi&quot; &amp; &lt;go&gt;\"]"}}},
        {"a filter with create adds an element with the attribute", {
            {Op::Set, "a.b[@id=\"1\"]", "one"}, {Op::Set, "a.b[@id=\"2\"]", "two"}, {Op::Set, "a.b[@id=\"1\"]", "uno"},
            {Op::Shape, "", "a(b=uno[@id=1],b=two[@id=2])"}, {Op::Count, "a.b", "", 2}, {Op::Value, "a.b[1]", "two"}}},
        {"a name of 79 characters", {
            {Op::Set, kName79 + ".c", "v"}, {Op::Value, kName79 + ".c", "v"}, {Op::Shape, "", kName79 + "(c=v)"}}},
        {"SetValue of the empty text removes the value", {
            {Op::Set, "a", "v"}, {Op::Shape, "", "a=v"}, {Op::Set, "a", ""}, {Op::Shape, "", "a"}, {Op::Value, "a", ""},
            {Op::Set, "a@k", "w"}, {Op::Set, "a@k", ""}, {Op::Shape, "", "a[@k=]"}}},
        {"malformed paths create nothing", {
            {Op::Create, "a.b"},
            {Op::Refused, std::string(80, 'n')},
            {Op::Refused, "a." + std::string(80, 'n')},
            {Op::Refused, "a.b@" + std::string(32, 'k')},
            {Op::Refused, "a.b[@" + std::string(32, 'k') + "=\"v\"]"},
            {Op::Refused, "a.b[@k=\"" + std::string(256, 'v') + "\"]"},
            {Op::Refused, "a.c[1"}, {Op::Refused, "a.c[@k=\"v\""}, {Op::Refused, "a.c[@k=\"v]"}, {Op::Refused, "a.c[@k=v]"},
            {Op::Refused, "a.c[2147483648]"}, {Op::Refused, "a.c[99999999999999999999]"}, {Op::Refused, "a.c[]"},
            {Op::Refused, "a..c"}, {Op::Refused, ""}, {Op::Refused, "a.c d"}, {Op::Refused, "a.c@"}, {Op::Refused, "@k"},
            {Op::SetFails, "a.c[1", "v"},
            {Op::Shape, "", "a(b)"}}},
        {"the longest names and values that are allowed", {
            {Op::Set, "a@" + std::string(31, 'k'), std::string(300, 'v')},
            {Op::Set, "a.b[@" + std::string(31, 'k') + "=\"" + std::string(255, 'v') + "\"]", "x"},
            {Op::Value, "a.b[@" + std::string(31, 'k') + "=\"" + std::string(255, 'v') + "\"]", "x"},
            {Op::Value, "a@" + std::string(31, 'k'), std::string(300, 'v')}}},
    };
}

TEST(cXML, QueriesFromTheTable) {
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.name);
        cXML document;
        cXML::cNode* last = nullptr;
        for (const Action& action : c.actions) {
            // Cut to 60 characters, since some paths are several hundred long.
            SCOPED_TRACE(action.path.substr(0, 60));
            const char* path = action.path.c_str();
            switch (action.op) {
            case Op::Create:
                last = document.Query(path, true);
                EXPECT_NE(last, nullptr);
                break;
            case Op::QueryIsLast: EXPECT_EQ(document.Query(path, false), last); break;
            case Op::NotFound: EXPECT_EQ(document.Query(path, false), nullptr); break;
            case Op::Refused:
                // The Shape action at the end of the row shows that no refused path left a
                // half-made element behind.
                EXPECT_EQ(document.Query(path, true), nullptr);
                EXPECT_EQ(document.GetValue(path), nullptr);
                break;
            case Op::Set: EXPECT_TRUE(document.SetValue(path, action.text.c_str(), true)); break;
            case Op::SetFails: EXPECT_FALSE(document.SetValue(path, action.text.c_str(), true)); break;
            case Op::Value: {
                const char* value = document.GetValue(path);
                // Building a string from null is not allowed, so a missing value has to end the
                // test here.
                ASSERT_NE(value, nullptr);
                EXPECT_EQ(std::string(value), action.text);
                break;
            }
            case Op::NoValue: EXPECT_EQ(document.GetValue(path), nullptr); break;
            case Op::Count: EXPECT_EQ(document.Count(path), action.number); break;
            case Op::IsAttribute: EXPECT_TRUE(document.IsAttribute(path)); break;
            case Op::NotAttribute: EXPECT_FALSE(document.IsAttribute(path)); break;
            case Op::Shape: EXPECT_EQ(Shape(document.rootElements), action.text); break;
            }
        }
        // A malformed or missing path leaves ok at 1; the tests below show it cleared by failed
        // allocations.
        EXPECT_EQ(document.ok, 1);
    }
}

// The two paths use only the names a and b, so two entries are enough for all elements and the
// attribute together. The names are compared as pointers here, which shows that equal text shares
// one string.
TEST(cXML, NamesAreInternedOnce) {
    cXML document;
    document.Query("a.b.a@b", true);
    document.Query("b[3].a", true);
    EXPECT_EQ(document.names.count, 2);
    const cXML::cElement* a = document.rootElements;
    EXPECT_EQ(a->children->children->name, a->name);
    EXPECT_EQ(a->children->children->attributes->name, a->children->name);
}

TEST(cXML, FailedAllocationClearsOkAndKeepsTheDocument) {
    cXML document;
    ASSERT_TRUE(document.SetValue("a.b", "old", true));

    // From here on no allocation succeeds. The limit is not tied to one document, so it must be
    // lifted again before the test ends.
    cXML::SetAllocationLimitForTests(0);
    EXPECT_EQ(document.Query("a.c", true), nullptr);
    EXPECT_EQ(document.ok, 0);
    // The element exists already, and the old text may not be given up before a new copy has been
    // made.
    EXPECT_FALSE(document.SetValue("a.b", "new", false));
    EXPECT_EQ(Shape(document.rootElements), "a(b=old)") << "a failed copy keeps the old value";

    // Room for the name and three elements of a.d[5].
    document.ok = 1;
    // a.d[5] needs one name and six elements, seven allocations in all. Four cover the name and
    // three elements, and those three stay in the document.
    cXML::SetAllocationLimitForTests(4);
    EXPECT_EQ(document.Query("a.d[5]", true), nullptr);
    EXPECT_EQ(document.ok, 0);
    cXML::SetAllocationLimitForTests(-1);
    EXPECT_EQ(Shape(document.rootElements), "a(b=old,d,d,d)");
    EXPECT_EQ(document.Count("a.d"), 3u) << "every element made is a follower";
    // With the limit gone, the same query adds the three elements still missing and arrives at
    // six.
    EXPECT_NE(document.Query("a.d[5]", true), nullptr);
    EXPECT_EQ(document.Count("a.d"), 6u);
}

// An index the document's pool cannot hold fails at once and makes nothing;
// one it can hold is made whole, each element a follower of the first.
TEST(cXML, CreatedIndexIsBoundedByThePool) {
    // The document lies inside this pool and takes its memory from it, so the pool's byte count
    // shows everything it uses.
    cDynamicMemPool pool("xml", 65536, 0);
    auto* document = ::new (PoolAllocAligned(sizeof(cXML), alignof(cXML), &pool)) cXML;
    const uint32_t before = pool.dynamicAllocator.GetUsedBytes();
    // This index needs 100001 elements, more than the pool has bytes.
    EXPECT_EQ(document->Query("a[100000]", true), nullptr);
    EXPECT_EQ(document->ok, 0);
    EXPECT_EQ(document->Count("a"), 0u);
    EXPECT_LE(pool.dynamicAllocator.GetUsedBytes(), before + 128) << "only the name was interned";
    document->ok = 1;
    EXPECT_NE(document->Query("a[200]", true), nullptr);
    EXPECT_EQ(document->Count("a"), 201u);
    // The first element holds its followers in an array that leaves out itself, so index 200 is
    // found at 199.
    EXPECT_EQ(document->Query("a[200]", false), document->rootElements->followers[199]);
    // Placement new calls for this order: the destructor gives back what the document owns, then
    // its own block is freed. The pool must be empty afterwards.
    document->~cXML();
    MemFree(document);
    EXPECT_EQ(pool.dynamicAllocator.GetUsedBytes(), 0u);
}

// The path makes 100001 nested levels. The document is destroyed as the test ends, and a
// destructor calling itself once per level could run out of stack there.
TEST(cXML, DeepDocumentsAreDestroyedWithoutRecursion) {
    std::string path = "a";
    for (int i = 0; i < 100000; ++i) path += ".a";
    cXML document;
    EXPECT_NE(document.Query(path.c_str(), true), nullptr);
    EXPECT_NE(document.Query(path.c_str(), false), nullptr);
}

}  // namespace
