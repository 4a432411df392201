// One of two programs that save the same file at once, COUNT times.
//
//   save_loop FILE a|b COUNT   loads the settings, makes the record its own
//                              version (a or b) and saves it
//   save_loop FILE + COUNT     adds one to the number the file starts with
//
// Exits 1 when a load finds a record that is neither version, or a save fails.

#include "base/AtomicFile.h"
#include "settings/Settings.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

namespace {

// The two versions differ in length, so that an in-place rewrite of a
// shorter text over a longer one must cut the file.
void MakeVersion(TOptionsRec& record, char who) {
    record.DomainName = who == 'a' ? std::string(600, 'a') : "b";
    record.MaxResults = who == 'a' ? 250 : 350;
    record.SearchDN = who == 'a' ? std::vector<std::string>{"OU=A1", "OU=A2", "OU=A3"}
                                 : std::vector<std::string>{"OU=B1"};
}

bool LoadedVersion(char who) {
    TOptionsRec expected;
    MakeVersion(expected, who);
    return OptionsRec.DomainName == expected.DomainName &&
           OptionsRec.MaxResults == expected.MaxResults && OptionsRec.SearchDN == expected.SearchDN;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4)
        return 64;
    const std::string ini = argv[1];
    const char who = argv[2][0];
    const int count = std::atoi(argv[3]);
    if (who == '+') {
        for (int i = 0; i < count; ++i) {
            // The length changes with every save, long and short in turn.
            const bool saved = findaro::UpdateFile(argv[1], [](std::string& text) {
                const long long n = std::atoll(text.c_str()) + 1;
                text = std::to_string(n) + "\n" + std::string(n % 2 ? 500 : 3, 'x');
                return true;
            });
            if (!saved) {
                std::perror("UpdateFile");
                return 1;
            }
        }
        return 0;
    }
    try {
        for (int i = 0; i < count; ++i) {
            OptionsRec = LoadSettings(ini);
            if (!SettingsReadError().empty() || (!LoadedVersion('a') && !LoadedVersion('b'))) {
                std::fprintf(stderr,
                             "save %d of %c loaded a mixture: MaxResults=%d, %zu containers\n", i,
                             who, OptionsRec.MaxResults, OptionsRec.SearchDN.size());
                return 1;
            }
            MakeVersion(OptionsRec, who);
            SaveSettings(ini, OptionsRec);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
