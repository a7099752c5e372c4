#include "game/data/gcDesiredObject.h"

#include "cCore/cChunkWriter.h"
#include "cCore/cMemoryStream.h"
#include "game/data/gcDataLog.h"
#include "game/data/gcDesiredObjectKinds.h"
#include "game/entity/gcEntity.h"
#include "tests/game/data/DataStandIns.h"
#include "tests/kit/kit.h"
#include "tests/kit/kitData.h"
#include "tests/kit/kitScript.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct References : testing::Test {
    kit::DataKit kit;
    kit::FakeDataWorld world;
    std::vector<std::string> lines;
    gcEnumeration* moves = nullptr;

    void SetUp() override {
        RegisterStandIns();
        gcEntity::GetStaticType();
        SetDataLogSink([this](const std::string& line) { lines.push_back(line); });
        moves = kit.Enumeration("Moves", {"Jab"});
    }
    void TearDown() override { SetDataLogSink({}); }

    // A reference to an enumeration, kind 7 naming target.
    gcDesiredEnumeration* Explicit(cObject* target) {
        auto* reference = kit.Make<gcDesiredEnumeration>();
        reference->selector.object = cObjectHandle::FromObject(target);
        return reference;
    }
    kit::FakeRelationship* Relationship(gcDesiredObject& reference, cObject* target) {
        auto* relationship = kit.Make<kit::FakeRelationship>();
        relationship->target = cObjectHandle::FromObject(target);
        reference.relationship.Set(relationship);
        return relationship;
    }
    static std::string TargetText(const gcDesiredObject& reference) {
        std::string text;
        reference.AppendTargetText(text);
        return text;
    }
    static std::string DisplayName(const gcDesiredObject& reference) {
        char name[kReferenceDisplaySize];
        reference.GetDisplayName(name);
        return name;
    }
};

TEST_F(References, AnExplicitObjectResolvesOnlyInsideARunAndWhileItLives) {
    gcDesiredEnumeration* reference = Explicit(moves);
    EXPECT_EQ(reference->FindTarget(0), nullptr);  // no frame
    {
        kit::ScopedFrame frame;
        EXPECT_EQ(reference->FindTarget(0), moves);
        EXPECT_EQ(TargetText(*reference), "Moves");
        delete moves;
        EXPECT_EQ(reference->FindTarget(0), nullptr);
        EXPECT_EQ(TargetText(*reference), "[???]");
    }
    gcScriptFrame bare;
    gcEventContext context;
    gcScriptFrame::Push(bare, &context, nullptr, nullptr);  // a frame without a parameter block
    reference->selector.object = cObjectHandle::FromObject(kit.Enumeration("Other", {}));
    EXPECT_EQ(reference->FindTarget(0), nullptr);
    gcScriptFrame::Pop(bare);
    delete reference;
}

TEST_F(References, SelectorRowsInTheCurrentFrame) {
    kit::ScopedFrame frame;
    std::vector<gcEnumeration*> objects;
    for (int i = 0; i < 10; ++i) {
        objects.push_back(kit.Enumeration("E", {}));
    }
    frame.context.initiator = objects[0];
    frame.context.participant1 = objects[1];
    frame.context.participant2 = objects[2];
    frame.context.participant3 = objects[3];
    frame.params.iterator = objects[4];
    for (int i = 0; i < 5; ++i) {
        frame.params.tempObject[i] = objects[5 + i];
    }
    gcEnumeration* named = kit.Enumeration("Named", {});
    gcDesiredEnumeration* reference = Explicit(named);
    cBase* const expected[] = {nullptr,    objects[0], objects[1], objects[2], objects[3], objects[4],
                               objects[5], named,      objects[6], objects[7], objects[8], objects[9],
                               nullptr};
    for (uint32_t kind = 0; kind < std::size(expected); ++kind) {
        reference->selector.kind = kind;
        EXPECT_EQ(reference->FindTarget(0), expected[kind]) << kind;
        EXPECT_EQ(TargetText(*reference), kind == 7 ? "Named" : "???") << kind;
    }
    delete reference;
}

TEST_F(References, OnlyObjectsOfTheTargetClassAreKept) {
    kit::ScopedFrame frame;
    gcEntity* hero = kit.Registered<gcEntity>("Hero");
    frame.context.initiator = hero;
    gcDesiredEnumeration* reference = Explicit(moves);
    reference->selector.kind = gcDesiredObjectHelper::kInitiator;
    EXPECT_EQ(reference->FindTarget(0), nullptr);  // an entity, not an enumeration
    auto* path = kit.Make<gcDesiredPath>();  // ePath is not registered here: nothing matches
    path->selector.kind = gcDesiredObjectHelper::kInitiator;
    EXPECT_EQ(path->GetTargetType(), nullptr);
    EXPECT_EQ(path->FindTarget(0), nullptr);
    EXPECT_EQ(DisplayName(*path), "???" "( ??? )");  // kept apart: "??(" would be a trigraph
    delete path;
    delete reference;
    delete hero;
}

