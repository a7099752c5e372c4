/*
 * Builds a small object graph on the stack and heap, writes it to a memory stream and returns the
 * bytes, or an empty vector on failure.
 */
#include "tools/bfdump/bfSample.h"

#include "cCore/cChunkWriter.h"
#include "cCore/cMemoryStream.h"
#include "tests/kit/kitClasses.h"

namespace bfdump {

std::vector<uint8_t> MakeSample() {
    kit::RegisterKitClasses();
    kit::StandaloneObject target;
    target.id = {0x00000012, 0xABCDEF01};
    target.loadSize = 256;
    target.SetName("target");
    if (!target.RegisterHandle()) {
        return {};
    }

    kit::Holder holder;
    holder.id = {0x00000001, 0x00000002};
    holder.SetName("sample");
    cNamed* child = new cNamed;
    child->SetName("child");
    holder.child.Set(child);
    // Slot 1 is never set, which gives the array its null element.
    holder.items.Resize(3);
    kit::PlainObject* first = new kit::PlainObject;
    first->SetName("first");
    first->value = 1;
    kit::PlainObject* third = new kit::PlainObject;
    third->SetName("third");
    third->value = 3;
    holder.items.SetElement(0, first);
    holder.items.SetElement(2, third);
    holder.reference = target.GetHandle();

    cMemoryStream stream;
    cChunkWriter writer(stream);
    writer.WriteObject(&holder);
    // Unregistered before the failure check, so that both exits drop the handle of this local
    // object.
    target.UnregisterHandle();
    if (stream.IsFailed()) {
        return {};
    }
    return stream.Bytes();
}

}  // namespace bfdump
