#pragma once
// Directory entries built in memory, as a search would have copied them.

#include "directory/LdapEntries.h"

#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace cardtest {

using Attribute = std::pair<std::string, std::vector<std::string>>;

inline TQMLDObject Entry(const std::string& dn, std::initializer_list<Attribute> attributes) {
    TQMLDObject entry;
    entry.DN = dn;
    for (const auto& [name, values] : attributes) {
        auto attribute = std::make_unique<TQMLDAttribute>();
        attribute->Name = name;
        for (const std::string& value : values) {
            auto held = std::make_unique<TQMLDAttributeValue>();
            held->SetValue(value.data(), static_cast<uint32_t>(value.size()));
            attribute->Values.push_back(std::move(held));
        }
        entry.Attributes.push_back(std::move(attribute));
    }
    return entry;
}

// Bytes that start as a JPEG (or PNG) does, `size` long in all, with zero
// bytes inside as real images have.
inline std::string FakeImage(bool png, size_t size) {
    std::string bytes =
        png ? std::string("\x89PNG\r\n\x1A\n", 8) : std::string("\xFF\xD8\xFF\xE0", 4);
    for (size_t i = bytes.size(); i < size; ++i)
        bytes += static_cast<char>(i * 7 % 256);
    bytes.resize(size);
    return bytes;
}

} // namespace cardtest
