/*
 * Tests the vCard 4.0 writer. WriteVCard renders a TPersonCard as CRLF-ended properties between
 * BEGIN:VCARD and END:VCARD. TelUri turns a free-form phone number into a tel URI, or into an
 * empty string. EscapeVCardText escapes backslash, comma, semicolon and line breaks, and
 * FoldVCardLine splits long lines. The checks cover exact output and make sure no field value can
 * start a line of its own or add a second END.
 */
#include "card/VCardWriter.h"

#include "card/CardEntries.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using cardtest::Entry;

namespace {

TEST(VCardWriter, AFewFieldsExactly) {
    TPersonCard card;
    card.DisplayName = "Smith, John";
    card.GivenName = "John";
    card.Surname = "Smith";
    card.Department = "Sales";
    // The mobile entry "no number" holds no digits, so TelUri yields nothing and the expected text
    // has no TEL line for it. The fax number loses its brackets, giving tel:555-0121.
    card.Phones = {{PhoneKind::Work, "Telephone", "telephoneNumber", "+1 555 0100"},
                   {PhoneKind::Fax, "Fax", "facsimileTelephoneNumber", "(555) 0121"},
                   {PhoneKind::Mobile, "Mobile", "mobile", "no number"}};
    card.MailAddresses = {"jsmith@corp.example.test"};
    // FN escapes the comma of the display name. ORG puts the department second, after an empty
    // organisation name. The single mail address is marked PREF=1.
    EXPECT_EQ(WriteVCard(card), "BEGIN:VCARD\r\n"
                                "VERSION:4.0\r\n"
                                "FN:Smith\\, John\r\n"
                                "N:Smith;John;;;\r\n"
                                "ORG:;Sales\r\n"
                                "TEL;VALUE=uri;TYPE=work,voice:tel:+1-555-0100\r\n"
                                "TEL;VALUE=uri;TYPE=work,fax:tel:555-0121\r\n"
                                "EMAIL;TYPE=work;PREF=1:jsmith@corp.example.test\r\n"
                                "END:VCARD\r\n");
}

TEST(VCardWriter, TelUris) {
    // Spaces, dots, slashes and brackets collapse into single hyphens, and surrounding blanks are
    // dropped. An x or ext. suffix becomes ;ext=. Input left with no digits gives the empty
    // string, as for "+", "n/a" and "".
    const std::pair<const char*, const char*> cases[] = {
        {"+1 555 0101", "tel:+1-555-0101"},
        {"+49 (30) 123.45-67", "tel:+49-30-123-45-67"},
        {"  +44 7700 900005  ", "tel:+44-7700-900005"},
        {"7101", "tel:7101"},
        {"+1 555 0100 x123", "tel:+1-555-0100;ext=123"},
        {"+1 555 0100 ext. 45", "tel:+1-555-0100;ext=45"},
        {"555/0101\r\nEND:VCARD", "tel:555-0101"}, // nothing but the number reaches the URI
        {"+", ""},
        {"n/a", ""},
        {"", ""},
    };
    for (const auto& [number, uri] : cases)
        EXPECT_EQ(TelUri(number), uri) << number;
}

TEST(VCardWriter, TextIsEscapedAndNothingBreaksALine) {
    // Backslash is doubled, and comma and semicolon get a backslash. CRLF, a lone LF and a lone CR
    // each become the two characters backslash n.
    EXPECT_EQ(EscapeVCardText("a\\b,c;d\ne\r\nf\rg"), "a\\\\b\\,c\\;d\\ne\\nf\\ng");

    TPersonCard card;
    // Each field carries a line break followed by text shaped like a property; the checks below
    // require that none of it begins a line.
    card.DisplayName = "x\r\nEMAIL:evil@example.com";
    card.SipAddress = "a@b\r\nEND:VCARD";
    card.Title = "t\nu";
    const std::string text = WriteVCard(card);
    EXPECT_EQ(text.find("\r\nEMAIL"), std::string::npos) << text;
    // END:VCARD is 9 bytes, so with a CRLF on each side it is 13. A first match at size minus 13
    // means the only such line is the closing one.
    EXPECT_EQ(text.find("\r\nEND:VCARD"), text.size() - 13) << "one end, the last line";
    // The SIP address has its CRLF removed rather than escaped, while TITLE's lone LF becomes
    // backslash n.
    EXPECT_NE(text.find("IMPP:sip:a@bEND:VCARD\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("TITLE:t\\nu\r\n"), std::string::npos) << text;
}

TEST(VCardWriter, LongLinesFoldAt75OctetsBetweenCharacters) {
    // Two-, three- and four-byte characters at every offset of the fold.
    for (const std::string unit : {"ä", "山", "\xF0\x9D\x92\x9C", "a"})
        for (size_t lead = 0; lead < 4; ++lead) {
            // lead shifts the multi-byte characters by 0 to 3 bytes against the 75-octet boundary.
            std::string value(lead, 'x');
            while (value.size() < 400)
                value += unit;
            const std::string line = "NOTE:" + value;
            const std::string folded = FoldVCardLine(line);

            // Unfolds by hand: each physical line ends in CRLF, every later line starts with one
            // space that is removed, and the pieces rejoined must equal the input.
            std::string unfolded;
            size_t pos = 0;
            bool first = true;
            while (pos < folded.size()) {
                const size_t end = folded.find("\r\n", pos);
                ASSERT_NE(end, std::string::npos);
                std::string physical = folded.substr(pos, end - pos);
                EXPECT_LE(physical.size(), 75u);
                if (!first) {
                    ASSERT_EQ(physical[0], ' ');
                    physical.erase(0, 1);
                }
                // Never a continuation byte at the start of a piece.
                ASSERT_FALSE(!physical.empty() &&
                             (static_cast<unsigned char>(physical[0]) & 0xC0) == 0x80)
                    << unit << " " << lead;
                unfolded += physical;
                pos = end + 2;
                first = false;
            }
            EXPECT_EQ(unfolded, line);
            // The line is at least 405 bytes long, so it needs several folds, each adding CRLF and
            // a space. The result must therefore exceed the input plus its final CRLF.
            EXPECT_GT(folded.size(), line.size() + 2) << "a long line is folded";
        }
    // A line under 75 octets only gets its closing CRLF.
    EXPECT_EQ(FoldVCardLine("FN:short"), "FN:short\r\n");
}

} // namespace
