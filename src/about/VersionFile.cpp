/*
 * Parses the downloaded version file with pugixml and takes the named product's Version and URL
 * out of it into a TVersionFileEntry. ReadVersionFile walks ProductVersions, then the product,
 * then Version, turns that text into a number through ParseVersionNumber, and only then reads URL.
 * ElementText gathers each element's text. A body that does not parse throws TUpdateCheckError. A
 * missing step returns the entry with Found still false and with whatever fields were filled so
 * far.
 */
#include "about/VersionFile.h"

#include "about/UpdateCheckError.h"

#include <charconv>
#include <pugixml.hpp>

namespace {

// An element's text; one that holds other elements has none to give.
std::string ElementText(const pugi::xml_node& element) {
    std::string text;
    // Text and CDATA pieces are joined, so "1.<![CDATA[01]]>" gives "1.01". Other node kinds add
    // nothing; only a child element throws.
    for (pugi::xml_node child : element.children()) {
        if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata)
            text += child.value();
        else if (child.type() == pugi::node_element)
            throw TUpdateCheckError(std::string("The version file's \"") + element.name() +
                                    "\" element holds more than text");
    }
    return text;
}

} // namespace

bool ParseVersionNumber(const std::string& text, char userDecimalSeparator, double& value) {
    size_t b = 0, e = text.size();
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (b < e && blank(text[b]))
        ++b;
    while (e > b && blank(text[e - 1]))
        --e;
    std::string t = text.substr(b, e - b);
    // std::from_chars takes no leading plus, so one is dropped here and "+1.01" still reads.
    if (!t.empty() && t[0] == '+')
        t.erase(0, 1);
    // A user separator of ',' turns "1,01" into "1.01" before the character check; with '.'
    // nothing changes.
    for (char& c : t)
        if (c == userDecimalSeparator)
            c = '.';
    // Digits only: from_chars would take "inf" and "nan" too.
    if (t.empty() || t.find_first_not_of("0123456789.eE+-") != std::string::npos)
        return false;
    const char* end = t.data() + t.size();
    // ptr == end rejects a partial read: "1.0.1" stops after "1.0", so it is refused.
    auto [ptr, ec] = std::from_chars(t.data(), end, value, std::chars_format::general);
    return ec == std::errc() && ptr == end;
}

TVersionFileEntry ReadVersionFile(const std::string& body, const std::string& product,
                                  char userDecimalSeparator) {
    pugi::xml_document doc;
    pugi::xml_parse_result parsed = doc.load_buffer(body.data(), body.size());
    if (!parsed)
        throw TUpdateCheckError(
            std::string("The version file is not a well-formed XML document (") +
            parsed.description() + " at byte " + std::to_string(parsed.offset) + ")");
    TVersionFileEntry entry;
    // In pugixml a missing ProductVersions gives a null node, and child() of a null node is null
    // too, so every missing level ends at the test below. Of several same-named elements, the
    // first is taken.
    pugi::xml_node entryNode = doc.child("ProductVersions").child(product.c_str());
    pugi::xml_node version = entryNode.child("Version");
    if (!version)
        return entry;
    const std::string versionText = ElementText(version);
    if (!ParseVersionNumber(versionText, userDecimalSeparator, entry.Version))
        return entry;
    // first is never npos here, since a parsed number has a non-blank character; "  1.01\n" keeps
    // "1.01".
    const size_t first = versionText.find_first_not_of(" \t\r\n");
    entry.VersionText =
        versionText.substr(first, versionText.find_last_not_of(" \t\r\n") - first + 1);
    pugi::xml_node url = entryNode.child("URL");
    if (!url)
        return entry;
    // The URL is kept as written, blanks included; they are trimmed where the address is opened.
    entry.URL = ElementText(url);
    entry.Found = true;
    return entry;
}
