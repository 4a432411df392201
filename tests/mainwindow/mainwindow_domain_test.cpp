// The window searching the real test domain: typed text goes to the
// directory as UTF-8 and the rows come back decoded.
#include "DomainPeers.h"
#include "gui_test_support.h"
#include "mainwindow/LiveSearch.h"
#include "mainwindow/ResultsList.h"
#include "search/Diagnostics.h"
#include "search/SearchRecorder.h"

#include <QAccessible>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTest>


#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

class MainWindowDomainTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_NE(std::getenv("FINDARO_TEST_DC"), nullptr)
            << "FINDARO_TEST_DC is not set: run inside tests/harness/with-test-domain";
        const std::string base = std::getenv("FINDARO_TEST_BASE");
        settings.Write("DisplayOffice=1\r\nDNCount=1\r\nSearchDN0=OU=Staff," + base + "\r\n");
    }
    SettingsScope settings;
    TMessageBoxAnswers boxes;
};

TEST_F(MainWindowDomainTest, EnterSearchesTheDomainAndFillsTheList) {
    auto frm = MakeWindow();
    frm->ShowMainWindow();
    Type(Parts(*frm).cboSearch, "smith");
    QTest::keyClick(Parts(*frm).cboSearch, Qt::Key_Return);
    ASSERT_TRUE(WaitForSearch(*frm));
    EXPECT_TRUE(boxes.boxes.empty());
    EXPECT_EQ(frm->height(), 400);
    // Not the local copy's rows: those of the directory itself.
    EXPECT_EQ(Parts(*frm).lblStatus->text(), "Live from the directory");
    EXPECT_EQ(Names(*Parts(*frm).lvwResults).join("|"), "Adam Smithers|Jane Smith|Smith, John");

    // Typing replaces the selected old text; non-ASCII text reaches the filter as UTF-8.
    frm->ShowMainWindow();
    Type(Parts(*frm).cboSearch, QString::fromUtf8("Zoë"));
    QTest::keyClick(Parts(*frm).cboSearch, Qt::Key_Return);
    ASSERT_TRUE(WaitForSearch(*frm));
    ASSERT_EQ(Parts(*frm).lvwResults->topLevelItemCount(), 1);
    const QTreeWidgetItem* row = Parts(*frm).lvwResults->topLevelItem(0);
    EXPECT_EQ(row->text(0), QString::fromUtf8("Zoë Müller"));
    EXPECT_EQ(row->text(1), "+49 30 1234567");
    EXPECT_EQ(row->text(2), "Berlin 2.14");
    EXPECT_EQ(row->text(3), "Sales");
}

// With no container in the file, the window's first run searches the users'
// container and keeps it in the settings: the next run and the next save
// use it.
TEST_F(MainWindowDomainTest, NoContainerKeepsTheUsersContainerInTheSettings) {
    const std::string base = std::getenv("FINDARO_TEST_BASE");
    settings.Write("DisplayOffice=1\r\n");
    auto frm = MakeWindow();
    ASSERT_TRUE(OptionsRec.SearchDN.empty());
    frm->ShowMainWindow();
    Type(Parts(*frm).cboSearch, "smith");
    QTest::keyClick(Parts(*frm).cboSearch, Qt::Key_Return);
    ASSERT_TRUE(WaitForSearch(*frm));
    EXPECT_EQ(Names(*Parts(*frm).lvwResults).join("|"), "Sam Smith");
    EXPECT_EQ(OptionsRec.SearchDN, std::vector<std::string>{"CN=Users," + base});
}

