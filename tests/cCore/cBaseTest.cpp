/*
 * Checks which objects the Cast functions accept and when CopyFrom takes anything over. Both tests
 * register the kit classes first and then work on stack objects of related and unrelated classes.
 * A cast is judged by the pointer it returns, null for an object of the wrong class, and a copy by
 * the name and value left in the target.
 */
#include "cCore/cBase.h"

#include "cCore/cNamed.h"
#include "cCore/cObject.h"
#include "tests/kit/kitClasses.h"

#include <gtest/gtest.h>

TEST(cBase, CastAcceptsTheClassAndItsDescendantsOnly) {
    kit::RegisterKitClasses();
    kit::PlainObject plain;
    cNamed named;
    kit::OtherBase other;

    struct Case {
        const char* name;
        cBase* object;
        cObject* asObject;
        kit::PlainObject* asPlain;
    };
    const Case cases[] = {
        {"OfTheClass", &plain, &plain, &plain},
        {"OfTheBase", &named, nullptr, nullptr},
        {"Unrelated", &other, nullptr, nullptr},
        {"Null", nullptr, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(cObject::Cast(c.object), c.asObject) << c.name;
        EXPECT_EQ(kit::PlainObject::Cast(c.object), c.asPlain) << c.name;
        EXPECT_EQ(cBase::Cast(c.object), c.object) << c.name;
    }
    EXPECT_EQ(cNamed::Cast(static_cast<cBase*>(&plain)), &plain);  // derived from cNamed
    const cBase* constant = &plain;
    EXPECT_EQ(kit::PlainObject::Cast(constant), &plain);
    EXPECT_EQ(kit::Holder::Cast(constant), nullptr);
}

TEST(cBase, CopyFromASourceOfAnotherKindCopiesNothing) {
    kit::RegisterKitClasses();
    kit::PlainObject target;
    target.SetName("target");
    target.value = 5;
    target.flags = cObject::kKeptByCopy;

    kit::Holder holder;
    holder.SetName("holder");
    holder.flags = cObject::kKeptByCopy;
    // The name and value set above must survive, although the holder was given a name as well.
    target.CopyFrom(&holder);
    EXPECT_STREQ(target.name.text, "target");
    EXPECT_EQ(target.value, 5u);

    cNamed named;
    named.SetName("named");
    // A source that is only of the base class changes nothing either, not even the name both
    // objects have.
    target.CopyFrom(&named);
    EXPECT_STREQ(target.name.text, "target");
    target.CopyFrom(nullptr);
    EXPECT_EQ(target.value, 5u);

    kit::PlainObject source;
    source.SetName("source");
    source.value = 9;
    target.CopyFrom(&source);
    EXPECT_STREQ(target.name.text, "source");
    EXPECT_EQ(target.value, 9u);

    cNamed copy;
    copy.CopyFrom(&source);  // a cObject is a cNamed
    EXPECT_STREQ(copy.name.text, "source");
}
