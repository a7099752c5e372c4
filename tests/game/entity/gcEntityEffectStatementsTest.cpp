// The effect statements' registration, stored forms and texts: every class
// round-trips to equal bytes, the older versions read with their defaults,
// other versions are skipped, and each text as a script shows it.
#include "game/entity/gcDoEntityApplyRigidBodyImpulse.h"
#include "game/entity/gcDoEntityPlaySound.h"
#include "game/entity/gcDoEntitySetPrimaryController.h"
#include "game/entity/gcDoEntitySetSkin.h"
#include "game/entity/gcDoEntitySubGeomOp.h"
#include "game/entity/gcDoPhysicsOp.h"
#include "game/entity/gcDoSetObjectRelationship.h"

#include "cCore/cChunkWriter.h"
#include "cCore/cMemoryStream.h"
#include "cCore/cTypeTable.h"
#include "game/entity/gcEntityRelationship.h"
#include "game/script/gcValNumber.h"
#include "tests/game/entity/EffectStatementKit.h"
#include "tests/kit/kitEntity.h"
#include "tests/kit/kitScript.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using kit::SetNumber;

// Shared ground for the statement tests: each test gets a new entity world and one named script
// object. ReadAs turns bytes into an object of a class, and OldChunk makes the bytes of a chosen
// version by hand, so an old form can be read although the classes write their present one.
class EffectStatements : public testing::Test {
protected:
    // The object's name shows up as "Spark" in the expected texts, and its handle fills the handle
    // fields of the old chunks. The fixture holds a plain pointer and does not delete the object.
    void SetUp() override { named = world.MakeScriptObject("Spark"); }

    // An object of the class read from bytes: its Read's answer, the read
    // object and whether the whole chunk was consumed.
    struct ReadBack {
        // Both answers start as false, so a result that was not filled in cannot pass for a
        // successful read.
        bool ok = false;
        bool consumed = false;
        std::unique_ptr<cBase> object;
    };
    // The type's own factory makes the object, so it starts with the class's defaults. A failed
    // Read is returned and not asserted, and the object is kept, because some tests need to look
    // at what a refused chunk left behind. The position is compared with the full size, so a read
    // that stops early shows even when Read returns true.
    static ReadBack ReadAs(const cType* type, const std::vector<uint8_t>& bytes) {
        ReadBack back;
        cMemoryStream stream(bytes);
        back.object.reset(type->factory(nullptr, nullptr));
        back.ok = back.object->Read(stream, nullptr);
        back.consumed = stream.GetPosition() == bytes.size();
        return back;
    }
    // A chunk of version around the statement's base chunk, its fields written by fields.
    static std::vector<uint8_t> OldChunk(const gcAction& statement, uint32_t version,
                                         const std::function<void(cObjectStream&, cChunkWriter&)>& fields) {
        cMemoryStream stream;
        cChunkWriter chunk;
        chunk.Begin(stream, version);
        // The qualified call bypasses the virtual Write, so just the base part goes in and not the
        // class's present fields. It has to come before the fields, because the base chunk sits
        // first inside the statement's chunk.
        statement.gcAction::Write(stream);
        // The callback gets both writers because some members write themselves to the stream and
        // others into the open chunk. Both end up in the same bytes, so the order of calls in a
        // callback is the stored order of the fields.
        fields(stream, chunk);
        chunk.End();
        return stream.Bytes();
    }

    kit::EntityWorld world{true};
    kit::FakeScriptObject* named = nullptr;
};