TEST_F(MainWindowDomainTest, ColumnsFitTheLongestNamesInAFiveHundredPixelWindow) {
    const std::string base = std::getenv("FINDARO_TEST_BASE");
    settings.Write("FormWidth=500\r\nDisplayOffice=1\r\nSearchChildren=1\r\nDNCount=3\r\n"
                   "SearchDN0=OU=Staff," + base + "\r\nSearchDN1=OU=Contractors," + base +
                   "\r\nSearchDN2=CN=Users," + base + "\r\n");
    auto frm = MakeWindow();
    frm->ShowMainWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frm.get()));
    Parts(*frm).cboSearch->setText(""); // everybody, the longest names among them
    QTest::keyClick(Parts(*frm).cboSearch, Qt::Key_Return);
    ASSERT_TRUE(WaitForSearch(*frm));
    TResultsList& list = *Parts(*frm).lvwResults;
    ASSERT_GE(list.topLevelItemCount(), 8);
    ASSERT_EQ(list.width(), 490);
    for (int r = 0; r < list.topLevelItemCount(); ++r)
        for (int c : {0, 1, 2}) // Name, Telephone Number, Office
            EXPECT_FALSE(CellElided(list, r, c)) << list.topLevelItem(r)->text(c).toStdString();

    // A drag of a divider holds until the next search fits the columns again.
    const int fitted = list.header()->sectionSize(0);
    list.header()->resizeSection(0, 30);
    QTest::qWait(50);
    EXPECT_EQ(list.header()->sectionSize(0), 30);
    QTest::keyClick(Parts(*frm).cboSearch, Qt::Key_Return);
    ASSERT_TRUE(WaitForSearch(*frm));
    EXPECT_EQ(list.header()->sectionSize(0), fitted);
}

// A domain whose one controller answers every bind with "invalid
// credentials" and a reason, as Active Directory does for a disabled
// account; or, silent, takes the connection and never answers the bind.
// Its service name belongs to the test user, so that the client gets a
// ticket for it and sends a real bind.
class RefusingController {
  public:
    static constexpr const char* Reason =
        "80090308: LdapErr: DSID-0C090569, comment: AcceptSecurityContext error, data 533";
    const bool silent;
    const std::string zone;
    const std::string host;
    std::atomic<int> binds{0};
    std::atomic<int> accepted{0};

    explicit RefusingController(bool silent = false)
        : silent(silent), zone(silent ? "silent.example.test" : "refusing.example.test"),
          host("dc7." + zone) {
        const std::string ip = silent ? "127.0.0.10" : "127.0.0.9";
        listener_ = ListenOnLoopback(ip.c_str(), 389, 8);
        listening_ = listener_ >= 0;
        if (listening_)
            server_ = std::thread([this] { Serve(); });
        published_ = SambaTool("dns zonecreate 127.0.0.2 " + zone) &&
                     SambaTool("dns add 127.0.0.2 " + zone + " dc7 A " + ip) &&
                     SambaTool("dns add 127.0.0.2 " + zone + " _ldap._tcp.dc._msdcs SRV '" + host +
                           " 389 0 100'") &&
                     SambaTool("spn add ldap/" + host + " " + std::getenv("FINDARO_TEST_USER"));
    }
    ~RefusingController() {
        SambaTool("spn delete ldap/" + host + " " + std::getenv("FINDARO_TEST_USER"));
        SambaTool("dns zonedelete 127.0.0.2 " + zone);
        shutdown(listener_, SHUT_RDWR);
        close(listener_);
        if (server_.joinable())
            server_.join();
        for (int peer : held_)
            close(peer);
    }
    bool Listening() const { return listening_; }
    bool Published() const { return published_; }

  private:
    // Reads one BER element's tag and length; false at the end of the data.
    static bool Header(int fd, unsigned char& tag, size_t& length) {
        unsigned char b[2];
        if (recv(fd, b, 2, MSG_WAITALL) != 2)
            return false;
        tag = b[0];
        length = b[1];
        if (length & 0x80) {
            const int n = length & 0x7f;
            unsigned char more[4];
            if (n > 4 || recv(fd, more, size_t(n), MSG_WAITALL) != n)
                return false;
            length = 0;
            for (int i = 0; i < n; ++i)
                length = (length << 8) | more[i];
        }
        return true;
    }

