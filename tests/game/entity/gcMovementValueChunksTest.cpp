// The stored chunks and script texts of the controller variable values and
// of the navigation statement, heading, path and point values.
#include "game/entity/gcControllerVariableValues.h"
#include "game/entity/gcNavigationValues.h"
#include "game/script/gcValNumber.h"
#include "tests/game/entity/EntityStatementKit.h"
#include "tests/game/entity/EntityValueKit.h"
#include "tests/kit/kit.h"
#include "tests/kit/kitScript.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// Returns a new node for SetChild to take. The numbers appear in the expected texts with three
// decimals, for example 90.000 for a heading offset.
gcValNumber* Number(float value) {
    auto* number = new gcValNumber;
    number->value = value;
    return number;
}

// A participant: a reference that reads back without a stored object.
gcDesiredEntity* Participant() {
    auto* reference = new gcDesiredEntity;
    reference->objectSelector.kind = gcObjectSelector::kInitiator + 2;
    return reference;
}

// Selects a named game node explicitly (its text is its name).
gcDesiredEntity* Explicit(cObject* object) {
    auto* reference = new gcDesiredEntity;
    reference->objectSelector.kind = gcObjectSelector::kExplicit;
    reference->objectSelector.object = object->GetHandle();
    return reference;
}

class MovementValueChunks : public EntityStatementTest {
protected:
    void SetUp() override {
        // The base fixture comes first because world and red, used on the next lines, are
        // inherited from it.
        EntityStatementTest::SetUp();
        parts = kit::MakeGameEnumeration(world, "Parts", 1, 3);
        target = world.Place(red, "Bob");
    }
    gcEnumerationEntryRef Part(int32_t index) const { return parts->GetEntryRef(index); }

    gcEnumeration* parts = nullptr;
    gcEntity* target = nullptr;
};

// One row of the round-trip table. The version is the one the class writes today; the test derives
// from it the neighbouring versions that must be refused, so raise it here whenever a chunk's
// version goes up.
struct ChunkCase {
    const char* name;
    std::function<gcExpression*()> make;  // non-default operands
    uint32_t version;
};

TEST_F(MovementValueChunks, EveryClassRoundTripsAndSkipsOtherVersions) {
    // Operands are set to values that would show a loss: a negative steering, the largest 32-bit
    // variable number, nonzero reserved fields and non-empty names. A field left out of Write or
    // Read would otherwise go unnoticed. A new operand on one of these classes should be set in
    // its row as well.
    const ChunkCase cases[] = {
        {"EntityController", [] { auto* v = kit::InGame<gcValEntityControllerVariable>(); v->variable = 11; return v; }, 2},
        {"Biped", [] { auto* v = kit::InGame<gcValBipedControllerVariable>(); v->variable = 12; return v; }, 1},
        {"Flying", [] { auto* v = kit::InGame<gcValFlyingControllerVariable>(); v->variable = 0xFFFFFFFFu; return v; }, 1},
        {"RigidBody", [] {
             auto* v = kit::InGame<gcValRigidBodyControllerVariable>();
             v->variable = 7;
             v->part.SetText("Hand");
             return v;
         }, 2},
        {"Partial", [this] {
             auto* v = kit::InGame<gcValEntityPartialControllerVariable>();
             v->controller.entry = Part(1);
             v->variable = 0;
             return v;
         }, 1},
        {"LookAt", [this] {
             auto* v = kit::InGame<gcValLookAtControllerVariable>();
             v->controller.entry = Part(2);
             v->variable = 1;
             return v;
         }, 2},
        {"QueryNavMesh", [] {
             auto* v = kit::InGame<gcDoQueryNavMesh>();
             v->source.Set(Participant());
             v->target.Set(new gcDesiredPoint);
             v->headingOffset.SetChild(Number(90.0f));
             v->distance.SetChild(Number(4.0f));
             v->sourceBone.SetText("head");
             v->targetBone.SetText("tip");
             v->query = 4;
             return v;
         }, 1},
        {"NavMeshDirection", [] {
             auto* v = kit::InGame<gcValNavMeshDirection>();
             v->destination.Set(Participant());
             v->steering = -3;
             v->options = 0xF;
             v->destinationNode.SetText("hip");
             v->temporary = 4;
             return v;
         }, 10},
        {"PathDirection", [] {
             auto* v = kit::InGame<gcValEntityPathDirection>();
             v->mode = 4;
             v->reserved = 0xABCD;
             v->choice = 1;
             return v;
         }, 2},
        {"PathDistance", [] {
             auto* v = kit::InGame<gcValEntityPathDistance>();
             v->reserved = 7;
             v->mode = 3;
             v->choice = 3;
             v->position.SetChild(Number(2.5f));
             return v;
         }, 1},
        {"PointValue", [] {
             auto* v = kit::InGame<gcValPointValue>();
             v->source = 1;
             v->component = 5;
             return v;
         }, 1},
    };
    for (const ChunkCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<gcExpression> value(c.make());
        EXPECT_TRUE(kit::ReadsAndCopiesEqual(*value));
        const std::vector<uint8_t> bytes = kit::Written(*value);
        // Builds an untouched object of the same class through its type's factory, so one loop
        // serves the whole table. Its bytes are the defaults that both checks below compare
        // against.
        std::unique_ptr<cBase> fresh(value->GetType()->factory(GetGamePool(), nullptr));
        const std::vector<uint8_t> defaults = kit::Written(*fresh);
        // Without this, a row that sets nothing would pass the round trip even if its class stored
        // no operands.
        EXPECT_FALSE(kit::SameBytes(defaults, bytes)) << "the case sets operands off their defaults";
        // The rigid body value is the one class here that still reads an older version, 1 as well
        // as 2. The entity and look-at values are also at 2 but refuse 1, so the type is checked
        // along with the number.
        const uint32_t oldest = c.version == 2 && value->GetType() == gcValRigidBodyControllerVariable::GetStaticType()
                                    ? 1
                                    : c.version;
        // Tries the version just below the oldest accepted, the one just above the current and the
        // largest possible. The rigid body value gets 0, 3 and 0xFFFFFFFF, while the heading value
        // at version 10 gets 9, 11 and 0xFFFFFFFF.
        for (uint32_t other : {oldest - 1, c.version + 1, 0xFFFFFFFFu}) {
            std::vector<uint8_t> after;
            // A refused version has three results to hold: Read reports failure, the stream still
            // reaches the end of the chunk, and the object writes the same bytes as an untouched
            // one, so no operand was half read.
            const auto [ok, atEnd] = kit::ReadFresh(*value, kit::WithVersion(bytes, other), &after);
            EXPECT_FALSE(ok) << other;
            EXPECT_TRUE(atEnd) << other;
            EXPECT_TRUE(kit::SameBytes(defaults, after)) << other;
        }
    }
}

