// Reading the published version file and comparing versions.
#include "about/UpdateCheck.h"
#include "about/VersionFile.h"
#include "settings/Settings.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

// Reads a fixture file whole, in binary mode so its bytes and line endings reach ReadVersionFile
// unchanged; the name gets ".xml" added and is looked up in the FIXTURES folder.
std::string Fixture(const std::string& name) {
    std::ifstream in(std::string(FIXTURES) + "/" + name + ".xml", std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Each case pairs a fixture and the user's decimal separator with what ReadVersionFile should
// report. "comma" appears twice: its version text reads only when the separator is ','. "notweb"
// shows that the reader itself returns a file: URL as found; IsWebAddress, tested below, is what
// rejects such an address.
TEST(VersionFile, ReadsTheProductsEntryFromTheFixtures) {
    struct Case {
        const char* file;
        char separator;
        bool found;
        double version;
        const char* url;
    };
    const std::vector<Case> cases = {
        // Other products and a second entry of ours are passed over.
        {"newer", '.', true, 1.01, "http://www.findaro.example/download/findaro-1.01.tar.gz"},
        {"equal", '.', true, 1.0, "http://www.findaro.example/download/equal"},
        {"lower", '.', true, 0.99, "http://www.findaro.example/download/lower"},
        {"comma", '.', false, 0, ""},
        {"comma", ',', true, 1.5, "http://www.findaro.example/download/comma"},
        {"nan", '.', false, 0, ""},
        {"noproduct", '.', false, 0, ""}, // names match case and all
        {"noversion", '.', false, 0, ""},
        {"notweb", '.', true, 2.0, "file:///etc/passwd"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " with '" + c.separator + "'");
        TVersionFileEntry e = ReadVersionFile(Fixture(c.file), "Findaro", c.separator);
        EXPECT_EQ(e.Found, c.found);
        // Version and URL are checked only for found entries; the zero and empty values in the
        // other cases are never compared.
        if (c.found) {
            EXPECT_DOUBLE_EQ(e.Version, c.version);
            EXPECT_EQ(e.URL, c.url);
        }
    }
}

// A wrong root element or a missing URL gives "not found". An XML declaration, a comment,
// attributes on the root, a padded version and an empty URL element are still found. Malformed
// XML, child elements inside URL or Version, and an empty body throw instead of returning "not
// found".
TEST(VersionFile, MissingPiecesAndWrongShapes) {
    auto found = [](const std::string& body) {
        return ReadVersionFile(body, "Findaro", '.').Found;
    };
    EXPECT_FALSE(found("<Other><Findaro><Version>2</Version><URL>u</URL></Findaro></Other>"));
    EXPECT_FALSE(
        found("<ProductVersions><Findaro><Version>2</Version></Findaro></ProductVersions>"));
    EXPECT_TRUE(found("<?xml version=\"1.0\"?><!-- c --><ProductVersions a=\"1\"><Findaro>"
                      "<Version> 2.0 </Version><URL/></Findaro></ProductVersions>"));
    EXPECT_THROW(ReadVersionFile(Fixture("malformed"), "Findaro", '.'), TUpdateCheckError);
    EXPECT_THROW(ReadVersionFile(Fixture("urlchildren"), "Findaro", '.'), TUpdateCheckError);
    EXPECT_THROW(ReadVersionFile("<ProductVersions><Findaro><Version>1<b/></Version><URL>u</URL>"
                                 "</Findaro></ProductVersions>",
                                 "Findaro", '.'),
                 TUpdateCheckError);
    EXPECT_THROW(ReadVersionFile("", "Findaro", '.'), TUpdateCheckError);
    // The throw is repeated here only so its message text can be compared. EXPECT_THROW above
    // already fails the test if nothing is thrown.
    try {
        ReadVersionFile(Fixture("urlchildren"), "Findaro", '.');
    } catch (const TUpdateCheckError& e) {
        EXPECT_STREQ(e.what(), "The version file's \"URL\" element holds more than text");
    }
}

// ParseVersionNumber accepts '.' in any case and the user's separator as well, so "1.5" reads with
// ','. It skips surrounding whitespace and takes signs and exponents. It rejects infinity, NaN,
// hex, trailing letters, a second separator and a lone separator.
TEST(VersionFile, VersionTextsAsNumbers) {
    struct Case {
        const char* text;
        char separator;
        bool ok;
        double value;
    };
    const std::vector<Case> cases = {
        {"1.5", '.', true, 1.5},  {"1.5", ',', true, 1.5}, {"1,5", ',', true, 1.5},
        {"1,5", '.', false, 0},   {" 2\n", '.', true, 2},  {"1.10", '.', true, 1.1},
        {"1e1", '.', true, 10},   {"-1", '.', true, -1},   {"", '.', false, 0},
        {"1.2.3", '.', false, 0}, {"inf", '.', false, 0},  {"nan", '.', false, 0},
        {"1.0b", '.', false, 0},  {"0x10", '.', false, 0}, {".", '.', false, 0},
    };
    for (const Case& c : cases) {
        // v starts at -99, so a reported success that never set it fails the value check.
        double v = -99;
        EXPECT_EQ(ParseVersionNumber(c.text, c.separator, v), c.ok) << c.text;
        if (c.ok) {
            EXPECT_DOUBLE_EQ(v, c.value) << c.text;
        }
    }
    // Numbers, not dotted components: 1.10 is below 1.9.
    EXPECT_FALSE(IsNewerVersion(1.10, 1.9));
    // Only a strictly greater number counts as newer, so 1.0 against itself is not.
    EXPECT_TRUE(IsNewerVersion(1.01, 1.0));
    EXPECT_FALSE(IsNewerVersion(1.0, 1.0));
}

// For https sites, VersionFileAddress keeps the host and any port, drops the user, path, query and
// fragment, and lowercases the scheme. IPv6 brackets stay. For http sites it drops the port, and a
// bare host name is treated as http.
TEST(UpdateCheckTexts, AddressesAndTheSocketErrorText) {
    // The build's site is https: the version file comes over HTTPS from its
    // own server; a plain http site keeps port 80 whatever it names.
    EXPECT_EQ(VersionFileAddress(), "https://www.findaro.example/versions/versions.xml");
    const std::vector<std::pair<const char*, const char*>> sites = {
        {"https://www.a.example/", "https://www.a.example/versions/versions.xml"},
        {"HTTPS://user@www.a.example:8443/home?x#y",
         "https://www.a.example:8443/versions/versions.xml"},
        {"https://[2001:db8::1]:444/", "https://[2001:db8::1]:444/versions/versions.xml"},
        {"http://www.a.example:8080/home", "http://www.a.example/versions/versions.xml"},
        {"http://[2001:db8::1]:8080/", "http://[2001:db8::1]/versions/versions.xml"},
        {"www.a.example", "http://www.a.example/versions/versions.xml"},
    };
    for (const auto& [site, address] : sites)
        EXPECT_EQ(VersionFileAddress(site), address) << site;
    EXPECT_EQ(NewerVersionText("1.01"), "Version 1.01 is available");
    // The code follows fixed text, whose spelling and spacing are compared exactly.
    EXPECT_EQ(SocketErrorText(111),
              "An Error occured whilst Checking for updates. \n\n Error Code : 111");
    // Only http or https, in any case, with a non-empty host and no spaces counts as a web
    // address.
    for (const char* good : {"http://h/", "HTTPS://h.example/x?y", "http://h"})
        EXPECT_TRUE(IsWebAddress(good)) << good;
    for (const char* bad :
         {"file:///etc/passwd", "/usr/bin/xterm", "javascript:alert(1)", "ftp://h/", "http:///x",
          "http://", "mailto:a@b", "http://a b/", "httpx://h/", ""})
        EXPECT_FALSE(IsWebAddress(bad)) << bad;
}

} // namespace
