#pragma once
// A start-up as a fixed list of named steps, each with its optional undo.
// Run goes through the steps in order and stops at the first that fails; the
// undo of every step that ran, the failed one included, is then due, and Undo
// runs them newest first. Main thread only.
#include <cstddef>

struct cStartUpStep {
    const char* name;
    bool (*startUp)();   // null: the step only records its undo
    void (*shutDown)();  // null: nothing to undo
};

// Called with each step's name after it ran (shutDown false) and before its
// undo runs (shutDown true); false after a run makes that step count as failed.
using cStartUpTrace = bool (*)(const char* step, bool shutDown);

struct cStartUpSteps {
    const cStartUpStep* steps = nullptr;
    size_t count = 0;
    size_t started = 0;  // steps whose undos are due
    cStartUpTrace trace = nullptr;

    // The step that failed, or null when every step ran.
    const cStartUpStep* Run() {
        for (size_t i = 0; i < count; ++i) {
            const cStartUpStep& step = steps[i];
            bool ok = step.startUp == nullptr || step.startUp();
            ++started;  // a failed step's undo runs as well
            if (trace != nullptr && !trace(step.name, false)) ok = false;
            if (!ok) return &step;
        }
        return nullptr;
    }

    void Undo() {
        while (started > 0) {
            const cStartUpStep& step = steps[--started];
            if (trace != nullptr) trace(step.name, true);
            if (step.shutDown != nullptr) step.shutDown();
        }
    }
};
