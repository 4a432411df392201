// index_query_bench [--million 1] [--folder /var/tmp] [--rounds 5] [--each 1]
//
// Builds people indexes of 10,000 and 100,000 generated people (and
// 1,000,000 with --million 1: its build takes minutes), then times
// PeopleQuery over a fixed list of typed texts (prefixes, two words in
// either order, accents, digit runs, a text nobody matches) and, as the
// peer, a plain scan of the same table: every typed word as LIKE '%word%'
// on the same name fields, ordered by the same sort key, with the same
// limit. Prints p50 and p95 of each (with --each 1 also every text's time
// in the last round) and, last, the ratios (index / scan).
// Touches no network; run it under `unshare -n` all the same.

#include "BenchFigures.h"
#include "GeneratedPeople.h"

#include "index/PeopleQuery.h"
#include "index/PeopleStore.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <sqlite3.h>
#include <string>
#include <vector>

using namespace generated;

namespace {

// The peer: what an index-less program would do with the same table.
size_t ScanQuery(sqlite3* db, const std::string& typed, int limit) {
    std::vector<std::string> words;
    for (size_t at = 0; at < typed.size();) {
        const size_t end = std::min(typed.find(' ', at), typed.size());
        if (end > at)
            words.push_back(typed.substr(at, end - at));
        at = end + 1;
    }
    size_t rows = 0;
    // ?1 is the limit, ?2 … each word's pattern.
    sqlite3_stmt* stmt = nullptr;
    std::string bound = "SELECT * FROM people WHERE 1";
    for (size_t i = 0; i < words.size(); ++i) {
        const std::string n = std::to_string(i + 2);
        bound += " AND (";
        for (const char* field : {"name", "displayName", "sn", "givenName", "telephoneNumber"})
            bound += std::string(field[0] == 'n' ? "" : " OR ") + "CAST(\"" + field +
                     "\" AS TEXT) LIKE ?" + n;
        bound += ")";
    }
    bound += " ORDER BY sort_key LIMIT ?1";
    if (sqlite3_prepare_v2(db, bound.c_str(), -1, &stmt, nullptr) != SQLITE_OK)
        std::abort();
    sqlite3_bind_int(stmt, 1, limit + 1);
    for (size_t i = 0; i < words.size(); ++i) {
        const std::string pattern = "%" + words[i] + "%";
        sqlite3_bind_text(stmt, static_cast<int>(i + 2), pattern.c_str(), -1, SQLITE_TRANSIENT);
    }
    while (sqlite3_step(stmt) == SQLITE_ROW)
        ++rows;
    sqlite3_finalize(stmt);
    return rows;
}

} // namespace

int main(int argc, char** argv) {
    const auto opt = ParseOptions(argc, argv,
                                  {{"--million", "0"},
                                   {"--folder", "/var/tmp"},
                                   {"--rounds", "5"},
                                   {"--each", "0"},
                                   {"--keep", "0"}});
    const int rounds = std::atoi(opt.at("--rounds").c_str());
    const bool each = opt.at("--each") == "1";
    std::vector<int> sizes = {10000, 100000};
    if (opt.at("--million") == "1")
        sizes.push_back(1000000);

    std::string tmpl = opt.at("--folder") + "/findaro-index-bench-XXXXXX";
    if (!::mkdtemp(tmpl.data())) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string folder = tmpl;

    findaro::PeopleQueryOptions options;
    options.SearchAttributes = {"name", "displayName", "sn", "givenName", "telephoneNumber"};
    options.MaxResults = 100;

    std::vector<std::string> ratios;
    for (int size : sizes) {
        const std::string path = folder + "/people-" + std::to_string(size) + ".sqlite";
        findaro::PeopleStore store(path);
        const auto t0 = Clock::now();
        {
            auto people = Generate(size, 42);
            auto load = store.BeginLoad();
            for (const auto& person : people)
                load.Put(person);
            // In name order, as a load leaves it.
            load.OrderIfDue();
            load.Commit();
        }
        const double buildMs = msSince(t0);
        const auto bytes = std::filesystem::file_size(path);

        findaro::PeopleQuery query(store, options);
        findaro::PeopleQueryOptions contains = options;
        contains.Contains = true;
        findaro::PeopleQuery inside(store, contains);
        std::vector<double> ours, oursCpu, insideMs, scan;
        size_t found = 0, scanned = 0;
        for (int r = 0; r < rounds; ++r)
            for (const char* typed : kTypedTexts) {
                TakeTurns(1, [&](int who) {
                    const auto start = Clock::now();
                    if (who == 0) {
                        const double cpu = threadCpuMs();
                        found += query.Run(typed).People.size();
                        ours.push_back(msSince(start));
                        oursCpu.push_back(threadCpuMs() - cpu);
                    } else {
                        scanned += ScanQuery(store.Database(), typed, options.MaxResults);
                        scan.push_back(msSince(start));
                    }
                });
                const auto start = Clock::now();
                inside.Run(typed);
                insideMs.push_back(msSince(start));
                if (each && r == rounds - 1)
                    std::printf(
                        "    %-16s index %.2f ms (cpu %.2f), contains %.2f ms, scan %.2f ms\n",
                        typed, ours.back(), oursCpu.back(), insideMs.back(), scan.back());
            }
        const Figures o = Percentiles(ours), oc = Percentiles(oursCpu), c = Percentiles(insideMs),
                      s = Percentiles(scan);
        std::printf("%d people: built in %.1f s, %.0f bytes a person\n", size, buildMs / 1000,
                    static_cast<double>(bytes) / size);
        std::printf("  index, starts-with: p50 %.2f ms, p95 %.2f ms (%zu rows)\n", o.p50, o.p95,
                    found);
        std::printf("  index, starts-with, processor time: p50 %.2f ms, p95 %.2f ms\n", oc.p50,
                    oc.p95);
        std::printf("  index, contains:    p50 %.2f ms, p95 %.2f ms\n", c.p50, c.p95);
        std::printf("  LIKE scan (peer):   p50 %.2f ms, p95 %.2f ms (%zu rows)\n", s.p50, s.p95,
                    scanned);
        char line[160];
        std::snprintf(line, sizeof line, "ratio at %d people (index/scan): p50 %.3f, p95 %.3f",
                      size, o.p50 / s.p50, o.p95 / s.p95);
        ratios.push_back(line);
    }
    if (opt.at("--keep") == "1")
        std::printf("indexes kept in %s\n", folder.c_str());
    else
        std::filesystem::remove_all(folder);
    for (const std::string& r : ratios)
        std::printf("%s\n", r.c_str());
    return 0;
}