TEST_F(References, ARelationshipPartAnswersAloneEvenWithNull) {
    kit::ScopedFrame frame;
    gcDesiredEnumeration* reference = Explicit(moves);
    kit::FakeRelationship* relationship = Relationship(*reference, nullptr);
    EXPECT_EQ(reference->FindTarget(1), nullptr);  // the valid selector is hidden
    EXPECT_EQ(relationship->lastWord, 1u);
    gcEnumeration* other = kit.Enumeration("Other", {});
    relationship->target = other->GetHandle();
    EXPECT_EQ(reference->FindTarget(0), other);
    EXPECT_EQ(TargetText(*reference), "");
    EXPECT_EQ(DisplayName(*reference), "gcEnumeration(  )");
    delete reference;
}

TEST_F(References, TextsOfTheExplicitObject) {
    gcDesiredEnumeration* reference = Explicit(nullptr);
    EXPECT_EQ(TargetText(*reference), "<none>");
    reference->selector.object = kit.Enumeration("", {})->GetHandle();
    EXPECT_EQ(TargetText(*reference), "( Unnamed )");
    reference->selector.object = moves->GetHandle();
    EXPECT_EQ(DisplayName(*reference), "gcEnumeration( Moves )");
    reference->selector.kind = gcDesiredObjectHelper::kInitiator;
    EXPECT_EQ(DisplayName(*reference), "gcEnumeration( ??? )");
    delete reference;
}

TEST_F(References, RelationshipsAreStoredOnlyWhenOwned) {
    gcDesiredEnumeration* reference = Explicit(moves);
    Relationship(*reference, moves);
    EXPECT_TRUE(kit::RoundTrip(*reference));
    ASSERT_NE(kit::FakeRelationship::Cast(reference->relationship.Get()), nullptr);
    {
        kit::ScopedFrame frame;
        EXPECT_EQ(reference->FindTarget(0), moves);
    }

    // A borrowed (tagged) relationship pointer is written as none.
    gcDesiredEnumeration* borrowed = Explicit(moves);
    borrowed->relationship.Clear();
    const std::vector<uint8_t> bytes = kit::Written(*borrowed);
    // Outer header (12 bytes), relationship chunk header (12), then its object's class id.
    ASSERT_GT(bytes.size(), 28u);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 24, bytes.begin() + 28), (std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0xFF}));
    delete borrowed;
    delete reference;
}

TEST_F(References, UnknownVersionsKeepTheReference) {
    gcDesiredEnumeration* reference = Explicit(moves);
    cMemoryStream outer(kit::Bytes().Open(2).Close().U32(5).Get());
    EXPECT_FALSE(reference->Read(outer, &kit.pool));
    EXPECT_EQ(outer.GetPosition(), 16u);
    EXPECT_EQ(reference->selector.object, moves->GetHandle());

    cMemoryStream inner(kit::Bytes().Open(1).Open(2).U32(0xFFFFFFFF).Close().Open(3).U32(1).U32(0xFFFFFFFF)
                            .Close().Close().Get());
    EXPECT_FALSE(reference->Read(inner, &kit.pool));
    EXPECT_EQ(inner.GetPosition(), inner.GetSize());
    EXPECT_EQ(reference->selector.kind, 7u);
    EXPECT_EQ(lines.size(), 2u);

    // The selector chunk is read whatever its version, its handle cleared first.
    cMemoryStream any(kit::Bytes().Open(1).Open(1).U32(0xFFFFFFFF).Close().Open(9).U32(4).U32(0xFFFFFFFF)
                          .Close().Close().Get());
    EXPECT_TRUE(reference->Read(any, &kit.pool));
    EXPECT_EQ(reference->selector.kind, 4u);
    EXPECT_EQ(reference->selector.object.value, 0u);
    delete reference;
}

TEST_F(References, ReadCompatibleTakesAnOlderRecordsBareHandle) {
    gcDesiredEnumeration* reference = kit.Make<gcDesiredEnumeration>();
    reference->selector.kind = 2;
    // An enclosing record of version 1, older than the first (2) with a whole reference.
    cMemoryStream old;
    {
        cChunkWriter chunk;
        chunk.Begin(old, 1);
        moves->GetHandle().Write(chunk);
        chunk.End();
    }
    old.Seek(0);
    {
        cChunkReader chunk;
        ASSERT_TRUE(chunk.Begin(old, 2, 0));
        EXPECT_TRUE(gcDesiredObject::ReadCompatible(*reference, chunk, 2));
        EXPECT_TRUE(chunk.End());
    }
    EXPECT_EQ(reference->selector.kind, 7u);
    EXPECT_EQ(reference->selector.object, moves->GetHandle());

    gcDesiredEnumeration* whole = kit.Make<gcDesiredEnumeration>();
    whole->selector.kind = 3;
    cMemoryStream current;
    {
        cChunkWriter chunk;
        chunk.Begin(current, 2);
        whole->Write(current);
        chunk.End();
    }
    current.Seek(0);
    {
        cChunkReader chunk;
        ASSERT_TRUE(chunk.Begin(current, 2, 0));
        EXPECT_TRUE(gcDesiredObject::ReadCompatible(*reference, chunk, 2));
        EXPECT_TRUE(chunk.End());
    }
    EXPECT_EQ(reference->selector.kind, 3u);
    EXPECT_EQ(reference->selector.object.value, 0u);
    delete whole;
    delete reference;
}

