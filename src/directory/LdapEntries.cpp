/*
 * Applies the per-value bounds and stores copies: MaxValueBytesOf picks an attribute's byte bound,
 * TDroppedValues::Keep judges each value by position and length and counts what it rejects,
 * SetValue keeps a zero-terminated copy, and ValueText and FindAttribute read copies back.
 */
#include "directory/LdapEntries.h"

#include "base/AsciiCase.h"

#include <algorithm>
#include <cstring>

size_t MaxValueBytesOf(const std::string& name) {
    return findaro::EqualsAsciiNoCase(name, "thumbnailPhoto") ||
                   findaro::EqualsAsciiNoCase(name, "jpegPhoto")
               ? MaxPhotoBytes
               : MaxValueBytes;
}

bool TDroppedValues::Keep(const std::string& name, size_t index, size_t length) {
    uint64_t* counted = nullptr;
    // The count bound is checked first, so a value that is past index 999 and also oversized is
    // counted once, under BeyondCount.
    if (index >= MaxValuesPerAttribute)
        counted = &BeyondCount;
    else if (length > MaxValueBytesOf(name))
        counted = &TooLarge;
    else
        return true;
    ++*counted;
    // Names are recorded once regardless of ASCII case, so "jpegPhoto" and "JPEGPHOTO" share one
    // entry.
    if (std::none_of(Attributes.begin(), Attributes.end(),
                     [&](const std::string& a) { return findaro::EqualsAsciiNoCase(a, name); }))
        Attributes.push_back(name);
    return false;
}

int TQMLDAttributeValue::SetValue(const void* bytes, uint32_t length) {
    // Zero-initialised, so the terminator is there even when nothing is copied.
    auto buffer = std::make_unique<char[]>(static_cast<size_t>(length) + 1);
    if (bytes != nullptr && length > 0)
        std::memcpy(buffer.get(), bytes, length);
    Data = std::move(buffer);
    // A 5-byte value gives Size 6; an empty value gives Size 1, never 0.
    Size = length + 1;
    return 0;
}

std::string TQMLDAttribute::ValueText(int32_t index) const {
    if (index < 0 || static_cast<size_t>(index) >= Values.size())
        return {};
    const TQMLDAttributeValue& value = *Values[static_cast<size_t>(index)];
    if (!value.Data)
        return {};
    // Reads up to the first zero byte, so a binary value holding zeros comes back shortened.
    return std::string(value.Data.get());
}

TQMLDAttribute* TQMLDObject::FindAttribute(const std::string& name) const {
    for (const auto& attribute : Attributes)
        if (findaro::EqualsAsciiNoCase(attribute->Name, name))
            return attribute.get();
    return nullptr;
}