    void Serve() {
        for (;;) {
            const int peer = accept(listener_, nullptr, nullptr);
            if (peer < 0)
                return;
            ++accepted;
            if (silent) {
                held_.push_back(peer); // open, unanswered, until the end
                continue;
            }
            unsigned char tag = 0;
            size_t length = 0;
            // A bind request: SEQUENCE { messageID INTEGER, [APPLICATION 0] ... }.
            std::string body;
            if (Header(peer, tag, length) && tag == 0x30 && length < 65536) {
                body.resize(length);
                if (recv(peer, body.data(), length, MSG_WAITALL) == ssize_t(length) &&
                    body.size() > 3 && body[0] == 0x02 && size_t(body[1]) + 2 < body.size() &&
                    static_cast<unsigned char>(body[2 + size_t(body[1])]) == 0x60) {
                    ++binds;
                    const std::string id = body.substr(0, 2 + size_t(body[1]));
                    const std::string reason = Reason;
                    std::string result = std::string("\x0a\x01\x31", 3) + std::string("\x04\x00", 2) +
                                         "\x04" + char(reason.size()) + reason;
                    std::string response = "\x61" + std::string(1, char(result.size())) + result;
                    std::string message = id + response;
                    message = "\x30" + std::string(1, char(message.size())) + message;
                    send(peer, message.data(), message.size(), MSG_NOSIGNAL);
                }
            }
            close(peer);
        }
    }

    int listener_ = -1;
    bool listening_ = false;
    bool published_ = false;
    std::thread server_;
    std::vector<int> held_;
};

// The status line after runs that stop before searching: it says what failed
// and what to do, while the diagnostics keep the details.
// Without the local copy, whose rows would stay on screen instead.
TEST_F(MainWindowDomainTest, StatusLineSaysWhyARunStopped) {
    const std::string base = std::getenv("FINDARO_TEST_BASE");
    settings.Write("LocalIndex=0\r\nDisplayOffice=1\r\nDNCount=1\r\nSearchDN0=OU=Staff," + base +
                   "\r\n");
    auto run = [&] {
        auto frm = MakeWindow();
        frm->ShowMainWindow();
        Parts(*frm).cboSearch->setText("smith");
        QTest::keyClick(Parts(*frm).cboSearch, Qt::Key_Return);
        EXPECT_TRUE(WaitForSearch(*frm));
        // A screen reader reads the whole line, also where the label shows it cut.
        EXPECT_EQ(
            QAccessible::queryAccessibleInterface(Parts(*frm).lblStatus)->text(QAccessible::Name),
            StatusText(*frm));
        return StatusText(*frm).toStdString();
    };

    // The ticket destroyed, as after it expired or before any logon.
    const std::string ticket = std::getenv("KRB5CCNAME");
    const std::string cache = ::testing::TempDir() + "/findaro-destroyed.cc";
    ASSERT_EQ(std::system(("cp '" + ticket.substr(ticket.find(':') + 1) + "' '" + cache + "'").c_str()), 0);
    setenv("KRB5CCNAME", ("FILE:" + cache).c_str(), 1);
    ASSERT_EQ(std::system("kdestroy -q"), 0);
    const std::string noTicket = run();
    setenv("KRB5CCNAME", ticket.c_str(), 1);
    EXPECT_EQ(noTicket, "not logged on to the domain: log on again, or run kinit");

    // A controller that refuses the logon: the server's own words.
    RefusingController refusing;
    ASSERT_TRUE(refusing.Listening());
    ASSERT_TRUE(refusing.Published()) << "could not publish the refusing controller";
    settings.Write("LocalIndex=0\r\nDomainName=" + refusing.zone + "\r\n");
    EXPECT_EQ(run(), "logon refused: " + std::string(RefusingController::Reason));
    EXPECT_GE(refusing.binds, 1);

    // A controller that takes the connection and never answers the logon: not
    // the client's bare "Timed out", as if the server had refused.
    RefusingController silent(true);
    ASSERT_TRUE(silent.Listening());
    ASSERT_TRUE(silent.Published()) << "could not publish the silent controller";
    settings.Write("LocalIndex=0\r\nDomainName=" + silent.zone + "\r\n");
    EXPECT_EQ(run(), "logon refused: the domain controller did not answer within 10 seconds");

    // An unknown domain, named.
    settings.Write("LocalIndex=0\r\nDomainName=NOSUCHDOMAIN\r\n");
    EXPECT_EQ(run(), "no domain controller found for NOSUCHDOMAIN: check DomainName");
    EXPECT_EQ(boxes.boxes.size(), 1u) << "the message box stays as it was";

    // And the run after all that still searches.
    settings.Write("LocalIndex=0\r\n");
    EXPECT_EQ(run(), "");
}

