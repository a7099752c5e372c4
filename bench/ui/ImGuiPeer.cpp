/*
 * Prepares one process-wide ImGui context without a renderer; a later call returns early, so its
 * callback never runs, even a different one.
 */
#include "bench/ui/ImGuiPeer.h"

#include <imgui.h>

namespace bench {

void StartImGuiPeer(void (*firstFrame)()) {
    static bool started = false;
    if (started) return;
    started = true;
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(640.0f, 480.0f);
    io.DeltaTime = 1.0f / 30.0f;
    io.IniFilename = nullptr;
    unsigned char* pixels = nullptr;
    int width = 0, height = 0;
    // Called to build the font atlas, which NewFrame inside firstFrame needs; the returned pixels
    // go unused.
    io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
    firstFrame();
}

}  // namespace bench
