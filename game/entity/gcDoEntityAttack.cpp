#include "game/entity/gcDoEntityAttack.h"

#include "cCore/cChunkWriter.h"
#include "cCore/cFloatConvert.h"
#include "cCore/cTypeTable.h"
#include "game/entity/gcEntity.h"
#include "game/entity/gcEntityAttack.h"
#include "game/entity/gcEntityController.h"
#include "game/entity/gcEntitySeams.h"
#include "game/entity/gcPartialBodyController.h"
#include "game/script/gcTicks.h"

BRZ_IMPLEMENT_CLASS(gcDoEntityAttack, gcAction, TypeId::gcDoEntityAttack);
BRZ_IMPLEMENT_CLASS(gcDoEntityPartialBodyAttack, gcAction, TypeId::gcDoEntityPartialBodyAttack);

// ---- Shared ----

void gcEntityAttackStatement::VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                                              void* context2) {
    gcAction::VisitReferences(mask, parent, callback, context, context2);
    entity.VisitReferences(mask, this, callback, context, context2);
    attack.VisitReferences(mask, this, callback, context, context2);
    customAttack.VisitReferences(mask, this, callback, context, context2);
    VisitOperand(branch.Get(), mask, this, callback, context, context2);
}

void gcEntityAttackStatement::CopyAttackFrom(const gcEntityAttackStatement& source) {
    CopyActionFlags(source);
    entity.CopyFrom(&source.entity);
    custom = source.custom;
    attack.CopyFrom(&source.attack);
    customAttack.CopyFrom(&source.customAttack);
    branch.Assign(source.branch);
    op = source.op;
}

int32_t gcEntityAttackStatement::EvaluateBranch() const {
    // NaN and the infinities convert to no branch.
    const int32_t value = branch.IsSet() ? FloatToInt32(branch.Evaluate()) : 0;
    return value == 0 || value == 1 ? value : -1;
}

gcEntityAttack* gcEntityAttackStatement::FindCustomAttack() {
    const gcEntityCustomAttack* found = gcEntityCustomAttack::Cast(customAttack.FindTarget(1));
    return found != nullptr ? found->GetAttack() : nullptr;
}

void gcEntityAttackStatement::EndChain(void* state, int32_t branchIndex) {
    const gcAttackStateCalls& calls = EntitySeams().attackState;
    if (state != nullptr && calls.endBranch != nullptr) calls.endBranch(state, branchIndex);
}

bool gcEntityAttackStatement::Start(void* state, int32_t branchIndex, gcEntityAttack* found, float* answer) const {
    const gcAttackStateCalls& calls = EntitySeams().attackState;
    const bool current = state != nullptr && calls.hasCurrentAttack != nullptr && calls.hasCurrentAttack(state);
    if (op == kChain) {
        *answer = 1.0f;
        if (state == nullptr) return false;
        if (!current) {
            if (calls.request != nullptr) calls.request(state, found);
        } else if (calls.queue != nullptr) {
            calls.queue(state, branchIndex, found);
        }
        return false;
    }
    *answer = kSecondsPerTick;
    if (state == nullptr || (current && op != kForceBegin)) return false;
    if (calls.request != nullptr) calls.request(state, found);
    return true;
}

void gcEntityAttackStatement::AppendOpText(std::string& text, bool partialBody) const {
    static const char* const kFull[] = {".BeginAttack( %s )", ".ChainAttack( %s ) in branch [%b]",
                                        ".EndAttackChain in branch [%b]", ".ForceBeginAttack( %s )"};
    static const char* const kPartial[] = {
        ".BeginPartialBodyAttack( %s )", ".ChainPartialBodyAttack( %s ) in branch [%b]",
        ".EndPartialBodyAttackChain in branch [%b]", ".ForceBeginPartialBodyAttack( %s )"};
    if (op < kBegin || op > kForceBegin) return;
    for (const char* at = (partialBody ? kPartial : kFull)[op]; *at != 0; ++at) {
        if (at[0] == '%' && at[1] == 's') {
            if (custom == 0) {
                attack.AppendText(text, false);
            } else {
                customAttack.AppendDisplayName(text);
            }
            ++at;
        } else if (at[0] == '%' && at[1] == 'b') {
            if (const gcExpression* value = branch.Get()) {
                value->AppendText(text);
            } else {
                text += '0';
            }
            ++at;
        } else {
            text += *at;
        }
    }
}

// ---- Full body ----

void gcDoEntityAttack::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    gcAction::Write(stream);
    entity.Write(stream);
    branch.WriteInChunk(chunk);
    attack.Write(stream);
    chunk.WriteInt32(op);
    chunk.WriteInt32(custom);
    customAttack.Write(stream);
    chunk.End();
}

