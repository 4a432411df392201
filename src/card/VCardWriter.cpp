/*
 * Turns a person card into vCard 4.0 text. WriteVCard builds one unfolded property line for each
 * field that has a value. Text values pass through EscapeVCardText, structured values through
 * Structured, and phone numbers through TelUri. FN, N and the BEGIN, VERSION and END lines are
 * always written, and a photo is embedded as a base64 data URI. Every line then goes through
 * FoldVCardLine, which also supplies its CRLF.
 */
#include "card/VCardWriter.h"

#include <initializer_list>
#include <string_view>
#include <vector>

namespace {

// Counted in octets, not characters, so a two-byte UTF-8 character uses two of them.
constexpr size_t MaxLineOctets = 75;

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

bool IsContinuationByte(char c) {
    // A byte of the form 10xxxxxx continues a UTF-8 sequence, so cutting before it would split a
    // character.
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

std::string Base64(std::string_view bytes) {
    static constexpr char alphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // Each started group of three bytes gives four characters: 4 input bytes reserve (4 + 2) / 3 *
    // 4 = 8.
    out.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    // Only whole groups of three; the loop leaves 0, 1 or 2 bytes. Example: bytes 1, 2, 3 give n =
    // 0x010203, whose four 6-bit fields are 0, 16, 8 and 3.
    for (; i + 2 < bytes.size(); i += 3) {
        const unsigned n = static_cast<unsigned char>(bytes[i]) << 16 |
                           static_cast<unsigned char>(bytes[i + 1]) << 8 |
                           static_cast<unsigned char>(bytes[i + 2]);
        out += alphabet[n >> 18];
        out += alphabet[(n >> 12) & 63];
        out += alphabet[(n >> 6) & 63];
        out += alphabet[n & 63];
    }
    // A tail of one byte gives two characters and "==", a tail of two gives three characters and
    // "=", so the length is always a multiple of four.
    if (i < bytes.size()) {
        const bool two = i + 1 < bytes.size();
        const unsigned n = static_cast<unsigned char>(bytes[i]) << 16 |
                           (two ? static_cast<unsigned char>(bytes[i + 1]) << 8 : 0u);
        out += alphabet[n >> 18];
        out += alphabet[(n >> 12) & 63];
        out += two ? alphabet[(n >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

// The vCard types of a number (RFC 6350 section 6.4.1).
const char* TelTypes(PhoneKind kind) {
    switch (kind) {
    case PhoneKind::Mobile:
        return "cell";
    case PhoneKind::Home:
        return "home,voice";
    case PhoneKind::Pager:
        return "pager";
    case PhoneKind::Fax:
        return "work,fax";
    // Work and IpPhone fall through to the value after the switch.
    case PhoneKind::Work:
    case PhoneKind::IpPhone:
        break;
    }
    return "work,voice";
}

// A URI from the directory as it is, but for control characters: a line
// break in it would start a property of its own.
std::string UriText(std::string_view uri) {
    std::string out;
    // Bytes of 0x80 and above pass, so UTF-8 sequences stay whole; only bytes below 0x20 and DEL
    // are dropped.
    for (char c : uri)
        if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F)
            out += c;
    return out;
}

// The fields of a structured value, each escaped, joined with ";".
std::string Structured(std::initializer_list<std::string_view> fields) {
    std::string value;
    bool first = true;
    for (std::string_view field : fields) {
        // The separator goes between fields only, so empty fields keep their place: N with both
        // names empty becomes ";;;;".
        if (!first)
            value += ';';
        value += EscapeVCardText(field);
        first = false;
    }
    return value;
}

} // namespace

std::string EscapeVCardText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\\' || c == ',' || c == ';') {
            out += '\\';
            out += c;
        } else if (c == '\r' || c == '\n') {
            // A CR directly followed by LF is one break, so "a", CR, LF, "b" gives a single
            // escaped break between "a" and "b".
            out += "\\n";
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        } else
            out += c;
    }
    return out;
}

std::string FoldVCardLine(std::string_view line) {
    std::string out;
    // The first line holds 75 octets; each continuation line begins with the
    // space that marks it, so 74 octets of the value follow.
    size_t room = MaxLineOctets;
    while (line.size() > room) {
        // Starting at the room, the cut steps back while the byte after it continues a sequence.
        // Example: if line[75] continues a sequence and line[74] starts one, the cut is 74, and
        // that character moves whole to the next line.
        size_t cut = room;
        while (cut > 0 && IsContinuationByte(line[cut]))
            --cut;
        if (cut == 0) // no sequence is this long in valid UTF-8; cut anyway
            cut = room;
        out.append(line.substr(0, cut));
        out += "\r\n ";
        line.remove_prefix(cut);
        room = MaxLineOctets - 1;
    }
    out.append(line);
    out += "\r\n";
    return out;
}

std::string TelUri(std::string_view number) {
    std::string digits;
    std::string extension;
    bool separator = false;
    // Example: "+1 (555) 123 ext. 45" gives "+1", then a "-" before each new run of digits, giving
    // "tel:+1-555-123;ext=45". A "+" is kept only as the first character, and no "-" follows it.
    for (size_t i = 0; i < number.size(); ++i) {
        const char c = number[i];
        if (IsDigit(c)) {
            if (separator && !digits.empty() && digits.back() != '+')
                digits += '-';
            separator = false;
            digits += c;
        } else if (c == '+' && digits.empty()) {
            digits += '+';
        } else if (c == 'x' || c == 'X' || c == 'e' || c == 'E') {
            // An extension: the digits after "x", "ext" or "ext." to the end.
            for (size_t j = i; j < number.size(); ++j)
                if (IsDigit(number[j]))
                    extension += number[j];
            // The scan ends at the marker, so nothing after it adds to the main number; "ext" is
            // caught by its "e".
            break;
        } else if (c == ' ' || c == '-' || c == '.' || c == '(' || c == ')' || c == '/')
            separator = true;
        // Anything else is not part of a number and is left out.
    }
    // A check for digits rather than for emptiness, since a lone "+" leaves digits non-empty.
    if (digits.find_first_of("0123456789") == std::string::npos)
        return {};
    std::string uri = "tel:" + digits;
    if (!extension.empty())
        uri += ";ext=" + extension;
    return uri;
}

std::string WriteVCard(const TPersonCard& card) {
    std::vector<std::string> lines = {"BEGIN:VCARD", "VERSION:4.0"};
    const auto add = [&lines](std::string line) { lines.push_back(std::move(line)); };

    // FN is required; a card without any name still gets one.
    add("FN:" + EscapeVCardText(card.DisplayName.empty() ? card.AccountName : card.DisplayName));
    // N is written even with both names empty, alongside FN.
    add("N:" + Structured({card.Surname, card.GivenName, "", "", ""}));
    if (!card.Company.empty() || !card.Department.empty())
        add("ORG:" + Structured({card.Company, card.Department}));
    if (!card.Title.empty())
        add("TITLE:" + EscapeVCardText(card.Title));
    for (const TCardPhone& phone : card.Phones) {
        const std::string uri = TelUri(phone.Number);
        if (!uri.empty())
            add(std::string("TEL;VALUE=uri;TYPE=") + TelTypes(phone.Kind) + ":" + uri);
    }
    // Only the first address carries PREF=1.
    for (size_t i = 0; i < card.MailAddresses.size(); ++i)
        add(std::string(i == 0 ? "EMAIL;TYPE=work;PREF=1:" : "EMAIL;TYPE=work:") +
            EscapeVCardText(card.MailAddresses[i]));
    if (!card.SipAddress.empty())
        add("IMPP:sip:" + UriText(card.SipAddress));
    if (!card.StreetAddress.empty() || !card.City.empty() || !card.Region.empty() ||
        !card.PostalCode.empty() || !card.Country.empty())
        add("ADR;TYPE=work:" + Structured({"", "", card.StreetAddress, card.City, card.Region,
                                           card.PostalCode, card.Country}));
    if (!card.Description.empty())
        add("NOTE:" + EscapeVCardText(card.Description));
    // Any format other than None or Png is labelled jpeg.
    if (card.PhotoType != PhotoFormat::None)
        add(std::string("PHOTO:data:image/") +
            (card.PhotoType == PhotoFormat::Png ? "png" : "jpeg") + ";base64," +
            Base64(card.Photo));
    add("END:VCARD");

    std::string text;
    // Each property is folded on its own and gets its CRLF there.
    for (const std::string& line : lines)
        text += FoldVCardLine(line);
    return text;
}
