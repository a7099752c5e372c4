/*
 * Script actions that begin, chain or end an attack, either on an entity's current controller or
 * on one of its partial-body controllers. Both Evaluate methods check the branch, find their
 * controller and look the attack up in its template, then hand over to the shared Apply, which
 * carries out op. Apply reaches the controller's attack state through the function table in
 * EntitySeams, and starts the animation through a callable supplied by the caller. The stored form
 * and the text are shared as well, with a parameter telling the two kinds apart.
 */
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
    // Both attack and customAttack are visited, whichever of them custom selects.
    attack.VisitReferences(mask, this, callback, context, context2);
    customAttack.VisitReferences(mask, this, callback, context, context2);
    VisitOperand(branch.Get(), mask, this, callback, context, context2);
}

// Copies the shared operands without checks of its own: the CopyFrom methods have already ruled
// out a failed cast and a copy onto itself.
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
    // A branch of 2 becomes -1, and both Evaluate methods then answer 0.0 before looking for an
    // entity. This holds for begins too, although they make no use of the branch.
    return value == 0 || value == 1 ? value : -1;
}

// The state is an untyped pointer that is just handed to the table's functions, and each of those
// is tested for null before its call. The operations are dealt with in order of need: ending a
// chain requires no attack, chaining requires no animation, and what remains is a begin.
template <class Play>
float gcEntityAttackStatement::Apply(void* state, int32_t branchIndex, gcEntityAttack* fromSets,
                                     gcPartialEntityController* activate, Play play) {
    const gcAttackStateCalls& calls = EntitySeams().attackState;
    // Handled before the attack is resolved, so ending a chain answers 1.0 even when the attack
    // names nothing or there is no state.
    if (op == kEndChain) {
        if (state != nullptr && calls.endBranch != nullptr) calls.endBranch(state, branchIndex);
        return 1.0f;
    }
    gcEntityAttack* found = fromSets;
    // A custom attack replaces fromSets entirely; if it is not found, there is no falling back to
    // the sets.
    if (custom != 0) {
        const gcEntityCustomAttack* named = gcEntityCustomAttack::Cast(customAttack.FindTarget(1));
        found = named != nullptr ? named->GetAttack() : nullptr;
    }
    if (found == nullptr) return 0.0f;
    // False as well when the state or the table's function is missing, in which case the steps
    // below behave as if no attack were running.
    const bool current = state != nullptr && calls.hasCurrentAttack != nullptr && calls.hasCurrentAttack(state);
    if (op == kChain) {
        if (state == nullptr) return 1.0f;
        // With no attack to follow, a chain becomes a plain request and the branch is ignored.
        // With one running, the attack is queued on the given branch.
        if (!current) {
            if (calls.request != nullptr) calls.request(state, found);
        } else if (calls.queue != nullptr) {
            calls.queue(state, branchIndex, found);
        }
        return 1.0f;
    }
    // Comes before the test below, so a partial-body controller is activated even if the begin
    // then goes no further.
    if (activate != nullptr) activate->SetActive(true);
    // A plain begin does not interrupt a running attack; kForceBegin does go on. Stopping here
    // answers one tick in seconds rather than 0.0, which stands for a failure to find something.
    if (state == nullptr || (current && op != kForceBegin)) return kSecondsPerTick;
    // The attack is requested from the state first, and then its animation is played; play answers
    // ticks, converted here to seconds.
    if (calls.request != nullptr) calls.request(state, found);
    return TicksToSeconds(play(found->config));
}

void gcEntityAttackStatement::AppendOpText(std::string& text, bool partialBody) const {
    // Both tables are indexed by op, so their order must follow the Op enum.
    static const char* const kFull[] = {".BeginAttack( %s )", ".ChainAttack( %s ) in branch [%b]",
                                        ".EndAttackChain in branch [%b]", ".ForceBeginAttack( %s )"};
    static const char* const kPartial[] = {
        ".BeginPartialBodyAttack( %s )", ".ChainPartialBodyAttack( %s ) in branch [%b]",
        ".EndPartialBodyAttackChain in branch [%b]", ".ForceBeginPartialBodyAttack( %s )"};
    // op is read from the stream unchecked, so this guard keeps the index within the four labels.
    // Values outside print nothing, although Apply treats them as a begin.
    if (op < kBegin || op > kForceBegin) return;
    // Copies the label and fills in %s and %b. With attack text Slash and branch 1, the chain
    // label becomes ".ChainAttack( Slash ) in branch [1]". The extra step in each placeholder case
    // skips its letter.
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
                // An empty branch prints as 0, the value EvaluateBranch gives it.
                text += '0';
            }
            ++at;
        } else {
            text += *at;
        }
    }
}

