/*
 * Expands the generated rows into a constant table indexed by class id and registers classes from
 * it. A lookup checks the row first, and registration then passes its values on to
 * cType::Register.
 */
#include "cCore/cTypeTable.h"

namespace {

struct RowTable {
    cTypeTableRow rows[cType::kTypeCount] = {};
    constexpr RowTable() {
#define BRZ_TYPE_ROW(id, ident, className, parent, ownFolder, ownExtension, ownFlags, folder, extension, \
                     flags, isAbstract)                                                                   \
    rows[id] = {id, className, parent, ownFolder, ownExtension, ownFlags, folder, extension, flags, isAbstract};
#include "cCore/cTypeTable.inc"
#undef BRZ_TYPE_ROW
    }
};

constexpr RowTable kRows;

}  // namespace

const cTypeTableRow* FindTypeTableRow(uint32_t id) {
    // Ids without a row keep a zeroed entry, so a stored id that differs from the index marks a
    // gap.
    if (id == 0 || id >= cType::kTypeCount || kRows.rows[id].id != id) {
        return nullptr;
    }
    return &kRows.rows[id];
}

cType* RegisterTableType(uint32_t id, cType* parent, cType::Factory factory) {
    const cTypeTableRow* row = FindTypeTableRow(id);
    if (row == nullptr) {
        return nullptr;
    }
    // The row's own values are passed, not the effective ones, so that inheritance from the parent
    // record still takes place.
    return cType::Register(nullptr, nullptr, id, parent, factory, row->ownFolder, row->ownExtension,
                           row->ownFlags);
}
