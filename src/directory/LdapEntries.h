#pragma once
// In-memory copy of the entries a directory search returned. Everything is
// copied, so the objects outlive the client's result message.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The bounds on what one entry may bring into memory: a value larger than
// its bound, or past the count bound of its attribute, is left out while the
// answer is read (never truncated: a cut telephone number would be a wrong
// one).
inline constexpr size_t MaxValueBytes = 64 * 1024;
inline constexpr size_t MaxPhotoBytes = 256 * 1024; // thumbnailPhoto, jpegPhoto
inline constexpr size_t MaxValuesPerAttribute = 1000;

// The byte bound for a value of the attribute `name`.
size_t MaxValueBytesOf(const std::string& name);

// What a read left out under those bounds.
struct TDroppedValues {
    uint64_t TooLarge = 0;               // values over their byte bound
    uint64_t BeyondCount = 0;            // values after the first MaxValuesPerAttribute
    std::vector<std::string> Attributes; // each attribute that lost values, once

    bool Any() const { return TooLarge != 0 || BeyondCount != 0; }
    // Whether the value at `index` of `name`, `length` bytes, is kept;
    // counts it otherwise.
    bool Keep(const std::string& name, size_t index, size_t length);
};

class TQMLDAttributeValue {
  public:
    // Copies `length` bytes and a terminating zero byte; replaces any earlier value.
    int SetValue(const void* bytes, uint32_t length);

    uint32_t Size = 0;            // value length + 1, or 0 while unset
    std::unique_ptr<char[]> Data; // value bytes followed by one zero byte
};

class TQMLDAttribute {
  public:
    // The value at `index` up to its first zero byte; empty outside the list.
    std::string ValueText(int32_t index) const;

    std::string Name;
    std::vector<std::unique_ptr<TQMLDAttributeValue>> Values;
};

class TQMLDObject {
  public:
    // First attribute whose name matches without regard to ASCII case, or null.
    TQMLDAttribute* FindAttribute(const std::string& name) const;

    std::string DN;
    std::vector<std::unique_ptr<TQMLDAttribute>> Attributes;
};