TEST_F(References, CopiesComeOnlyFromTheSameClass) {
    gcDesiredEnumeration* source = Explicit(moves);
    Relationship(*source, moves);
    gcDesiredEnumeration* copy = kit.Make<gcDesiredEnumeration>();
    copy->CopyFrom(source);
    EXPECT_EQ(copy->selector.object, moves->GetHandle());
    ASSERT_NE(copy->GetRelationship(), nullptr);
    EXPECT_NE(copy->GetRelationship(), source->GetRelationship());
    auto* other = kit.Make<gcDesiredStringTable>();
    other->CopyFrom(source);
    EXPECT_EQ(other->selector.object.value, 0u);
    EXPECT_EQ(other->GetRelationship(), nullptr);
    delete other;
    delete copy;
    delete source;
}

TEST_F(References, VisitsReachTheRelationshipAndTheObject) {
    gcDesiredEnumeration* reference = Explicit(moves);
    kit::FakeRelationship* relationship = Relationship(*reference, nullptr);
    std::vector<cBase*> seen;
    reference->VisitReferences(0x800, nullptr, [](cBase*, cBase* object, void* context) {
        static_cast<std::vector<cBase*>*>(context)->push_back(object);
    }, &seen, nullptr);
    EXPECT_EQ(seen, (std::vector<cBase*>{reference, relationship, moves, moves->entries.GetElement(0)}));
    delete reference;
}

struct PlainKind {
    const char* name;
    uint32_t typeId;
    uint32_t version;
    uint32_t defaultKind;
};

class PlainKinds : public References, public testing::WithParamInterface<PlainKind> {};

TEST_P(PlainKinds, StartWithTheirKindAndRoundTripInTheirVersion) {
    const PlainKind& c = GetParam();
    const cType* type = cType::Find(c.typeId);
    ASSERT_NE(type, nullptr);
    auto* reference = gcDesiredObject::Cast(type->factory(&kit.pool, nullptr));
    ASSERT_NE(reference, nullptr);
    EXPECT_EQ(reference->selector.kind, c.defaultKind);
    EXPECT_FALSE(reference->CanSave());
    reference->selector.object = moves->GetHandle();
    const std::vector<uint8_t> bytes = kit::Written(*reference);
    EXPECT_EQ(bytes[8], c.version);
    EXPECT_TRUE(kit::RoundTrip(*reference));
    EXPECT_EQ(reference->selector.object, moves->GetHandle());
    delete reference;
}

const PlainKind kPlainKinds[] = {
    {"CustomAnimation", 511, 2, 7}, {"CustomAttack", 463, 2, 7}, {"Enumeration", 705, 1, 7},
    {"Path", 319, 1, 7},            {"Point", 333, 1, 7},        {"Portal", 549, 1, 7},
    {"Skin", 530, 2, 1},            {"SoundData", 508, 1, 7},    {"Sprite", 366, 1, 7},
    {"StringTable", 464, 1, 1},     {"TableTemplate", 235, 1, 1}, {"Timer", 303, 2, 1},
    {"Trigger", 302, 2, 1},         {"UIDialog", 365, 1, 1},
};

INSTANTIATE_TEST_SUITE_P(gcDesiredObject, PlainKinds, testing::ValuesIn(kPlainKinds), kit::CaseName());

TEST_F(References, ADialogReferenceFindsTheDialogOfAWidget) {
    kit::ScopedFrame frame;
    StandInDialog* dialog = kit.Registered<StandInDialog>("Pause");
    StandInWidget* widget = kit.Make<StandInWidget>();
    world.AddWidget(dialog, widget, 0x10000);
    auto* reference = kit.Make<gcDesiredUIDialog>();
    const struct {
        uint32_t kind;
        cBase* initiator;
        cBase* dialog;
    } cases[] = {
        {1, dialog, dialog}, {1, widget, dialog}, {1, moves, nullptr}, {2, widget, nullptr}, {7, widget, dialog},
    };
    for (const auto& c : cases) {
        reference->selector.kind = c.kind;
        reference->selector.object = dialog->GetHandle();
        frame.context.initiator = c.initiator;
        frame.context.participant1 = widget;
        EXPECT_EQ(reference->FindDialog(0), c.dialog) << c.kind;
    }
    Relationship(*reference, dialog);
    reference->selector.kind = 0;
    EXPECT_EQ(reference->FindDialog(0), dialog);
    delete reference;
    delete widget;
    delete dialog;
}

}  // namespace
