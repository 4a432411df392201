// The proxy store: the registry export file that stands for the per-user key.
#include "ProxyRecPrinter.h"
#include "about/ProxySettings.h"
#include "about/posix/RegistryFile.h"

#include "search/test_files.h"

#include <gtest/gtest.h>

#include <random>

namespace {

// The section line for the store's key, with CRLF endings as an export writes it. Files built from
// it put their values right under it.
const std::string KeyLine = "[HKEY_CURRENT_USER\\Software\\Quillmere\\ProxySettings]\r\n";
// The first line of a registry export, followed by the blank line that comes before the first
// section.
const std::string Header = "Windows Registry Editor Version 5.00\r\n\r\n";

class ProxyStore : public ::testing::Test {
  protected:
    // Each test in this fixture reads and writes a file under its own temporary folder instead of
    // the user's.
    void SetUp() override { SetProxySettingsLocation(path); }
    // An empty location returns the store to its default path, so no later test touches this
    // temporary file.
    void TearDown() override { SetProxySettingsLocation({}); }

    // A record that shows which fields a load left alone.
    static TProxyRec Before() { return {7, "old-host", 7, "old-user", "old-pw"}; }
    TProxyRec Load() {
        TProxyRec rec = Before();
        LoadProxySettings(rec);
        return rec;
    }

