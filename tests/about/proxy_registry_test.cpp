// The proxy store in the registry of the current user (Windows; under Wine the
// prefix's own registry), in a scratch key beside the real one.
#include "ProxyRecPrinter.h"
#include "about/ProxySettings.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// One raw value as another program may have stored it.
struct Raw {
    // Value name as wide text, since the values are written and read with the wide registry calls.
    std::wstring name;
    DWORD type;
    // The value's raw bytes, kept in a std::string only as a byte buffer so that zero bytes inside
    // it survive.
    std::string bytes;
};

// Four bytes of v in the machine's own order. The name may be empty when only the bytes are
// compared, as the save test does.
Raw Dword(const wchar_t* name, DWORD v) {
    return {name, REG_DWORD, std::string(reinterpret_cast<const char*>(&v), sizeof v)};
}
// Wide text with its terminating zero, at two bytes per character on Windows: "anna" gives (4 + 1)
// * 2 = 10 bytes. The type can be changed, for instance to REG_EXPAND_SZ.
Raw Text(const wchar_t* name, const std::wstring& text, DWORD type = REG_SZ) {
    return {name, type,
            std::string(reinterpret_cast<const char*>(text.c_str()),
                        (text.size() + 1) * sizeof(wchar_t))};
}

class ProxyRegistry : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id keeps concurrent runs apart. A tree left by an earlier run with the same
        // id is deleted before the store is pointed at it.
        subkey = "Software\\Quillmere\\FindaroTest-" + std::to_string(GetCurrentProcessId());
        RegDeleteTreeA(HKEY_CURRENT_USER, subkey.c_str());
        SetProxySettingsLocation(subkey);
    }
    void TearDown() override {
        // An empty location puts the store back on its default before the scratch key is removed.
        SetProxySettingsLocation({});
        RegDeleteTreeA(HKEY_CURRENT_USER, subkey.c_str());
    }

    // Replaces the whole key with exactly these values, so nothing from the previous case
    // survives. An ASSERT failure here returns from Store only, and the calling test goes on.
    void Store(const std::vector<Raw>& values) {
        RegDeleteTreeA(HKEY_CURRENT_USER, subkey.c_str());
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, subkey.c_str(), 0, nullptr, 0, KEY_WRITE,
                                  nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        for (const Raw& v : values)
            ASSERT_EQ(RegSetValueExW(key, v.name.c_str(), 0, v.type,
                                     reinterpret_cast<const BYTE*>(v.bytes.data()),
                                     DWORD(v.bytes.size())),
                      ERROR_SUCCESS);
        RegCloseKey(key);
    }

    // The type and bytes of one stored value; type REG_NONE when it is missing.
    Raw Fetch(const wchar_t* name) {
        HKEY key = nullptr;
        Raw raw{name, REG_NONE, {}};
        if (RegOpenKeyExA(HKEY_CURRENT_USER, subkey.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
            return raw;
        // The first query has no buffer and only learns the size. The second reads that many bytes
        // into the resized buffer.
        DWORD size = 0;
        if (RegQueryValueExW(key, name, nullptr, &raw.type, nullptr, &size) == ERROR_SUCCESS) {
            raw.bytes.resize(size);
            RegQueryValueExW(key, name, nullptr, &raw.type,
                             reinterpret_cast<BYTE*>(raw.bytes.data()), &size);
        } else {
            // A failed query is not relied on to leave the type alone, so a missing value is
            // marked here.
            raw.type = REG_NONE;
        }
        RegCloseKey(key);
        return raw;
    }

    // A record that shows which fields a load left alone.
    static TProxyRec Before() { return {7, "old-host", 7, "old-user", "old-pw"}; }
    // Starts from Before(), so any field the load never reached still shows its old- value.
    static TProxyRec Load() {
        TProxyRec rec = Before();
        LoadProxySettings(rec);
        return rec;
    }

    std::string subkey;
};

TEST_F(ProxyRegistry, SaveWritesTheTypedValuesThatLoadBack) {
    // The password holds a quote, a backslash and a non-ASCII letter. The UTF-8 record must become
    // UTF-16 text in the registry and come back unchanged.
    const TProxyRec saved{1, "proxy.corp", 1080, "anna", "p\"w\\ \xc3\xbc"}; // ü in UTF-8
    SaveProxySettings(saved);
    EXPECT_EQ(Fetch(L"ProxyEnabled").type, DWORD(REG_DWORD));
    EXPECT_EQ(Fetch(L"ProxyEnabled").bytes, Dword(L"", 1).bytes);
    EXPECT_EQ(Fetch(L"ProxyPort").bytes, Dword(L"", 1080).bytes);
    // Strings with their terminating zero.
    EXPECT_EQ(Fetch(L"ProxyServer").type, DWORD(REG_SZ));
    EXPECT_EQ(Fetch(L"ProxyServer").bytes, Text(L"", L"proxy.corp").bytes);
    EXPECT_EQ(Fetch(L"ProxyUser").bytes, Text(L"", L"anna").bytes);
    EXPECT_EQ(Fetch(L"ProxyPassword").bytes, Text(L"", L"p\"w\\ \u00fc").bytes);
    EXPECT_EQ(Load(), saved);

    // An empty string is still stored as its terminating zero alone, which is two bytes.
    const TProxyRec emptied{0, "", 0, "", ""};
    SaveProxySettings(emptied);
    EXPECT_EQ(Fetch(L"ProxyServer").bytes, Text(L"", L"").bytes);
    EXPECT_EQ(Load(), emptied);
}

TEST_F(ProxyRegistry, LoadReadsInOrderAndStopsAtTheFirstFailure) {
    struct Case {
        const char* what;
        std::vector<Raw> values;
        TProxyRec want;
    };
    const std::vector<Raw> all = {Dword(L"ProxyEnabled", 1), Text(L"ProxyServer", L"h"),
                                  Dword(L"ProxyPort", 80), Text(L"ProxyUser", L"u"),
                                  Text(L"ProxyPassword", L"p")};
    // The load reads ProxyEnabled, ProxyServer, ProxyPort, ProxyUser and ProxyPassword in that
    // order. A missing string reads as empty and the reading goes on. A missing DWORD, or a value
    // of the wrong type or size, ends the reading and keeps what was read so far. The enabled flag
    // is taken as stored, so 5 stays 5.
    const std::vector<Case> cases = {
        {"all five", all, {1, "h", 80, "u", "p"}},
        {"enabled 5 counts as is",
         {Dword(L"ProxyEnabled", 5), Dword(L"ProxyPort", 0)},
         {5, "", 0, "", ""}},
        {"ProxyEnabled missing: nothing read",
         {Text(L"ProxyServer", L"h"), Dword(L"ProxyPort", 80), Text(L"ProxyUser", L"u")},
         Before()},
        {"ProxyEnabled as a string: nothing read",
         {Text(L"ProxyEnabled", L"1"), Text(L"ProxyServer", L"h"), Dword(L"ProxyPort", 80)},
         Before()},
        {"ProxyServer missing reads empty and goes on",
         {Dword(L"ProxyEnabled", 1), Dword(L"ProxyPort", 80), Text(L"ProxyUser", L"u"),
          Text(L"ProxyPassword", L"p")},
         {1, "", 80, "u", "p"}},
        {"ProxyPort missing ends after ProxyServer",
         {Dword(L"ProxyEnabled", 1), Text(L"ProxyServer", L"h"), Text(L"ProxyUser", L"u")},
         {1, "h", 7, "old-user", "old-pw"}},
        {"ProxyUser as a DWORD ends after ProxyPort",
         {Dword(L"ProxyEnabled", 1), Text(L"ProxyServer", L"h"), Dword(L"ProxyPort", 2),
          Dword(L"ProxyUser", 3), Text(L"ProxyPassword", L"p")},
         {1, "h", 2, "old-user", "old-pw"}},
        {"expandable string read as it is",
         {Dword(L"ProxyEnabled", 1), Text(L"ProxyServer", L"%PROXYHOST%", REG_EXPAND_SZ),
          Dword(L"ProxyPort", 80)},
         {1, "%PROXYHOST%", 80, "", ""}},
        {"a text of another type ends the reading",
         {Dword(L"ProxyEnabled", 1), {L"ProxyServer", REG_BINARY, "ab"}},
         {1, "old-host", 7, "old-user", "old-pw"}},
        {"a DWORD of the wrong size ends the reading",
         {{L"ProxyEnabled", REG_DWORD, "\x01\x00"}},
         Before()},
        {"a string stored without its zero",
         {Dword(L"ProxyEnabled", 1), {L"ProxyServer", REG_SZ, std::string("h\0o\0", 4)}},
         {1, "ho", 7, "old-user", "old-pw"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from a fresh key, so one case's values never leak into the next.
        Store(c.values);
        EXPECT_EQ(Load(), c.want);
    }

    SCOPED_TRACE("no key");
    // With the key itself gone, the load changes no field.
    RegDeleteTreeA(HKEY_CURRENT_USER, subkey.c_str());
    EXPECT_EQ(Load(), Before());
}

} // namespace
