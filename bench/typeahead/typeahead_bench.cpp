// typeahead_bench [--million 1] [--folder /var/tmp] [--rounds 5] [--peer-rounds 2]
//
// A keystroke to painted rows in the real window: the field holds a typed
// text but its last character, the key press of that character goes through
// the window's own event path, the copy answers and the whole window is
// painted before the clock stops. Over indexes of 10,000 and 100,000
// generated people (and 1,000,000 with --million 1), built directly with
// the store; p50 and p95 over a fixed list of prefixes, words, accents and
// digit runs. The peer: the same texts as the live search's filter, sent
// with ldapsearch (GSSAPI, one process per text, as a search per keystroke
// would be) to the test controller, which holds 10,000 generated people
// (run inside `tests/harness/with-test-domain --people 10000`, as
// bench/typeahead/run does; without a controller the peer is left out).
// Also the window's resident memory without a copy and with 100,000 people.
// Printed last: the ratio at 10,000 people (copy / ldapsearch).

#include "BenchFigures.h"
#include "GeneratedPeople.h"

#include "index/PeopleQuery.h"
#include "index/PeopleStore.h"
#include "mainwindow/FindaroApplication.h"
#include "mainwindow/ResultsList.h"
#include "mainwindow/fMain.h"
#include "search/Filter.h"
#include "search/TelephoneSpellings.h"
#include "settings/Settings.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QToolButton>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace generated;

namespace {

// Resident memory of this process, in MiB.
double ResidentMiB() {
    std::ifstream status("/proc/self/status");
    std::string key;
    long kib = 0;
    while (status >> key) {
        if (key == "VmRSS:") {
            status >> kib;
            break;
        }
        status.ignore(1 << 16, '\n');
    }
    return kib / 1024.0;
}

std::string Quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Builds the index file of `size` generated people in a child process, so
// that the generated records never swell the measured process's heap.
bool BuildIndex(const std::string& path, int size) {
    const pid_t child = fork();
    if (child == 0) {
        findaro::PeopleStore store(path);
        auto load = store.BeginLoad();
        for (const auto& person : Generate(size, 42))
            load.Put(person);
        // In name order, as a load leaves it, and recorded as loaded: the
        // window shows no rows from a copy whose first load never ended.
        load.OrderIfDue();
        const int64_t now = static_cast<int64_t>(std::time(nullptr));
        load.SetMeta({"dc.example.com", "bench", 1, now, now, now});
        load.Commit();
        _exit(0);
    }
    int status = 0;
    return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

// One key press of the text's last character, answered and painted.
double Keystroke(TfrmMain& frm, QLineEdit& field, const QString& text, int& rows) {
    QString before = text;
    before.chop(1);
    field.setText(before);
    QCoreApplication::processEvents();
    const auto start = Clock::now();
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, text.right(1));
    QApplication::sendEvent(&field, &press);
    frm.repaint();
    const double ms = msSince(start);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, text.right(1));
    QApplication::sendEvent(&field, &release);
    rows += frm.findChild<TResultsList*>("lvwResults")->topLevelItemCount();
    return ms;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const auto opt = ParseOptions(
        argc, argv,
        {{"--million", "0"}, {"--folder", "/var/tmp"}, {"--rounds", "5"}, {"--peer-rounds", "2"}});
    const int rounds = std::atoi(opt.at("--rounds").c_str());
    std::vector<int> sizes = {10000, 100000};
    if (opt.at("--million") == "1")
        sizes.push_back(1000000);

    std::string tmpl = opt.at("--folder") + "/findaro-typeahead-bench-XXXXXX";
    if (!::mkdtemp(tmpl.data())) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string folder = tmpl;
    // Built before the application starts its threads: the children are forks.
    std::vector<double> buildSeconds;
    for (int size : sizes) {
        const auto t0 = Clock::now();
        if (!BuildIndex(folder + "/people-" + std::to_string(size) + ".sqlite", size)) {
            std::fprintf(stderr, "could not build the index of %d people\n", size);
            return 1;
        }
        buildSeconds.push_back(msSince(t0) / 1000);
    }
    int qtArgc = 1;
    TFindaroApplication app(qtArgc, argv);
    // The window's own settings: no worker of its own (the bench hands it
    // the generated copy), a grown list, the telephone numbers searched.
    const std::string ini = folder + "/findaro.INI";
    std::ofstream(ini) << "[Settings]\r\nLocalIndex=0\r\nHookHotkey=0\r\nFormHeight=350\r\n"
                          "SearchTelephoneNumber=1\r\nDisplayOffice=1\r\n";
    SetSettingsFilePath(ini);
    qputenv("XDG_CACHE_HOME", QByteArray::fromStdString(folder));

