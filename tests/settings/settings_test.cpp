/*
 * Tests loading and saving the settings through the SettingsTest fixture, which gives each test a
 * fresh folder and an ini path in it. Each test writes a profile text, calls LoadProgramSettings
 * to fill the global OptionsRec, then checks the record and SettingsNotes. Some then change the
 * record, call SaveProgramSettings and compare the file's text byte for byte. Loads bring
 * hand-written values into the dialog's ranges and note each change. Saves rewrite known keys on
 * their own lines and keep everything else. The last test derives a settings path from an
 * executable's path.
 */
#include "settings/Settings.h"

#include "settings/ProfileFile.h"

#include "SettingsTestFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

namespace {

using namespace settingstest;

// The fixture's ini does not exist yet, so the load gives the defaults; FirstSave, from the
// fixture, is the whole text the save must produce.
TEST_F(SettingsTest, FirstSaveOfTheDefaultsWritesEveryKeyInOrder) {
    LoadProgramSettings();
    EXPECT_FALSE(Exists(ini)) << "loading must not create the file";
    EXPECT_TRUE(OptionsRec.SearchDN.empty());
    EXPECT_EQ(OptionsRec.SearchType, 1);
    EXPECT_EQ(OptionsRec.SearchTimeout, 10);

    OptionsRec.SearchDN = {"OU=Staff,DC=example,DC=com", "CN=Users,DC=example,DC=com"};
    SaveProgramSettings();
    EXPECT_EQ(ReadFile(ini), FirstSave);
    // Only the settings file is left in the folder, so no temporary file from the save remains.
    EXPECT_EQ(ListDir(dir.path()), std::vector<std::string>{"findaro.INI"});

    // Saving the same record again changes nothing.
    SaveProgramSettings();
    // The second save finds every key on its line and replaces it with the same text, so nothing
    // is appended.
    EXPECT_EQ(ReadFile(ini), FirstSave);
}

TEST_F(SettingsTest, ContainerGapsCloseOnReadingAndStaleKeysStayOnSaving) {
    // DNCount says three, but SearchDN1 is missing; the load keeps the two present keys in index
    // order.
    WriteFile(ini, "[Settings]\r\nDNCount=3\r\nSearchDN0=OU=A\r\nSearchDN2=OU=C\r\n");
    OptionsRec.SearchDN = {"OU=Earlier"}; // a load fills the record from scratch
    // The file has no MaxResults, so this 7 turning into 100 shows the load resets the record to
    // the defaults.
    OptionsRec.MaxResults = 7;
    LoadProgramSettings();
    EXPECT_EQ(OptionsRec.SearchDN, (std::vector<std::string>{"OU=A", "OU=C"}));
    EXPECT_EQ(OptionsRec.MaxResults, 100);

    OptionsRec.SearchDN = {"OU=A", "OU=C"};
    // The save renumbers the list from 0 and writes DNCount=2, but it leaves the old SearchDN2
    // line in the file.
    SaveProgramSettings();
    const std::string text = ReadFile(ini);
    EXPECT_NE(text.find("DNCount=2\r\n"), std::string::npos);
    EXPECT_NE(text.find("SearchDN0=OU=A\r\n"), std::string::npos);
    EXPECT_NE(text.find("SearchDN1=OU=C\r\n"), std::string::npos);
    EXPECT_NE(text.find("SearchDN2=OU=C\r\n"), std::string::npos) << "stale key stays";

    OptionsRec = TOptionsRec{};
    // DNCount=2 keeps the stale SearchDN2 from being read back as a third container.
    LoadProgramSettings();
    EXPECT_EQ(OptionsRec.SearchDN, (std::vector<std::string>{"OU=A", "OU=C"}));
}

TEST_F(SettingsTest, ContainerCountBoundsTheKeysRead) {
    struct Case {
        const char* count;
        std::vector<std::string> expected;
    } cases[] = {
        {"0", {}},
        {"-1", {}},
        {"abc", {}},
        {"1", {"OU=Zero"}},
        {"2", {"OU=Zero"}}, // SearchDN1 is empty: skipped
        // A huge hand-edited count reads only the keys that exist.
        {"2147483647", {"OU=Zero", "OU=Seven"}},
    };
    // Every case has SearchDN0, an empty SearchDN1, a zero-padded SearchDN07 and SearchDN7. A
    // count of 0, -1 or text reads none. A count of 2 reads SearchDN0 and skips the empty
    // SearchDN1. The huge count reads SearchDN7 but never SearchDN07, so index names must match
    // exactly.
    for (const Case& c : cases) {
        WriteFile(ini, std::string("[Settings]\nDNCount=") + c.count +
                           "\nSearchDN0=OU=Zero\nSearchDN1=\nSearchDN07=OU=Padded\n"
                           "SearchDN7=OU=Seven\n");
        OptionsRec = TOptionsRec{};
        LoadProgramSettings();
        EXPECT_EQ(OptionsRec.SearchDN, c.expected) << "DNCount=" << c.count;
    }
}

// What is in force is what the configuration dialog shows, and the
// diagnostics log says which key was not used as written.
TEST_F(SettingsTest, ReadsValuesByTheProfileRulesIntoTheDialogsRanges) {
    struct Case {
        const char* line;
        // SearchType is read directly at the check below instead of through a member pointer.
        int32_t TOptionsRec::*field; // null: SearchType
        int32_t expected;
        const char* note; // nullptr: in range, nothing said
    } cases[] = {
        {"SearchType=2", nullptr, 2, nullptr},
        {"SearchType=0x1", nullptr, 1, nullptr},
        {"SearchType=abc", nullptr, 1, nullptr},
        {"SearchType=256", nullptr, 0, nullptr},
        {"SearchType=257", nullptr, 1, nullptr},
        {"SearchType=$2", nullptr, 2, nullptr},
        // -1: none of the three, so the default
        {"SearchType=255", nullptr, 1, "SearchType=255 is out of range (0 to 2); 1 is used"},
        {"SearchType=", nullptr, 1, nullptr},
        {"SearchType=7", nullptr, 1, "SearchType=7 is out of range (0 to 2); 1 is used"},
        {"SearchType=-1", nullptr, 1, "SearchType=-1 is out of range (0 to 2); 1 is used"},
        {"SearchType=258", nullptr, 2, nullptr}, // the low 8 bits: 2
        {"SearchType=0", nullptr, 0, nullptr},
        // On, as the dialog shows it.
        {"HideConfig=5", &TOptionsRec::HideConfig, 1,
         "HideConfig=5 is out of range (0 to 1); 1 is used"},
        {"HideConfig=0", &TOptionsRec::HideConfig, 0, nullptr},
        {"maxresults = $1F4 ", &TOptionsRec::MaxResults, 500, nullptr},
        // The dialog's least width.
        {"FormWidth='-20'", &TOptionsRec::FormWidth, 200,
         "FormWidth=-20 is out of range (200 to 700); 200 is used"},
        {"FormHeight=4294967296", &TOptionsRec::FormHeight, 400, nullptr},
        {"FormHeight=99999", &TOptionsRec::FormHeight, 500,
         "FormHeight=99999 is out of range (100 to 500); 500 is used"},
        {"FormHeight=100", &TOptionsRec::FormHeight, 100, nullptr},
        {"FormHeight=99", &TOptionsRec::FormHeight, 100,
         "FormHeight=99 is out of range (100 to 500); 100 is used"},
        {"FormWidth=701", &TOptionsRec::FormWidth, 700,
         "FormWidth=701 is out of range (200 to 700); 700 is used"},
        {"FormWidth=-2147483648", &TOptionsRec::FormWidth, 200,
         "FormWidth=-2147483648 is out of range (200 to 700); 200 is used"},
        {"MaxResults=-5", &TOptionsRec::MaxResults, 10,
         "MaxResults=-5 is out of range (10 to 500); 10 is used"},
        {"MaxResults=500", &TOptionsRec::MaxResults, 500, nullptr},
        {"MaxResults=0x7FFFFFFF", &TOptionsRec::MaxResults, 500,
         "MaxResults=2147483647 is out of range (10 to 500); 500 is used"},
        {"HookHotkey=0", &TOptionsRec::HookHotkey, 0, nullptr},
        {"HookHotkey=-1", &TOptionsRec::HookHotkey, 1,
         "HookHotkey=-1 is out of range (0 to 1); 1 is used"},
        {"checkforupdates=0", &TOptionsRec::CheckForUpdates, 0, nullptr},
        {"HideConfig=1", &TOptionsRec::CheckForUpdates, 1, nullptr}, // absent: the check is on
        {"HideConfig=1", &TOptionsRec::LocalIndex, 1, nullptr},      // absent: the index is on
        {"localindex=0", &TOptionsRec::LocalIndex, 0, nullptr},
        {"HideDisabled=1", &TOptionsRec::HideDisabled, 1, nullptr},
        {"IndexRefresh=0", &TOptionsRec::IndexRefresh, 1,
         "IndexRefresh=0 is out of range (1 to 1440); 1 is used"},
        {"HideConfig=1", &TOptionsRec::IndexRefresh, 5, nullptr},
        // Any spelling of the key's name, "SearchTimeOut" among them.
        {"SEARCHTIMEOUT=0X1e", &TOptionsRec::SearchTimeout, 30, nullptr},
        {"SearchTimeOut=0", &TOptionsRec::SearchTimeout, 1,
         "SearchTimeout=0 is out of range (1 to 120); 1 is used"},
        {"SearchTimeout=121", &TOptionsRec::SearchTimeout, 120,
         "SearchTimeout=121 is out of range (1 to 120); 120 is used"},
        {"SearchReferrals=2", &TOptionsRec::SearchReferrals, 1,
         "SearchReferrals=2 is out of range (0 to 1); 1 is used"},
        {"DisplayCompany=9", &TOptionsRec::DisplayCompany, 1,
         "DisplayCompany=9 is out of range (0 to 1); 1 is used"},
        {"SearchUPN=-7", &TOptionsRec::SearchUPN, 1,
         "SearchUPN=-7 is out of range (0 to 1); 1 is used"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // The section header is lower case here, so sections are matched in any case.
        WriteFile(ini, std::string("[settings]\r\n") + c.line + "\r\n");
        LoadProgramSettings();
        // The member pointer selects the field under test, for example MaxResults for "maxresults
        // = $1F4 ", where the spaces are trimmed and $1F4 is 500.
        EXPECT_EQ(c.field ? OptionsRec.*(c.field) : OptionsRec.SearchType, c.expected);
        // Each load replaces the notes, so a case sees only its own note. The note prints the
        // parsed number, not the text: 0x7FFFFFFF is shown as 2147483647, and '-20' as -20.
        EXPECT_EQ(SettingsNotes(),
                  c.note ? std::vector<std::string>{c.note} : std::vector<std::string>{});
    }

    // Values are trimmed and lose one pair of single or double quotes, but the spaces and comma
    // inside them are kept.
    WriteFile(ini, "[Settings]\r\nDomainName=  'CORP'  \r\nDNCount=1\r\n"
                   "SearchDN0= \"OU=Staff, DC=x\" \r\n");
    LoadProgramSettings();
    EXPECT_EQ(OptionsRec.DomainName, "CORP");
    EXPECT_EQ(OptionsRec.SearchDN, std::vector<std::string>{"OU=Staff, DC=x"});
}

TEST_F(SettingsTest, SaveWritesTheValuesBroughtIntoRange) {
    // A save writes what is in force, and then there is nothing left to say.
    WriteFile(ini, "[Settings]\r\nFormHeight=99999\r\nMaxResults=-5\r\n");
    LoadProgramSettings();
    // FormHeight 99999 and MaxResults -5 each give a note.
    EXPECT_EQ(SettingsNotes().size(), 2u);
    SaveProgramSettings();
    // Once the save has written 500 and 10, the file matches what is in force, so the notes are
    // cleared.
    EXPECT_TRUE(SettingsNotes().empty());
    const std::string text = ReadFile(ini);
    EXPECT_NE(text.find("FormHeight=500\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("MaxResults=10\r\n"), std::string::npos) << text;
}

TEST_F(SettingsTest, HandWrittenTimeoutIsReadAndReplacedOnItsLine) {
    WriteFile(ini, "[Settings]\r\nsearchtimeout=30\r\nMaxResults=50\r\n");
    // The key is written in lower case, and the load still finds it.
    LoadProgramSettings();
    EXPECT_EQ(OptionsRec.SearchTimeout, 30);
    EXPECT_EQ(OptionsRec.MaxResults, 50);

    OptionsRec.SearchTimeout = 45;
    SaveProgramSettings();
    const std::string text = ReadFile(ini);
    // The new value replaces the old one on its own line and keeps the lower-case name; MaxResults
    // stays right after it.
    EXPECT_EQ(text.rfind("[Settings]\r\nsearchtimeout=45\r\nMaxResults=50\r\n", 0), 0u) << text;
    EXPECT_EQ(text.find("SearchTimeout="), std::string::npos) << "no second line";
}

TEST_F(SettingsTest, SaveKeepsForeignLinesSectionsAndLineEndings) {
    const std::string before = "; prepared by IT\n[Before]\nA = 1\n\n";
    const std::string after = "\n[After]\nSearchType=9\nB=\"two\"\n";
    // The file uses LF line endings, has sections before and after, and an upper-case [SETTINGS]
    // header. It also has an unknown key and a commented-out ;SearchName line, which must not be
    // taken as the key.
    WriteFile(ini, before + "[SETTINGS]\nUnknownKey=keep me\n;SearchName=0\n" + after);
    LoadProgramSettings();
    OptionsRec.SearchDN = {"OU=Staff,DC=example,DC=com", "CN=Users,DC=example,DC=com"};
    SaveProgramSettings();

    auto keys = FirstSaveKeyLines();
    // Everything outside the Settings keys comes back unchanged, including SearchType=9 under
    // [After]. The added keys take the file's LF endings and go inside [SETTINGS], before [After].
    EXPECT_EQ(ReadFile(ini), before + "[SETTINGS]\nUnknownKey=keep me\n;SearchName=0\n" +
                                 Join(keys, keys.size(), "\n") + after);
}

TEST_F(SettingsTest, CarriageReturnsBeforeTheLineFeedEndTheLine) {
    // As left by some editors' round trips, and a lone one at the very end.
    // A lone one inside a line is text, and a save keeps it.
    WriteFile(ini, "[Settings]\r\r\nDomainName=CO\rRP\r\r\nDNCount=1\r\r\nMaxResults=250\r\r\n"
                   "SearchDN0=OU=A\r");
    LoadProgramSettings();
    EXPECT_EQ(OptionsRec.DomainName, "CO\rRP");
    EXPECT_EQ(OptionsRec.MaxResults, 250);
    EXPECT_EQ(OptionsRec.SearchDN, std::vector<std::string>{"OU=A"});

    SaveProgramSettings();
    const std::string text = ReadFile(ini);
    // Existing lines keep their exact endings, including the CR inside DomainName. The last line,
    // which ended with a lone CR, is ended with CR LF so that the added keys, starting with
    // SearchType=1, follow on their own lines.
    EXPECT_EQ(text.rfind("[Settings]\r\r\nDomainName=CO\rRP\r\r\nDNCount=1\r\r\nMaxResults=250\r\r\n"
                         "SearchDN0=OU=A\r\nSearchType=1\r\n",
                         0),
              0u)
        << text;
    OptionsRec = TOptionsRec{};
    // A fresh load of the saved text still finds the one container.
    LoadProgramSettings();
    EXPECT_EQ(OptionsRec.SearchDN, std::vector<std::string>{"OU=A"});
}

TEST_F(SettingsTest, ManyContainersLoadInOrder) {
    // Every key is looked up once in one parse of the file.
    std::string text = "[Settings]\nDNCount=20000\n";
    std::vector<std::string> expected;
    // 20000 numbered containers; the load must return them in index order.
    for (int i = 0; i < 20000; ++i) {
        expected.push_back("OU=Team " + std::to_string(i) + ",DC=example,DC=com");
        text += "SearchDN" + std::to_string(i) + "=" + expected.back() + "\n";
    }
    WriteFile(ini, text);
    LoadProgramSettings();
    EXPECT_EQ(OptionsRec.SearchDN, expected);
    SaveProgramSettings();
    // The save keeps the count and the first container at the start of the section.
    EXPECT_EQ(ReadFile(ini).rfind("[Settings]\nDNCount=20000\nSearchDN0=OU=Team 0,", 0), 0u);
}

// Only a dot in the last path part counts as an extension, and only the last such dot is replaced.
// A name without a dot gets .INI appended, and a bare name with no folder stays bare.
TEST(SettingsPath, ReplacesTheExtensionOfTheFileName) {
    struct Case {
        const char* exe;
        const char* ini;
    } cases[] = {
        {"/opt/findaro/Findaro.exe", "/opt/findaro/Findaro.INI"},
        {"/work/build/bin/findaro", "/work/build/bin/findaro.INI"},
        {"/srv/v1.2/findaro", "/srv/v1.2/findaro.INI"}, // the folder's dot is not an extension
        {"/x/findaro.tar.gz", "/x/findaro.tar.INI"},
        {"findaro.exe", "findaro.INI"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SettingsPathForExecutable(c.exe), c.ini) << c.exe;
}

} // namespace
