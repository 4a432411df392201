// findaro-search as a user runs it, against the test domain.

#include "DomainPeers.h"
#include "cli/CliTestSupport.h"
#include "directory/DirectoryTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <vector>

namespace {

// An unset variable gives the empty string, so callers test for emptiness rather than null.
std::string Env(const char* name) {
    const char* value = getenv(name);
    return value ? value : "";
}

// Reads the whole file as bytes; a file that cannot be opened yields an empty string.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// exitCode stays -1 when the process did not exit normally, for example when a signal killed it.
struct Result {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Each test gets its own temporary folder, named by process id, that holds the settings file and
// the captured outputs; TearDown removes it.
class FindaroSearch : public ::testing::Test {
  protected:
    void SetUp() override {
        // The tests need the live test domain, whose controller and base DN come from the
        // environment.
        ASSERT_FALSE(Env("FINDARO_TEST_DC").empty())
            << "FINDARO_TEST_DC is not set: run inside tests/harness/with-test-domain";
        base = Env("FINDARO_TEST_BASE");
        dir = std::filesystem::path(::testing::TempDir()) /
              ("findaro-search-" + std::to_string(getpid()));
        std::filesystem::create_directories(dir);
        ini = (dir / "test.INI").string();
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    // Writes a [Settings] section: the extra lines first, then DNCount and one numbered SearchDN
    // key per container, in order. An empty list gives DNCount=0 and no SearchDN key.
    void WriteIni(const Lines& containers, const std::string& extra = "") {
        std::ofstream out(ini, std::ios::binary);
        out << "[Settings]\n" << extra << "DNCount=" << containers.size() << "\n";
        for (size_t i = 0; i < containers.size(); ++i)
            out << "SearchDN" << i << "=" << containers[i] << "\n";
    }

    // Arguments are single-quoted for the shell; none of ours holds a quote.
    // `prefix` runs it through another command (as another user, say).
    Result Run(const std::string& arguments, const std::string& prefix = "") {
        const std::string out = (dir / "out").string();
        const std::string err = (dir / "err").string();
        // Both outputs are overwritten on each run, so a Result holds only that run's output. The
        // prefix comes before the executable, so environment assignments and wrapper commands both
        // fit there. The shell opens the redirections itself, before any wrapper runs.
        const std::string command = prefix + "'" + FINDARO_SEARCH_EXE + "' " + arguments +
                                    " >'" + out + "' 2>'" + err + "'";
        const int status = std::system(command.c_str());
        Result result;
        // std::system returns a wait status; a death by signal gives -1 here.
        result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        result.out = ReadFile(out);
        result.err = ReadFile(err);
        return result;
    }

    std::string base;
    std::filesystem::path dir;
    std::string ini;
};

} // namespace

TEST_F(FindaroSearch, PrintsTheFoundPeopleUnderTheShownColumns) {
    // Two containers are searched; the tab-separated output has a header and four people.
    WriteIni({"OU=Staff," + base, "CN=Users," + base});
    const Result tsv = Run("--tsv --ini '" + ini + "' smith");
    EXPECT_EQ(tsv.exitCode, 0) << tsv.err;
    const Lines lines = SplitLines(tsv.out);
    ASSERT_EQ(lines.size(), 5u) << tsv.out;
    EXPECT_EQ(lines[0], "Name\tTelephone Number\tDepartment");
    const Lines people(lines.begin() + 1, lines.end());
    // The search range ends before the last row, so the other three may come in any order but Sam
    // Smith must come last.
    for (const char* row : {"Smith, John\t+1 555 0100\tSales",
                            "Jane Smith\t+1 555 0101\tEngineering", "Adam Smithers\t\tPlatform"})
        EXPECT_NE(std::find(people.begin(), people.end() - 1, row), people.end() - 1) << row;
    EXPECT_EQ(people.back(), "Sam Smith\t+1 555 0199\tSupport");
    // Progress messages go to standard error, which leaves standard output to the table.
    EXPECT_TRUE(Contains(tsv.err, "Connecting to Directory"));

    // Aligned for a terminal: the telephone column starts at the same display
    // column under a UTF-8 name as under the header.
    const Result aligned = Run("--ini '" + ini + "' zo");
    EXPECT_EQ(aligned.exitCode, 0) << aligned.err;
    const Lines table = SplitLines(aligned.out);
    ASSERT_EQ(table.size(), 2u) << aligned.out;
    // Columns are separated by at least two spaces and sized by display width, not bytes. The
    // widest name, Zoë Müller, is 10 columns, so Name is padded to 12. The telephone header is 16
    // columns, so +49 30 1234567 at 14 gets four spaces.
    EXPECT_EQ(table[0], "Name        Telephone Number  Department");
    EXPECT_EQ(table[1], "Zoë Müller  +49 30 1234567    Sales");
}

TEST_F(FindaroSearch, ReadsTheSettingsButNeverWritesThem) {
    // No container: the run adds the users' container in memory only.
    WriteIni({}, "DisplayTelephoneNumber=0\nDisplayDepartment=0\n");
    // Snapshot taken so the file can be checked byte for byte after the run.
    const std::string before = ReadFile(ini);
    // -- ends the options, so "sam smith" is the search text: one prefix with a space in it, as
    // the filter below shows.
    const Result result = Run("--tsv --diagnostics --ini '" + ini + "' -- sam smith");
    EXPECT_EQ(result.exitCode, 0) << result.err;
    // With both extra columns switched off, only the Name column remains.
    EXPECT_EQ(result.out, "Name\nSam Smith\n");
    EXPECT_TRUE(Contains(result.err, "\tStarting Search in : CN=Users," + base));
    EXPECT_TRUE(Contains(result.err, "\tFilter : (&(objectClass=user)(|(name=sam smith*)"));
    EXPECT_EQ(ReadFile(ini), before);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir),
                            std::filesystem::directory_iterator()),
              3)
        << "only the settings file and the two captured outputs may exist";
}

