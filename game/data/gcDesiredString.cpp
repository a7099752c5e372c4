/*
 * Stores, copies and resolves a reference to one string. FindString evaluates the optional index,
 * then takes one of two ways: a relationship's table, which the index addresses directly, or
 * stringSelector, which is reduced to a table and key, moved by the choice and then offset by the
 * index. The inherited selector is neither written nor consulted here. Write and Read must keep
 * the same order: relationship, string selector, index.
 */
#include "game/data/gcDesiredString.h"

#include "cCore/cChunkReader.h"
#include "cCore/cChunkWriter.h"
#include "cCore/cFloatConvert.h"
#include "cCore/cMemPool.h"
#include "cCore/cTypeTable.h"
#include "game/data/gcStringTable.h"

BRZ_IMPLEMENT_CLASS(gcDesiredString, gcDesiredObject, TypeId::gcDesiredString);

void gcDesiredString::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    BeginReferenceChunk(chunk, stream, kVersion);
    {
        cChunkWriter selectorChunk;
        selectorChunk.Begin(stream, gcStringSelector::kVersion);
        selectorChunk.WriteUInt8(stringSelector.kind);
        selectorChunk.WriteUInt8(stringSelector.choice);
        stringSelector.table.Write(selectorChunk);
        selectorChunk.WriteUInt32(stringSelector.key);
        selectorChunk.End();
    }
    // The index goes into the outer chunk after the selector chunk has ended, and Read expects it
    // there.
    index.WriteInChunk(chunk);
    chunk.End();
}

bool gcDesiredString::Read(cObjectStream& stream, cMemPool* pool) {
    cChunkReader chunk;
    if (!OpenReferenceChunk(chunk, stream, kVersion)) {
        return false;
    }
    cChunkReader selectorChunk;
    if (!selectorChunk.Begin(stream, gcStringSelector::kVersion, 0)) {
        // The outer chunk is already open, so it is skipped before giving up, as
        // OpenReferenceChunk does on its own failures.
        chunk.Skip();
        return false;
    }
    const uint32_t selectorVersion = selectorChunk.version;
    if (selectorVersion >= gcStringSelector::kVersion) {
        stringSelector.kind = selectorChunk.ReadUInt8();
        stringSelector.choice = selectorChunk.ReadUInt8();
    } else {
        // Older chunks have no choice byte; reading the two bytes of version 3 here would shift
        // the table and key that follow.
        stringSelector.kind = static_cast<uint8_t>(selectorChunk.ReadUInt32());
        stringSelector.choice = gcStringSelector::kNoChoice;
    }
    stringSelector.table = cObjectHandle{};
    bool ok = stringSelector.table.Read(selectorChunk, pool);
    stringSelector.key = selectorChunk.ReadUInt32();
    // End stands left of && so that it runs even when the table failed to read; the index read
    // below does the same.
    ok = selectorChunk.End() && ok;
    // For version 1 only, kind 7 with a table that does not resolve becomes kind 0, which selects
    // nothing. Versions 2 and 3 keep kind 7.
    if (selectorVersion == 1 && stringSelector.kind == gcDesiredObjectHelper::kExplicit &&
        stringSelector.table.Get() == nullptr) {
        stringSelector.kind = 0;
    }
    ok = index.ReadInChunk(chunk) && ok;
    return chunk.End() && ok;
}

void gcDesiredString::VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                                      void* context2) {
    gcDesiredObject::VisitReferences(mask, parent, callback, context, context2);
    // The base gets the caller's parent, while the references this class adds are reported with
    // this object as their parent.
    VisitHandle(stringSelector.table, mask, this, callback, context, context2);
    VisitOperand(index.Get(), mask, this, callback, context, context2);
}

void gcDesiredString::CopyFrom(const cBase* other) {
    const gcDesiredString* source = Cast(other);
    if (source == nullptr || source == this) {
        return;
    }
    gcDesiredObject::CopyFrom(source);
    stringSelector = source->stringSelector;
    index.Assign(source->index);
}

const cType* gcDesiredString::GetTargetType() const {
    return gcString::GetStaticType();
}

cBase* gcDesiredString::FindTarget(uint32_t word) {
    return FindString(word);
}

gcString* gcDesiredString::FindString(uint32_t word) {
    // Evaluated before the source is chosen, so the expression runs even when no string is found.
    const int32_t offset = index.IsSet() ? FloatToInt32(index.Evaluate()) : 0;
    if (gcObjectRelationship* part = GetRelationship()) {
        const gcStringTable* table = gcStringTable::Cast(part->GetTarget(word, gcStringTable::GetStaticType()));
        // The choice is not applied on this way; without an index the offset is 0.
        return table != nullptr ? table->GetString(offset) : nullptr;
    }
    gcStringRef reference;
    if (stringSelector.kind == gcDesiredObjectHelper::kExplicit) {
        reference = gcStringRef{stringSelector.table, stringSelector.key};
    } else {
        cBase* object = SelectEventObject(stringSelector.kind);
        // A string gives its owner's table and its own key, a table gives key 0. Anything else
        // leaves the reference without a table and ends in null.
        if (const gcString* string = gcString::Cast(object)) {
            const gcStringTable* table = gcStringTable::Cast(string->owner);
            reference = gcStringRef{table != nullptr ? table->GetHandle() : cObjectHandle{}, string->key};
        } else if (const gcStringTable* table = gcStringTable::Cast(object)) {
            reference = gcStringRef{table->GetHandle(), 0};
        }
    }
    const gcStringTable* table = reference.GetTable();
    if (table == nullptr) {
        return nullptr;
    }
    // The choice replaces the key but keeps the table: with 5 strings, kLast takes the reference
    // of string 4, and the index is applied from there.
    if (stringSelector.choice == gcStringSelector::kFirst) {
        reference = table->GetStringRef(0);
    } else if (stringSelector.choice == gcStringSelector::kLast) {
        reference = table->GetStringRef(table->GetStringCount() - 1);
    }
    return table->FindString(reference.key, offset);
}

void gcDesiredString::AppendTargetText(std::string& text) const {
    if (GetRelationship() == nullptr) {
        const gcStringRef reference{stringSelector.table, stringSelector.key};
        if (stringSelector.kind != gcDesiredObjectHelper::kExplicit) {
            text += "???";
        } else if (reference.FindString(0) != nullptr) {
            reference.AppendText(text, false, true);
        } else {
            text += stringSelector.table.GetName();
        }
        if (stringSelector.choice != gcStringSelector::kNoChoice) {
            text += ".???";
        }
    }
    if (const gcExpression* expression = index.Get()) {
        text += " + ";
        expression->AppendText(text);
    }
}