TEST_F(EffectStatements, RegisterUnderTheActionWithFactoriesAndTheSoundAsAValue) {
    // Each row pairs a class with the state expected of flag bit 0x80. The sound statement is the
    // one row that expects the bit set.
    const struct {
        uint32_t id;
        uint32_t flags;
    } rows[] = {{TypeId::gcDoEntitySetAttractor, 0},
                {TypeId::gcDoEntityApplyRigidBodyImpulse, 0},
                {TypeId::gcDoEntityPlaySound, 0x80},
                {TypeId::gcDoEntitySetPrimaryController, 0},
                {TypeId::gcDoEntityBipedSetShape, 0},
                {TypeId::gcDoEntitySetCollisionMask, 0},
                {TypeId::gcDoEntitySetScale, 0},
                {TypeId::gcDoEntitySetSkin, 0},
                {TypeId::gcDoEntitySubGeomOp, 0},
                {TypeId::gcDoEntitySetLookAtTarget, 0},
                {TypeId::gcDoEntitySetGeomCurveTarget, 0},
                {TypeId::gcDoSetObjectRelationship, 0},
                {TypeId::gcDoObjectForEachRelationship, 0},
                {TypeId::gcDoPhysicsOp, 0},
                {TypeId::gcDoDecalSpawn, 0}};
    for (const auto& row : rows) {
        const cType* type = cType::Find(row.id);
        // The lines below dereference the type and its parent, so these two checks have to stop
        // the test. The row's id is printed to tell which class was not registered.
        ASSERT_NE(type, nullptr) << row.id;
        ASSERT_NE(type->parent, nullptr) << row.id;
        EXPECT_EQ(type->parent->id, TypeId::gcAction) << row.id;
        EXPECT_NE(type->factory, nullptr) << row.id;
        // The mask leaves bit 0x80 alone to be compared, so a class may carry other flags without
        // failing here.
        EXPECT_EQ(type->flags & 0x80u, row.flags) << row.id;
    }
}

TEST_F(EffectStatements, EveryClassRoundTripsAndSkipsAnotherVersionKeepingItsDefaults) {
    // Every statement gets at least one field set, so that equal bytes after the round trip mean
    // that values were carried over and not just defaults. A new field should be given such a
    // value here too.
    gcDoEntitySetAttractor attractor;
    attractor.attractMode = 1;
    attractor.attractorNode.name.SetText("Head");
    SetNumber(attractor.attractorNode.number, 2.0f);
    gcDoEntityApplyRigidBodyImpulse impulse;
    impulse.applyKind = 1;
    impulse.applyAt = 2;
    impulse.applyNode.SetText("Hip");
    SetNumber(impulse.magnitude, 3.0f);
    SetNumber(impulse.linearZ, 4.0f);
    gcDoEntityPlaySound sound;
    // Two slots are made but just the first is filled, so the round trip also covers an array with
    // an empty entry.
    ASSERT_TRUE(sound.sounds.Resize(2));
    sound.sounds.SetElement(0, new gcDesiredSoundData);
    SetNumber(sound.volume, 0.5f);
    SetNumber(sound.pitchMax, 2.0f);
    sound.stop = 1;
    sound.useController = 1;
    SetNumber(sound.controller, 2.0f);
    gcDoEntitySetPrimaryController primary;
    primary.force = 1;
    SetNumber(primary.index, 1.0f);
    gcDoEntityBipedSetShape shape;
    shape.offset[1] = 1.5f;
    SetNumber(shape.shape, 2.0f);
    gcDoEntitySetCollisionMask mask;
    mask.mask = 9;
    mask.fromEntity = 1;
    gcDoEntitySetScale scale;
    scale.axes = 5;
    SetNumber(scale.scale, 2.0f);
    gcDoEntitySetSkin skin;
    skin.skinSource = 2;
    skin.skin.selector.kind = 7;
    SetNumber(skin.blendTime, 0.5f);
    gcDoEntitySubGeomOp subGeom;
    subGeom.op = 7;
    subGeom.node.SetText("Tip");
    SetNumber(subGeom.b, 1.0f);
    gcDoEntitySetGeomCurveTarget curve;
    curve.index = 2;
    curve.target = 1;
    curve.node.SetText("Tip");
    gcDoEntitySetLookAtTarget lookAt;
    lookAt.target = 1;
    lookAt.node.SetText("Eye");
    gcDoSetObjectRelationship relationship;
    relationship.relationship.Set(new gcEntityRelationship);
    relationship.object.Set(new gcDesiredEntity);
    gcDoObjectForEachRelationship forEach;
    forEach.object.Set(new gcDesiredEntity);
    // The handle stays empty while the key is not 0, which makes the key itself part of what has
    // to survive the trip.
    forEach.relation.entry = gcEnumerationEntryRef{cObjectHandle{}, 0x10002u};
    gcDoPhysicsOp physics;
    physics.op = 3;
    SetNumber(physics.value, -9.8f);
    gcDoDecalSpawn decal;
    decal.size = 0.25f;
    decal.randomRotation = 0;
    SetNumber(decal.angle, 45.0f);

    // The statements are locals and the list holds their addresses, so a new class needs its
    // object above and its address here to be covered.
    for (gcAction* node : std::initializer_list<gcAction*>{&attractor, &impulse, &sound, &primary, &shape,
                                                           &mask, &scale, &skin, &subGeom, &curve, &lookAt,
                                                           &relationship, &forEach, &physics, &decal}) {
        const char* name = node->GetType()->name;
        EXPECT_TRUE(kit::RoundTrip(*node)) << name;
        EXPECT_TRUE(kit::ReadsAndCopiesEqual(*node)) << name;
        std::vector<uint8_t> bytes = kit::Written(*node);
        // Byte 8 is where the written chunk keeps the low part of its version, so a 5 there
        // becomes 6. Length and fields stay as they were, and the reader can still find the end of
        // the chunk. If the chunk header's layout changes, this index must change with it.
        bytes[8] += 1;  // the next version, which nothing reads
        const ReadBack later = ReadAs(node->GetType(), bytes);
        EXPECT_FALSE(later.ok) << name;
        // Refusing a version must still move the stream past the whole chunk. Otherwise the next
        // object in a longer stream would be read from the middle of this one.
        EXPECT_TRUE(later.consumed) << name;
        std::unique_ptr<cBase> fresh(node->GetType()->factory(nullptr, nullptr));
        // Comparing the stored bytes with those of an untouched object covers all stored fields at
        // once: a refused read may not have changed one of them.
        EXPECT_EQ(kit::Written(*later.object), kit::Written(*fresh)) << name << ": defaults kept";
    }
}

