// Settings files that cannot be written or read, made so with mounts,
// permissions and a second user; several spellings of the file's name side
// by side, which only a case-sensitive file system holds; and the settings
// path of a program found through /proc.

#include "ProfileAccess.h"

#include "SettingsTestFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace settingstest;

TEST_F(SettingsTest, ReadOnlyFileFailsWithItsPathAndKeepsTheRecord) {
    REQUIRE_MOUNTS();
    const std::string original = "[Settings]\r\nSearchType=0\r\n";
    WriteFile(ini, original);
    // Read-only for root as well: the file is bound read-only onto itself.
    BindReadOnly(dir, ini, ini);
    LoadProgramSettings();
    OptionsRec.SearchType = 2;
    OptionsRec.SearchDN = {"OU=New"};

    try {
        SaveProgramSettings();
        FAIL() << "SaveSettings succeeded on a read-only file";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), ("Unable to write to " + ini).c_str());
    }
    EXPECT_EQ(ReadFile(ini), original);
    EXPECT_EQ(OptionsRec.SearchType, 2);
    EXPECT_EQ(OptionsRec.SearchDN, std::vector<std::string>{"OU=New"});
    EXPECT_EQ(ListDir(dir.path()), std::vector<std::string>{"findaro.INI"});
}

TEST_F(SettingsTest, FailedSaveLeavesTheFileExactlyAsItWas) {
    REQUIRE_MOUNTS();
    // Three containers saved earlier; the new list of two needs more room than
    // the full file system has left, so the save must change nothing at all.
    const std::string original = "[Settings]\r\nDNCount=3\r\nSearchDN0=OU=A\r\nSearchDN1=OU=B\r\n"
                                 "SearchDN2=OU=C\r\nPad=" +
                                 std::string(3000, 'p') + "\r\n";
    for (bool inPlace : {false, true}) {
        SCOPED_TRACE(inPlace ? "folder refuses new files: rewritten in place" : "replaced");
        TempDir scratch;
        const std::string small = scratch.file("small");
        MountSmallTmpfs(scratch, small, 16384);
        WriteFile(small + "/findaro.INI", original);
        FillFileSystem(small + "/filler");
        std::string folder = small;
        if (inPlace) {
            folder = scratch.file("view");
            ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
            BindReadOnly(scratch, small, folder);
            BindWritable(scratch, small + "/findaro.INI", folder + "/findaro.INI");
        }
        ini = folder + "/findaro.INI";
        SetSettingsFilePath(ini);
        LoadProgramSettings();
        ASSERT_EQ(OptionsRec.SearchDN, (std::vector<std::string>{"OU=A", "OU=B", "OU=C"}));
        OptionsRec.SearchDN = {std::string(3000, 'x'), std::string(3000, 'y')};

        try {
            SaveProgramSettings();
            ADD_FAILURE() << "SaveSettings succeeded on a full file system";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), ("Unable to write to " + ini).c_str());
        }
        EXPECT_TRUE(ReadFile(ini) == original) << "the file changed";
        EXPECT_EQ(ListDir(small), (std::vector<std::string>{"filler", "findaro.INI"}));
    }
}

