#pragma once
// The fixed class id table, generated into cTypeTable.inc: per id its parent,
// its own and effective folder, extension and flags, and whether it is
// abstract. Classes register from it on first use; nothing is registered
// ahead, since the first registration of an id wins.
#include "cCore/cType.h"

#include <cstdint>

struct cTypeTableRow {
    uint32_t id;
    const char* className;  // metadata only; never registered
    uint32_t parent;
    const char* ownFolder;
    const char* ownExtension;
    uint32_t ownFlags;
    const char* folder;     // effective values, after inheritance
    const char* extension;
    uint32_t flags;
    bool isAbstract;
};

// One constant per id: TypeId::cNamed == 2.
namespace TypeId {
#define BRZ_TYPE_ROW(id, ident, ...) inline constexpr uint32_t ident = id;
#include "cCore/cTypeTable.inc"
#undef BRZ_TYPE_ROW
}  // namespace TypeId

// The row of id, or null when the table has none.
const cTypeTableRow* FindTypeTableRow(uint32_t id);

// Registers id in the global table with the row's own folder, extension and
// flags, the given parent record and factory.
cType* RegisterTableType(uint32_t id, cType* parent, cType::Factory factory);

// Defines Class::GetStaticType for a class declared with BRZ_DECLARE_CLASS:
// the record of id, registered on first use under Base's record with the
// factory of Class (none when Class is abstract). The _WITHOUT_FACTORY form
// registers a class that is never created by type.
#define BRZ_IMPLEMENT_CLASS_WITH_FACTORY(Class, Base, id, factory)                 \
    cType* Class::GetStaticType() {                                                \
        static cType* type = RegisterTableType(id, Base::GetStaticType(), factory); \
        return type;                                                               \
    }                                                                              \
    static_assert(true, "")
#define BRZ_IMPLEMENT_CLASS(Class, Base, id) BRZ_IMPLEMENT_CLASS_WITH_FACTORY(Class, Base, id, FactoryOf<Class>())
#define BRZ_IMPLEMENT_CLASS_WITHOUT_FACTORY(Class, Base, id) BRZ_IMPLEMENT_CLASS_WITH_FACTORY(Class, Base, id, nullptr)
