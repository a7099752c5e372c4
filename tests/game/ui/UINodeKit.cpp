/*
 * Gives interface node tests a running script frame and a shown dialog, with helpers to record
 * list runs and rewrite stored chunks. SetUp pushes a frame over the fixture's own context, params
 * and event, so what a test sets there is what the nodes see. RecordIterator reads the parameters
 * of the running frame and therefore needs one pushed.
 */
#include "tests/game/ui/UINodeKit.h"

#include "engine/geometry/eSprite.h"
#include "game/data/gcDataServices.h"
#include "game/ui/gcInterfaceServiceEntries.h"

namespace uikit {

void UINodeTest::SetUp() {
    UITest::SetUp();
    InstallInterfaceServices(InterfaceDataEntries());
    // References find their targets' classes by id: the sprite's must be known.
    static_cast<void>(eSprite::GetStaticType());
    gcScriptFrame::Push(frame, &context, &params, &event);
    dialog = Dialog();
    kit::ShowRoot(*dialog, 1, 4);
}

// Undoes SetUp in reverse, popping the frame while the members it points to still exist.
void UINodeTest::TearDown() {
    gcScriptFrame::Pop(frame);
    InstallInterfaceServices({});
    UITest::TearDown();
}

std::string UINodeTest::Target(uint32_t kind) {
    gcDesiredUIWidget reference;
    reference.widgetKind = kind;
    std::string text;
    reference.AppendTargetText(text);
    return text;
}

float RecordIterator::Evaluate() {
    gcEventParams* running = gcScriptFrame::GetParams();
    seen->push_back(running->iterator);
    // With stopAfter 2 the first run gives 1.0 and the second gives 2.0 and asks for the break.
    // The flag is added to those already set.
    if (stopAfter != 0 && seen->size() >= stopAfter) running->flags |= gcEventParams::kBreakFlag;
    running->result = static_cast<float>(seen->size());
    return running->result;
}

std::vector<uint8_t> Reversioned(std::vector<uint8_t> bytes, size_t count, const std::vector<uint8_t>& tail,
                                 uint32_t version) {
    // Needs at least count + 4 bytes, or the subtraction wraps. For 40 bytes and a count of 8 the
    // cut starts at 28 and leaves the last four bytes in place.
    const size_t at = bytes.size() - 4 - count;
    bytes.erase(bytes.begin() + long(at), bytes.begin() + long(at + count));
    bytes.insert(bytes.begin() + long(at), tail.begin(), tail.end());
    uint32_t end = 0;
    for (int i = 0; i < 4; ++i) end |= uint32_t(bytes[4 + i]) << (8 * i);
    // The little-endian word at byte 4 moves by the change in length: a tail of 4 replacing 8
    // bytes lowers it by 4.
    end = uint32_t(int64_t(end) + int64_t(tail.size()) - int64_t(count));
    for (int i = 0; i < 4; ++i) {
        bytes[4 + i] = uint8_t(end >> (8 * i));
        bytes[8 + i] = uint8_t(version >> (8 * i));
    }
    return bytes;
}

}  // namespace uikit
