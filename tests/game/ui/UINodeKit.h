#pragma once
// The interface nodes' fixture: a running script frame, a dialog whose root
// holds the widgets, and byte surgery for the older chunk versions.
#include "game/script/gcScriptFrame.h"
#include "tests/game/ui/UITestKit.h"
#include "tests/kit/kitUI.h"

#include <cstdint>
#include <string>
#include <vector>

namespace uikit {

class UINodeTest : public UITest {
protected:
    gcEvent event;
    gcScriptFrame frame;
    gcEventContext context;
    gcEventParams params;
    gcUIDialog* dialog = nullptr;

    void SetUp() override;
    void TearDown() override;
    // The widget text of a reference of the kind.
    static std::string Target(uint32_t kind);
};

// A statement recording each Iterator it runs with, its count as the
// list's result; the break flag set once it has recorded stopAfter of them
// (0: never).
class RecordIterator final : public gcAction {
public:
    std::vector<cBase*>* seen = nullptr;
    size_t stopAfter = 0;
    float Evaluate() override;
    void CopyFrom(const cBase*) override {}
};

// The chunk's last count payload bytes (before the end marker) replaced by
// tail, and the chunk made of version.
std::vector<uint8_t> Reversioned(std::vector<uint8_t> bytes, size_t count, const std::vector<uint8_t>& tail,
                                 uint32_t version);

}  // namespace uikit
