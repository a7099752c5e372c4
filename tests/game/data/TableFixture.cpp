/*
 * Builds a small table template inside a test's kit, then lets tests fill a row, read a cell as
 * text and load another table from bytes. The constructor ties the column enumeration, the string
 * table and the six columns together; SetRow and Text then reach the cells through the columns it
 * stored.
 */
#include "tests/game/data/TableFixture.h"


namespace kit {

TableFixture::TableFixture() {
    columnNames = kit.Enumeration("StatColumns", {"Level", "Score", "Speed", "Id", "Nick", "Name"});
    strings = kit.Table("Names", {u"Ann", u"bob", u"Cid", u"dee", u"Eve", u"fay", u"Gus", u"hal", u"Ivy",
                                  u"jon", u"Kim", nullptr});
    table = kit.Registered<gcTableTemplate>("Stats");
    table->columnEnumeration = columnNames->GetHandle();
    EXPECT_TRUE(table->rows.Resize(kRows));
    table->Initialise(&kit.pool, 0);
    auto* buffer = kit.Make<gcTableColumnStringBuffer>();
    buffer->bufferLength = kBufferLength;
    auto* names = kit.Make<gcTableColumnStringTable>();
    names->table = strings->GetHandle();
    // The order has to follow the Column enumeration, whose values index this array: buffer stands
    // at 4, which is where SetRow looks for kBuffer.
    gcTableColumn* made[kColumnCount] = {kit.Make<gcTableColumnByte>(), kit.Make<gcTableColumnShort>(),
                                         kit.Make<gcTableColumnFloat>(), kit.Make<gcTableColumnGUID>(),
                                         buffer, names};
    for (int32_t i = 0; i < kColumnCount; ++i) {
        if (i != kStrings) {
            EXPECT_TRUE(made[i]->Resize(kRows));
        }
        table->columns.SetElement(static_cast<uint32_t>(i), made[i]);
    }
}

void TableFixture::SetRow(int32_t row, float value, const char16_t* text) {
    for (int32_t c = 0; c < kColumnCount; ++c) {
        table->GetColumn(c)->SetFloat(row, value);
    }
    table->GetColumn(kBuffer)->SetText(row, text, 0);
}

std::u16string TableFixture::Text(int32_t column, int32_t row) const {
    // If GetText writes nothing, the caller sees this text and not an empty string.
    char16_t buffer[64] = u"untouched";
    table->GetColumn(column)->GetText(row, buffer, 64);
    return buffer;
}

std::unique_ptr<gcTableTemplate> TableFixture::ReadTable(const std::vector<uint8_t>& bytes) const {
    // The unique_ptr frees the table when Read fails halfway.
    std::unique_ptr<gcTableTemplate> read(const_cast<DataKit&>(kit).Make<gcTableTemplate>());
    cMemoryStream stream(bytes);
    if (!read->Read(stream, const_cast<cDynamicMemPool*>(&kit.pool))) {
        return nullptr;
    }
    return read;
}

}  // namespace kit