TEST_F(SettingsTest, UnreadableFileGivesTheDefaultsAndIsNotOverwritten) {
    const std::string original = "[Settings]\r\nMaxResults=300\r\nDNCount=1\r\nSearchDN0=OU=A\r\n";
    struct Case {
        const char* name;
        const char* reason;
    } cases[] = {
        {"folder in the file's place", "Is a directory"},
        {"mode 0200 for an ordinary user", "Permission denied"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir scratch;
        ini = scratch.file("findaro.INI");
        SetSettingsFilePath(ini);
        const bool asUser = std::string(c.reason) == "Permission denied";
        if (asUser) {
            WriteFile(ini, original);
            ASSERT_EQ(::chmod(ini.c_str(), 0200), 0);
            ASSERT_EQ(::chmod(scratch.path().c_str(), 0755), 0);
            ASSERT_EQ(::seteuid(65534), 0) << std::strerror(errno); // nobody
        } else {
            ASSERT_EQ(::mkdir(ini.c_str(), 0755), 0);
        }
        OptionsRec.MaxResults = 7;
        LoadProgramSettings();
        if (asUser) {
            ASSERT_EQ(::seteuid(0), 0);
        }

        EXPECT_EQ(SettingsReadError(), "Cannot read " + ini + ": " + c.reason);
        EXPECT_EQ(OptionsRec.MaxResults, 100);
        EXPECT_TRUE(OptionsRec.SearchDN.empty());
        // Root could read it now, but what was loaded is the defaults.
        EXPECT_THROW(SaveProgramSettings(), std::runtime_error);
        if (asUser) {
            EXPECT_EQ(ReadFile(ini), original);
        }
        EXPECT_EQ(ListDir(scratch.path()), std::vector<std::string>{"findaro.INI"});
    }

    // A readable file clears the error.
    SetSettingsFilePath(dir.file("findaro.INI"));
    LoadProgramSettings();
    EXPECT_EQ(SettingsReadError(), "");
}

// Starts save_loop with these arguments; the exit code comes from Wait.
pid_t StartSaveLoop(const std::string& file, const char* who, int count) {
    const std::string n = std::to_string(count);
    const char* argv[] = {SAVE_LOOP_EXE, file.c_str(), who, n.c_str(), nullptr};
    pid_t pid = -1;
    EXPECT_EQ(
        ::posix_spawn(&pid, SAVE_LOOP_EXE, nullptr, nullptr, const_cast<char**>(argv), environ), 0);
    return pid;
}

int Wait(pid_t pid) {
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

// Two programs saving one file at once, 3,000 times each, on both ways a
// save takes: replaced by a new file, and rewritten in place where the
// folder is read-only and the file writable.
TEST_F(SettingsTest, ConcurrentSavesEachLeaveAWholeFile) {
    REQUIRE_MOUNTS();
    constexpr int Saves = 3000;
    const std::string foreign = "; prepared by IT\r\n[Other]\r\nKeep=me\r\n";
    for (bool inPlace : {false, true}) {
        SCOPED_TRACE(inPlace ? "rewritten in place" : "replaced");
        TempDir scratch;
        const std::string real = scratch.file("real");
        MountSmallTmpfs(scratch, real, 1 << 20);
        std::string folder = real;
        if (inPlace) {
            folder = scratch.file("view");
            ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
            WriteFile(real + "/findaro.INI", "");
            WriteFile(real + "/count", "0");
            BindReadOnly(scratch, real, folder);
            BindWritable(scratch, real + "/findaro.INI", folder + "/findaro.INI");
            BindWritable(scratch, real + "/count", folder + "/count");
        }
        ini = folder + "/findaro.INI";
        const std::string counter = folder + "/count";
        WriteFile(real + "/findaro.INI", foreign +
                                             "[Settings]\r\nDomainName=b\r\nMaxResults=350\r\n"
                                             "DNCount=1\r\nSearchDN0=OU=B1\r\n");
        WriteFile(real + "/count", "0");

        // Whole versions: each load in either program finds one (checked there).
        const pid_t a = StartSaveLoop(ini, "a", Saves);
        const pid_t b = StartSaveLoop(ini, "b", Saves);
        EXPECT_EQ(Wait(a), 0);
        EXPECT_EQ(Wait(b), 0);
        const std::string text = ReadFile(ini);
        EXPECT_EQ(text.find('\0'), std::string::npos) << "NUL bytes in the file";
        EXPECT_EQ(text.rfind(foreign, 0), 0u) << text;
        EXPECT_EQ(text.find("DomainName="), text.rfind("DomainName=")) << "one line per key";
        SetSettingsFilePath(ini);
        LoadProgramSettings();
        EXPECT_EQ(SettingsReadError(), "");
        EXPECT_TRUE((OptionsRec.MaxResults == 250 && OptionsRec.SearchDN.size() == 3 &&
                     OptionsRec.DomainName == std::string(600, 'a')) ||
                    (OptionsRec.MaxResults == 350 &&
                     OptionsRec.SearchDN == std::vector<std::string>{"OU=B1"} &&
                     OptionsRec.DomainName == "b"))
            << text;

        // No save lost: each starts from the text the last one left.
        const pid_t c = StartSaveLoop(counter, "+", Saves);
        const pid_t d = StartSaveLoop(counter, "+", Saves);
        EXPECT_EQ(Wait(c), 0);
        EXPECT_EQ(Wait(d), 0);
        const std::string count = ReadFile(counter);
        EXPECT_EQ(count.substr(0, count.find('\n')), std::to_string(2 * Saves));
        EXPECT_EQ(ListDir(real), (std::vector<std::string>{"count", "findaro.INI"}));
    }
}

TEST_F(SettingsTest, FileOver16MiBIsRefusedUnread) {
    // Sparse: a reader that took the 8 GiB would take memory and time.
    struct Case {
        off_t size;
        bool refused;
    } cases[] = {{16 << 20, false}, {(16 << 20) + 1, true}, {off_t{8} << 30, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        WriteFile(ini, "[Settings]\r\nMaxResults=300\r\n");
        ASSERT_EQ(::truncate(ini.c_str(), c.size), 0) << std::strerror(errno);
        LoadProgramSettings();
        EXPECT_EQ(SettingsReadError(), c.refused ? "Cannot read " + ini + ": file too large" : "");
        EXPECT_EQ(OptionsRec.MaxResults, c.refused ? 100 : 300);
        if (c.refused) {
            EXPECT_THROW(SaveProgramSettings(), std::runtime_error);
            struct stat st {};
            ASSERT_EQ(::stat(ini.c_str(), &st), 0);
            EXPECT_EQ(st.st_size, c.size) << "left as it was";
        }
    }
}

TEST(SettingsPath, DefaultsToTheRunningExecutable) {
    std::string exe(4096, '\0');
    ssize_t n = ::readlink("/proc/self/exe", exe.data(), exe.size());
    ASSERT_GT(n, 0);
    exe.resize(static_cast<size_t>(n));
    EXPECT_EQ(SettingsFilePath(), exe + ".INI"); // the test binary has no extension

    SetSettingsFilePath("/tmp/elsewhere.INI");
    EXPECT_EQ(SettingsFilePath(), "/tmp/elsewhere.INI");
    SetSettingsFilePath("");
    EXPECT_EQ(SettingsFilePath(), exe + ".INI");
}

// Several spellings of the name side by side, as only a case-sensitive file
// system holds them.
TEST(SettingsLookup, FindsTheFileWhateverTheCaseOfItsName) {
    // Each file holds its own MaxResults, so the one read shows.
    struct Case {
        std::vector<std::string> present;
        const char* read; // nullptr: none, the defaults
        const char* saved;
    } cases[] = {
        {{}, nullptr, "findaro.INI"},
        {{"Findaro.ini"}, "Findaro.ini", "Findaro.ini"}, // as the welcome notice says
        {{"FINDARO.INI"}, "FINDARO.INI", "FINDARO.INI"},
        {{"Findaro.ini", "findaro.INI"}, "findaro.INI", "findaro.INI"}, // the exact name first
        {{"findaro.ini", "Findaro.INI", "FINDARO.ini"}, "FINDARO.ini", "FINDARO.ini"}, // byte order
        {{"findaro.INI.bak", "xfindaro.ini", "findaro.IN"}, nullptr, "findaro.INI"},
    };
    for (const Case& c : cases) {
        std::string names;
        for (const std::string& n : c.present)
            names += n + " ";
        SCOPED_TRACE(names);
        TempDir dir;
        for (size_t i = 0; i < c.present.size(); ++i)
            WriteFile(dir.file(c.present[i]),
                      "[Settings]\r\nMaxResults=" + std::to_string(200 + i) + "\r\n");
        SetSettingsFilePath(dir.file("findaro.INI"));

        LoadProgramSettings();
        int expected = 100;
        for (size_t i = 0; i < c.present.size(); ++i)
            if (c.read && c.present[i] == c.read)
                expected = static_cast<int>(200 + i);
        EXPECT_EQ(OptionsRec.MaxResults, expected);

        OptionsRec.MaxResults = 42;
        SaveProgramSettings();
        EXPECT_EQ(ReadProfileInt(dir.file(c.saved), "Settings", "MaxResults", 0), 42);
        std::vector<std::string> after = c.present;
        if (!c.read)
            after.push_back(c.saved);
        std::sort(after.begin(), after.end());
        EXPECT_EQ(ListDir(dir.path()), after) << "no second file";
    }
    SetSettingsFilePath("");
    OptionsRec = TOptionsRec{};
}

TEST(SettingsLookup, SavesToTheFileThatWasRead) {
    TempDir dir;
    WriteFile(dir.file("Findaro.ini"), "[Settings]\r\nMaxResults=200\r\n");
    SetSettingsFilePath(dir.file("findaro.INI"));
    LoadProgramSettings();
    // A spelling that would win a new lookup appears after the load.
    WriteFile(dir.file("FINDARO.INI"), "[Settings]\r\nMaxResults=300\r\n");
    OptionsRec.MaxResults = 42;
    SaveProgramSettings();
    EXPECT_EQ(ReadProfileInt(dir.file("Findaro.ini"), "Settings", "MaxResults", 0), 42);
    EXPECT_EQ(ReadProfileInt(dir.file("FINDARO.INI"), "Settings", "MaxResults", 0), 300);
    SetSettingsFilePath("");
    OptionsRec = TOptionsRec{};
}

} // namespace