bool gcDoEntityAttack::Read(cObjectStream& stream, cMemPool* pool) {
    gcNodeChunk chunk;
    if (!chunk.Open(stream, kOldestVersion, kVersion) || !gcAction::Read(stream, pool)) return chunk.Abandon();
    bool ok = entity.Read(stream, pool);
    ok = branch.ReadInChunk(chunk) && ok;
    ok = attack.Read(stream, pool) && ok;
    op = chunk.ReadInt32();
    custom = 0;
    if (chunk.version == kVersion) {
        custom = chunk.ReadInt32();
        ok = customAttack.Read(stream, pool) && ok;
    }
    return chunk.End() && ok;
}

void gcDoEntityAttack::CopyFrom(const cBase* other) {
    const gcDoEntityAttack* source = Cast(other);
    if (source == nullptr || source == this) return;
    CopyAttackFrom(*source);
}

float gcDoEntityAttack::Evaluate() {
    const int32_t branchIndex = EvaluateBranch();
    if (branchIndex < 0) return 0.0f;
    const gcEntity* e = gcEntity::Cast(entity.GetLocalEntity(1));
    gcEntityController* controller = e != nullptr ? e->GetCurrentController() : nullptr;
    if (controller == nullptr) return 0.0f;
    if (op == kEndChain) {
        EndChain(controller->attackState, branchIndex);
        return 1.0f;
    }
    gcEntityAttack* found = nullptr;
    if (custom == 0) {
        const gcEntityControllerTemplate* source = controller->controllerTemplate;
        found = source != nullptr ? source->FindAttack(attack.GetEntry()) : nullptr;
    } else {
        found = FindCustomAttack();
    }
    if (found == nullptr) return 0.0f;
    float answer = 0.0f;
    if (!Start(controller->attackState, branchIndex, found, &answer)) return answer;
    return TicksToSeconds(controller->PlayAnimationConfig(&found->config, 0, false));
}

void gcDoEntityAttack::ToScriptText(std::string& text) const {
    entity.AppendTargetText(text);
    AppendOpText(text, false);
}

// ---- Partial body ----

void gcDoEntityPartialBodyAttack::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    gcAction::Write(stream);
    entity.Write(stream);
    branch.WriteInChunk(chunk);
    attack.Write(stream);
    chunk.WriteInt32(op);
    controller.Write(stream);
    chunk.WriteInt32(custom);
    customAttack.Write(stream);
    chunk.End();
}

bool gcDoEntityPartialBodyAttack::Read(cObjectStream& stream, cMemPool* pool) {
    gcNodeChunk chunk;
    if (!chunk.Open(stream, kOldestVersion, kVersion) || !gcAction::Read(stream, pool)) return chunk.Abandon();
    bool ok = entity.Read(stream, pool);
    ok = branch.ReadInChunk(chunk) && ok;
    ok = attack.Read(stream, pool) && ok;
    op = chunk.ReadInt32();
    ok = controller.Read(stream, pool) && ok;
    custom = 0;
    if (chunk.version == kVersion) {
        custom = chunk.ReadInt32();
        ok = customAttack.Read(stream, pool) && ok;
    }
    return chunk.End() && ok;
}

void gcDoEntityPartialBodyAttack::VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback,
                                                  void* context, void* context2) {
    gcEntityAttackStatement::VisitReferences(mask, parent, callback, context, context2);
    controller.VisitReferences(mask, this, callback, context, context2);
}

void gcDoEntityPartialBodyAttack::CopyFrom(const cBase* other) {
    const gcDoEntityPartialBodyAttack* source = Cast(other);
    if (source == nullptr || source == this) return;
    CopyAttackFrom(*source);
    controller.CopyFrom(&source->controller);
}

float gcDoEntityPartialBodyAttack::Evaluate() {
    const int32_t branchIndex = EvaluateBranch();
    if (branchIndex < 0) return 0.0f;
    const gcEntity* e = gcEntity::Cast(entity.GetLocalEntity(1));
    auto* body = e != nullptr ? gcPartialBodyController::Cast(e->FindPartialController(
                                    controller.GetEntry(), nullptr, gcPartialBodyController::GetStaticType()))
                              : nullptr;
    if (body == nullptr) return 0.0f;
    if (op == kEndChain) {
        EndChain(body->attackState, branchIndex);
        return 1.0f;
    }
    gcEntityAttack* found = nullptr;
    if (custom == 0) {
        const auto* source = gcPartialBodyControllerTemplate::Cast(body->controllerTemplate);
        found = source != nullptr ? source->FindAttack(attack.GetEntry()) : nullptr;
    } else {
        found = FindCustomAttack();
    }
    if (found == nullptr) return 0.0f;
    if (IsBegin()) body->SetActive(true);
    float answer = 0.0f;
    if (!Start(body->attackState, branchIndex, found, &answer)) return answer;
    return TicksToSeconds(body->PlayAnimationConfig(&found->config, false));
}

void gcDoEntityPartialBodyAttack::ToScriptText(std::string& text) const {
    entity.AppendTargetText(text);
    AppendOpText(text, true);
}
