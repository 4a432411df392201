#pragma once
// One person as the people index keeps them: the directory's identity and
// change number, the account flags and the attribute values the result
// columns and the search fields need, every value of a multi-valued one.

#include "settings/Settings.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace findaro {

// The attributes the index keeps: every result column's, then the search
// fields' that no column shows, each once, spelled as the tables spell them.
const std::vector<std::string>& IndexedAttributes();

// The position of `attribute` (any case) in IndexedAttributes(), or -1.
int IndexedAttributePosition(std::string_view attribute);

// The disabled bit of userAccountControl.
inline constexpr uint32_t kAccountDisabled = 2;

struct IndexedPerson {
    std::string Guid; // objectGUID as the directory sends it (16 bytes)
    int64_t UsnChanged = 0;
    uint32_t UserAccountControl = 0;
    std::string Dn;
    // One list per IndexedAttributes() entry, in that order.
    std::vector<std::vector<std::string>> Values =
        std::vector<std::vector<std::string>>(IndexedAttributes().size());

    // Empty for an attribute the index does not keep.
    const std::vector<std::string>& ValuesOf(std::string_view attribute) const;
    // Throws std::invalid_argument for an attribute the index does not keep.
    void Set(std::string_view attribute, std::vector<std::string> values);
};

// The person's row in the results list: the first value of each column
// `options` shows, in column order, as a live search's entry gives it.
std::vector<std::string> ResultRowCells(const IndexedPerson& person, const TOptionsRec& options);

} // namespace findaro