    TfrmMain frm({});
    frm.ShowMainWindow();
    frm.findChild<QToolButton*>("cmdMax")->click(); // the grown list, as after a search
    QLineEdit& field = *frm.findChild<QLineEdit*>("cboSearch");
    QCoreApplication::processEvents();
    const double bareMiB = ResidentMiB();
    double copyMiB = 0;

    Figures at10k{};
    for (size_t k = 0; k < sizes.size(); ++k) {
        const int size = sizes[k];
        const std::string path = folder + "/people-" + std::to_string(size) + ".sqlite";
        frm.IndexOpened(path);
        std::vector<double> ms, queryMs;
        int rows = 0;
        for (int r = 0; r < rounds; ++r)
            for (const char* typed : kTypedTexts)
                ms.push_back(Keystroke(frm, field, QString::fromUtf8(typed), rows));
        // The query alone, on a connection of its own, for where the time goes.
        {
            const findaro::PeopleStore store(path);
            const findaro::PeopleQuery query(
                store,
                findaro::PeopleQueryOptionsFrom(OptionsRec, false, LocalTelephoneCountryCode()));
            for (int r = 0; r < rounds; ++r)
                for (const char* typed : kTypedTexts) {
                    const auto start = Clock::now();
                    query.Run(typed);
                    queryMs.push_back(msSince(start));
                }
        }
        const Figures f = Percentiles(ms), q = Percentiles(queryMs);
        std::printf("%d people (built in %.1f s): keystroke to painted rows p50 %.2f ms, "
                    "p95 %.2f ms, max %.2f ms (%d rows shown); the query alone p50 %.2f ms, "
                    "p95 %.2f ms\n",
                    size, buildSeconds[k], f.p50, f.p95, *std::max_element(ms.begin(), ms.end()),
                    rows, q.p50, q.p95);
        if (size == 10000)
            at10k = f;
        if (size == 100000)
            copyMiB = ResidentMiB();
        field.clear();
        std::filesystem::remove(path);
    }
    std::printf("resident memory of the window: %.1f MiB without a copy, %.1f MiB with "
                "100,000 people after the typed list\n",
                bareMiB, copyMiB);

    const char* dc = std::getenv("FINDARO_TEST_DC");
    const char* base = std::getenv("FINDARO_TEST_BASE");
    const char* people = std::getenv("FINDARO_TEST_PEOPLE");
    if (!dc || !base || !people || std::atoi(people) == 0) {
        std::printf("no test controller with generated people: peer left out "
                    "(run bench/typeahead/run)\n");
        std::filesystem::remove_all(folder);
        return 0;
    }
    // The live search's filter for each text, as the window would send it.
    TOptionsRec options = LoadSettings(ini);
    options.SearchType = 1;
    std::vector<double> peer;
    const int peerRounds = std::atoi(opt.at("--peer-rounds").c_str());
    for (int r = 0; r < peerRounds; ++r)
        for (const char* typed : kTypedTexts) {
            const std::string command =
                std::string("ldapsearch -Q -LLL -Y GSSAPI -N -H ldap://") + dc + " -b " +
                Quoted(std::string("OU=Generated,") + base) + " -z 100 " +
                Quoted(BuildFilter(options, typed)) +
                " name telephoneNumber physicalDeliveryOfficeName department >/dev/null 2>&1";
            const auto start = Clock::now();
            const int rc = std::system(command.c_str());
            peer.push_back(msSince(start));
            // 4: the size limit cut the answer, which is an answer all the same.
            if (rc != 0 && WEXITSTATUS(rc) != 4)
                std::fprintf(stderr, "ldapsearch failed (%d) for %s\n", WEXITSTATUS(rc), typed);
        }
    const Figures p = Percentiles(peer);
    std::printf("ldapsearch (peer), %s people on the controller: p50 %.2f ms, p95 %.2f ms\n",
                people, p.p50, p.p95);
    std::printf("ratio at 10000 people (copy/ldapsearch): p50 %.3f, p95 %.3f\n", at10k.p50 / p.p50,
                at10k.p95 / p.p95);
    std::filesystem::remove_all(folder);
    return 0;
}