TEST_F(FindaroSearch, ExitCodeTellsHowTheRunEnded) {
    // Each case gives the containers, extra settings, the expected exit code and text that
    // standard error and standard output must contain.
    struct Case {
        const char* what;
        Lines containers;
        std::string extra;
        int exitCode;
        std::string stderrHolds;
        std::string stdoutHolds;
    };
    // Exit code 1 is expected when no server is found and nothing is searched. Exit code 2 means a
    // missing container failed while another still gave John Smith. A search without matches still
    // ends with 0.
    const Case cases[] = {
        {"no server for the domain",
         {"OU=Staff," + base},
         "DomainName=NOSUCHDOMAIN\n",
         1,
         "No LDAP Server for this domain could be found",
         ""},
        {"one container missing",
         {"OU=Missing," + base, "OU=Sales,OU=Staff," + base},
         "",
         2,
         "One or more errors occured - Check the diagnostics screen for details",
         "Smith, John"},
        {"searched without matches", {"OU=Empty," + base}, "", 0, "Searching : OU=Empty,", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteIni(c.containers, c.extra);
        const Result result = Run("--ini '" + ini + "' smith");
        EXPECT_EQ(result.exitCode, c.exitCode) << result.err;
        EXPECT_TRUE(Contains(result.err, c.stderrHolds)) << result.err;
        // When the run ends before searching, standard output must be empty, not merely lack the
        // name.
        if (c.exitCode == 1) {
            EXPECT_EQ(result.out, "");
        } else {
            EXPECT_TRUE(Contains(result.out, c.stdoutHolds)) << result.out;
        }
    }
    // A settings file that does not exist is a usage error with exit code 64, and the message
    // names the path.
    const Result missingIni = Run("--ini '" + (dir / "absent.INI").string() + "' smith");
    EXPECT_EQ(missingIni.exitCode, 64);
    EXPECT_TRUE(Contains(missingIni.err, "absent.INI"));

    // A file that exists but cannot be read is not searched with the defaults.
    WriteIni({"OU=Staff," + base});
    // Only the owner's write bit is left, so nobody can read the file. The folder gets every
    // permission so the other user can reach the file.
    std::filesystem::permissions(ini, std::filesystem::perms::owner_write);
    std::filesystem::permissions(dir, std::filesystem::perms::all);
    const Result unreadable =
        Run("--ini '" + ini + "' smith", "setpriv --reuid=65534 --regid=65534 --clear-groups ");
    // An unreadable file ends with 1, not the usage code 64 of a missing one, and the defaults are
    // not searched.
    EXPECT_EQ(unreadable.exitCode, 1) << unreadable.err;
    EXPECT_EQ(unreadable.err,
              "findaro-search: Cannot read " + ini + ": Permission denied\n");
    EXPECT_EQ(unreadable.out, "");
}

// A person whose telephone number is 50 MB, on the side server, published in
// the domain's DNS as a domain of its own so that the locator finds it, and
// bound with SASL ANONYMOUS (the mechanism from the environment, as
// ldap.conf would give it): the table holds the person without the number,
// and the log says what was left out, once.
TEST_F(FindaroSearch, AValueBeyondItsBoundIsLeftOutAndLogged) {
    dirtest::SideServer side;
    // requireSideServer may skip rather than fail; IsSkipped catches that so the body stops there.
    ASSERT_NO_FATAL_FAILURE(dirtest::requireSideServer(side));
    if (IsSkipped())
        GTEST_SKIP();
    dirtest::HugeValuesPerson person(side);
    ASSERT_TRUE(person.stored()) << "the side server did not take the huge values";
    const std::string zone = "side.example.test";
    // Keeps the host part of host:port, the address the A record points to.
    const std::string sideIp = side.host.substr(0, side.host.find(':'));
    // Creates a zone with an A record for ds and the _ldap._tcp.dc._msdcs SRV record at port 389,
    // so locating a controller for that domain name finds the side server.
    const bool published = SambaTool("dns zonecreate 127.0.0.2 " + zone) &&
                           SambaTool("dns add 127.0.0.2 " + zone + " ds A " + sideIp) &&
                           SambaTool("dns add 127.0.0.2 " + zone +
                                     " _ldap._tcp.dc._msdcs SRV 'ds." + zone + " 389 0 100'");
    WriteIni({"OU=People," + side.base}, "DomainName=" + zone + "\n");
    // The run happens only if publishing worked, and the zone is deleted before any assertion, so
    // a failed check cannot leave it behind.
    const Result result = published ? Run("--tsv --diagnostics --ini '" + ini + "' huge",
                                          "LDAPSASL_MECH=ANONYMOUS LDAPSASL_SECPROPS=none ")
                                    : Result{};
    SambaTool("dns zonedelete 127.0.0.2 " + zone);
    ASSERT_TRUE(published) << "could not publish the side server as a domain";

    EXPECT_EQ(result.exitCode, 0) << result.err;
    // One row comes back, and all three of its columns are empty.
    EXPECT_EQ(result.out, "Name\tTelephone Number\tDepartment\n\t\t\n")
        << result.out.substr(0, 200);
    // The side server answers "name" with its subtypes, the 64 KiB + 1 title among them.
    EXPECT_TRUE(Contains(result.err, "\tValues left out : 2 larger than 64 KiB (photos 256 KiB) "
                                     "- in telephoneNumber, title\n"))
        << result.err;
    // Counts each occurrence by searching again one past the last match; the summary must be
    // logged exactly once.
    size_t said = 0;
    for (size_t at = result.err.find("Values left out"); at != std::string::npos;
         at = result.err.find("Values left out", at + 1))
        ++said;
    EXPECT_EQ(said, 1u);
}

TEST_F(FindaroSearch, RefusesASettingsFileItCannotUse) {
    // Neither a folder nor a FIFO is a settings file; the FIFO is not opened,
    // or the run would wait for a writer.
    const std::string folder = (dir / "folder.INI").string();
    const std::string fifo = (dir / "fifo.INI").string();
    std::filesystem::create_directory(folder);
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    for (const std::string& path : {folder, fifo}) {
        const Result result = Run("--ini '" + path + "' smith");
        EXPECT_EQ(result.exitCode, 64);
        // The folder and the FIFO get the same exit code and the same message, naming the path.
        EXPECT_EQ(result.err, "findaro-search: settings file " + path + " is not a regular file\n");
    }

    // A sparse 8 GiB file is refused by its size, not read.
    WriteIni({"OU=Staff," + base});
    // 8 << 30 bytes is 8 GiB, made by extending the file rather than writing it.
    std::filesystem::resize_file(ini, std::uintmax_t{8} << 30);
    const Result huge = Run("--ini '" + ini + "' smith");
    // Refused with 1, like an unreadable file, not the usage code 64.
    EXPECT_EQ(huge.exitCode, 1);
    EXPECT_EQ(huge.err, "findaro-search: Cannot read " + ini + ": file too large\n");
    EXPECT_EQ(huge.out, "");
}

TEST_F(FindaroSearch, SearchesWithTheValuesInForceAndSaysWhichWereOutOfRange) {
    // -5 lies below the range 10 to 500, and 7 above the range 0 to 2.
    WriteIni({"OU=Staff," + base}, "MaxResults=-5\nSearchType=7\n");
    const Result result = Run("--tsv --diagnostics --ini '" + ini + "' smith");
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_TRUE(Contains(result.err, "\tMaxResults=-5 is out of range (10 to 500); 10 is used\n"))
        << result.err;
    EXPECT_TRUE(Contains(result.err, "\tSearchType=7 is out of range (0 to 2); 1 is used\n"));
    // The size limit sent is the range minimum, 10. SearchType falls back to 1, not to a range
    // end, and the filter shows that as a starts-with match.
    EXPECT_TRUE(Contains(result.err, "\tSetting size limit of : 10\n")) << "not -5";
    EXPECT_TRUE(Contains(result.err, "(name=smith*)")) << "starts with, not exact";
}

TEST_F(FindaroSearch, WhateverEscapesEndsTheRunWithItsMessage) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer's shadow memory does not fit an address-space limit";
#endif
    // Address space enough for a search, but not for the 400,000 lines of a
    // settings file just within the size limit: reading it runs out of memory.
    const std::string limited = "prlimit --as=" + std::to_string(80 << 20) + " ";
    WriteIni({"OU=Staff," + base});
    const Result small = Run("--ini '" + ini + "' smith", limited);
    // First proves the limit alone still allows a normal search, so the failure below comes from
    // reading the settings.
    ASSERT_EQ(small.exitCode, 0) << "the limit leaves too little to search: " << small.err;

    std::string lines;
    // Each line is Pad, the number, '=' and enough p characters to make the value and number 35
    // together, so every line is 40 bytes with its newline. 400,000 lines make 16,000,000 bytes.
    for (int i = 0; i < 400000; ++i)
        lines += "Pad" + std::to_string(i) + "=" + std::string(35 - std::to_string(i).size(), 'p') +
                 "\n";
    WriteIni({"OU=Staff," + base}, lines);
    // 16u << 20 is 16,777,216, so the padding plus the header stays under 16 MiB.
    ASSERT_LT(std::filesystem::file_size(ini), 16u << 20);
    const Result big = Run("--ini '" + ini + "' smith", limited);
    EXPECT_EQ(big.exitCode, 1);
    // The exception is caught at the top and printed as its text after the program name, with exit
    // code 1 and no table.
    EXPECT_EQ(big.err, "findaro-search: std::bad_alloc\n");
    EXPECT_EQ(big.out, "");
}

