/*
 * Reads, writes and evaluates the entry, with evaluation split into two stages. Resolve turns the
 * kind into a raw reference, either the stored entry or something held by gcScriptFrame's current
 * context or parameters. GetEntry then applies the choice and, last of all, the index. Nothing is
 * cached, so the result depends on the frame that is current at each call.
 */
#include "game/data/gcDesiredEnumerationEntry.h"

#include "cCore/cChunkReader.h"
#include "cCore/cChunkWriter.h"
#include "cCore/cFloatConvert.h"
#include "cCore/cObject.h"
#include "cCore/cTypeTable.h"
#include "game/data/gcDataLog.h"
#include "game/script/gcScriptFrame.h"

namespace {

// The enumeration an event object is, with key 0; (0, 0) when it is none.
gcEnumerationEntryRef WholeEnumeration(cBase* object) {
    // Key 0 is a placeholder: a choice in GetEntry replaces it, and without a choice any index
    // offset starts from it.
    const gcEnumeration* enumeration = gcEnumeration::Cast(object);
    return enumeration != nullptr ? gcEnumerationEntryRef{enumeration->GetHandle(), 0} : gcEnumerationEntryRef{};
}

}  // namespace

BRZ_IMPLEMENT_CLASS(gcDesiredEnumerationEntry, cBase, TypeId::gcDesiredEnumerationEntry);

void gcDesiredEnumerationEntry::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    {
        // The selector chunk shares the outer chunk's stream, so it must end before the index is
        // written after it.
        cChunkWriter selector;
        selector.Begin(stream, kSelectorVersion);
        selector.WriteUInt8(kind);
        selector.WriteUInt8(choice);
        entry.Write(selector);
        selector.End();
    }
    index.WriteInChunk(chunk);
    chunk.End();
}

bool gcDesiredEnumerationEntry::Read(cObjectStream& stream, cMemPool*) {
    cChunkReader chunk;
    if (!chunk.Begin(stream, kVersion, 0)) {
        return false;
    }
    if (chunk.version < kOldestVersion || chunk.version > kVersion) {
        DataLog("gcDesiredEnumerationEntry: chunk version %u unknown, skipped", chunk.version);
        chunk.Skip();
        return false;
    }
    bool ok = true;
    // The older layout has no choice, so it is cleared here; otherwise an object read a second
    // time would keep its previous one.
    if (chunk.version < kVersion) {
        kind = static_cast<uint8_t>(chunk.ReadUInt32());
        choice = kNoChoice;
        ok = entry.ReadAndMark(chunk);
    } else {
        cChunkReader selector;
        if (!selector.Begin(stream, kSelectorVersion, 0)) {
            chunk.Skip();
            return false;
        }
        kind = selector.ReadUInt8();
        choice = selector.ReadUInt8();
        ok = entry.ReadAndMark(selector);
        // End stands left of && so that the chunk is closed even when the entry failed to read;
        // the index and the outer chunk below follow the same pattern.
        ok = selector.End() && ok;
    }
    ok = index.ReadInChunk(chunk) && ok;
    return chunk.End() && ok;
}

void gcDesiredEnumerationEntry::VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                                                void* context2) {
    cBase::VisitReferences(mask, parent, callback, context, context2);
    VisitHandle(entry.container, mask, this, callback, context, context2);
    VisitOperand(index.Get(), mask, this, callback, context, context2);
}

void gcDesiredEnumerationEntry::CopyFrom(const cBase* other) {
    const gcDesiredEnumerationEntry* source = Cast(other);
    if (source == nullptr || source == this) {
        return;
    }
    kind = source->kind;
    choice = source->choice;
    entry = source->entry;
    index.Assign(source->index);
}

gcEnumerationEntryRef gcDesiredEnumerationEntry::Resolve() const {
    if (kind == kExplicit) {
        return entry;
    }
    // Kind 2 takes enumParam[0] and kind 3 takes enumParam[1].
    if (kind == kEnumParam1 || kind == kEnumParam1 + 1) {
        const gcEventParams* params = gcScriptFrame::GetParams();
        return params != nullptr ? gcEnumerationEntryRef{params->enumParam[kind - kEnumParam1]} : gcEnumerationEntryRef{};
    }
    if (kind >= kInitiator && kind < kTempObject1) {
        const gcEventContext* context = gcScriptFrame::GetContext();
        if (context == nullptr) {
            return {};
        }
        // The array order must match the kind values: kind 6 gives objects[2], which is
        // participant2.
        cBase* const objects[] = {context->initiator, context->participant1, context->participant2,
                                  context->participant3};
        return WholeEnumeration(objects[kind - kInitiator]);
    }
    if (kind >= kTempObject1 && kind < kTempObject1 + gcEventParams::kTempObjectCount) {
        const gcEventParams* params = gcScriptFrame::GetParams();
        return params != nullptr ? WholeEnumeration(params->tempObject[kind - kTempObject1]) : gcEnumerationEntryRef{};
    }
    // Kind 0 ends here, and so does a kind outside the known ranges, since Read stores the byte
    // unchecked.
    return {};
}

gcEnumerationEntryRef gcDesiredEnumerationEntry::GetEntry() const {
    // Returning early keeps an index expression from moving an empty reference.
    if (kind == kNone) {
        return {};
    }
    gcEnumerationEntryRef result = Resolve();
    // The choice discards the key and keeps only the enumeration: with 5 entries, kLast takes
    // position 4. If the enumeration cannot be found, the reference stays as resolved.
    if (choice == kFirst || choice == kLast) {
        if (const gcEnumeration* enumeration = result.GetEnumeration()) {
            result = enumeration->GetEntryRef(choice == kFirst ? 0 : enumeration->GetEntryCount() - 1);
        }
    }
    // Applied after the choice, so an index of 1.9 with kFirst moves one entry on from the first.
    if (index.IsSet()) {
        result = result.Offset(FloatToInt32(index.Evaluate()));
    }
    return result;
}

void gcDesiredEnumerationEntry::AppendText(std::string& text, bool allowAny) const {
    if (kind == kExplicit && choice == kNoChoice) {
        entry.AppendText(text, allowAny, true);
        return;
    }
    // For other kinds the enumeration is known only while an event runs, so the text holds a
    // placeholder.
    text += kind == kExplicit ? entry.container.GetName() : "???";
    if (choice != kNoChoice) {
        text += ".???";
    }
}

void gcDesiredEnumerationEntry::AppendTextWithIndex(std::string& text, bool allowAny) const {
    AppendText(text, allowAny);
    if (const gcExpression* expression = index.Get()) {
        text += " + ";
        expression->AppendText(text);
    }
}