    TempDir dir;
    // The folder between dir and the file does not exist at first. A save must create it, and the
    // save test checks that it is created private.
    std::string path = dir.file("Quillmere/ProxySettings.reg");
};

TEST_F(ProxyStore, DefaultFileIsBelowTheUsersConfigFolder) {
    // With the override cleared, ProxySettingsLocation builds the path from the environment. An
    // absolute XDG_CONFIG_HOME is used as it is, and a relative or missing one falls back to HOME
    // plus .config.
    SetProxySettingsLocation({});
    ::setenv("XDG_CONFIG_HOME", "/xdg/conf", 1);
    EXPECT_EQ(ProxySettingsLocation(), "/xdg/conf/Quillmere/ProxySettings.reg");
    ::setenv("XDG_CONFIG_HOME", "relative/is/ignored", 1);
    ::setenv("HOME", "/home/u", 1);
    EXPECT_EQ(ProxySettingsLocation(), "/home/u/.config/Quillmere/ProxySettings.reg");
    ::unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(ProxySettingsLocation(), "/home/u/.config/Quillmere/ProxySettings.reg");
}

TEST_F(ProxyStore, SaveCreatesAPrivateFileThatLoadsBack) {
    TProxyRec saved{1, "proxy.corp", 1080, "anna", "p\"w\\ ü"};
    SaveProxySettings(saved);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // Only the owner may read and write the file, and only the owner may enter its folder.
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    ASSERT_EQ(::stat(dir.file("Quillmere").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    // Values are written in a fixed order with CRLF endings. A DWORD is eight hex digits, so 1080
    // becomes 00000438 (4 * 256 + 3 * 16 + 8). Quotes and backslashes inside a quoted string are
    // escaped with a backslash, and ü is written as its UTF-8 bytes.
    EXPECT_EQ(ReadFile(path), Header + KeyLine +
                                  "\"ProxyEnabled\"=dword:00000001\r\n"
                                  "\"ProxyServer\"=\"proxy.corp\"\r\n"
                                  "\"ProxyPort\"=dword:00000438\r\n"
                                  "\"ProxyUser\"=\"anna\"\r\n"
                                  "\"ProxyPassword\"=\"p\\\"w\\\\ ü\"\r\n");
    EXPECT_EQ(Load(), saved);

    // A line break cannot stand in a quoted line; the hex form keeps it.
    saved.ProxyPassword = "two\nlines";
    SaveProxySettings(saved);
    EXPECT_EQ(Load(), saved);
    // A rewrite of a file that holds a password stays private too.
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
}

// A file left readable by others (an older program, a copy) is said once at
// load, and the next save leaves it and its folder private.
TEST_F(ProxyStore, LooseFileIsSaidAtLoadAndMadePrivateBySave) {
    ASSERT_EQ(::mkdir(dir.file("Quillmere").c_str(), 0755), 0);
    WriteFile(path, Header + KeyLine + "\"ProxyEnabled\"=dword:00000001\r\n");
    // The mode given to mkdir is reduced by the umask, so chmod sets the loose modes exactly.
    ASSERT_EQ(::chmod(dir.file("Quillmere").c_str(), 0755), 0);
    ASSERT_EQ(::chmod(path.c_str(), 0644), 0);

    testing::internal::CaptureStderr();
    // There are two loads but one expected message, so the second load must write nothing more to
    // standard error.
    Load();
    Load();
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(said, "findaro: " + path +
                        " holds the proxy password and other users can open it (mode 0644); "
                        "saving the proxy settings again makes it private\n");

    SaveProxySettings({1, "h", 1080, "u", "secret"});
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    ASSERT_EQ(::stat(dir.file("Quillmere").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    EXPECT_EQ(Load(), (TProxyRec{1, "h", 1080, "u", "secret"}));
    // A file its owner made read-only stays so: only the others lose access.
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    SaveProxySettings({1, "h", 1080, "u", "other"});
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // Only the group and other bits are cleared; the owner's missing write bit is not added back.
    EXPECT_EQ(st.st_mode & 07777, 0400u);
}

TEST_F(ProxyStore, SaveKeepsForeignLinesAndValuesAndDropsStaleCopies) {
    ::mkdir(dir.file("Quillmere").c_str(), 0700);
    // This header has bare LF endings, and the saved file keeps LF instead of switching to CRLF.
    const std::string header = "Windows Registry Editor Version 5.00\n\n";
    WriteFile(path, header +
                        "[HKEY_CURRENT_USER\\Software\\Quillmere\\Other]\n"
                        "\"ProxyServer\"=\"not ours\"\n\n" +
                        "[hkey_current_user\\software\\quillmere\\proxysettings]\n"
                        "\"ProxyServer\"=\"stale\"\n"
                        "\"Colour\"=\"blue\"\n"
                        "\"ProxyServer\"=\"old\"\n"
                        "; a comment\n");
    // The section name matches whatever its case. The foreign section and its same-named value
    // stay as they are, and so do Colour and the comment. The earlier stale ProxyServer line is
    // gone, which leaves one copy of each field. 3128 is written as 00000c38 (12 * 256 + 3 * 16 +
    // 8).
    SaveProxySettings({0, "new", 3128, "", ""});
    EXPECT_EQ(ReadFile(path), header + "[HKEY_CURRENT_USER\\Software\\Quillmere\\Other]\n"
                                       "\"ProxyServer\"=\"not ours\"\n\n"
                                       "[hkey_current_user\\software\\quillmere\\proxysettings]\n"
                                       "\"Colour\"=\"blue\"\n"
                                       "\"ProxyEnabled\"=dword:00000000\n"
                                       "\"ProxyServer\"=\"new\"\n"
                                       "\"ProxyPort\"=dword:00000c38\n"
                                       "\"ProxyUser\"=\"\"\n"
                                       "\"ProxyPassword\"=\"\"\n"
                                       "; a comment\n");
}

TEST_F(ProxyStore, SaveThatCannotWriteChangesNothing) {
    // A folder where the file should be: neither read nor replaced.
    ASSERT_EQ(::mkdir(dir.file("Quillmere").c_str(), 0700), 0);
    // A folder at the file's path makes opening the file fail, and the save must give up without
    // removing the folder.
    ASSERT_EQ(::mkdir(path.c_str(), 0700), 0);
    SaveProxySettings({1, "h", 1, "u", "p"});
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(Load(), Before());
}

// Each file read over a record that shows which fields the load reached.
TEST_F(ProxyStore, LoadReadsInOrderAndStopsAtTheFirstFailure) {
    struct Case {
        const char* what;
        std::string values;
        TProxyRec want;
    };
    // The first line, "ProxyEnabled"=dword:00000001 with its newline, is 30 characters long, so
    // all.substr(30) below is the other four lines.
    const std::string all = "\"ProxyEnabled\"=dword:00000001\n\"ProxyServer\"=\"h\"\n"
                            "\"ProxyPort\"=dword:00000050\n\"ProxyUser\"=\"u\"\n"
                            "\"ProxyPassword\"=\"p\"\n";
    // These cases add to the registry ones. A dword with fewer digits is accepted, hex(4) is a
    // DWORD given as little-endian bytes, and hex(2) is an expandable string in UTF-16LE whose
    // bytes may go on to the next line after a trailing backslash. A value marked for deletion
    // with =- reads as empty, and a later line for the same name wins. A truncated quoted text, an
    // unknown hex type or a nine-digit DWORD ends the reading the way a wrong type does.
    const std::vector<Case> cases = {
        {"all five", all, {1, "h", 80, "u", "p"}},
        {"enabled 5 counts as is",
         "\"ProxyEnabled\"=dword:5\n\"ProxyPort\"=dword:0\n",
         {5, "", 0, "", ""}},
        {"ProxyEnabled missing: nothing read",
         "\"ProxyServer\"=\"h\"\n\"ProxyPort\"=dword:00000050\n\"ProxyUser\"=\"u\"\n", Before()},
        {"ProxyEnabled as a string: nothing read", "\"ProxyEnabled\"=\"1\"\n" + all.substr(30),
         Before()},
        {"ProxyServer missing reads empty and goes on",
         "\"ProxyEnabled\"=dword:1\n\"ProxyPort\"=dword:00000050\n\"ProxyUser\"=\"u\"\n"
         "\"ProxyPassword\"=\"p\"\n",
         {1, "", 80, "u", "p"}},
        {"ProxyPort missing ends after ProxyServer",
         "\"ProxyEnabled\"=dword:1\n\"ProxyServer\"=\"h\"\n\"ProxyUser\"=\"u\"\n",
         {1, "h", 7, "old-user", "old-pw"}},
        {"ProxyUser as a DWORD ends after ProxyPort",
         "\"ProxyEnabled\"=dword:1\n\"ProxyServer\"=\"h\"\n\"ProxyPort\"=dword:2\n"
         "\"ProxyUser\"=dword:3\n\"ProxyPassword\"=\"p\"\n",
         {1, "h", 2, "old-user", "old-pw"}},
        {"expandable string and DWORD in hex form",
         "\"ProxyEnabled\"=hex(4):01,00,00,00\n\"ProxyServer\"=hex(2):68,00,6f,00,\\\n"
         "  73,00,74,00,00,00\n\"ProxyPort\"=dword:00000050\n\"ProxyUser\"=\"u\"\n"
         "\"ProxyPassword\"=-\n",
         {1, "host", 80, "u", ""}},
        {"later lines win", all + "\"ProxyUser\"=\"second\"\n", {1, "h", 80, "second", "p"}},
        {"truncated text line",
         "\"ProxyEnabled\"=dword:1\n\"ProxyServer\"=\"h\n",
         {1, "old-host", 7, "old-user", "old-pw"}},
        {"value of an unknown type",
         "\"ProxyEnabled\"=dword:1\n\"ProxyServer\"=hex(7):41,00\n",
         {1, "old-host", 7, "old-user", "old-pw"}},
        {"DWORD with nine digits", "\"ProxyEnabled\"=dword:000000001\n", Before()},
        {"garbage", "\x01\xff garbage = \"\n\"ProxyEnabled\n", Before()},
    };
    ::mkdir(dir.file("Quillmere").c_str(), 0700);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case rewrites the whole file, so only its own values sit under the key.
        WriteFile(path, Header + KeyLine + c.values);
        EXPECT_EQ(Load(), c.want);
    }

    SCOPED_TRACE("no key");
    // The same values sit under another section here. Without the store's own section nothing is
    // read, and a missing file reads nothing either.
    WriteFile(path, Header + "[HKEY_CURRENT_USER\\Software\\Quillmere\\Other]\n" + all);
    EXPECT_EQ(Load(), Before());
    ::unlink(path.c_str());
    EXPECT_EQ(Load(), Before());
}

TEST_F(ProxyStore, ReadsAnExportSavedAsUtf16) {
    std::string text = Header + KeyLine + "\"ProxyEnabled\"=dword:1\r\n\"ProxyServer\"=\"wü\"\r\n";
    // ASCII bytes and ü (U+00FC, UTF-8 C3 BC) as UTF-16LE after its mark.
    std::string utf16 = "\xFF\xFE";
    // Only ASCII and ü occur in the text. Each ASCII byte becomes the byte plus a zero, and the
    // lead byte 0xC3 is replaced, together with the byte after it, by the single code unit FC 00.
    for (size_t i = 0; i < text.size(); ++i) {
        if (static_cast<unsigned char>(text[i]) == 0xC3) {
            utf16 += std::string("\xFC\x00", 2);
            ++i;
        } else {
            utf16 += std::string{text[i], '\0'};
        }
    }
    ::mkdir(dir.file("Quillmere").c_str(), 0700);
    // The file starts with the UTF-16LE byte-order mark, which the load must recognise before it
    // can parse any line.
    WriteFile(path, utf16);
    TProxyRec r = Load();
    EXPECT_EQ(r.ProxyEnabled, 1);
    EXPECT_EQ(r.ProxyServer, "wü");
}

TEST_F(ProxyStore, RandomDamageNeverCrashes) {
    std::string good = Header + KeyLine +
                       "\"ProxyEnabled\"=dword:00000001\r\n\"ProxyServer\"=hex(2):68,00,\\\r\n"
                       "  00,00\r\n\"ProxyPort\"=dword:00000050\r\n\"ProxyUser\"=\"u\"\r\n";
    ::mkdir(dir.file("Quillmere").c_str(), 0700);
    // A fixed seed makes every round, and any failure, repeat exactly.
    std::mt19937 rng(11);
    for (int round = 0; round < 300; ++round) {
        // A random prefix of the good file, anywhere from empty to whole, with up to three of its
        // bytes then overwritten at random.
        std::string damaged = good.substr(0, rng() % (good.size() + 1));
        for (int k = rng() % 4; k > 0 && !damaged.empty(); --k)
            damaged[rng() % damaged.size()] = static_cast<char>(rng());
        WriteFile(path, damaged);
        Load();
        // Whatever the damaged file held, a save over it must produce a file that loads back
        // exactly what was saved.
        SaveProxySettings({1, "h", 2, "u", "p"});
        SCOPED_TRACE("damaged: " + damaged + "\nsaved: " + ReadFile(path));
        EXPECT_EQ(Load(), (TProxyRec{1, "h", 2, "u", "p"}));
        // One failing round is enough, and stopping keeps the traces of later rounds out of the
        // output.
        if (HasFailure())
            break;
    }
}

TEST(ProxyPort, ConvertsLikeTheDialog) {
    // Leading blanks and tabs are skipped, digits are read up to the first other character and a
    // sign is honoured. No digits gives 0, and a number beyond the int32 range stops at
    // 2147483647.
    const std::vector<std::pair<std::string, int32_t>> cases = {
        {"8080", 8080}, {" 8080", 8080}, {"\t1080", 1080},
        {"80a", 80},    {"a80", 0},      {"", 0},
        {"-5", -5},     {"+7", 7},       {"99999999999", 2147483647},
    };
    for (const auto& [text, want] : cases)
        EXPECT_EQ(ProxyPortFromText(text), want) << '"' << text << '"';
}

} // namespace