void gcEntityAttackStatement::WriteAttack(cObjectStream& stream, const gcDesiredEnumerationEntry* controller) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    gcAction::Write(stream);
    entity.Write(stream);
    branch.WriteInChunk(chunk);
    attack.Write(stream);
    chunk.WriteInt32(op);
    // The partial-body form has this extra entry between op and custom, so its data must be read
    // back with a controller given, and full-body data without one.
    if (controller != nullptr) controller->Write(stream);
    chunk.WriteInt32(custom);
    customAttack.Write(stream);
    chunk.End();
}

bool gcEntityAttackStatement::ReadAttack(cObjectStream& stream, cMemPool* pool, gcDesiredEnumerationEntry* controller) {
    gcNodeChunk chunk;
    if (!chunk.Open(stream, kOldestVersion, kVersion) || !gcAction::Read(stream, pool)) return chunk.Abandon();
    bool ok = entity.Read(stream, pool);
    ok = branch.ReadInChunk(chunk) && ok;
    ok = attack.Read(stream, pool) && ok;
    op = chunk.ReadInt32();
    if (controller != nullptr) ok = controller->Read(stream, pool) && ok;
    // Reset before the version test, so a version 3 chunk always selects the attack from the sets,
    // even in an object that held a custom one. Apply then ignores whatever customAttack contains.
    custom = 0;
    if (chunk.version == kVersion) {
        custom = chunk.ReadInt32();
        ok = customAttack.Read(stream, pool) && ok;
    }
    return chunk.End() && ok;
}

// ---- Full body ----

void gcDoEntityAttack::Write(cObjectStream& stream) const {
    WriteAttack(stream, nullptr);
}

bool gcDoEntityAttack::Read(cObjectStream& stream, cMemPool* pool) {
    return ReadAttack(stream, pool, nullptr);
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
    const gcEntityControllerTemplate* source = controller->controllerTemplate;
    // The sets are searched just for custom 0. A missing template leaves fromSets null, which
    // Apply turns into 0.0 unless it is ending a chain.
    gcEntityAttack* fromSets = custom == 0 && source != nullptr ? source->FindAttack(attack.GetEntry()) : nullptr;
    // There is nothing to activate for the full body, hence the null. The lambda is called within
    // Apply, while controller is still the one found above.
    return Apply(controller->attackState, branchIndex, fromSets, nullptr, [controller](gcEntityAnimationConfig& config) {
        return controller->PlayAnimationConfig(&config, 0, false);
    });
}

void gcDoEntityAttack::ToScriptText(std::string& text) const {
    entity.AppendTargetText(text);
    AppendOpText(text, false);
}

// ---- Partial body ----

void gcDoEntityPartialBodyAttack::Write(cObjectStream& stream) const {
    WriteAttack(stream, &controller);
}

bool gcDoEntityPartialBodyAttack::Read(cObjectStream& stream, cMemPool* pool) {
    return ReadAttack(stream, pool, &controller);
}

void gcDoEntityPartialBodyAttack::VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback,
                                                  void* context, void* context2) {
    // The base covers the shared operands; the controller entry exists in this class alone and is
    // added here.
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
    // The search takes both the entry and the wanted type, and the cast gives access to the attack
    // state and template used below.
    auto* body = e != nullptr ? gcPartialBodyController::Cast(e->FindPartialController(
                                    controller.GetEntry(), nullptr, gcPartialBodyController::GetStaticType()))
                              : nullptr;
    if (body == nullptr) return 0.0f;
    // If the template is of another type, source is null and no attack comes from the sets; a
    // custom attack can still be used.
    const auto* source = gcPartialBodyControllerTemplate::Cast(body->controllerTemplate);
    gcEntityAttack* fromSets = custom == 0 && source != nullptr ? source->FindAttack(attack.GetEntry()) : nullptr;
    // body is passed twice over: as the controller Apply activates on a begin, and inside the
    // lambda that plays the animation on it.
    return Apply(body->attackState, branchIndex, fromSets, body,
                 [body](gcEntityAnimationConfig& config) { return body->PlayAnimationConfig(&config, false); });
}

void gcDoEntityPartialBodyAttack::ToScriptText(std::string& text) const {
    entity.AppendTargetText(text);
    AppendOpText(text, true);
}
