// The entity activation statement: its chunk, its text, the mask walk over
// the map's groups and each operation, against the fake world's services.
#include "cCore/cMemoryStream.h"
#include "game/data/gcDoEntityActivate.h"
#include "game/entity/gcEntity.h"
#include "game/script/gcScriptGlobals.h"
#include "game/script/gcValNumber.h"
#include "tests/kit/kit.h"
#include "tests/kit/kitClasses.h"
#include "tests/kit/kitData.h"
#include "tests/kit/kitScript.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

// The fake world logs each service call as a line of text, such as fadeOut a 1200, and the tests
// compare those lines in order. Group masks, remote marks and simulated entities are likewise set
// on the world, not on the entity.
struct Activation : testing::Test {
    kit::DataKit kit;
    kit::FakeDataWorld world;
    kit::ScopedFrame frame;
    kit::PlainGroup mapGroup, slot0, slot1;

    void SetUp() override {
        gcEntity::GetStaticType();
        // This flag word is a global, so it is zeroed before and after each test. Otherwise a test
        // that sets NetworkSessionRunning would leave the next one skipping remote entities.
        NetworkSessionFlags = 0;
    }
    void TearDown() override { NetworkSessionFlags = 0; }

    // A registered entity, or one made in and owned by group (deleted with it).
    gcEntity* Entity(const char* name, uint32_t groupMask, cGroup* group = nullptr) {
        gcEntity* entity = nullptr;
        if (group == nullptr) {
            entity = kit.Registered<gcEntity>(name);
        } else {
            const cGUID id = kit.NextId();
            entity = gcEntity::Cast(group->CreateItem(gcEntity::GetStaticType(), &id, &kit.pool, false, false));
            EXPECT_NE(entity, nullptr);
            // EXPECT_NE records the failure but carries on, and the ASSERT macros cannot be used
            // in a function that returns a value, so null is returned by hand before SetName would
            // use it.
            if (entity == nullptr) return nullptr;
            entity->SetName(name);
        }
        world.groupMasks[entity] = groupMask;
        return entity;
    }
    gcDoEntityActivate* Statement(int32_t target, uint32_t mask, int32_t op, float seconds = -1.0f) {
        auto* statement = kit.Make<gcDoEntityActivate>();
        statement->target = target;
        statement->mask = mask;
        statement->op = op;
        // A negative time, the default, leaves the operand unset. Zero does set it, so a fade time
        // of 0 and no fade time stay separate cases.
        if (seconds >= 0.0f) {
            auto* number = kit.Make<gcValNumber>();
            number->value = seconds;
            statement->time.SetChild(number);
        }
        return statement;
    }
    std::string Text(const gcDoEntityActivate& statement) {
        std::string text;
        statement.ToScriptText(text);
        return text;
    }
};

TEST_F(Activation, TheChunkKeepsEveryOperandAndCopiesAreEqual) {
    // The mask sets bits 0, 2 and 31, so a chunk that lost the top bit would show. 1.5 has an
    // exact float form, which lets the time be compared with plain equality below.
    gcDoEntityActivate* statement = Statement(0, 0x80000005u, gcDoEntityActivate::kDestroy, 1.5f);
    const std::vector<uint8_t> bytes = kit::Written(*statement);
    auto* read = kit.Make<gcDoEntityActivate>();
    cMemoryStream in(bytes);
    ASSERT_TRUE(read->Read(in, &kit.pool));
    // Reading must end exactly at the end of the chunk, or whatever follows it in a stream would
    // be misread.
    EXPECT_EQ(in.GetPosition(), in.GetSize());
    EXPECT_EQ(read->target, 0);
    EXPECT_EQ(read->mask, 0x80000005u);
    EXPECT_EQ(read->op, gcDoEntityActivate::kDestroy);
    ASSERT_TRUE(read->time.IsSet());
    EXPECT_EQ(read->time.Evaluate(), 1.5f);
    EXPECT_EQ(Text(*read), Text(*statement));
    // Writing the read statement again and comparing bytes also covers stored fields that are not
    // checked by name above.
    EXPECT_EQ(kit::Written(*read), bytes);

    auto* copy = kit.Make<gcDoEntityActivate>();
    copy->CopyFrom(statement);
    EXPECT_EQ(kit::Written(*copy), bytes);

    // Only version 3 is read.
    std::vector<uint8_t> other = bytes;
    other[8] = 2;  // the version word after the begin marker and the end offset
    auto* refused = kit.Make<gcDoEntityActivate>();
    cMemoryStream old(other);
    EXPECT_FALSE(refused->Read(old, &kit.pool));
}

