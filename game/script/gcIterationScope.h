#pragma once
// The loop protocol of the statements that run a body once per object: the
// Iterator word of the running parameter block is borrowed for the loop and
// given back on leaving, the break flag cleared and the return flag kept, so
// a break ends only this loop and a return travels on to the enclosing lists.
#include "game/script/gcEvaluateNode.h"
#include "game/script/gcScriptFrame.h"
#include "game/script/gcStatementList.h"

class gcIterationScope {
public:
    gcIterationScope() : params(gcScriptFrame::GetParams()), saved(params != nullptr ? params->iterator : nullptr) {}
    ~gcIterationScope() {
        if (params == nullptr) return;
        params->iterator = saved;
        params->flags &= ~gcEventParams::kBreakFlag;
    }
    gcIterationScope(const gcIterationScope&) = delete;
    gcIterationScope& operator=(const gcIterationScope&) = delete;

    // False without a running parameter block: then nothing can run.
    bool IsOpen() const { return params != nullptr; }
    gcEventParams* GetParams() const { return params; }
    // Return or break set: the rest of the loop runs no body.
    bool IsStopped() const {
        return params == nullptr ||
               (params->flags & (gcEventParams::kReturnFlag | gcEventParams::kBreakFlag)) != 0;
    }
    // Runs body with object as the Iterator and keeps its value as the
    // result; false once the loop is to end.
    bool Run(cBase* object, const gcStatementList& body) {
        if (IsStopped()) return false;
        params->iterator = object;
        result = ExecuteStatements(body);
        return !IsStopped();
    }
    // The last body's value, 0.0 when none ran.
    float GetResult() const { return result; }

private:
    gcEventParams* params;
    cBase* saved;
    float result = 0.0f;
};
