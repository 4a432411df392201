// The window answering from its local copy of the test domain's people while
// the user types, kept fresh from the directory, and still there when the
// directory is out of reach.
#include "DomainPeers.h"
#include "config/setup_support.h"
#include "gui_test_support.h"
#include "search/Diagnostics.h"

#include <QCheckBox>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QListWidget>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>

namespace {

// The people indexes of one test, in a cache folder of its own.
class CacheScope {
  public:
    CacheScope() : before_(qgetenv("XDG_CACHE_HOME")) {
        qputenv("XDG_CACHE_HOME", dir_.path().toUtf8());
    }
    ~CacheScope() { qputenv("XDG_CACHE_HOME", before_); }
    // Every file below the folder.
    QStringList Files() const {
        QStringList files;
        QDirIterator it(dir_.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext())
            files << it.next();
        return files;
    }

  private:
    QTemporaryDir dir_;
    QByteArray before_;
};

int IndexUpdates(const TfrmMain& frm) {
    return frm.property("IndexUpdates").toInt();
}

QString IndexFile(const TfrmMain& frm) {
    return frm.property("IndexFile").toString();
}

// Until `count` updates of the index have reached the window (the bound only
// keeps a broken worker from hanging the suite).
[[nodiscard]] bool WaitForIndexUpdates(const TfrmMain& frm, int count) {
    return QTest::qWaitFor([&] { return IndexUpdates(frm) >= count; }, 120000);
}

// Replaces the field's text by typing `text`, without Enter.
void Retype(TfrmMain& frm, const QString& text) {
    Parts(frm).cboSearch->clear();
    Type(Parts(frm).cboSearch, text);
}

// The status line as it reads for the copy, its time replaced by "HH:MM".
QString CopyStatus(const TfrmMain& frm) {
    QString status = StatusText(frm);
    status.replace(
        QRegularExpression("(?<=copy of )\\d\\d:\\d\\d", QRegularExpression::CaseInsensitiveOption),
        "HH:MM");
    return status;
}

class IndexDomainTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_NE(std::getenv("FINDARO_TEST_DC"), nullptr)
            << "FINDARO_TEST_DC is not set: run inside tests/harness/with-test-domain";
        base = std::getenv("FINDARO_TEST_BASE");
    }
    // The staff and every container below it; telephone numbers searched too.
    void WriteSettings(const std::string& extra = "") {
        settings.Write("SearchTelephoneNumber=1\r\nDisplayOffice=1\r\nSearchChildren=1\r\n"
                       "DNCount=1\r\nSearchDN0=OU=Staff," +
                       base + "\r\n" + extra);
    }
    std::string base;
    SettingsScope settings;
    CacheScope cache;
    TMessageBoxAnswers boxes;
};

