// The vCards read back by a vCard parser that knows nothing of ours:
// Python's vobject (python3-vobject, which scripts/setup installs).

#include "card/VCardWriter.h"

#include "card/CardEntries.h"
#include "search/test_files.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>
#include <sys/wait.h>
#include <vector>

using cardtest::Entry;
using cardtest::FakeImage;
using Lines = std::vector<std::string>;

namespace {

// Prints each card's fields, one "NAME<TAB>json" line each, "--" after each
// card.
const char* const kReadBack = R"PY(
import base64, io, json, sys
import vobject
from vobject.base import getLogicalLines, textLineToContentLine

def out(name, value):
    print(name + "\t" + json.dumps(value, ensure_ascii=False))

text = open(sys.argv[1], encoding="utf-8", newline="").read()
# vobject reads PHOTO by vCard 3 rules, which cut a data URI at its comma; its
# own line parser gives the value as written.
photos = []
for line, number in getLogicalLines(io.StringIO(text)):
    content = textLineToContentLine(line, number)
    if content.name == "BEGIN":
        photos.append(None)
    elif content.name == "PHOTO":
        photos[-1] = content.value
for card, photo in zip(vobject.readComponents(text), photos):
    each = lambda name: card.contents.get(name, [])
    out("VERSION", card.version.value)
    out("FN", card.fn.value)
    out("N", [card.n.value.family, card.n.value.given])
    for p in each("org"): out("ORG", p.value)
    for p in each("title"): out("TITLE", p.value)
    for p in each("tel"): out("TEL", [",".join(p.params.get("TYPE", [])), p.value])
    for p in each("email"): out("EMAIL", p.value)
    for p in each("impp"): out("IMPP", p.value)
    for p in each("adr"):
        a = p.value
        out("ADR", [a.street, a.city, a.region, a.code, a.country])
    for p in each("note"): out("NOTE", p.value)
    if photo is not None:
        media, data = photo.split(",", 1)
        out("PHOTO", [media, base64.b64decode(data, validate=True).hex()])
    print("--")
)PY";

// As Python's json.dumps(..., ensure_ascii=False) writes a string.
std::string Json(const std::string& text) {
    // Escapes only the quote, backslash and newline, each as json.dumps does, and passes every
    // other byte through. UTF-8 text such as Zoë therefore stays as raw bytes, like
    // ensure_ascii=False output; a"b becomes "a\"b".
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\')
            out += std::string("\\") + c;
        else if (c == '\n')
            out += "\\n";
        else
            out += c;
    }
    return out + "\"";
}

// Joins items with ", " inside brackets, the default separator of json.dumps, so {"a", "b"} gives
// ["a", "b"] and an empty list gives [].
std::string JsonList(const Lines& list) {
    std::string out = "[";
    for (size_t i = 0; i < list.size(); ++i)
        out += (i ? ", " : "") + Json(list[i]);
    return out + "]";
}

// Writes two lower-case digits per byte, high nibble first, to match Python's bytes.hex(); byte
// 255 gives ff and byte 10 gives 0a.
std::string Hex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