TEST_F(EffectStatements, OlderVersionsReadWithTheirDefaults) {
    // An impulse of version 4 has no angular or linear operands.
    gcDoEntityApplyRigidBodyImpulse impulse;
    impulse.applyAt = 2;
    SetNumber(impulse.magnitude, 3.0f);
    // The fields follow the base chunk in the order of version 4: two words, the node name, the
    // entity, then heading, pitch and magnitude. The chunk ends there, so the reader must not go
    // on to the six operands that came later.
    const std::vector<uint8_t> impulse4 =
        OldChunk(impulse, 4, [&](cObjectStream& stream, cChunkWriter& chunk) {
            chunk.WriteUInt32(0);
            chunk.WriteUInt32(2);
            impulse.applyNode.Write(chunk);
            impulse.impulseEntity.Write(stream);
            for (const gcOperand* operand : {&impulse.heading, &impulse.pitch, &impulse.magnitude}) {
                operand->WriteInChunk(chunk);
            }
        });
    gcDoEntityApplyRigidBodyImpulse readImpulse;
    SetNumber(readImpulse.linearX, 1.0f);  // cleared by the older form
    cMemoryStream impulseStream(impulse4);
    ASSERT_TRUE(readImpulse.Read(impulseStream, nullptr));
    EXPECT_EQ(readImpulse.magnitude.Evaluate(), 3.0f);
    // linearX held 1 before the read, so it is the operand that tells clearing apart from never
    // having been set.
    for (const gcOperand* operand :
         {&readImpulse.angularHeading, &readImpulse.angularPitch, &readImpulse.angularRate,
          &readImpulse.linearX, &readImpulse.linearY, &readImpulse.linearZ}) {
        EXPECT_FALSE(operand->IsSet());
    }

    // Handles read back null here (no factory owns the object): their bytes
    // are what the older forms are read past.
    // Sounds of version 4 have no controller, of version 3 one sound; a
    // stop byte that is not 0 reads as 1.
    gcDoEntityPlaySound sound;
    SetNumber(sound.channel, 2.0f);
    ASSERT_TRUE(sound.sounds.Resize(1));
    // The pointer is kept after the array receives the object, because the version 3 chunk below
    // writes this sound directly. It stays usable as long as the sound statement and its array
    // keep the element.
    auto* data = new gcDesiredSoundData;
    data->selector.object = named->GetHandle();
    sound.sounds.SetElement(0, data);
    SetNumber(sound.volume, 0.5f);
    const std::vector<uint8_t> sound4 = OldChunk(sound, 4, [&](cObjectStream& stream, cChunkWriter& chunk) {
        sound.channel.WriteInChunk(chunk);
        sound.entity.Write(stream);
        sound.sounds.Write(chunk);
        for (const gcOperand* operand : {&sound.volume, &sound.volumeMax, &sound.pitch, &sound.pitchMax}) {
            operand->WriteInChunk(chunk);
        }
        // The stop byte is 7 on purpose: neither 0 nor 1, so copying it unchanged would fail the
        // check for 1 below.
        chunk.WriteUInt8(7);
    });
    // This form has a single sound object where version 4 has an array, and it has no volume or
    // pitch operands at all. The stop byte follows the sound directly.
    const std::vector<uint8_t> sound3 = OldChunk(sound, 3, [&](cObjectStream& stream, cChunkWriter& chunk) {
        sound.channel.WriteInChunk(chunk);
        sound.entity.Write(stream);
        data->Write(stream);
        chunk.WriteUInt8(0);
    });
    // The loop walks over addresses, so comparing the pointer with &sound4 tells which form is
    // being read where the expected results differ.
    for (const auto* bytes : {&sound4, &sound3}) {
        gcDoEntityPlaySound read;
        // The target starts with a controller and a pitch that neither chunk supplies. A reader
        // that skipped the missing fields without resetting them would leave these values in
        // place.
        read.useController = 1;
        SetNumber(read.controller, 3.0f);
        SetNumber(read.pitch, 3.0f);
        cMemoryStream stream(*bytes);
        ASSERT_TRUE(read.Read(stream, nullptr));
        EXPECT_EQ(stream.GetPosition(), bytes->size());
        EXPECT_EQ(read.channel.Evaluate(), 2.0f);
        // The lone sound of version 3 has to arrive as an array of one, just like the one-element
        // array of version 4.
        ASSERT_EQ(read.sounds.GetCount(), 1u);
        const auto* element = gcDesiredSoundData::Cast(read.sounds.GetElement(0));
        ASSERT_NE(element, nullptr);
        // The element was made while reading, so it must be tied to the statement that read it and
        // not to the one that wrote the bytes.
        EXPECT_EQ(element->owner, &read);
        EXPECT_EQ(element->selector.kind, 7u);
        EXPECT_EQ(read.useController, 0);
        EXPECT_FALSE(read.controller.IsSet());
        EXPECT_FALSE(read.pitch.IsSet());
        // Volume was stored as 0.5 in version 4 and is absent from version 3, so it is set in the
        // first case and unset in the second.
        EXPECT_EQ(read.volume.IsSet(), bytes == &sound4);
        // Version 4 stored 7, which becomes 1, and version 3 stored 0, which stays 0.
        EXPECT_EQ(read.stop, bytes == &sound4 ? 1 : 0);
    }

    // The body index of versions 1 to 3 becomes a constant; version 2 has
    // no offset, version 1 a trailing byte.
    gcDoEntityBipedSetShape shape;
    for (uint32_t version : {1u, 2u, 3u}) {
        const std::vector<uint8_t> bytes =
            OldChunk(shape, version, [&](cObjectStream& stream, cChunkWriter& chunk) {
                shape.entity.Write(stream);
                // Versions 1 and 3 carry the three floats of the offset ahead of the body index.
                // Writing them for version 2 as well would make its reader take 1.0 for the index.
                if (version != 2) {
                    for (float value : {1.0f, 1.5f, 2.0f}) chunk.WriteFloat(value);
                }
                chunk.WriteInt32(3);
                // The extra byte sits at the very end, so forgetting to read it does no harm to
                // the values. It shows in the position check below, which would come out one byte
                // short.
                if (version == 1) chunk.WriteUInt8(1);
            });
        gcDoEntityBipedSetShape read;
        // An offset of 9 is put in first so that version 2, which stores none, has to reset it to
        // 0. With the other versions it is replaced by the stored 1.
        read.offset[0] = 9.0f;
        cMemoryStream stream(bytes);
        ASSERT_TRUE(read.Read(stream, nullptr)) << version;
        EXPECT_EQ(stream.GetPosition(), bytes.size()) << version;
        // The stored integer 3 has to come back as a number value object inside the shape operand,
        // holding 3.0 and owned by the statement that was read.
        const auto* number = gcValNumber::Cast(read.shape.Get());
        ASSERT_NE(number, nullptr) << version;
        EXPECT_EQ(number->value, 3.0f);
        EXPECT_EQ(number->owner, &read);
        EXPECT_EQ(read.offset[0], version == 2 ? 0.0f : 1.0f) << version;
        EXPECT_EQ(read.offset[2], version == 2 ? 0.0f : 2.0f) << version;
    }

    // A skin of version 6 is a bare handle: an explicit skin reference.
    gcDoEntitySetSkin skin;
    // Version 6 keeps the handle between the source entity and the integer for the skin source.
    // That integer is 2 here and is expected back as skinSource, which shows that the reader took
    // the right number of bytes for the handle.
    const std::vector<uint8_t> skin6 = OldChunk(skin, 6, [&](cObjectStream& stream, cChunkWriter& chunk) {
        skin.entity.Write(stream);
        for (const gcOperand* operand : {&skin.skinIndex, &skin.variant, &skin.partSet})
            operand->WriteInChunk(chunk);
        skin.sourceEntity.Write(stream);
        named->GetHandle().Write(chunk);
        chunk.WriteInt32(2);
        skin.blendTime.WriteInChunk(chunk);
    });
    // These classes are read through ReadAs, which also reports whether the chunk was used up. The
    // returned struct owns the object, so the cast pointers stay valid while it is in scope.
    const ReadBack readSkin = ReadAs(gcDoEntitySetSkin::GetStaticType(), skin6);
    ASSERT_TRUE(readSkin.ok);
    EXPECT_TRUE(readSkin.consumed);
    const auto* skinRead = gcDoEntitySetSkin::Cast(readSkin.object.get());
    EXPECT_EQ(skinRead->skinSource, 2);
    EXPECT_EQ(skinRead->skin.selector.kind, 7u);

    // A loop of version 1 names its relation by the enumeration's handle: key 0.
    gcDoObjectForEachRelationship forEach;
    // The handle stands alone between the object and the body, with no kind and no key beside it.
    // The reader has to supply both: the explicit kind, and 0 for the key.
    const std::vector<uint8_t> forEach1 = OldChunk(forEach, 1, [&](cObjectStream&, cChunkWriter& chunk) {
        forEach.object.Write(chunk);
        named->GetHandle().Write(chunk);
        forEach.body.Write(chunk);
    });
    const ReadBack readForEach = ReadAs(gcDoObjectForEachRelationship::GetStaticType(), forEach1);
    ASSERT_TRUE(readForEach.ok);
    EXPECT_TRUE(readForEach.consumed);
    const auto& relation = gcDoObjectForEachRelationship::Cast(readForEach.object.get())->relation;
    EXPECT_EQ(relation.kind, gcDesiredEnumerationEntry::kExplicit);
    EXPECT_EQ(relation.entry.key, 0u);
}

