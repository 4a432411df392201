/*
 * Maps attribute names to slots in a person's value lists. The slot list is built once from the
 * result column table, then the search field table, with case-insensitive duplicates dropped. A
 * name's slot is found by a linear search of that list, and a person's values are read and written
 * by that slot. The row builder takes the first value of each column the options switch on.
 */
#include "index/IndexedPerson.h"

#include "base/AsciiCase.h"
#include "settings/Columns.h"

#include <stdexcept>

namespace findaro {

const std::vector<std::string>& IndexedAttributes() {
    static const std::vector<std::string> attributes = [] {
        std::vector<std::string> list;
        auto add = [&list](const char* attribute) {
            // A name already present in any case is skipped, so a search field that shares a
            // column's attribute keeps the column's slot.
            for (const std::string& known : list)
                if (EqualsAsciiNoCase(known, attribute))
                    return;
            list.emplace_back(attribute);
        };
        for (const ResultColumnDef& column : ResultColumnTable())
            add(column.Attribute);
        for (const SearchFieldDef& field : SearchFieldTable())
            add(field.Attribute);
        return list;
    }();
    return attributes;
}

int IndexedAttributePosition(std::string_view attribute) {
    const auto& list = IndexedAttributes();
    for (size_t i = 0; i < list.size(); ++i)
        if (EqualsAsciiNoCase(list[i], attribute))
            return static_cast<int>(i);
    return -1;
}

const std::vector<std::string>& IndexedPerson::ValuesOf(std::string_view attribute) const {
    static const std::vector<std::string> none;
    const int at = IndexedAttributePosition(attribute);
    // A Values list shorter than the attribute list, say 3 against 5, reads as empty for slots 3
    // and 4 instead of going out of range.
    return at < 0 || static_cast<size_t>(at) >= Values.size() ? none : Values[at];
}

void IndexedPerson::Set(std::string_view attribute, std::vector<std::string> values) {
    const int at = IndexedAttributePosition(attribute);
    if (at < 0)
        throw std::invalid_argument("the people index keeps no attribute " +
                                    std::string(attribute));
    // Grows a short Values list to full size before the write, so slot `at` exists.
    Values.resize(IndexedAttributes().size());
    Values[at] = std::move(values);
}

std::vector<std::string> ResultRowCells(const IndexedPerson& person, const TOptionsRec& options) {
    std::vector<std::string> cells;
    for (const ResultColumnDef& column : ResultColumnTable()) {
        // Switched-off columns add no cell, so the cells match the shown columns one for one.
        if (options.*column.Flag == 0)
            continue;
        const auto& values = person.ValuesOf(column.Attribute);
        // Up to a zero byte, as the live search's rows read a value.
        cells.push_back(values.empty() ? std::string() : std::string(values.front().c_str()));
    }
    return cells;
}

} // namespace findaro