TEST_F(IndexDomainTest, TypingShowsThePeopleOfTheCopyWithoutEnter) {
    WriteSettings();
    auto frm = MakeWindow();
    frm->ShowMainWindow();
    ASSERT_TRUE(WaitForIndexUpdates(*frm, 1));
    const QFileInfo file(IndexFile(*frm));
    ASSERT_TRUE(file.exists()) << IndexFile(*frm).toStdString();
    EXPECT_EQ(file.permissions() &
                  (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
              QFile::Permissions());

    struct Case {
        const char* typed;
        const char* names; // sorted
        const char* status;
    };
    const Case cases[] = {
        {"smi", "Adam Smithers|Jane Smith|Smith, John", "Copy of HH:MM"},
        {"john smith", "Smith, John", "Copy of HH:MM"}, // the words in either order
        {"muller", "Zoë Müller", "Copy of HH:MM"},      // without the accent
        {"3456", "Zoë Müller", "Copy of HH:MM"},        // from the middle of +49 30 1234567
        {"sam", "", "No one found for \"sam\" in the copy of HH:MM"}, // CN=Users is not searched
        {"", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        Retype(*frm, QString::fromUtf8(c.typed));
        EXPECT_FALSE(State(*frm, "Searching")) << "typing alone asks the directory nothing";
        EXPECT_EQ(Names(*Parts(*frm).lvwResults).join("|"), QString::fromUtf8(c.names));
        EXPECT_EQ(CopyStatus(*frm), QString::fromUtf8(c.status));
    }
    // The copy's columns are the configured ones, filled as the directory's rows are.
    Retype(*frm, "zoe");
    ASSERT_EQ(Parts(*frm).lvwResults->topLevelItemCount(), 1);
    const QTreeWidgetItem* row = Parts(*frm).lvwResults->topLevelItem(0);
    EXPECT_EQ(row->text(1), "+49 30 1234567");
    EXPECT_EQ(row->text(2), "Berlin 2.14");
    EXPECT_EQ(row->text(3), "Sales");

    // Enter: the directory's rows replace the copy's.
    Retype(*frm, "smith");
    QTest::keyClick(Parts(*frm).cboSearch, Qt::Key_Return);
    ASSERT_TRUE(WaitForSearch(*frm));
    EXPECT_EQ(Names(*Parts(*frm).lvwResults).join("|"), "Adam Smithers|Jane Smith|Smith, John");
    EXPECT_EQ(StatusText(*frm), "Live from the directory");
}

// Removes the person at the end, however the test ends, so that the
// domain's counts stay as other tests expect them.
class DirectoryPerson {
  public:
    explicit DirectoryPerson(std::string account) : account_(std::move(account)) {}
    ~DirectoryPerson() { SambaTool("user delete " + account_); }
    const std::string& Account() const { return account_; }

  private:
    std::string account_;
};

TEST_F(IndexDomainTest, TheCopyFollowsPeopleAddedAndDeletedInTheDirectory) {
    WriteSettings();
    qputenv("FINDARO_TEST_INDEX_REFRESH_SECONDS", "1");
    auto frm = MakeWindow();
    qunsetenv("FINDARO_TEST_INDEX_REFRESH_SECONDS");
    frm->ShowMainWindow();
    ASSERT_TRUE(WaitForIndexUpdates(*frm, 1));
    Retype(*frm, "newcombe");
    ASSERT_EQ(Parts(*frm).lvwResults->topLevelItemCount(), 0);

    DirectoryPerson person("qnewcombe");
    ASSERT_TRUE(SambaTool("user create " + person.Account() +
                          " 'Index-Pa55word!' --given-name=Quentin --surname=Newcombe "
                          "--userou=OU=Sales,OU=Staff"))
        << "samba-tool could not add the person";
    // The list follows the copy by itself: the field's text is not typed again.
    const int added = IndexUpdates(*frm);
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return Parts(*frm).lvwResults->topLevelItemCount() == 1; }, 60000));
    EXPECT_EQ(Names(*Parts(*frm).lvwResults).join("|"), "Quentin Newcombe");
    EXPECT_LE(IndexUpdates(*frm) - added, 2) << "more than one refresh after the one running";

    // A deletion is no change an ordinary user can see: the reconciliation of
    // a day later finds the person gone.
    ASSERT_TRUE(SambaTool("user delete " + person.Account()));
    // A refresh after the deletion leaves the person in the copy.
    ASSERT_TRUE(WaitForIndexUpdates(*frm, IndexUpdates(*frm) + 2));
    EXPECT_EQ(Parts(*frm).lvwResults->topLevelItemCount(), 1);
    frm->UpdateIndexNowForTests(24 * 60 * 60 + 60);
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return Parts(*frm).lvwResults->topLevelItemCount() == 0; }, 60000));
    EXPECT_EQ(CopyStatus(*frm), "No one found for \"newcombe\" in the copy of HH:MM");
}