TEST_F(EffectStatements, FlagBytesThatAreNotZeroReadAsOne) {
    gcDoEntitySetPrimaryController primary;
    const std::vector<uint8_t> bytes = OldChunk(primary, 4, [&](cObjectStream& stream, cChunkWriter& chunk) {
        primary.entity.Write(stream);
        primary.index.WriteInChunk(chunk);
        // Neither 0x80 nor 2 has its lowest bit set, so testing that bit alone would read both
        // flags as 0. Each must be compared with zero to give the expected 1.
        chunk.WriteUInt8(0x80);
        chunk.WriteUInt8(2);
    });
    const ReadBack read = ReadAs(gcDoEntitySetPrimaryController::GetStaticType(), bytes);
    ASSERT_TRUE(read.ok);
    EXPECT_EQ(gcDoEntitySetPrimaryController::Cast(read.object.get())->previous, 1);
    EXPECT_EQ(gcDoEntitySetPrimaryController::Cast(read.object.get())->force, 1);

    gcDoDecalSpawn decal;
    const std::vector<uint8_t> decalBytes = OldChunk(decal, 3, [&](cObjectStream&, cChunkWriter& chunk) {
        // The flag comes first in this chunk, ahead of the size. The size check of 0.5 below
        // therefore also proves that exactly one byte was taken for it.
        chunk.WriteUInt8(0xFF);
        chunk.WriteFloat(0.5f);
        cObjectHandle{}.Write(chunk);
        decal.angle.WriteInChunk(chunk);
    });
    const ReadBack readDecal = ReadAs(gcDoDecalSpawn::GetStaticType(), decalBytes);
    ASSERT_TRUE(readDecal.ok);
    EXPECT_EQ(gcDoDecalSpawn::Cast(readDecal.object.get())->randomRotation, 1);
    EXPECT_EQ(gcDoDecalSpawn::Cast(readDecal.object.get())->size, 0.5f);
}