TEST_F(FindaroSearch, IndexAnswersAsTheListWouldAndSaysHowFreshItIs) {
    WriteIni({"OU=Staff," + base, "CN=Users," + base});
    const std::filesystem::path cache = dir / "cache";
    // XDG_CACHE_HOME moves the index into the test folder, where it is kept under findaro.
    const std::string inCache = "XDG_CACHE_HOME='" + cache.string() + "' ";
    // Lists the index files, or nothing if the findaro folder does not exist yet.
    const auto indexFiles = [&] {
        std::vector<std::string> files;
        if (std::filesystem::exists(cache / "findaro"))
            for (const auto& entry : std::filesystem::directory_iterator(cache / "findaro"))
                files.push_back(entry.path().string());
        return files;
    };

    // The status request fails with 1 before any copy exists, and must not create one.
    const Result none = Run("--index-status --ini '" + ini + "'", inCache);
    EXPECT_EQ(none.exitCode, 1);
    EXPECT_TRUE(Contains(none.err, "no copy of the people index yet")) << none.err;
    EXPECT_TRUE(indexFiles().empty()) << "asking made a copy";

    // Whole words first (the surname Smith), then the rest, each by display
    // name; the same columns as the live search.
    const std::string rows = "Name\tTelephone Number\tDepartment\n"
                             "Jane Smith\t+1 555 0101\tEngineering\n"
                             "Sam Smith\t+1 555 0199\tSupport\n"
                             "Smith, John\t+1 555 0100\tSales\n"
                             "Adam Smithers\t\tPlatform\n";
    // The first indexed search loads everything from the controller, the second only refreshes,
    // and both give the same rows as the live search.
    const Result first = Run("--tsv --index --ini '" + ini + "' smith", inCache);
    EXPECT_EQ(first.exitCode, 0) << first.err;
    EXPECT_EQ(first.out, rows);
    EXPECT_TRUE(Contains(first.err, "people index: full load from " + Env("FINDARO_TEST_DC")))
        << first.err;
    ASSERT_EQ(indexFiles().size(), 1u);
    struct stat st {};
    ASSERT_EQ(stat(indexFiles()[0].c_str(), &st), 0);
    // Masking with 07777 keeps only permission bits; the copy must be readable and writable by its
    // owner alone.
    EXPECT_EQ(st.st_mode & 07777, 0600);

    const Result second = Run("--tsv --index --ini '" + ini + "' smith", inCache);
    EXPECT_EQ(second.exitCode, 0) << second.err;
    EXPECT_EQ(second.out, rows);
    EXPECT_TRUE(Contains(second.err, "people index: refresh from ")) << second.err;

    dirtest::Domain domain;
    ASSERT_NO_FATAL_FAILURE(dirtest::requireDomain(domain));
    size_t people = 0;
    // Requesting the attribute 1.1 asks for no attributes, so ldapsearch gives one entry per user
    // in the two containers.
    for (const std::string& container : {"OU=Staff," + base, "CN=Users," + base})
        people +=
            dirtest::ldapsearch(domain, {"-b", container, "(objectClass=user)", "1.1"}).size();
    const Result status = Run("--index-status --ini '" + ini + "'", inCache);
    EXPECT_EQ(status.exitCode, 0) << status.err;
    const Lines lines = SplitLines(status.out);
    ASSERT_EQ(lines.size(), 7u) << status.out;
    EXPECT_EQ(lines[0], "File: " + indexFiles()[0]);
    EXPECT_EQ(lines[1], "Controller: " + Env("FINDARO_TEST_DC"));
    EXPECT_TRUE(Contains(lines[2], "Updated: 20")) << lines[2];
    EXPECT_TRUE(Contains(lines[3], "Age: ") && Contains(lines[3], " second")) << lines[3];
    EXPECT_TRUE(Contains(lines[5], "Size: ") && !Contains(lines[5], "Size: 0 ")) << lines[5];
    EXPECT_EQ(lines[6], "People: " + std::to_string(people));

    // No controller answers: the copy does, and standard error says why.
    Result stale;
    {
        // The controller is stopped only within this block, around a single run.
        dirtest::StoppedController stopped;
        ASSERT_TRUE(stopped.stopped());
        stale = Run("--tsv --index --ini '" + ini + "' smith", inCache);
    }
    // Exit code 3 means the refresh failed and the answer came from the older copy, with the same
    // rows.
    EXPECT_EQ(stale.exitCode, 3) << stale.err;
    EXPECT_EQ(stale.out, rows);
    EXPECT_TRUE(Contains(stale.err, "could not be brought up to date: ")) << stale.err;
    EXPECT_TRUE(Contains(stale.err, "answering from the copy of 20")) << stale.err;
}

TEST_F(FindaroSearch, WithTheIndexSwitchedOffNothingIsWritten) {
    // With LocalIndex=0 both index options fail with 1, print nothing to standard output and leave
    // no cache folder.
    WriteIni({"OU=Staff," + base}, "LocalIndex=0\n");
    const std::filesystem::path cache = dir / "cache";
    for (const char* option : {"--index", "--index-status"}) {
        SCOPED_TRACE(option);
        const Result result = Run(std::string(option) + " --ini '" + ini + "'",
                                  "XDG_CACHE_HOME='" + cache.string() + "' ");
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, "findaro-search: the people index is switched off (LocalIndex=0 "
                              "in the settings)\n");
        EXPECT_FALSE(std::filesystem::exists(cache));
    }
    // The two index options together are a usage error, 64.
    const Result both = Run("--index --index-status --ini '" + ini + "'");
    EXPECT_EQ(both.exitCode, 64);
}
