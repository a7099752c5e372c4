#pragma once
// What the camera, player and viewport statement tests share: the camera
// fixture with the data entries installed, entities found through the data
// layer, a registered target entity and a running script frame.
#include "cCore/cMemoryStream.h"
#include "game/data/gcDataServices.h"
#include "game/entity/gcEntity.h"
#include "game/flow/gcCameraStatements.h"
#include "game/flow/gcDataServiceEntries.h"
#include "game/flow/gcServices.h"
#include "game/script/gcScriptFrame.h"
#include "tests/game/flow/CameraTestKit.h"
#include "tests/kit/kitFlowScript.h"
#include "tests/kit/kitScript.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

class CameraStatements : public CameraTest {
protected:
    void SetUp() override {
        CameraTest::SetUp();
        InstallFlowDataServices();
        // The statements find entities through the data layer, which takes
        // only entities; the camera state then reaches them through the
        // entity entries.
        gcEntity::GetStaticType();
        savedEntities = FlowServices().entities;
        gcEntityFlowServices entities = savedEntities;
        entities.cast = [](cObject* object) -> cObject* { return gcEntity::Cast(object); };
        InstallEntityFlowServices(entities);
        target.id = cGUID{0x8C, 1};
        ASSERT_TRUE(target.RegisterHandle());
        gcScriptFrame::Push(frame, &context, &params, nullptr);
    }
    void TearDown() override {
        gcScriptFrame::Pop(frame);
        target.UnregisterHandle();
        InstallEntityFlowServices(savedEntities);
        // Resetting the viewports leaves the effect slots as they are.
        for (int32_t i = 0; i < kViewportCount; ++i) State(i).camera.effects.Reset();
        InstallFlowServices(gcFlowServices{});
        CameraTest::TearDown();
    }
    gcDoCameraFollowEntity* Follow(uint32_t cameraMode, int32_t variant, uint8_t override) {
        auto* statement = kit::FollowEntity(script, cameraMode, target.GetHandle(), variant);
        statement->override = override;
        return statement;
    }

    // Operation on viewport 2's camera; NaN leaves an operand empty.
    gcDoCameraOp* Op(int32_t operation, float value, float seconds) {
        return kit::CameraOp(script, gcDesiredCamera::kViewport2, operation, Optional(value), Optional(seconds));
    }

    // A number, or none for NaN.
    gcExpression* Optional(float value) { return std::isnan(value) ? nullptr : script.Number(value); }

    gcEntityFlowServices savedEntities;
    kit::ScriptKit script;
    gcScriptFrame frame;
    gcEventContext context;
    gcEventParams params;
    gcEntity target;
};

// node's bytes with the class chunk's version replaced, read into a fresh node.
template <class T>
std::unique_ptr<T> ReadAsVersion(const T& node, uint32_t version, bool* ok) {
    std::vector<uint8_t> bytes = kit::Written(node);
    std::memcpy(bytes.data() + 8, &version, sizeof version);  // marker, size, version
    cMemPool* pool = cMemPool::FindOwner(&node);
    std::unique_ptr<T> read(static_cast<T*>(T::GetStaticType()->factory(pool, nullptr)));
    cMemoryStream stream(bytes);
    *ok = read->Read(stream, pool);
    EXPECT_EQ(stream.GetPosition(), bytes.size()) << "the chunk is passed whole";
    return read;
}