TEST_F(Activation, TheTextNamesTheMaskBitsOrTheEntityAndTheFadeTime) {
    struct Case {
        int32_t target;
        uint32_t mask;
        int32_t op;
        float seconds;
        const char* text;
    };
    // A mask bit prints as its number plus one: 0x5 has bits 0 and 2 and gives 1, 3, while
    // 0x80000000 gives 32. The question marks are escaped because two of them before a parenthesis
    // form a trigraph.
    const Case cases[] = {
        {1, 1, 0, -1.0f, "Entity\?\?\?( 1 )"},
        {1, 0, 0, -1.0f, "Entity\?\?\?( <none> )"},
        {1, 0x5, 0, 2.0f, "Entity\?\?\?( 1, 3, over 2 seconds )"},
        {1, 0, 1, 2.0f, "Entity\?\?\?( <none> over 2 seconds )"},
        {1, 0x80000000u, 3, 2.0f, "Entity\?\?\?( 32 )"},  // no time outside Ops 0 to 2
        {0, 0, 2, -1.0f, "<Initiator>.\?\?\?( )"},
        {0, 0, 1, 2.0f, "<Initiator>.\?\?\?( over 2 seconds )"},
        {7, 2, 0, -1.0f, "Entity\?\?\?( 2 )"},  // other targets render as the mask form
    };
    for (const Case& c : cases) {
        gcDoEntityActivate* statement = Statement(c.target, c.mask, c.op, c.seconds);
        std::string expected = c.text;
        if (c.seconds >= 0.0f) {
            std::string seconds;
            statement->time.Get()->AppendText(seconds);
            // The table writes the time as a plain 2, which is swapped for the number operand's
            // own text. The digit stands 6 characters into the searched string. For op 3 nothing
            // is found, so the expected text stays without a time.
            const size_t at = expected.find(" over 2 ");
            if (at != std::string::npos) expected.replace(at + 6, 1, seconds);
        }
        EXPECT_EQ(Text(*statement), expected);
    }
}

TEST_F(Activation, TheMaskWalkCoversTheMapsGroupThenSlotsZeroAndOne) {
    Entity("a", 0x1, &mapGroup);
    Entity("b", 0x2, &mapGroup);
    Entity("c", 0x3, &mapGroup);
    Entity("d", 0x1, &slot0);
    Entity("e", 0x4, &slot1);
    Entity("f", 0x1, &slot1);
    world.mapGroups = {&mapGroup, &slot0, &slot1};
    // Bit 0 is set in the masks 0x1 and 0x3, so a, c, d and f match while b (0x2) and e (0x4) do
    // not. Two seconds become 1200 ticks, at 600 a second.
    EXPECT_EQ(Statement(1, 0x1, gcDoEntityActivate::kDeactivate, 2.0f)->Evaluate(), 1.0f);
    EXPECT_EQ(world.activations,
              (std::vector<std::string>{"fadeOut a 1200", "fadeOut c 1200", "fadeOut d 1200", "fadeOut f 1200"}));

    world.activations.clear();
    // The answer is still 1 although nothing matched: it tells that a map was there to walk. Only
    // the case without map groups below answers 0.
    EXPECT_EQ(Statement(1, 0, gcDoEntityActivate::kActivate)->Evaluate(), 1.0f);
    EXPECT_TRUE(world.activations.empty()) << "mask 0 matches nothing";

    // Entities another machine controls are skipped, in the walk as alone.
    NetworkSessionFlags = NetworkSessionRunning;
    // The first member of the map's group is a, so it alone drops out of the matches. The mark
    // counts here with the session flag set.
    world.entities[mapGroup.firstMember].remote = true;
    EXPECT_EQ(Statement(1, 0x1, gcDoEntityActivate::kReinitialise)->Evaluate(), 1.0f);
    EXPECT_EQ(world.activations,
              (std::vector<std::string>{"reinitialise c 1", "reinitialise d 1", "reinitialise f 1"}));

    world.activations.clear();
    world.mapGroups.clear();
    EXPECT_EQ(Statement(1, 0xFFFFFFFFu, gcDoEntityActivate::kActivate)->Evaluate(), 0.0f) << "no map";
    EXPECT_TRUE(world.activations.empty());
}

TEST_F(Activation, EachOperationOnTheEntity) {
    gcEntity* hero = Entity("hero", 0);
    frame.context.initiator = hero;
    struct Case {
        int32_t op;
        float seconds;
        bool simulated;
        std::vector<std::string> calls;
    };
    // Op 0 marks the entity wanted and then fades it in, over 0 ticks if there is no time. Op 1
    // with time 0 clears the mark without a fade. Op 3 ignores its time. Op 4 clears the sleep
    // state only of a simulated entity, and 5 sets it. Ops outside 0 to 5 call nothing yet still
    // answer 1.
    const Case cases[] = {
        {0, -1.0f, false, {"wanted hero 1", "fadeIn hero 0"}},
        {0, 0.25f, false, {"wanted hero 1", "fadeIn hero 150"}},
        {1, 0.0f, false, {"wanted hero 0"}},
        {1, 2.0f, false, {"fadeOut hero 1200"}},
        {2, 0.5f, false, {"destroy hero 300"}},
        {3, 4.0f, false, {"reinitialise hero 1"}},
        {4, -1.0f, false, {}},
        {4, -1.0f, true, {"asleep hero 0"}},
        {5, -1.0f, true, {"asleep hero 1"}},
        {6, -1.0f, true, {}},
        {-1, 2.0f, true, {}},
    };
    for (const Case& c : cases) {
        world.activations.clear();
        world.simulated.clear();
        if (c.simulated) world.simulated.push_back(hero);
        EXPECT_EQ(Statement(0, 0, c.op, c.seconds)->Evaluate(), 1.0f) << c.op;
        EXPECT_EQ(world.activations, c.calls) << "op " << c.op << " time " << c.seconds;
    }

    world.activations.clear();
    frame.context.initiator = nullptr;
    EXPECT_EQ(Statement(0, 0, 0)->Evaluate(), 0.0f) << "no entity";
    NetworkSessionFlags = NetworkSessionRunning;
    // The initiator is set again here, so the 0 comes from the remote mark during a running
    // session and not from a missing entity.
    world.entities[hero].remote = true;
    frame.context.initiator = hero;
    EXPECT_EQ(Statement(0, 0, 0)->Evaluate(), 0.0f) << "not this machine's: no local entity";
    EXPECT_TRUE(world.activations.empty());
}

}  // namespace
