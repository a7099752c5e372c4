#pragma once
// What the entity loops and searches share: the filter over an entity's
// template (any or all of a category list, or one template) and the stored
// form, visit and text of the category list.
#include "cCore/cArray.h"
#include "cCore/cBase.h"
#include "cCore/cEntryRef.h"

#include <cstdint>
#include <string>

class cChunkReader;
class cChunkWriter;
class gcDesiredEntityTemplate;
class gcEntity;

struct gcEntityFilter {
    enum Kind : int32_t { kAnyCategory = 0, kAllCategories = 1, kTemplate = 2 };

    int32_t kind;
    cArray<cEntryRef> categories;

    explicit gcEntityFilter(int32_t kind) : kind(kind) {}

    // The template a kTemplate filter asks for (null when it resolves to
    // nothing), looked up once per walk.
    static cBase* FindWantedTemplate(gcDesiredEntityTemplate& reference);
    // Any and all with an empty list, or an entity whose template is gone,
    // match nothing; the template test matches two nulls; other kinds pass.
    bool Passes(const gcEntity& entity, const cBase* wantedTemplate) const;

    // The count (i32), then each entry's container and key.
    void WriteCategories(cChunkWriter& writer) const;
    // A count the chunk's bytes cannot hold fails with an empty list and one
    // line naming the reader.
    bool ReadCategories(cChunkReader& reader, const char* readerName);
    void VisitCategories(uint32_t mask, cBase* parent, cVisitCallback callback, void* context, void* context2) const;
    // Each entry as "%s " for the first and "or %s " or "and %s " after it.
    void AppendCategoryText(std::string& text) const;
};
