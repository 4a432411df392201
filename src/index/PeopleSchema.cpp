/*
 * Shared helpers for the people tables: the name fields the word tables hold, the ordered-ids mark
 * from meta, the hash key of a whole folded value, and the column list that PersonFromRow reads
 * back in the same order. Multi-valued attributes go in and out of one blob through EncodeValues
 * and DecodeValues.
 */
#include "index/PeopleSchema.h"

#include "base/AsciiCase.h"
#include "settings/Columns.h"

namespace findaro::peopleschema {

const std::vector<std::string>& WordFields() {
    // Built once on first use: every search field except the telephone field, which is matched
    // without case.
    static const std::vector<std::string> fields = [] {
        std::vector<std::string> list;
        for (const SearchFieldDef& field : SearchFieldTable())
            if (!EqualsAsciiNoCase(field.Attribute, kPhoneField))
                list.emplace_back(field.Attribute);
        return list;
    }();
    return fields;
}

int64_t OrderedUpTo(sqlite3* db) {
    sqlite::Statement s(db, "SELECT value FROM meta WHERE key = ?");
    s.Bind(1, std::string_view(kOrderedUpToKey));
    // A missing key reads as 0, so no id counts as ordered.
    return s.Step() ? s.Int(0) : 0;
}

int64_t ExactValueKey(size_t field, const std::string& folded) {
    // FNV-1a over "<field>:<value>": the same everywhere, whatever the system.
    uint64_t hash = 14695981039346656037ull;
    // For example, field 2 and value "anna" hash the bytes "2:anna"; the cast to int64_t keeps
    // every bit and may give a negative key.
    for (unsigned char c : std::to_string(field) + ":" + folded) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    return static_cast<int64_t>(hash);
}

std::string PersonColumns(const std::string& table) {
    std::string sql = table + ".guid, " + table + ".usn, " + table + ".uac, " + table + ".dn";
    for (const std::string& attribute : IndexedAttributes())
        sql += ", " + table + ".\"" + attribute + "\"";
    return sql;
}

IndexedPerson PersonFromRow(const sqlite::Statement& row, int first) {
    IndexedPerson person;
    person.Guid = row.Bytes(first);
    person.UsnChanged = row.Int(first + 1);
    person.UserAccountControl = static_cast<uint32_t>(row.Int(first + 2));
    person.Dn = row.Bytes(first + 3);
    for (size_t i = 0; i < IndexedAttributes().size(); ++i)
        person.Values[i] = DecodeValues(row.Bytes(first + 4 + static_cast<int>(i)));
    return person;
}

std::string EncodeValues(const std::vector<std::string>& values) {
    std::string blob;
    for (const std::string& value : values)
        blob += std::to_string(value.size()) + ":" + value;
    return blob;
}

std::vector<std::string> DecodeValues(const std::string& blob) {
    std::vector<std::string> values;
    size_t at = 0;
    while (at < blob.size()) {
        const size_t colon = blob.find(':', at);
        // More than nine length digits ends the decode, so the size cannot overflow; "3:abc2:de"
        // gives "abc" and "de".
        if (colon == std::string::npos || colon == at || colon - at > 9)
            break;
        size_t size = 0;
        for (size_t i = at; i < colon; ++i) {
            if (blob[i] < '0' || blob[i] > '9')
                return values;
            size = size * 10 + (blob[i] - '0');
        }
        // A length running past the blob's end keeps only the values before it.
        if (size > blob.size() - colon - 1)
            break;
        values.push_back(blob.substr(colon + 1, size));
        at = colon + 1 + size;
    }
    return values;
}

} // namespace findaro::peopleschema