// What the parser printed for `path`; fails the test when it did not run.
Lines ReadBack(const TempDir& dir, const std::string& path) {
    // The script is written beside the vCard file in the temporary directory, so each run uses
    // exactly the text in kReadBack.
    const std::string script = dir.file("read_back.py");
    WriteFile(script, kReadBack);
    // Debian's interpreter, which the package python3-vobject is for.
    const std::string command = "/usr/bin/python3 " + script + " " + path + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        ADD_FAILURE() << "cannot run " << command;
        return {};
    }
    std::string output;
    std::array<char, 4096> buffer{};
    size_t got = 0;
    // Reads until fread returns 0, at end of output or on error, appending exactly the number of
    // bytes read each time.
    while ((got = fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        output.append(buffer.data(), got);
    // pclose gives a wait status, not an exit code, hence WIFEXITED and WEXITSTATUS; a script
    // killed by a signal fails this check too.
    const int status = pclose(pipe);
    // EXPECT rather than ASSERT, so the lines read are still returned and compared, showing what
    // the script printed.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "the vCard parser failed (is python3-vobject installed? scripts/setup installs it):\n"
        << output;
    Lines lines;
    // Splits on newline. min maps npos to the end for a last line without one. A final newline
    // adds no empty line, because the loop stops once pos reaches the size, so "a\nb\n" gives {a,
    // b}.
    size_t pos = 0;
    while (pos < output.size()) {
        const size_t end = std::min(output.find('\n', pos), output.size());
        lines.push_back(output.substr(pos, end - pos));
        pos = end + 1;
    }
    return lines;
}

// The values carry commas, semicolons, a backslash, a newline and non-ASCII text, all of which a
// vCard writer must escape or encode for an independent parser to return them unchanged.
TEST(VCardParse, WhatIsWrittenReadsBack) {
    const std::string jpeg = FakeImage(false, 3000);
    const std::string png = FakeImage(true, 700);
    const std::string longStreet =
        "Großer Straßenzug der Einkaufsgalerie am Südbahnhof 12, Haus C; Aufgang 3, "
        "Zimmer 4.017 (über den Innenhof)";
    const std::vector<TQMLDObject> entries = [&] {
        std::vector<TQMLDObject> list;
        list.push_back(
            Entry("CN=Zoë Müller,OU=Sales,OU=Staff,DC=corp,DC=example,DC=test",
                  {{"displayName", {"Zoë Müller"}},
                   {"givenName", {"Zoë"}},
                   {"sn", {"Müller"}},
                   {"title", {"Leiterin Vertrieb, Nord; Ost"}},
                   {"company", {"Example Corp; Europe"}},
                   {"department", {"Sales, DACH"}},
                   {"streetAddress", {longStreet}},
                   {"l", {"Berlin"}},
                   {"postalCode", {"10117"}},
                   {"co", {"Deutschland"}},
                   {"telephoneNumber", {"+49 30 1234567"}},
                   {"otherTelephone", {"+49 (30) 765-4321"}},
                   {"mobile", {"+49 170 5550101"}},
                   {"homePhone", {"030 5550131"}},
                   {"pager", {"+49 30 5550141"}},
                   {"facsimileTelephoneNumber", {"+49 30 1234568"}},
                   {"mail", {"zoe.mueller@corp.example.test"}},
                   {"proxyAddresses", {"SMTP:zoe@example.com", "smtp:zm@corp.example.test"}},
                   {"msRTCSIP-PrimaryUserAddress", {"sip:zoe.mueller@corp.example.test"}},
                   {"description", {"Zuständig für Berlin,\nBrandenburg; Sachsen \\ Thüringen"}},
                   {"thumbnailPhoto", {jpeg}}}));
        // The DN holds an escaped comma, while the comma in displayName has to come back as plain
        // text in FN.
        list.push_back(Entry("CN=Smith\\, John,OU=Sales,OU=Staff,DC=corp,DC=example,DC=test",
                             {{"displayName", {"Smith, John"}},
                              {"givenName", {"John"}},
                              {"sn", {"Smith"}},
                              {"telephoneNumber", {"+1 555 0100 x123"}},
                              {"ipPhone", {"7100"}}}));
        // The title's UTF-8 form is well over 75 octets, so reading it back whole shows that any
        // line folding kept each character intact.
        list.push_back(Entry("CN=山田 太郎,OU=Staff,DC=corp,DC=example,DC=test",
                             {{"displayName", {"山田 太郎"}},
                              {"givenName", {"太郎"}},
                              {"sn", {"山田"}},
                              {"title",
                               {std::string("主任研究員") + "・" + "ソフトウェア開発部門" + "・" +
                                "品質保証チームリーダー"}},
                              {"jpegPhoto", {png}}}));
        return list;
    }();

    // TEL types follow the attribute. telephoneNumber, otherTelephone and ipPhone give work,voice;
    // mobile gives cell; homePhone gives home,voice. Numbers become tel: URIs with spaces and
    // parentheses turned into hyphens, and " x123" becomes ;ext=123. ORG is company then
    // department, and ADR has an empty region since there is no st.
    const Lines expected = {
        "VERSION\t\"4.0\"",
        "FN\t\"Zoë Müller\"",
        "N\t" + JsonList({"Müller", "Zoë"}),
        "ORG\t" + JsonList({"Example Corp; Europe", "Sales, DACH"}),
        "TITLE\t\"Leiterin Vertrieb, Nord; Ost\"",
        "TEL\t" + JsonList({"work,voice", "tel:+49-30-1234567"}),
        "TEL\t" + JsonList({"work,voice", "tel:+49-30-765-4321"}),
        "TEL\t" + JsonList({"cell", "tel:+49-170-5550101"}),
        "TEL\t" + JsonList({"home,voice", "tel:030-5550131"}),
        "TEL\t" + JsonList({"pager", "tel:+49-30-5550141"}),
        "TEL\t" + JsonList({"work,fax", "tel:+49-30-1234568"}),
        "EMAIL\t\"zoe.mueller@corp.example.test\"",
        "EMAIL\t\"zoe@example.com\"",
        "EMAIL\t\"zm@corp.example.test\"",
        "IMPP\t\"sip:zoe.mueller@corp.example.test\"",
        "ADR\t" + JsonList({longStreet, "Berlin", "", "10117", "Deutschland"}),
        "NOTE\t" + Json(std::string("Zuständig für Berlin,\nBrandenburg; Sachsen \\ Thüringen")),
        "PHOTO\t" + JsonList({"data:image/jpeg;base64", Hex(jpeg)}),
        "--",
        "VERSION\t\"4.0\"",
        "FN\t\"Smith, John\"",
        "N\t" + JsonList({"Smith", "John"}),
        "TEL\t" + JsonList({"work,voice", "tel:+1-555-0100;ext=123"}),
        "TEL\t" + JsonList({"work,voice", "tel:7100"}),
        "--",
        "VERSION\t\"4.0\"",
        "FN\t\"山田 太郎\"",
        "N\t" + JsonList({"山田", "太郎"}),
        "TITLE\t\"主任研究員・ソフトウェア開発部門・品質保証チームリーダー\"",
        "PHOTO\t" + JsonList({"data:image/png;base64", Hex(png)}),
        "--",
    };

    // The cards are concatenated into one file. The script pairs PHOTO values with cards by
    // counting BEGIN lines, so the second card, which has no photo, prints none.
    TempDir dir;
    std::string file;
    for (const TQMLDObject& entry : entries)
        file += WriteVCard(PersonCardFrom(entry));
    const std::string path = dir.file("people.vcf");
    WriteFile(path, file);
    // Cards lacking mail, address, title or note print no such lines, which is why the second card
    // shows only FN, N and its two TEL lines.
    EXPECT_EQ(ReadBack(dir, path), expected);
}

} // namespace
