#pragma once
// A table template with one column of each kind over a six-entry column
// enumeration and twelve rows, the string table its text column reads, and
// helpers to read a column's cells back.
#include <gtest/gtest.h>

#include "cCore/cMemoryStream.h"
#include "game/data/gcTableTemplate.h"
#include "tests/kit/kitData.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace kit {

struct TableFixture {
    enum Column { kByte, kShort, kFloat, kGUID, kBuffer, kStrings, kColumnCount };
    static constexpr int32_t kRows = 12;
    static constexpr uint32_t kBufferLength = 8;

    DataKit kit;
    gcEnumeration* columnNames = nullptr;
    gcStringTable* strings = nullptr;
    gcTableTemplate* table = nullptr;

    TableFixture();

    template <class T>
    T* Column(int32_t index) const {
        return static_cast<T*>(table->GetColumn(index));
    }
    // Stores value in every cell of the row that takes numbers, and the
    // text in the text columns.
    void SetRow(int32_t row, float value, const char16_t* text);
    std::u16string Text(int32_t column, int32_t row) const;
    // A table read from bytes in the kit's pool; null when the read failed.
    std::unique_ptr<gcTableTemplate> ReadTable(const std::vector<uint8_t>& bytes) const;
};

}  // namespace kit