TEST_F(EffectStatements, AnArrayCountBeyondTheChunkFailsBeforeAnyAllocation) {
    gcDoEntityPlaySound sound;
    const std::vector<uint8_t> bytes = OldChunk(sound, 5, [&](cObjectStream& stream, cChunkWriter& chunk) {
        sound.channel.WriteInChunk(chunk);
        sound.entity.Write(stream);
        // The count claims 2147483647 sounds, yet the chunk ends right after it. The reader has to
        // hold the count against the bytes that are left, since sizing the array from it would ask
        // for far too much memory.
        chunk.WriteInt32(0x7FFFFFFF);
    });
    const ReadBack read = ReadAs(gcDoEntityPlaySound::GetStaticType(), bytes);
    EXPECT_FALSE(read.ok);
    // The failed read still leaves an object to inspect, and its array must be as empty as when it
    // was made.
    EXPECT_EQ(gcDoEntityPlaySound::Cast(read.object.get())->sounds.GetCount(), 0u);
}

TEST_F(EffectStatements, Texts) {
    gcDoEntitySetAttractor attractor;
    attractor.attractorNode.name.SetText("Head");
    gcDoEntitySetAttractor cancel;
    cancel.attractMode = 1;
    // Mode 2 is neither of the two modes that have a text, so the whole statement shows as an
    // empty string.
    gcDoEntitySetAttractor otherMode;
    otherMode.attractMode = 2;
    gcDoEntityApplyRigidBodyImpulse helper;
    helper.applyNode.SetText("Head");
    gcDoEntityApplyRigidBodyImpulse linearAngular;
    linearAngular.applyKind = 1;
    linearAngular.applyAt = 2;
    // The node name is set here although the event location's text does not show it. The expected
    // text has empty parentheses, which proves that "Head" is left out.
    gcDoEntityApplyRigidBodyImpulse atLocation;
    atLocation.applyAt = 0;
    atLocation.applyNode.SetText("Head");

    gcDoEntityPlaySound plain;
    ASSERT_TRUE(plain.sounds.Resize(2));
    plain.sounds.SetElement(0, new gcDesiredSoundData);
    // An upper volume without a lower one shows the lower as 0, giving "0, 0.200", while a pitch
    // without an upper bound shows a single number. With neither bound set, as in the plain sound,
    // the texts are 1.0 for volume and 0.0 for pitch.
    gcDoEntityPlaySound ranged;
    SetNumber(ranged.volumeMax, 0.2f);
    SetNumber(ranged.pitch, 1.0f);
    SetNumber(ranged.channel, 1.0f);
    ranged.useController = 1;
    gcDoEntityPlaySound stop;
    stop.stop = 1;
    gcDoEntityPlaySound pitchMaxAlone;
    SetNumber(pitchMaxAlone.volume, 0.5f);
    SetNumber(pitchMaxAlone.pitchMax, 3.0f);

    gcDoEntitySetPrimaryController previous;
    previous.previous = 1;
    previous.force = 1;
    gcDoEntitySetPrimaryController primary;
    SetNumber(primary.index, 2.0f);
    gcDoEntityBipedSetShape shape;
    SetNumber(shape.shape, 2.0f);
    shape.offset[1] = 1.5f;
    gcDoEntitySetCollisionMask bits;
    // Mask 0x9 has bits 0 and 3 set, and the text counts bits from one, so it reads "1, 4".
    bits.mask = 0x9;
    gcDoEntitySetCollisionMask none;
    // The same mask is set, but with fromEntity on the text names the entity and leaves the bits
    // out.
    gcDoEntitySetCollisionMask fromEntity;
    fromEntity.mask = 0x9;
    fromEntity.fromEntity = 1;
    gcDoEntitySetScale scale;
    SetNumber(scale.scale, 2.0f);
    gcDoEntitySetSkin unchanged;
    gcDoEntitySetSkin blended;
    blended.skinSource = 1;
    SetNumber(blended.variant, 2.0f);
    SetNumber(blended.blendTime, 0.5f);
    // Source 5 has no text of its own, so the first place stays empty while its comma remains.
    gcDoEntitySetSkin otherSource;
    otherSource.skinSource = 5;

    gcDoEntitySubGeomOp orient;
    orient.op = 7;
    SetNumber(orient.a, 90.0f);
    gcDoEntitySubGeomOp level;
    SetNumber(level.index, 1.0f);
    gcDoEntitySubGeomOp emitter;
    emitter.op = 2;
    emitter.node.SetText("Tip");
    // An op without a text of its own ends after the question marks, with no parentheses or
    // operands.
    gcDoEntitySubGeomOp unknownOp;
    unknownOp.op = 9;
    gcDoEntitySetGeomCurveTarget curveToNode;
    curveToNode.node.SetText("Tip");
    gcDoEntitySetGeomCurveTarget curveToPoint;
    curveToPoint.index = 2;
    curveToPoint.target = 1;
    gcDoEntitySetGeomCurveTarget curveOther;
    curveOther.target = 2;
    gcDoEntitySetLookAtTarget lookAt;
    // A key of 0 next to a valid handle shows as "<any>" behind the object's name, which gives
    // "Spark.<any>".
    lookAt.controller.entry = gcEnumerationEntryRef{named->GetHandle(), 0};
    lookAt.node.SetText("Head");
    gcDoEntitySetLookAtTarget lookAtPoint;
    lookAtPoint.target = 1;
    lookAtPoint.controller.entry = gcEnumerationEntryRef{named->GetHandle(), 0};
    lookAtPoint.point = named->GetHandle();

    gcDoSetObjectRelationship emptySides;
    gcDoSetObjectRelationship withRelationship;
    withRelationship.relationship.Set(new gcEntityRelationship);
    withRelationship.object.Set(new gcDesiredEntity);
    gcDoObjectForEachRelationship forEach;
    forEach.relation.entry = gcEnumerationEntryRef{named->GetHandle(), 0};
    gcDoPhysicsOp physics;
    SetNumber(physics.value, 2.0f);
    gcDoDecalSpawn decal;
    gcDoDecalSpawn namedDecal;
    namedDecal.decal = named->GetHandle();

    const struct {
        const gcAction* node;
        const char* text;
    } rows[] = {
        {&attractor, "<none>.AttractTo( <none>.Head )"},
        {&cancel, "<none>.CancelAttract( )"},
        {&otherMode, ""},
        {&helper, "<none>.ApplyImpulseAtHelper( Head )"},
        {&linearAngular, "<none>.ApplyForceAtLinearAngular(  )"},
        {&atLocation, "<none>.ApplyImpulseAtEventLocation(  )"},
        {&plain,
         "<Initiator>.PlaySound( [ <none>, <none> ], [ Volume = 1.0 ], [ Pitch = 0.0 ], [ Channel = 0 ] )"},
        {&ranged,
         "<Initiator>.PlaySound( [  ], [ Volume = 0, 0.200 ], [ Pitch = 1.000 ], [ Channel = 1.000 ], "
         "[ Controller = 0 ] )"},
        {&stop, "<Initiator>.StopChannel( [ Channel = 0 ] )"},
        {&pitchMaxAlone,
         "<Initiator>.PlaySound( [  ], [ Volume = 0.500 ], [ Pitch = 0, 3.000 ], [ Channel = 0 ] )"},
        {&previous, "<Initiator>.ForcePreviousController( )"},
        {&primary, "<Initiator>.SetPrimaryController( 2.000 )"},
        {&shape, "<Initiator>.BipedController.SetShape( 2.000, offset{ 0.0, 1.5, 0.0 } )"},
        {&bits, "<Initiator>.SetCollisionMask( 1, 4 )"},
        {&none, "<Initiator>.SetCollisionMask( <none> )"},
        {&fromEntity, "<Initiator>.SetCollisionMask( <Initiator> )"},
        {&scale,
         "<Initiator>.SetScale??"
         "?( 2.000 )"},
        {&unchanged, "<Initiator>.SetSkin( <unchanged>, <unchanged>, <unchanged> )"},
        {&blended, "<Initiator>.SetSkin( <Initiator>, 2.000, <unchanged>, over 0.500 seconds )"},
        {&otherSource, "<Initiator>.SetSkin( , <unchanged>, <unchanged> )"},
        {&orient,
         "<Initiator>[SubGeom(0)].??"
         "?( H = 90.000, P = 0 )"},
        {&level,
         "<Initiator>[SubGeom(1.000)].??"
         "?( 0, over 0 sec )"},
        {&emitter,
         "<Initiator>[SubGeom(0)].??"
         "?( <Initiator> node Tip )"},
        {&unknownOp,
         "<Initiator>[SubGeom(0)].??"
         "?"},
        {&curveToNode, "<Initiator>[SubGeom0].SetTargetEntityNode( <Initiator>.Tip )"},
        {&curveToPoint, "<Initiator>[SubGeom2].SetTargetPoint( <none> )"},
        {&curveOther, "<Initiator>"},
        {&lookAt, "<Initiator>[Spark.<any>].LookAtEntityNode( <Initiator>.Head )"},
        {&lookAtPoint, "<Initiator>[Spark.<any>].LookAtPoint( Spark )"},
        {&emptySides, "<none> = <none>"},
        {&withRelationship, " = gcEntity( <Initiator> )"},
        {&forEach, "ForEachRelationship( <none>, Spark.<any> )"},
        {&physics,
         "Physics.??"
         "?( 2.000 )"},
        {&decal, "DecalSpawn( <none> )"},
        {&namedDecal, "DecalSpawn( Spark )"},
    };
    for (const auto& row : rows) EXPECT_EQ(kit::Text(*row.node), row.text);

    // A decal whose material is gone names nothing.
    named->UnregisterHandle();
    EXPECT_EQ(kit::Text(namedDecal), "DecalSpawn( <none> )");
}

}  // namespace