// A window whose search waits on a silent controller stays alive: Esc hides
// it, the tray shows it again, typing goes on, and a window closed meanwhile
// leaves the worker nothing to deliver to.
TEST_F(MainWindowDomainTest, EscHidesTheWindowWhileASearchWaitsOnASilentServer) {
    RefusingController silent(true);
    ASSERT_TRUE(silent.Listening());
    ASSERT_TRUE(silent.Published()) << "could not publish the silent controller";
    settings.Write("DomainName=" + silent.zone + "\r\n");
    auto frm = MakeWindow();
    frm->ShowMainWindow();
    Parts(*frm).cboSearch->setText("smith");
    QTest::keyClick(Parts(*frm).cboSearch, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return silent.accepted > 0; }, 60000));
    QCoreApplication::processEvents(); // what the worker posted before it connected
    ASSERT_TRUE(State(*frm, "Searching"));
    EXPECT_NE(QApplication::overrideCursor(), nullptr) << "busy while the search runs";

    QTest::keyClick(Parts(*frm).cboSearch, Qt::Key_Escape);
    EXPECT_FALSE(frm->isVisible());
    emit Parts(*frm).tray->activated(QSystemTrayIcon::Trigger);
    EXPECT_TRUE(frm->isVisible());
    Parts(*frm).cboSearch->clear();
    Type(Parts(*frm).cboSearch, "jones");
    EXPECT_EQ(Parts(*frm).cboSearch->text(), "jones");
    EXPECT_TRUE(State(*frm, "Searching")) << "all that while the server kept the search waiting";
    frm.reset();
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// A second Enter supersedes the first: whichever worker ends first, only the
// second text's rows, status and log lines reach the window.
TEST_F(MainWindowDomainTest, ASecondEnterSupersedesTheFirst) {
    auto frm = MakeWindow();
    frm->ShowMainWindow();
    Parts(*frm).cboSearch->setText("smith");
    QTest::keyClick(Parts(*frm).cboSearch, Qt::Key_Return);
    Parts(*frm).cboSearch->setText(QString::fromUtf8("Zoë"));
    QTest::keyClick(Parts(*frm).cboSearch, Qt::Key_Return);
    ASSERT_TRUE(WaitForSearch(*frm));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return frm->property("SearchWorkers").toInt() == 0; }, 60000));
    QCoreApplication::processEvents(); // whatever the first worker posted last
    EXPECT_EQ(Names(*Parts(*frm).lvwResults).join("|"), QString::fromUtf8("Zoë Müller"));
    EXPECT_EQ(StatusText(*frm), "Live from the directory");
    int filters = 0;
    for (const std::string& line : Diagnostics().Lines())
        if (line.find("\tFilter : ") != std::string::npos) {
            ++filters;
            EXPECT_EQ(line.find("smith"), std::string::npos) << line;
        }
    EXPECT_EQ(filters, 1);
}

// The rows on screen belong to the text in the field, and the status line
// says when there are none or when the limit cut the list. Without the local
// copy, which has tests of its own.
TEST_F(MainWindowDomainTest, TheListSaysWhatItShows) {
    const std::string base = std::getenv("FINDARO_TEST_BASE");
    settings.Write("LocalIndex=0\r\nDisplayOffice=1\r\nDNCount=1\r\nSearchDN0=OU=Staff," + base +
                   "\r\n");
    auto frm = MakeWindow();
    frm->ShowMainWindow();
    auto search = [&](const char* text) {
        Parts(*frm).cboSearch->setText(QString::fromUtf8(text));
        QTest::keyClick(Parts(*frm).cboSearch, Qt::Key_Return);
        EXPECT_TRUE(WaitForSearch(*frm));
        return std::make_pair(Parts(*frm).lvwResults->topLevelItemCount(),
                              StatusText(*frm).toStdString());
    };
    using Shown = std::pair<int, std::string>;
    EXPECT_EQ(search("smith"), Shown(3, ""));
    EXPECT_EQ(search("zzzz"), Shown(0, "No one found for \"zzzz\""));
    OptionsRec.MaxResults = 2;
    EXPECT_EQ(search("smith"), Shown(2, "First 2 shown: type more to narrow"));
    OptionsRec.MaxResults = 3; // exactly as many as there are: nothing cut
    EXPECT_EQ(search("smith"), Shown(3, ""));

    // A search that cannot bind takes the rows of the text before away.
    const std::string ticket = std::getenv("KRB5CCNAME");
    const std::string cache = ::testing::TempDir() + "/findaro-destroyed-rows.cc";
    ASSERT_EQ(
        std::system(("cp '" + ticket.substr(ticket.find(':') + 1) + "' '" + cache + "'").c_str()),
        0);
    setenv("KRB5CCNAME", ("FILE:" + cache).c_str(), 1);
    ASSERT_EQ(std::system("kdestroy -q"), 0);
    const Shown noTicket = search("jones");
    setenv("KRB5CCNAME", ticket.c_str(), 1);
    EXPECT_EQ(noTicket, Shown(0, "not logged on to the domain: log on again, or run kinit"));
}