// HideDisabled leaves a disabled account out of the copy's answers and out
// of the live search.
TEST_F(IndexDomainTest, HideDisabledLeavesDisabledAccountsOut) {
    WriteSettings("HideDisabled=1\r\n");
    qputenv("FINDARO_TEST_INDEX_REFRESH_SECONDS", "1");
    auto frm = MakeWindow();
    qunsetenv("FINDARO_TEST_INDEX_REFRESH_SECONDS");
    frm->ShowMainWindow();
    ASSERT_TRUE(WaitForIndexUpdates(*frm, 1));
    DirectoryPerson person("odisabled");
    ASSERT_TRUE(SambaTool("user create " + person.Account() +
                          " 'Index-Pa55word!' --given-name=Olive --surname=Disabledson "
                          "--userou=OU=Sales,OU=Staff"))
        << "samba-tool could not add the person";
    Retype(*frm, "disabledson");
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return Parts(*frm).lvwResults->topLevelItemCount() == 1; }, 60000))
        << "an enabled account is shown";
    QTest::keyClick(Parts(*frm).cboSearch, Qt::Key_Return);
    ASSERT_TRUE(WaitForSearch(*frm));
    EXPECT_EQ(Parts(*frm).lvwResults->topLevelItemCount(), 1);

    ASSERT_TRUE(SambaTool("user disable " + person.Account()));
    Retype(*frm, "disabledson");
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return Parts(*frm).lvwResults->topLevelItemCount() == 0; }, 60000));
    QTest::keyClick(Parts(*frm).cboSearch, Qt::Key_Return);
    ASSERT_TRUE(WaitForSearch(*frm));
    EXPECT_EQ(Parts(*frm).lvwResults->topLevelItemCount(), 0);
    EXPECT_EQ(StatusText(*frm), "No one found for \"disabledson\"");
}

TEST_F(IndexDomainTest, OutOfReachOfTheDirectoryTheCopyStillAnswersAndStays) {
    WriteSettings();
    auto frm = MakeWindow();
    frm->ShowMainWindow();
    ASSERT_TRUE(WaitForIndexUpdates(*frm, 1));

    struct Case {
        const char* name;
        std::function<std::function<void()>()> cut; // returns how to mend it
        QString why;
    };
    const std::string ticket = std::getenv("KRB5CCNAME");
    const Case cases[] = {
        {"no ticket",
         [&]() -> std::function<void()> {
             const std::string cache = ::testing::TempDir() + "/findaro-index-destroyed.cc";
             EXPECT_EQ(
                 std::system(
                     ("cp '" + ticket.substr(ticket.find(':') + 1) + "' '" + cache + "'").c_str()),
                 0);
             setenv("KRB5CCNAME", ("FILE:" + cache).c_str(), 1);
             EXPECT_EQ(std::system("kdestroy -q"), 0);
             // As at a ticket's expiry, the controller ends the connections
             // bound with it, the copy's kept one too.
             EXPECT_TRUE(EndControllerConnections());
             return [&] { setenv("KRB5CCNAME", ticket.c_str(), 1); };
         },
         "not logged on to the domain: log on again, or run kinit"},
        {"network down",
         []() -> std::function<void()> {
             auto down = std::make_shared<NetworkDown>();
             EXPECT_TRUE(down->Down()) << "could not take the network down";
             return [down]() mutable { down.reset(); };
         },
         // named as the resolver knows it, without asking the network
         "no domain controller found for " + QString::fromUtf8(std::getenv("FINDARO_TEST_DOMAIN")) +
             ": check the DNS settings"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::function<void()> mend = c.cut();
        Retype(*frm, "smi");
        EXPECT_EQ(Names(*Parts(*frm).lvwResults).join("|"), "Adam Smithers|Jane Smith|Smith, John");
        QTest::keyClick(Parts(*frm).cboSearch, Qt::Key_Return);
        const bool ended = WaitForSearch(*frm);
        const QString status = CopyStatus(*frm);
        const QString names = Names(*Parts(*frm).lvwResults).join("|");
        // The copy's own update fails too: logged with its reason, the copy whole.
        const int before = IndexUpdates(*frm);
        frm->UpdateIndexNowForTests(0);
        const bool updated = WaitForIndexUpdates(*frm, before + 1);
        const auto& lines = Diagnostics().Lines();
        const bool logged = std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
            return line.find("\tError Updating the Local Copy : ") != std::string::npos;
        });
        Retype(*frm, "smi");
        const QString namesAfterUpdate = Names(*Parts(*frm).lvwResults).join("|");
        mend();
        ASSERT_TRUE(ended);
        EXPECT_EQ(names, "Adam Smithers|Jane Smith|Smith, John");
        EXPECT_TRUE(status.startsWith("Copy of HH:MM shown: ")) << status.toStdString();
        EXPECT_TRUE(status.endsWith(c.why)) << status.toStdString();
        ASSERT_TRUE(updated);
        EXPECT_TRUE(logged);
        EXPECT_EQ(namesAfterUpdate, "Adam Smithers|Jane Smith|Smith, John");
    }
    // The message box of a search that finds no controller stays as it was.
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].text, "No LDAP Server for this domain could be found");
}

