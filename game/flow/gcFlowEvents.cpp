/*
 * Packs the initiator and the four arguments into a local context and parameter block, runs the
 * event with them and returns its result.
 */
#include "game/flow/gcFlowEvents.h"

#include "game/script/gcEvent.h"
#include "game/script/gcScriptFrame.h"
#include "game/script/gcStatementList.h"

float RunFlowEvent(gcEvent& event, cBase* initiator, float a1, float a2, float a3, float a4) {
    gcEventContext context;
    context.initiator = initiator;
    gcEventParams params;
    params.InitWithArguments(a1, a2, a3, a4);
    return gcStatementList::RunWithArgs(&event, &context, &params);
}
