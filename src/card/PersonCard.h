#pragma once
// What the person card shows, read from one directory entry. No Qt: the card
// window, the vCard writer and the tests all take this value.

#include "directory/LdapEntries.h"

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// What a number is for; decides its label and its vCard type.
enum class PhoneKind { Work, Mobile, IpPhone, Home, Pager, Fax };

struct TCardPhone {
    PhoneKind Kind = PhoneKind::Work;
    std::string Label;     // "Telephone", "Mobile" ...
    std::string Attribute; // the attribute it came from, as the card requests it
    std::string Number;    // as the directory holds it
    bool operator==(const TCardPhone&) const = default;
};

enum class PhotoFormat { None, Jpeg, Png };

// The largest photo the card shows; Active Directory allows no larger
// thumbnailPhoto, so anything bigger is not a photo it wrote.
inline constexpr size_t MaxCardPhotoBytes = 100 * 1024;

struct TPersonCard {
    std::string DN;
    std::string DisplayName; // displayName, else name, else the account name
    std::string GivenName;
    std::string Surname;
    std::string Title;
    std::string Department;
    std::string Company;
    std::string Office;
    std::string StreetAddress;
    std::string City;
    std::string Region;
    std::string PostalCode;
    std::string Country; // the country's name (co), else its code (c)
    std::vector<TCardPhone> Phones;
    // mail first, then the SMTP proxy addresses, the primary one first;
    // each address once, whatever its case.
    std::vector<std::string> MailAddresses;
    std::string SipAddress; // without its "sip:"
    std::string ManagerDN;
    std::vector<std::string> DirectReportDNs;
    std::string AccountName;
    std::string Description;
    std::string Photo; // the image's bytes, empty when there is none fit to show
    PhotoFormat PhotoType = PhotoFormat::None;
    std::string Initials; // what the card shows in place of a photo
    bool operator==(const TPersonCard&) const = default;
};

// The card of `entry`; an attribute the entry lacks leaves its field empty.
TPersonCard PersonCardFrom(const TQMLDObject& entry);

// The attributes PersonCardFrom reads, for the request of the card's read.
std::span<const char* const> PersonCardAttributes();

// The format of `bytes` by their first bytes, when the card can show them:
// JPEG or PNG of at most MaxCardPhotoBytes.
PhotoFormat ShowablePhotoFormat(std::string_view bytes);

// Up to two letters for a person without a photo: the first character of the
// given name and of the surname, else of the first and last word of the
// display name. ASCII letters are upper-cased; any other character is kept
// whole.
std::string CardInitials(const std::string& givenName, const std::string& surname,
                         const std::string& displayName);
