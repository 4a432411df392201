// index_load_bench --people N [--runs 5] [--polls 21]
//
// Inside the test domain (bench/index-load/run starts one with N generated
// people under OU=Generated). Times the people index's first load of those
// people (UpdateIndex into a new file each run) against ldapsearch dumping
// the same attributes with the same filter in pages of 1,000
// (-E pr=1000/noprompt) from the same controller, taking turns; then the
// refresh poll when nothing changed, the first one of a process (connect,
// bind, the root entry and the controller's object) and one on the
// connection the keeper keeps (the root entry alone), against ldapsearch
// reading the same root entry (connect, bind, one read) and asking the
// uSNChanged filter; and the file size per person. Prints the medians and,
// last, the ratios (index / ldapsearch).

#include "BenchFigures.h"

#include "index/IndexFile.h"
#include "index/IndexUpdate.h"
#include "index/IndexedPerson.h"
#include "index/PeopleStore.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// Handed to posix_spawnp so that ldapsearch inherits this process's environment, including the
// XDG_CACHE_HOME set in main.
extern char** environ;

namespace {

using namespace findaro;

// An unset variable reads as empty, so main can test for it with empty().
std::string Env(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// Runs ldapsearch with the user's ticket, its output into `output`;
// returns its exit code.
int Ldapsearch(const std::vector<std::string>& arguments, const std::string& output) {
    // The fixed part of every peer call: quiet SASL, plain LDIF, the controller's name used as
    // given (-N), GSSAPI, and no line wrapping; the caller's search arguments follow.
    std::vector<std::string> args = {
        "ldapsearch", "-Q",          "-LLL", "-N",
        "-Y",         "GSSAPI",      "-H",   "ldap://" + Env("FINDARO_TEST_DC"),
        "-o",         "ldif-wrap=no"};
    args.insert(args.end(), arguments.begin(), arguments.end());
    // The pointers point into the strings of `args`, so `args` must stay alive until the spawn has
    // copied them.
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Each call truncates `output`, so the file only ever holds the last run's answer; stderr goes
    // to /dev/null.
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, "ldapsearch", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // -1 stands for both a failed spawn and a child that did not exit normally, so any nonzero
    // result counts as a failure to the callers.
    if (spawned != 0)
        return -1;
    int status = 0;
    // Waiting here puts the whole ldapsearch run, startup included, inside the caller's timing.
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Counts the entries of an LDIF file as the lines that start with "dn:"; returns -1 if the file
// cannot be opened.
int64_t Entries(const std::string& ldif) {
    FILE* in = std::fopen(ldif.c_str(), "r");
    if (!in)
        return -1;
    int64_t count = 0;
    char line[4096];
    bool atLineStart = true;
    while (std::fgets(line, sizeof line, in)) {
        if (atLineStart && std::string(line).rfind("dn:", 0) == 0)
            ++count;
        // fgets splits lines longer than the buffer into chunks. Only a chunk that follows a
        // newline is a line start, so a "dn:" in the middle of a long value is never counted.
        atLineStart = std::string(line).back() == '\n';
    }
    std::fclose(in);
    return count;
}

} // namespace

int main(int argc, char** argv) {
    auto opt =
        ParseOptions(argc, argv, {{"--people", "10000"}, {"--runs", "5"}, {"--polls", "21"}});
    const int64_t people = std::atoll(opt["--people"].c_str());
    const int runs = std::atoi(opt["--runs"].c_str());
    const int polls = std::atoi(opt["--polls"].c_str());
    if (Env("FINDARO_TEST_DC").empty()) {
        std::fprintf(stderr, "index_load_bench: run it through bench/index-load/run\n");
        return 1;
    }

    // A folder named after the process id keeps two concurrent runs apart. It is set as the cache
    // home before IndexFileFor names the index file.
    const std::filesystem::path work =
        std::filesystem::temp_directory_path() / ("index-load-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(work);
    setenv("XDG_CACHE_HOME", work.c_str(), 1);
    // One file that every ldapsearch call overwrites.
    const std::string dump = (work / "dump.ldif").string();

    TOptionsRec options;
    options.SearchDN = {"OU=Generated," + Env("FINDARO_TEST_BASE")};
    options.SearchChildren = 1;
    options.SearchTimeout = 60;
    // The index's attributes plus the three that identify and version each entry. The dump asks
    // for this same list, so both sides read the same data.
    std::vector<std::string> attributes = IndexedAttributes();
    for (const char* extra : {"objectGUID", "uSNChanged", "userAccountControl"})
        attributes.emplace_back(extra);
    // Paged results of 1,000 entries without prompting between pages, over the same base and
    // filter as the index load.
    std::vector<std::string> dumpArguments = {"-E", "pr=1000/noprompt", "-b", options.SearchDN[0],
                                              "(objectClass=user)"};
    dumpArguments.insert(dumpArguments.end(), attributes.begin(), attributes.end());

    const std::string file = IndexFileFor(options);
    // Taken once, so every load and poll sees the same clock regardless of how long the runs take.
    const int64_t now = static_cast<int64_t>(std::time(nullptr));
    std::vector<double> loadMs, dumpMs;
    int64_t loaded = -1, dumped = -1;
    bool failed = false;
    TakeTurns(runs, [&](int which) {
        if (which == 0) {
            // Removing the database and its -wal and -shm files makes each timed UpdateIndex a
            // first load into a new file. Opening the store is left outside the timing.
            std::filesystem::remove(file);
            std::filesystem::remove(file + "-wal");
            std::filesystem::remove(file + "-shm");
            PeopleStore store(file);
            const auto t0 = Clock::now();
            const IndexUpdateReport report = UpdateIndex(store, options, now);
            loadMs.push_back(msSince(t0));
            if (!report.Ok) {
                std::fprintf(stderr, "index_load_bench: the load failed: %s\n",
                             report.Error.c_str());
                failed = true;
            }
            // Only the last run's counts are kept, and those are the ones cross-checked below.
            loaded = report.Count;
        } else {
            const auto t0 = Clock::now();
            const int code = Ldapsearch(dumpArguments, dump);
            dumpMs.push_back(msSince(t0));
            if (code != 0)
                failed = true;
            // Counting the dump happens after its time was taken, so the peer's figure excludes
            // it.
            dumped = Entries(dump);
        }
    });
    // Both reads must find the same number of people, and at least as many as were generated;
    // otherwise it reports all three counts and stops.
    if (failed || loaded != dumped || loaded < people) {
        std::fprintf(stderr,
                     "index_load_bench: the two reads differ: index %lld people, ldapsearch %lld "
                     "entries, %lld generated\n",
                     static_cast<long long>(loaded), static_cast<long long>(dumped),
                     static_cast<long long>(people));
        std::filesystem::remove_all(work);
        return 1;
    }

    // The copy of the last load, polled with nothing changed since.
    PeopleStore store(file);
    const uint64_t bytes = IndexFileBytes(file);
    // Asks only for entries changed since the highest stored USN, which should be none because
    // nothing changed. With a HighestUsn of 52000 the filter reads (uSNChanged>=52001).
    const std::string pollFilter =
        "(&(objectClass=user)(uSNChanged>=" + std::to_string(store.Meta().HighestUsn + 1) + "))";
    std::vector<double> firstPollMs, keptPollMs, peerRootMs, peerPollMs;
    int64_t changed = 0;
    int32_t firstReads = 0, keptReads = 0;
    IndexConnection kept;
    // Unmeasured: opens the kept connection, so each timed poll on it finds the connection already
    // open.
    if (!UpdateIndex(store, options, now + 60, kept).Ok)
        failed = true;
    // With a null connection every poll opens its own. A poll that fails or whose report is not a
    // Refresh marks the run failed. `reads` keeps the largest read count seen.
    const auto poll = [&](IndexConnection* connection, std::vector<double>& ms, int32_t& reads) {
        const auto t0 = Clock::now();
        const IndexUpdateReport report = connection
                                             ? UpdateIndex(store, options, now + 60, *connection)
                                             : UpdateIndex(store, options, now + 60);
        ms.push_back(msSince(t0));
        if (!report.Ok || report.Kind != IndexUpdateKind::Refresh)
            failed = true;
        changed += report.Changed;
        reads = std::max(reads, report.Reads);
    };
    // Four at a time, each going first in turn.
    for (int r = 0; r < polls; ++r)
        for (int k = 0; k < 4; ++k) {
            // Only the two ldapsearch cases use this start time; poll takes its own.
            const auto t0 = Clock::now();
            // Rotates which of the four goes first: round 0 runs 0,1,2,3, round 1 runs 1,2,3,0,
            // and so on.
            switch ((r + k) % 4) {
            case 0:
                poll(nullptr, firstPollMs, firstReads);
                break;
            case 1:
                poll(&kept, keptPollMs, keptReads);
                break;
            case 2:
                // A base read of the root entry (empty base) for the same two values a poll reads;
                // its exit code is not checked.
                Ldapsearch({"-s", "base", "-b", "", "(objectClass=*)", "highestCommittedUSN",
                            "dsServiceName"},
                           dump);
                peerRootMs.push_back(msSince(t0));
                break;
            default:
                // "1.1" asks for no attributes, so at most DNs come back.
                Ldapsearch({"-b", options.SearchDN[0], pollFilter, "1.1"}, dump);
                peerPollMs.push_back(msSince(t0));
            }
        }
    // Removed before the failure check, so a failed run also leaves no files behind.
    std::filesystem::remove_all(work);
    if (failed) {
        std::fprintf(stderr, "index_load_bench: a refresh poll failed or was no refresh\n");
        return 1;
    }

    // median returns 0 for an empty list, so with --polls 0 the poll lines read 0 and their ratios
    // divide by zero.
    const double load = median(loadMs), peer = median(dumpMs);
    const double firstPoll = median(firstPollMs), keptPoll = median(keptPollMs);
    const double peerRoot = median(peerRootMs), peerPoll = median(peerPollMs);
    std::printf("%lld people, %zu attributes each, %d runs\n", static_cast<long long>(loaded),
                attributes.size(), runs);
    std::printf("  first load (index):          %9.1f ms median\n", load);
    std::printf("  ldapsearch -E pr=1000 dump:  %9.1f ms median\n", peer);
    std::printf("  refresh poll, nothing new, %d polls of each (%lld changed):\n", polls,
                static_cast<long long>(changed));
    std::printf("    first of a process:        %9.1f ms median (connect, bind, %d reads)\n",
                firstPoll, firstReads);
    std::printf("    on the kept connection:    %9.1f ms median (%d read)\n", keptPoll, keptReads);
    std::printf("  ldapsearch, the root entry:  %9.1f ms median (connect, bind, 1 read)\n",
                peerRoot);
    std::printf("  ldapsearch, uSNChanged poll: %9.1f ms median (connect, bind, 1 search)\n",
                peerPoll);
    // The check above made loaded at least --people and equal to the dump's count.
    std::printf("  file: %llu bytes, %.0f bytes a person\n", static_cast<unsigned long long>(bytes),
                static_cast<double>(bytes) / static_cast<double>(loaded));
    std::printf("ratio first load (index/ldapsearch): %.3f (goal at most 1.2)\n", load / peer);
    std::printf("ratio first poll (index/ldapsearch root entry): %.3f\n", firstPoll / peerRoot);
    std::printf(
        "ratio kept poll (index/ldapsearch root entry): %.3f (goal: one read, under 50 ms)\n",
        keptPoll / peerRoot);
    return 0;
}