TEST_F(MovementValueChunks, AVersionOneRigidBodyChunkHasNoPartName) {
    // A version-1 chunk holds the base, the target and the number, as the
    // biped variable's does.
    gcValBipedControllerVariable older;
    older.variable = 7;
    gcValRigidBodyControllerVariable read;
    // Set beforehand so that the zero length at the end proves the read cleared the name. A part
    // that started out empty would pass even if the old name were kept.
    read.part.SetText("Hand");
    const std::vector<uint8_t> bytes = kit::Written(older);
    cMemoryStream stream(bytes);
    ASSERT_TRUE(read.Read(stream, GetGamePool()));
    // Reading must stop exactly at the end of the shorter chunk. Looking for a part name in
    // version 1 would run past it.
    EXPECT_EQ(stream.GetPosition(), bytes.size());
    EXPECT_EQ(read.variable, 7u);
    EXPECT_EQ(read.part.length, 0);
}

TEST_F(MovementValueChunks, Texts) {
    std::string part1;
    // Takes the entry's text from the entry itself, so the expected look-at text below doesn't
    // depend on how enumeration entries are printed.
    Part(1).AppendText(part1, false, true);
    auto point = [] {
        auto* v = new gcValPointValue;
        v->component = 3;
        return v;
    };
    auto query = [this](uint32_t kind, bool withTarget, bool withOperands) {
        auto* v = new gcDoQueryNavMesh;
        v->query = kind;
        v->source.Set(Explicit(target));
        if (withTarget) v->target.Set(Explicit(target));
        if (withOperands) {
            v->headingOffset.SetChild(Number(90.0f));
            v->distance.SetChild(Number(4.0f));
        }
        return v;
    };
    // Options are bits. 5 is 4 + 1 and prints both the "store dist" and the "save dest" clause,
    // while 8 replaces the destination with the stored one even though a destination is set. The
    // temporary is counted from 0 but printed from 1, so 2 reads as Temp3. An empty node name
    // leaves out the node clause.
    auto heading = [this](uint32_t options, bool withDestination, const char* node) {
        auto* v = new gcValNavMeshDirection;
        v->options = options;
        if (withDestination) v->destination.Set(Explicit(target));
        v->destinationNode.SetText(node);
        v->temporary = 2;
        return v;
    };
    struct Case {
        std::function<gcExpression*()> make;
        std::string text;
    } cases[] = {
        {[] { return new gcValEntityControllerVariable; }, "<Initiator>.EntityController[???]"},
        {[] { return new gcValBipedControllerVariable; }, "<Initiator>.BipedController[???]"},
        {[] { return new gcValFlyingControllerVariable; }, "<Initiator>.FlyingController[???]"},
        {[] { auto* v = new gcValRigidBodyControllerVariable; v->variable = 0; v->part.SetText("Hand"); return v; },
         "<Initiator>.RigidBodyController.???" "( Hand )"},
        {[] { return new gcValRigidBodyControllerVariable; }, "<Initiator>.RigidBodyController.???"},
        {[] { auto* v = new gcValRigidBodyControllerVariable; v->variable = 5; v->part.SetText("Hand"); return v; },
         "<Initiator>.RigidBodyController.???"},
        {[] { auto* v = new gcValRigidBodyControllerVariable; v->variable = 6; v->part.SetText("Grip"); return v; },
         "<Initiator>.RigidBodyController.???" "( Grip )"},
        {[] { return new gcValEntityPartialControllerVariable; }, "<Initiator>[<none>].Variable[???]"},
        {[this] { auto* v = new gcValLookAtControllerVariable; v->controller.entry = Part(1); return v; },
         "<Initiator>[" + part1 + "].Variable[???]"},
        {[&] { return query(0, true, true); },
         "Bob.CastNavMeshRay( Towards [gcEntity( Bob )] Offset heading 90.000 dist 4.000m  )"},
        {[&] { return query(0, false, false); }, "Bob.CastNavMeshRay(  )"},
        {[&] { return query(1, true, true); }, "Bob.FindRandomNavMeshPos( 4.000 m away from Bob )"},
        {[&] { return query(4, false, false); }, "Bob.FindRandomNavMeshPos( 0 m )"},
        {[&] { return query(2, true, false); }, "Bob.VerifySameNavMeshAs( Bob )"},
        {[&] { return query(2, false, false); }, "Bob.VerifySameNavMeshAs( <none> )"},
        {[&] { return query(3, true, true); }, "???"},
        {[&] { return heading(8, true, ""); }, "<Initiator>.NavMeshHeading( To Stored NavMesh Dest )"},
        {[&] { return heading(0, false, ""); }, "<Initiator>.NavMeshHeading[<none>]"},
        {[&] { return heading(0, true, "Head"); }, "<Initiator>.NavMeshHeading[gcEntity( Bob )] ( node: Head )"},
        {[&] { return heading(5, true, ""); },
         "<Initiator>.NavMeshHeading[gcEntity( Bob )]( store dist in Temp3 )( save dest )"},
        {[] { return new gcValEntityPathDirection; }, "<Initiator>.PathHeadingAtCurrent"},
        {[] { auto* v = new gcValEntityPathDirection; v->mode = 3; v->choice = 1; return v; },
         "<Initiator>.PathOrientationHeadingAtEnd"},
        {[] { auto* v = new gcValEntityPathDirection; v->mode = 5; v->choice = -1; return v; }, "<Initiator>.Path??????"},
        {[] { return new gcValEntityPathDistance; }, "<Initiator>.PathDistanceToCurrent"},
        {[] { auto* v = new gcValEntityPathDistance; v->mode = 3; v->choice = 3; return v; },
         "<Initiator>.PathNodeValueToPosition"},
        {[] { auto* v = new gcValEntityPathDistance; v->mode = 1; v->choice = 2; return v; },
         "<Initiator>.PathHorizontalDistanceToLastNode"},
        {[] { auto* v = new gcValEntityPathDistance; v->mode = 4; v->choice = 4; return v; }, "<Initiator>.Path???To???"},
        {point, "Point( <none> ).X"},
        {[] { auto* v = new gcValPointValue; v->source = 1; v->component = 1; return v; }, "EventLocation.Pitch"},
        {[] { auto* v = new gcValPointValue; v->source = 2; v->component = 6; return v; }, "???.???"},
    };
    for (const Case& c : cases) {
        std::unique_ptr<gcExpression> value(c.make());
        // The whole text is compared, spaces included, so a query without clauses must keep both
        // blanks in "CastNavMeshRay(  )". A mismatch doesn't stop the loop, and the remaining rows
        // are still checked.
        EXPECT_EQ(kit::Text(*value), c.text);
    }
}

}  // namespace