// What the worker delivers to its window, in the order it arrives.
class TLiveRecorder : public TSearchRecorder, public ILiveSearchHost {
  public:
    // Both bases are views; the recorder answers for both.
    void SetStatus(const std::string& t) override { TSearchRecorder::SetStatus(t); }
    void SetStatusLater(const std::string& t) override { TSearchRecorder::SetStatusLater(t); }
    void ShowMessage(const std::string& t, const std::string& c, MessageIcon i) override {
        TSearchRecorder::ShowMessage(t, c, i);
    }
    void ProcessEvents() override { TSearchRecorder::ProcessEvents(); }
    void SetBusyCursor(bool busy) override { TSearchRecorder::SetBusyCursor(busy); }
    void RepaintWindow() override { TSearchRecorder::RepaintWindow(); }
    IResultsTable& ResultsTable() override { return TSearchRecorder::ResultsTable(); }
    TDiagnosticsLog& RunLog() override { return Log; }
    void LiveSearchEnded(const TSearchRunReport* report) override {
        Ended = true;
        Outcome = report ? std::optional(report->Outcome) : std::nullopt;
    }
    TDiagnosticsLog Log;
    bool Ended = false;
    std::optional<SearchOutcome> Outcome;
};

std::vector<std::string> Unstamped(const TDiagnosticsLog& log) {
    std::vector<std::string> lines;
    for (const std::string& line : log.Lines())
        lines.push_back(line.substr(line.find('\t') + 1));
    return lines;
}

// The worker's calls and log lines reach the window in the order the same
// run makes them on one thread, the box of a run that finds no server among
// them.
TEST_F(MainWindowDomainTest, TheWorkerDeliversTheCallsInTheSingleThreadedOrder) {
    for (const char* domain : {"", "NOSUCHDOMAIN"}) {
        SCOPED_TRACE(domain);
        OptionsRec = LoadSettings(ProgramSettingsPath());
        OptionsRec.DomainName = domain;
        TSearchRecorder direct;
        TDiagnosticsLog directLog;
        const SearchOutcome outcome =
            RunSearch(direct, directLog, "smith", OptionsRec, {"a note"}).Outcome;

        QObject receiver;
        TLiveRecorder live;
        live.Log.LogDiagnostic("a line of the search before");
        {
            TLiveSearch search(receiver, live);
            search.Start("smith", OptionsRec, {"a note"});
            ASSERT_TRUE(QTest::qWaitFor([&] { return live.Ended; }, 60000));
            EXPECT_FALSE(search.Running());
        }
        ASSERT_TRUE(live.Outcome.has_value());
        EXPECT_EQ(*live.Outcome, outcome);
        std::vector<std::string> expected;
        for (const std::string& call : direct.Calls)
            if (call != "ProcessEvents") // the window's thread is never held
                expected.push_back(call);
        EXPECT_EQ(live.Calls, expected);
        EXPECT_EQ(Unstamped(live.Log), Unstamped(directLog));
        EXPECT_GE(live.Rows.size(), domain[0] ? 0u : 3u);
    }
}

} // namespace
