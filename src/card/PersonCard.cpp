/*
 * Turns one directory entry into the card's value. PersonCardFrom takes the first non-empty value
 * of each text field and lists phones in the order of kPhoneAttributes. It collects mail addresses
 * once each, whatever their case, and keeps the manager's and direct reports' DNs. It keeps the
 * first photo value whose leading bytes mark it as JPEG or PNG within the size limit. Initials
 * come from the given name and surname, else from the display name's words; the text is read as
 * UTF-8 only far enough to keep a multibyte character whole.
 */
#include "card/PersonCard.h"

#include "base/AsciiCase.h"

#include <algorithm>

namespace {

// One phone attribute, with the kind and label each of its values gets on the card.
struct PhoneAttribute {
    const char* Name;
    PhoneKind Kind;
    const char* Label;
};

// The card's order: the work numbers a caller wants most come first.
constexpr PhoneAttribute kPhoneAttributes[] = {
    {"telephoneNumber", PhoneKind::Work, "Telephone"},
    {"otherTelephone", PhoneKind::Work, "Telephone"},
    {"mobile", PhoneKind::Mobile, "Mobile"},
    {"otherMobile", PhoneKind::Mobile, "Mobile"},
    {"ipPhone", PhoneKind::IpPhone, "IP phone"},
    {"otherIpPhone", PhoneKind::IpPhone, "IP phone"},
    {"homePhone", PhoneKind::Home, "Home"},
    {"otherHomePhone", PhoneKind::Home, "Home"},
    {"pager", PhoneKind::Pager, "Pager"},
    {"facsimileTelephoneNumber", PhoneKind::Fax, "Fax"},
};

// The card's base read requests these through PersonCardAttributes, so the list must name every
// attribute PersonCardFrom reads, or that field comes back empty.
constexpr const char* kCardAttributes[] = {
    "displayName",
    "name",
    "givenName",
    "sn",
    "title",
    "department",
    "company",
    "physicalDeliveryOfficeName",
    "streetAddress",
    "l",
    "st",
    "postalCode",
    "co",
    "c",
    "telephoneNumber",
    "otherTelephone",
    "mobile",
    "otherMobile",
    "ipPhone",
    "otherIpPhone",
    "homePhone",
    "otherHomePhone",
    "pager",
    "facsimileTelephoneNumber",
    "mail",
    "proxyAddresses",
    "msRTCSIP-PrimaryUserAddress",
    "manager",
    "directReports",
    "sAMAccountName",
    "description",
    "thumbnailPhoto",
    "jpegPhoto",
};

// Every non-empty value of `name`, in the directory's order; an entry without the attribute gives
// an empty vector, so callers need no null check.
std::vector<std::string> Values(const TQMLDObject& entry, const char* name) {
    std::vector<std::string> values;
    if (const TQMLDAttribute* attribute = entry.FindAttribute(name))
        for (size_t i = 0; i < attribute->Values.size(); ++i) {
            std::string value = attribute->ValueText(static_cast<int32_t>(i));
            if (!value.empty())
                values.push_back(std::move(value));
        }
    return values;
}

// Active Directory answers a back-link of more than 1,500 values (a manager's
// directReports) under a ranged name, "directReports;range=0-1499": its first
// range, which already holds more than a read keeps of one attribute.
std::vector<std::string> ValuesOrFirstRange(const TQMLDObject& entry, const char* name) {
    std::vector<std::string> values = Values(entry, name);
    if (!values.empty())
        return values;
    // The prefix match ignores case. The break takes the values of the first ranged attribute
    // found, and no later range is fetched.
    const std::string ranged = std::string(name) + ";range=";
    for (const auto& attribute : entry.Attributes) {
        if (!findaro::StartsWithAsciiNoCase(attribute->Name, ranged))
            continue;
        for (size_t i = 0; i < attribute->Values.size(); ++i)
            if (std::string value = attribute->ValueText(static_cast<int32_t>(i)); !value.empty())
                values.push_back(std::move(value));
        break;
    }
    return values;
}

// The first non-empty value, since Values has already passed over empty ones.
std::string First(const TQMLDObject& entry, const char* name) {
    std::vector<std::string> values = Values(entry, name);
    return values.empty() ? std::string() : std::move(values.front());
}

// The whole value, zero bytes included: photos are binary.
std::string_view Bytes(const TQMLDAttributeValue& value) {
    // The last of Size bytes is left out. With Size 0 the subtraction would wrap around, so an
    // empty view is returned instead.
    return value.Size == 0 ? std::string_view()
                           : std::string_view(value.Data.get(), value.Size - 1);
}

bool HasAddress(const std::vector<std::string>& addresses, const std::string& address) {
    return std::any_of(addresses.begin(), addresses.end(), [&](const std::string& known) {
        return findaro::EqualsAsciiNoCase(known, address);
    });
}

std::vector<std::string> MailAddresses(const TQMLDObject& entry) {
    std::vector<std::string> addresses;
    const auto add = [&addresses](const std::string& address) {
        if (!address.empty() && !HasAddress(addresses, address))
            addresses.push_back(address);
    };
    for (const std::string& mail : Values(entry, "mail"))
        add(mail);
    // "SMTP:" marks the primary address, "smtp:" the others; X400:, SIP: and
    // the like are not mail addresses.
    const std::vector<std::string> proxies = Values(entry, "proxyAddresses");
    // Two passes put the primary "SMTP:" address, matched with its case, before the secondary
    // ones. The second pass's case-free match meets the primary again, which add skips as a
    // duplicate; substr(5) drops the five-character prefix.
    for (const std::string& proxy : proxies)
        if (proxy.rfind("SMTP:", 0) == 0)
            add(proxy.substr(5));
    for (const std::string& proxy : proxies)
        if (findaro::StartsWithAsciiNoCase(proxy, "smtp:"))
            add(proxy.substr(5));
    return addresses;
}

// The length of the well-formed UTF-8 sequence at the start of `text`, or 0.
size_t SequenceLength(std::string_view text) {
    // Reads byte(0) unchecked, so `text` must not be empty; Initial only calls it inside its
    // non-empty loop.
    const auto byte = [&text](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    size_t length = 0;
    // Narrower second-byte bounds for leads E0, ED, F0 and F4 reject overlong forms, surrogates
    // and code points above U+10FFFF; C0, C1 and F5 to FF are never leads. Example: E2 82 AC gives
    // 3, while E0 80 80 gives 0 because 80 is below A0.
    unsigned char low = 0x80, high = 0xBF; // the range of the second byte
    if (lead < 0x80)
        return 1;
    if (lead >= 0xC2 && lead <= 0xDF)
        length = 2;
    else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else
        return 0;
    if (text.size() < length || byte(1) < low || byte(1) > high)
        return 0;
    for (size_t i = 2; i < length; ++i)
        if (byte(i) < 0x80 || byte(i) > 0xBF)
            return 0;
    return length;
}

// The first letter-like character of `word`: ASCII punctuation and broken
// bytes are passed over, an ASCII letter is upper-cased.
std::string Initial(std::string_view word) {
    // A multibyte character is returned whole, so "Émile" gives "É". A broken byte (length 0) is
    // skipped one at a time, and ASCII punctuation by its length of 1. Digits count as initials
    // too, so "3D" gives "3".
    while (!word.empty()) {
        const size_t length = SequenceLength(word);
        const char c = word[0];
        if (length > 1)
            return std::string(word.substr(0, length));
        if (length == 1 &&
            ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
            return std::string(1, c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
        word.remove_prefix(length == 0 ? 1 : length);
    }
    return {};
}

std::vector<std::string_view> Words(std::string_view text) {
    std::vector<std::string_view> words;
    size_t pos = 0;
    while (pos < text.size()) {
        // Splits at spaces and tabs only, with a run of them counting as one: "  Ada  King " gives
        // "Ada" and "King".
        const size_t start = text.find_first_not_of(" \t", pos);
        if (start == std::string_view::npos)
            break;
        const size_t end = std::min(text.find_first_of(" \t", start), text.size());
        words.push_back(text.substr(start, end - start));
        pos = end;
    }
    return words;
}

} // namespace

std::span<const char* const> PersonCardAttributes() {
    return kCardAttributes;
}

PhotoFormat ShowablePhotoFormat(std::string_view bytes) {
    // The size check comes first, so a JPEG over MaxCardPhotoBytes is None as well.
    if (bytes.size() > MaxCardPhotoBytes)
        return PhotoFormat::None;
    if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xFF\xD8\xFF")
        return PhotoFormat::Jpeg;
    if (bytes.size() >= 8 && bytes.substr(0, 8) == std::string_view("\x89PNG\r\n\x1A\n", 8))
        return PhotoFormat::Png;
    return PhotoFormat::None;
}

std::string CardInitials(const std::string& givenName, const std::string& surname,
                         const std::string& displayName) {
    // Either half may be empty: a given name "Ada" with no surname gives "A". The display name is
    // used only when both give nothing; "Ada Lovelace King" then gives "AK" from its first and
    // last words.
    std::string initials = Initial(givenName) + Initial(surname);
    if (!initials.empty())
        return initials;
    const std::vector<std::string_view> words = Words(displayName);
    if (words.empty())
        return {};
    initials = Initial(words.front());
    if (words.size() > 1)
        initials += Initial(words.back());
    return initials;
}

TPersonCard PersonCardFrom(const TQMLDObject& entry) {
    TPersonCard card;
    card.DN = entry.DN;
    card.AccountName = First(entry, "sAMAccountName");
    card.DisplayName = First(entry, "displayName");
    if (card.DisplayName.empty())
        card.DisplayName = First(entry, "name");
    if (card.DisplayName.empty())
        card.DisplayName = card.AccountName;
    card.GivenName = First(entry, "givenName");
    card.Surname = First(entry, "sn");
    card.Title = First(entry, "title");
    card.Department = First(entry, "department");
    card.Company = First(entry, "company");
    card.Office = First(entry, "physicalDeliveryOfficeName");
    card.StreetAddress = First(entry, "streetAddress");
    card.City = First(entry, "l");
    card.Region = First(entry, "st");
    card.PostalCode = First(entry, "postalCode");
    card.Country = First(entry, "co");
    if (card.Country.empty())
        card.Country = First(entry, "c");
    card.Description = First(entry, "description");

    // Grouped by kind in table order, each attribute's values in the directory's order, so a
    // telephoneNumber always comes before any mobile.
    for (const PhoneAttribute& phone : kPhoneAttributes)
        for (std::string& number : Values(entry, phone.Name))
            card.Phones.push_back({phone.Kind, phone.Label, phone.Name, std::move(number)});

    card.MailAddresses = MailAddresses(entry);
    card.SipAddress = First(entry, "msRTCSIP-PrimaryUserAddress");
    // The "sip:" prefix is removed whatever its case.
    if (findaro::StartsWithAsciiNoCase(card.SipAddress, "sip:"))
        card.SipAddress.erase(0, 4);

    card.ManagerDN = First(entry, "manager");
    card.DirectReportDNs = ValuesOrFirstRange(entry, "directReports");

    // The first value fit to show, the thumbnail before the larger photo.
    for (const char* name : {"thumbnailPhoto", "jpegPhoto"}) {
        const TQMLDAttribute* photos = entry.FindAttribute(name);
        // The search stops at the first showable value across both attributes: once Photo is set,
        // the jpegPhoto loop runs no iteration. PhotoType is overwritten for each value tried, so
        // it ends as None when nothing fits.
        for (size_t i = 0; photos && i < photos->Values.size() && card.Photo.empty(); ++i) {
            const std::string_view bytes = Bytes(*photos->Values[i]);
            card.PhotoType = ShowablePhotoFormat(bytes);
            if (card.PhotoType != PhotoFormat::None)
                card.Photo.assign(bytes);
        }
    }
    // Computed even when a photo was found, so the card always has initials to fall back on.
    card.Initials = CardInitials(card.GivenName, card.Surname, card.DisplayName);
    return card;
}
