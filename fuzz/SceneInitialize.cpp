// The start of the targets that read into the scene: the engine and the
// scene's residents exist before the first input.
#include "fuzz/FuzzScene.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::StartEngine();
    fuzz::Scene::Get();
    return 0;
}
