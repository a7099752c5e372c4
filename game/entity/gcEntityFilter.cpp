/*
 * Tests an entity against a category list or a single template, and stores, visits and prints that
 * list. A walk looks the wanted template up once and hands it to the test for each entity, so the
 * filter itself holds just the kind and the list. Writing and reading must keep the same order,
 * the count first and then the entries.
 */
#include "game/entity/gcEntityFilter.h"

#include "cCore/cChunkReader.h"
#include "cCore/cChunkWriter.h"
#include "cCore/cObject.h"
#include "game/data/gcDesiredEntity.h"
#include "game/data/gcEnumeration.h"
#include "game/entity/gcEntity.h"
#include "game/entity/gcEntityLog.h"
#include "game/entity/gcEntityTemplate.h"

cBase* gcEntityFilter::FindWantedTemplate(gcDesiredEntityTemplate& reference) {
    return reference.GetTemplate(1);
}

bool gcEntityFilter::Passes(const gcEntity& entity, const cBase* wantedTemplate) const {
    switch (kind) {
        case kAnyCategory: return entity.HasAnyCategory(categories.GetCount(), categories.data);
        case kAllCategories: return entity.HasAllCategories(categories.GetCount(), categories.data);
        case kTemplate: return static_cast<const cBase*>(entity.GetTemplate()) == wantedTemplate;
        default: return true;
    }
}

void gcEntityFilter::WriteCategories(cChunkWriter& writer) const {
    writer.WriteInt32(categories.GetCount());
    cEntryRef::WriteElements(writer, categories.GetCount(), categories.data);
}

bool gcEntityFilter::ReadCategories(cChunkReader& reader, const char* readerName) {
    const uint32_t count = reader.ReadUInt32();
    // Checked before the resize, so a damaged count is refused before it can size the list. The
    // count is written signed but read unsigned: a stored -1 arrives here as 4294967295.
    if (!ArrayCheckStoredCount(reader, count, cArrayElement<cEntryRef>::kLeastStoredBytes) ||
        !categories.Resize(static_cast<int32_t>(count))) {
        EntityLog("%s: %u categories do not fit, skipped", readerName, count);
        categories.Clear();
        return false;
    }
    bool ok = true;
    // The read stands before && so that it still runs after an earlier entry has failed. The list
    // then keeps its full count, unlike the refused count above, which empties it.
    for (int32_t i = 0; i < categories.GetCount(); ++i) ok = categories.data[i].ReadAndMark(reader) && ok;
    return ok;
}

void gcEntityFilter::VisitCategories(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                                     void* context2) const {
    for (int32_t i = 0; i < categories.GetCount(); ++i) {
        if (categories.data[i].container.Get() == nullptr) continue;
        VisitHandle(categories.data[i].container, mask, parent, callback, context, context2);
    }
}

void gcEntityFilter::AppendCategoryText(std::string& text) const {
    std::string entry;
    for (int32_t i = 0; i < categories.GetCount(); ++i) {
        gcEnumerationEntryRef(categories.data[i]).ToString(entry, false, true);
        if (i > 0) text += kind == kAllCategories ? "and " : "or ";
        text += entry;
        text += ' ';
    }
}