TEST_F(IndexDomainTest, WithoutTheLocalCopyNoFileIsWrittenAndTypingShowsNothing) {
    WriteSettings("LocalIndex=0\r\n");
    auto frm = MakeWindow();
    frm->ShowMainWindow();
    Retype(*frm, "smith");
    EXPECT_EQ(Parts(*frm).lvwResults->topLevelItemCount(), 0);
    EXPECT_EQ(StatusText(*frm), "");
    // Enter searches as ever; long enough for any worker to have written.
    QTest::keyClick(Parts(*frm).cboSearch, Qt::Key_Return);
    ASSERT_TRUE(WaitForSearch(*frm));
    EXPECT_EQ(Parts(*frm).lvwResults->topLevelItemCount(), 3);
    EXPECT_EQ(StatusText(*frm), "");
    EXPECT_EQ(IndexUpdates(*frm), 0);
    EXPECT_EQ(IndexFile(*frm), "");
    EXPECT_EQ(cache.Files(), QStringList());
}

// The configuration dialog's OK: other containers are another copy, and
// switching the copy off takes its rows away.
TEST_F(IndexDomainTest, AChangeOfContainersStartsANewCopy) {
    WriteSettings();
    auto frm = MakeWindow();
    frm->ShowMainWindow();
    ASSERT_TRUE(WaitForIndexUpdates(*frm, 1));
    const QString staffOnly = IndexFile(*frm);
    Retype(*frm, "sam");
    EXPECT_EQ(Parts(*frm).lvwResults->topLevelItemCount(), 0);

    TfrmSetup& dlg = *SetupOf(*frm);
    ASSERT_TRUE(WhileShown(*frm, [&] {
        Part<QListWidget>(dlg, "lstContainers")
            ->addItem(QString::fromStdString("CN=Users," + base));
        ClickOK(dlg);
    })) << "the configuration dialog did not open";
    ASSERT_TRUE(WaitForIndexUpdates(*frm, 2));
    EXPECT_NE(IndexFile(*frm), "");
    EXPECT_NE(IndexFile(*frm), staffOnly);
    Retype(*frm, "sam");
    EXPECT_EQ(Names(*Parts(*frm).lvwResults).join("|"), "Sam Smith");

    ASSERT_TRUE(WhileShown(*frm, [&] {
        Part<QCheckBox>(dlg, "chkLocalIndex")->click();
        ClickOK(dlg);
    })) << "the configuration dialog did not open";
    EXPECT_EQ(OptionsRec.LocalIndex, 0);
    EXPECT_EQ(IndexFile(*frm), "");
    EXPECT_EQ(Parts(*frm).lvwResults->topLevelItemCount(), 0);
    Retype(*frm, "smith");
    EXPECT_EQ(Parts(*frm).lvwResults->topLevelItemCount(), 0);
}

} // namespace
