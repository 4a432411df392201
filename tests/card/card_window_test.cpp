// The person card opened from the real window over the test domain: from a
// row with Enter, a double click and the menu; its fields, links, copies and
// saved vCard.
#include "DomainPeers.h"
#include "card/CardRead.h"
#include "card/VCardWriter.h"
#include "card/fcard.h"
#include "mainwindow/gui_test_support.h"
#include "widgets/Utf8Text.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QClipboard>
#include <QDesktopServices>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMimeData>
#include <QProcess>
#include <QPushButton>
#include <QTreeWidgetItem>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

// Receives the addresses the program opens, as the desktop's handlers would.
class AddressRecorder : public QObject {
    Q_OBJECT
  public:
    AddressRecorder() {
        for (const char* scheme : {"tel", "mailto", "sip"})
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), this, "open");
    }
    ~AddressRecorder() override {
        for (const char* scheme : {"tel", "mailto", "sip"})
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    }
    QList<QUrl> opened;
  public slots:
    void open(const QUrl& url) { opened << url; }
};

QList<TfrmCard*> Cards(const TfrmMain& frm) {
    return frm.findChildren<TfrmCard*>(QString(), Qt::FindDirectChildrenOnly);
}

bool Reading(const TfrmCard& card) {
    return card.property("Reading").toBool();
}

// The card's read has reached it (the bound only keeps a broken read from
// hanging the suite).
bool WaitForRead(const TfrmCard& card) {
    return QTest::qWaitFor([&] { return !Reading(card); }, 60000);
}

// The accessible names of the card's parts of one kind, in the order shown.
template <typename T> QStringList Names(const TfrmCard& card, const QString& objectName = {}) {
    QStringList names;
    for (T* part : card.findChildren<T*>(objectName))
        if (part->isVisibleTo(&card) && !part->accessibleName().isEmpty())
            names << part->accessibleName();
    return names;
}

template <typename T> T* Named(const TfrmCard& card, const QString& accessibleName) {
    for (T* part : card.findChildren<T*>())
        if (part->accessibleName() == accessibleName)
            return part;
    throw std::logic_error("no part named " + accessibleName.toStdString());
}

// Opens the list's menu at the current cell with Shift+F10, and returns its
// items' texts; `pick`, when not empty, is triggered.
QStringList KeyboardMenu(TResultsList& list, const QString& pick = {}) {
    QStringList texts;
    QTimer::singleShot(0, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu)
            return;
        QAction* picked = nullptr;
        for (QAction* a : menu->actions()) {
            texts << a->text();
            if (a->text() == pick)
                picked = a;
        }
        menu->close();
        if (picked)
            picked->trigger();
    });
    QTest::keyClick(&list, Qt::Key_F10, Qt::ShiftModifier);
    return texts;
}

// The fields of a vCard as Python's vobject reads them: one "NAME value"
// line each.
QString ReadBack(const QString& path) {
    const char* const script = R"PY(
import sys, vobject
card = vobject.readOne(open(sys.argv[1], encoding="utf-8", newline="").read())
print("FN", card.fn.value)
print("N", card.n.value.family, card.n.value.given)
for p in card.contents.get("title", []): print("TITLE", p.value)
for p in card.contents.get("tel", []): print("TEL", ",".join(p.params.get("TYPE", [])), p.value)
for p in card.contents.get("email", []): print("EMAIL", p.value)
)PY";
    QProcess python;
    // Debian's interpreter, which the package python3-vobject is for.
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"), QString::fromUtf8(script), path});
    if (!python.waitForFinished(30000) || python.exitCode() != 0)
        return QStringLiteral("python3 failed: ") +
               QString::fromUtf8(python.readAllStandardError());
    return QString::fromUtf8(python.readAllStandardOutput());
}

class CardWindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_NE(std::getenv("FINDARO_TEST_DC"), nullptr)
            << "FINDARO_TEST_DC is not set: run inside tests/harness/with-test-domain";
        base = std::getenv("FINDARO_TEST_BASE");
        settings.Write("DisplayOffice=1\r\nSearchChildren=1\r\nDNCount=1\r\nSearchDN0=OU=Staff," +
                       base + "\r\n");
        frm = MakeWindow();
        frm->ShowMainWindow();
    }

    // Searches for `text` and makes the row named `name` the list's current
    // one, with the keyboard focus in the list.
    QTreeWidgetItem* Find(const QString& text, const QString& name) {
        Parts(*frm).cboSearch->setText(text);
        QTest::keyClick(Parts(*frm).cboSearch, Qt::Key_Return);
        if (!WaitForSearch(*frm))
            return nullptr;
        TResultsList& list = *Parts(*frm).lvwResults;
        for (int r = 0; r < list.topLevelItemCount(); ++r)
            if (list.topLevelItem(r)->text(0) == name) {
                list.setFocus();
                list.setCurrentItem(list.topLevelItem(r), 0);
                return list.topLevelItem(r);
            }
        return nullptr;
    }

    std::string base;
    SettingsScope settings;
    TMessageBoxAnswers boxes;
    std::unique_ptr<TfrmMain> frm;
};

TEST_F(CardWindowTest, EnterOnARowShowsTheRowAtOnceThenEveryFieldOfTheDirectory) {
    ASSERT_TRUE(Find("smith", "Jane Smith"));
    TResultsList& list = *Parts(*frm).lvwResults;
    QTest::keyClick(&list, Qt::Key_Return);
    EXPECT_FALSE(State(*frm, "Searching")) << "Enter on a row opens its card, it does not search";
    ASSERT_EQ(Cards(*frm).size(), 1);
    TfrmCard& card = *Cards(*frm).front();
    EXPECT_TRUE(card.isVisible());
    // Beside the pop-up, wholly on its screen, bottoms level where there is room.
    const QRect work = frm->screen()->availableGeometry();
    EXPECT_TRUE(work.contains(card.frameGeometry()))
        << "card off the work area " << card.frameGeometry().x() << "," << card.frameGeometry().y()
        << " " << card.frameGeometry().width() << "x" << card.frameGeometry().height() << " in "
        << work.width() << "x" << work.height() << " frm " << frm->frameGeometry().x() << ","
        << frm->frameGeometry().y();
    EXPECT_EQ(card.screen(), frm->screen());

    // The first paint is the row's: its name, number and office.
    EXPECT_EQ(card.Card().DN, "CN=Jane Smith,OU=Engineering,OU=Staff," + base);
    EXPECT_EQ(Part<QLabel>(card, "lblName")->text(), "Jane Smith");
    EXPECT_TRUE(Reading(card));
    EXPECT_EQ(Names<QLabel>(card, "valPhone"), QStringList{"Telephone +1 555 0101"});
    EXPECT_EQ(Names<QLabel>(card, "valOffice"), QStringList{"Office Boston 4.01"});

    ASSERT_TRUE(WaitForRead(card));
    EXPECT_EQ(Part<QLabel>(card, "lblState")->text(), "");
    EXPECT_EQ(Names<QLabel>(card, "valTitle"), QStringList{"Title Lead Engineer"});
    EXPECT_EQ(Names<QLabel>(card, "valMail"), QStringList{"E-mail jane.smith@corp.example.test"});
    EXPECT_EQ(Names<QLabel>(card, "valAccount"), QStringList{"Account jasmith"});
    EXPECT_EQ(Names<QLabel>(card, "valDescription"), QStringList{"Description Senior engineer"});
    const QStringList phones = Names<QLabel>(card, "valPhone");
    for (const char* phone : {"Telephone +1 555 0101", "Telephone +1 555 0102",
                              "Telephone +1 555 0103", "Mobile +1 555 0111", "Fax +1 555 0121",
                              "IP phone 7101", "Home +1 555 0131", "Pager +1 555 0141"})
        EXPECT_TRUE(phones.contains(QString::fromUtf8(phone)))
            << phone << " in " << phones.join('|').toStdString();

    // Every number but the fax has Call, every value Copy; the names carry
    // the value.
    const QStringList buttons = Names<QToolButton>(card);
    EXPECT_TRUE(buttons.contains("Call Mobile +1 555 0111"));
    EXPECT_TRUE(buttons.contains("Copy Mobile +1 555 0111"));
    EXPECT_TRUE(buttons.contains("Copy Fax +1 555 0121"));
    EXPECT_FALSE(buttons.contains("Call Fax +1 555 0121"));
    EXPECT_TRUE(buttons.contains("Mail E-mail jane.smith@corp.example.test"));

    AddressRecorder desktop;
    Named<QToolButton>(card, "Call Mobile +1 555 0111")->click();
    Named<QToolButton>(card, "Mail E-mail jane.smith@corp.example.test")->click();
    EXPECT_EQ(desktop.opened,
              QList<QUrl>({QUrl("tel:+15550111"), QUrl("mailto:jane.smith@corp.example.test")}));
    Named<QToolButton>(card, "Copy Mobile +1 555 0111")->click();
    EXPECT_EQ(QApplication::clipboard()->text(), "+1 555 0111");
    Part<QPushButton>(card, "cmdCopyAll")->click();
    const QString all = QApplication::clipboard()->text();
    EXPECT_TRUE(all.startsWith("Name: Jane Smith\nTitle: Lead Engineer\n")) << all.toStdString();
    EXPECT_TRUE(all.contains("\nMobile: +1 555 0111\n")) << all.toStdString();

    // The photo, here the initials, is described by the person's name.
    EXPECT_EQ(Part<QLabel>(card, "imgPhoto")->accessibleDescription(), "Jane Smith");
    EXPECT_FALSE(Part<QLabel>(card, "imgPhoto")->property("ShowsPhoto").toBool());

    // Enter in the search field still searches, with the card open.
    frm->ShowMainWindow();
    QTest::keyClick(Parts(*frm).cboSearch, Qt::Key_Return);
    EXPECT_TRUE(WaitForSearch(*frm));
    EXPECT_EQ(Cards(*frm).size(), 1);

    // Esc closes the card.
    card.activateWindow();
    QTest::keyClick(&card, Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([&] { return Cards(*frm).isEmpty(); }, 5000));
}

TEST_F(CardWindowTest, DoubleClickOpensACardButOnANumberCallsAndSeveralCardsStayOpen) {
    settings.Write(
        "DisplayTelephoneNumber=1\r\nSearchChildren=1\r\nDNCount=1\r\nSearchDN0=OU=Staff," + base +
        "\r\n");
    frm = MakeWindow();
    frm->ShowMainWindow();
    QTreeWidgetItem* jane = Find("smith", "Jane Smith");
    ASSERT_TRUE(jane);
    TResultsList& list = *Parts(*frm).lvwResults;
    AddressRecorder desktop;
    const auto cell = [&](QTreeWidgetItem* row, int column) {
        return list.visualRect(list.indexFromItem(row, column)).center();
    };
    DoubleClick(list.viewport(), cell(jane, 1));
    EXPECT_EQ(desktop.opened, QList<QUrl>{QUrl("tel:+15550101")});
    EXPECT_TRUE(Cards(*frm).isEmpty());

    DoubleClick(list.viewport(), cell(jane, 0));
    ASSERT_EQ(Cards(*frm).size(), 1);
    QTreeWidgetItem* zoe = nullptr;
    for (int r = 0; r < list.topLevelItemCount(); ++r)
        if (list.topLevelItem(r)->text(0) == "Adam Smithers")
            zoe = list.topLevelItem(r);
    ASSERT_TRUE(zoe);
    DoubleClick(list.viewport(), cell(zoe, 0));
    ASSERT_EQ(Cards(*frm).size(), 2);
    QStringList names;
    for (TfrmCard* card : Cards(*frm)) {
        ASSERT_TRUE(WaitForRead(*card));
        names << FromUtf8(card->Card().DisplayName);
        EXPECT_TRUE(card->isVisible());
    }
    names.sort();
    EXPECT_EQ(names.join('|'), "Adam Smithers|Jane Smith");
}

TEST_F(CardWindowTest, LeftRightAndShiftF10CallAndCopyANumberAndOpenTheCardWithoutAMouse) {
    settings.Write("DisplayDepartment=0\r\nSearchChildren=1\r\nDNCount=1\r\nSearchDN0=OU=Staff," +
                   base + "\r\n");
    frm = MakeWindow();
    frm->ShowMainWindow();
    ASSERT_TRUE(Find("smith", "Jane Smith"));
    TResultsList& list = *Parts(*frm).lvwResults;
    AddressRecorder desktop;

    QTest::keyClick(&list, Qt::Key_Right);
    EXPECT_EQ(list.currentColumn(), 1);
    QTest::keyClick(&list, Qt::Key_Right); // the last cell stays the current one
    EXPECT_EQ(list.currentColumn(), 1);
    EXPECT_EQ(list.currentItem()->text(0), "Jane Smith");
    EXPECT_EQ(KeyboardMenu(list, "Call +1 555 0101").join('|'),
              "Copy +1 555 0101|Copy Row|Call +1 555 0101|Card");
    EXPECT_EQ(desktop.opened, QList<QUrl>{QUrl("tel:+15550101")});
    KeyboardMenu(list, "Copy +1 555 0101");
    EXPECT_EQ(QApplication::clipboard()->text(), "+1 555 0101");

    QTest::keyClick(&list, Qt::Key_Left);
    EXPECT_EQ(list.currentColumn(), 0);
    EXPECT_EQ(KeyboardMenu(list, "Card").join('|'), "Copy Jane Smith|Copy Row|Card");
    ASSERT_EQ(Cards(*frm).size(), 1);
    EXPECT_EQ(Cards(*frm).front()->Card().DisplayName, "Jane Smith");
}

TEST_F(CardWindowTest, CopyAsVCardReadsBackAndSaveVCardWritesIt) {
    ASSERT_TRUE(Find("smith", "Jane Smith"));
    TfrmCard* card = frm->OpenCard(*Parts(*frm).lvwResults->currentItem());
    ASSERT_TRUE(WaitForRead(*card));

    QApplication::clipboard()->clear();
    Part<QPushButton>(*card, "cmdCopyVCard")->click();
    const QMimeData* copied = QApplication::clipboard()->mimeData();
    ASSERT_TRUE(copied);
    EXPECT_EQ(copied->data("text/vcard"), copied->text().toUtf8());
    QTemporaryDir folder;
    const QString copiedPath = folder.filePath("copied.vcf");
    {
        QFile file(copiedPath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(copied->text().toUtf8());
    }
    const QString read = ReadBack(copiedPath);
    EXPECT_TRUE(read.startsWith("FN Jane Smith\nN Smith Jane\nTITLE Lead Engineer\n"))
        << read.toStdString();
    EXPECT_TRUE(read.contains("TEL cell tel:+1-555-0111\n")) << read.toStdString();
    EXPECT_TRUE(read.contains("EMAIL jane.smith@corp.example.test\n")) << read.toStdString();

    // Save vCard... through its dialog, answered as a user would.
    const auto save = [&](const QString& path) {
        // Answered once it is up: on a busy machine the first turn of its
        // event loop may come before the dialog is the active modal window.
        QTimer answer;
        int looks = 0;
        QObject::connect(&answer, &QTimer::timeout, [&answer, &looks, path] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!dialog || dialog->objectName() != "dlgSaveVCard") {
                if (++looks > 1000) // never came: the click's own failure shows below
                    answer.stop();
                return;
            }
            answer.stop();
            dialog->selectFile(path);
            static_cast<QDialog*>(dialog)->accept();
        });
        answer.start(10);
        Part<QPushButton>(*card, "cmdSaveVCard")->click();
        answer.stop();
    };
    const QString savedPath = folder.filePath("Jane Smith.vcf");
    save(savedPath);
    QFile saved(savedPath);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly)) << "no file saved";
    EXPECT_EQ(saved.readAll().toStdString(), WriteVCard(card->Card()));
    EXPECT_TRUE(boxes.boxes.empty());
}

// Save vCard... past its dialog: a vCard that cannot be written is a box
// that says where and why and leaves nothing behind; one saved over an older
// file replaces it whole.
TEST_F(CardWindowTest, ASaveThatFailsSaysWhereAndWhyAndLeavesNoFile) {
    ASSERT_TRUE(Find("smith", "Jane Smith"));
    TfrmCard* card = frm->OpenCard(*Parts(*frm).lvwResults->currentItem());
    ASSERT_TRUE(WaitForRead(*card));
    QTemporaryDir folder;
    const QString kept = folder.filePath("kept.vcf");
    {
        QFile file(kept);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("an older card");
    }
    QDir(folder.path()).mkdir("a folder");
    const QString cases[] = {folder.filePath("no such folder/Jane Smith.vcf"),
                             folder.filePath("a folder")};
    for (const QString& path : cases) {
        SCOPED_TRACE(path.toStdString());
        boxes.boxes.clear();
        EXPECT_FALSE(card->SaveVCardTo(path));
        ASSERT_EQ(boxes.boxes.size(), 1u);
        const TShownBox& box = boxes.boxes.front();
        EXPECT_EQ(box.objectName, "boxSaveVCardFailed");
        EXPECT_EQ(box.caption, "Findaro");
        EXPECT_EQ(box.icon, QMessageBox::Critical);
        EXPECT_EQ(box.owner, card);
        EXPECT_TRUE(box.text.startsWith("Cannot save the vCard to " + path + ": "))
            << box.text.toStdString();
        EXPECT_GT(box.text.size(), ("Cannot save the vCard to " + path + ": .").size())
            << "the reason is given";
        EXPECT_NE(Part<QLabel>(*card, "lblState")->text(), "Saved as " + path + ".");
    }
    EXPECT_FALSE(QFileInfo::exists(folder.filePath("no such folder")));
    EXPECT_TRUE(QFileInfo(folder.filePath("a folder")).isDir());

    // Over an older file: replaced whole.
    boxes.boxes.clear();
    EXPECT_TRUE(card->SaveVCardTo(kept));
    EXPECT_TRUE(boxes.boxes.empty());
    EXPECT_EQ(Part<QLabel>(*card, "lblState")->text(), "Saved as " + kept + ".");
    QFile saved(kept);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll().toStdString(), WriteVCard(card->Card()));
}

// A read that finds nobody keeps what the card had and says why.
TEST_F(CardWindowTest, AFailedReadKeepsWhatWasShownAndSaysWhy) {
    TPersonCard known;
    known.DN = "CN=Nobody Here,OU=Staff," + base;
    known.DisplayName = "Nobody Here";
    known.Initials = "NH";
    TfrmCard card(OptionsRec, ReadPersonCard);
    card.ShowPerson(known);
    card.show();
    ASSERT_TRUE(Reading(card));
    ASSERT_TRUE(WaitForRead(card));
    EXPECT_EQ(Part<QLabel>(card, "lblName")->text(), "Nobody Here");
    EXPECT_TRUE(Part<QLabel>(card, "lblState")->text().startsWith("Could not read the directory: "))
        << Part<QLabel>(card, "lblState")->text().toStdString();
}

// The people of OU=Cards: a manager, her manager and her reports.
class CardPeopleTest : public CardWindowTest {
  protected:
    void SetUp() override {
        CardWindowTest::SetUp();
        settings.Write("DisplayTelephoneNumber=1\r\nDNCount=1\r\nSearchDN0=OU=Cards," + base +
                       "\r\n");
        frm = MakeWindow();
        frm->ShowMainWindow();
    }

    // A card of its own for the person at `cn` in OU=Cards, read.
    std::unique_ptr<TfrmCard> Read(const std::string& cn) {
        TPersonCard known;
        known.DN = "CN=" + cn + ",OU=Cards," + base;
        auto card = std::make_unique<TfrmCard>(OptionsRec, ReadPersonCard);
        card->ShowPerson(known);
        card->show();
        return WaitForRead(*card) ? std::move(card) : nullptr;
    }
};

TEST_F(CardPeopleTest, ManagerAndReportsAreLinksThatOpenTheirCardsWithBackAndForward) {
    ASSERT_TRUE(Find("Orla", "Orla Quennell"));
    QTest::keyClick(Parts(*frm).lvwResults, Qt::Key_Return);
    ASSERT_EQ(Cards(*frm).size(), 1);
    TfrmCard& card = *Cards(*frm).front();
    ASSERT_TRUE(WaitForRead(card));
    EXPECT_EQ(Names<QToolButton>(card, "lnkManager"),
              QStringList{"Manager Oriel Vance, Director of Science"});
    EXPECT_EQ(
        Names<QToolButton>(card, "lnkReport"),
        QStringList({"Direct report Greer Halloway", "Direct report Hugo Pennick, Lab Technician",
                     "Direct report Ilse Brandvold, Lab Manager",
                     "Direct report Petra Lindqvar, Principal Scientist",
                     "Direct report Tomasz Vranek, Research Engineer"}));
    EXPECT_FALSE(Part<QToolButton>(card, "cmdBack")->isEnabled());

    // Tab reaches every link and button, and a screen reader hears the
    // value with each.
    card.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&card));
    QStringList reached;
    for (int i = 0; i < 60; ++i) {
        QWidget* focus = QApplication::focusWidget();
        if (focus && (qobject_cast<QAbstractButton*>(focus)))
            reached << QAccessible::queryAccessibleInterface(focus)->text(QAccessible::Name);
        QTest::keyClick(focus ? focus : &card, Qt::Key_Tab);
    }
    for (QAbstractButton* button : card.findChildren<QAbstractButton*>()) {
        if (!button->isVisible() || !button->isEnabled())
            continue;
        const QString name =
            button->accessibleName().isEmpty() ? button->text() : button->accessibleName();
        EXPECT_TRUE(reached.contains(name)) << name.toStdString();
    }
    EXPECT_TRUE(reached.contains("Direct report Petra Lindqvar, Principal Scientist"));
    EXPECT_TRUE(reached.contains("Call Telephone +44 20 7946 0100"));

    // A report opens in the same window: her name and title at once, the
    // rest once read.
    Named<QToolButton>(card, "Direct report Petra Lindqvar, Principal Scientist")->click();
    EXPECT_EQ(Part<QLabel>(card, "lblName")->text(), "Petra Lindqvar");
    EXPECT_EQ(Names<QLabel>(card, "valTitle"), QStringList{"Title Principal Scientist"});
    ASSERT_TRUE(WaitForRead(card));
    EXPECT_EQ(Cards(*frm).size(), 1);
    EXPECT_TRUE(Part<QLabel>(card, "imgPhoto")->property("ShowsPhoto").toBool());
    EXPECT_EQ(Part<QLabel>(card, "imgPhoto")->accessibleDescription(), "Petra Lindqvar");
    EXPECT_EQ(Names<QLabel>(card, "valSip"), QStringList{"SIP petra.lindqvar@corp.example.test"});
    EXPECT_EQ(Names<QLabel>(card, "valMail"),
              QStringList({"E-mail petra.lindqvar@corp.example.test",
                           "E-mail p.lindqvar@corp.example.test",
                           "E-mail research-lead@corp.example.test"}));
    EXPECT_EQ(Names<QLabel>(card, "valCity"), QStringList{"City BS1 4DJ Bristol, Avon"});
    EXPECT_EQ(Names<QLabel>(card, "valCountry"), QStringList{"Country United Kingdom"});
    EXPECT_EQ(Names<QToolButton>(card, "lnkManager"),
              QStringList{"Manager Orla Quennell, Head of Research"});
    AddressRecorder desktop;
    Named<QToolButton>(card, "Chat/Call SIP petra.lindqvar@corp.example.test")->click();
    EXPECT_EQ(desktop.opened, QList<QUrl>{QUrl("sip:petra.lindqvar@corp.example.test")});

    // Back shows Orla as read, without a new read; Forward Petra again.
    Part<QToolButton>(card, "cmdBack")->click();
    EXPECT_EQ(Part<QLabel>(card, "lblName")->text(), "Orla Quennell");
    EXPECT_FALSE(Reading(card));
    EXPECT_EQ(Names<QToolButton>(card, "lnkReport").size(), 5);
    EXPECT_TRUE(Part<QToolButton>(card, "cmdForward")->isEnabled());
    Part<QToolButton>(card, "cmdForward")->click();
    EXPECT_EQ(Part<QLabel>(card, "lblName")->text(), "Petra Lindqvar");
    EXPECT_EQ(Names<QLabel>(card, "valSip").size(), 1);

    // Up the line: Orla's manager; Forward's pages go with a new link.
    Part<QToolButton>(card, "cmdBack")->click();
    Named<QToolButton>(card, "Manager Oriel Vance, Director of Science")->click();
    ASSERT_TRUE(WaitForRead(card));
    EXPECT_EQ(Part<QLabel>(card, "lblName")->text(), "Oriel Vance");
    EXPECT_FALSE(Part<QToolButton>(card, "cmdForward")->isEnabled());
    EXPECT_EQ(Names<QToolButton>(card, "lnkReport"),
              QStringList{"Direct report Orla Quennell, Head of Research"});
}

// With the local copy, Enter on a row shows at once every field the copy
// holds and the photo kept from an earlier card, before the directory
// answers; out of reach of the directory the card stays so and says why.
TEST_F(CardPeopleTest, WithTheCopyTheCardOpensFilledAlsoOutOfReachOfTheDirectory) {
    // Enter on Petra's row as the copy answers her name, typed.
    const auto open = [](TfrmMain& window) -> TfrmCard* {
        if (!QTest::qWaitFor([&] { return window.property("IndexUpdates").toInt() >= 1; }, 120000))
            return nullptr;
        window.ShowMainWindow();
        Parts(window).cboSearch->clear();
        Type(Parts(window).cboSearch, "petra");
        TResultsList& list = *Parts(window).lvwResults;
        if (list.topLevelItemCount() != 1)
            return nullptr;
        list.setFocus();
        list.setCurrentItem(list.topLevelItem(0), 0);
        QTest::keyClick(&list, Qt::Key_Return);
        return Cards(window).size() == 1 ? Cards(window).front() : nullptr;
    };
    // What the row (her name and number) cannot have given.
    const auto expectCopied = [](const TfrmCard& card) {
        EXPECT_EQ(Names<QLabel>(card, "valTitle"), QStringList{"Title Principal Scientist"});
        EXPECT_EQ(Names<QLabel>(card, "valPhone").size(), 14);
        EXPECT_TRUE(Names<QLabel>(card, "valPhone").contains("Mobile +44 7700 900124"));
        EXPECT_EQ(Names<QLabel>(card, "valMail").size(), 3);
        EXPECT_EQ(Names<QLabel>(card, "valSip"),
                  QStringList{"SIP petra.lindqvar@corp.example.test"});
        EXPECT_EQ(Names<QLabel>(card, "valCity"), QStringList{"City BS1 4DJ Bristol, Avon"});
        EXPECT_EQ(Names<QLabel>(card, "valAccount"), QStringList{"Account plindqvar"});
        EXPECT_EQ(Names<QToolButton>(card, "lnkManager"),
                  QStringList{"Manager Orla Quennell, Head of Research"});
    };

    TfrmCard* card = open(*frm);
    ASSERT_TRUE(card);
    EXPECT_TRUE(Reading(*card)) << "shown before the directory's answer";
    expectCopied(*card);
    ASSERT_TRUE(WaitForRead(*card));
    EXPECT_EQ(Part<QLabel>(*card, "lblState")->text(), "");
    EXPECT_TRUE(Part<QLabel>(*card, "imgPhoto")->property("ShowsPhoto").toBool());
    expectCopied(*card);

    // The next run of the program, the network gone.
    frm = MakeWindow();
    frm->ShowMainWindow();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return frm->property("IndexUpdates").toInt() >= 1; }, 120000));
    NetworkDown down;
    ASSERT_TRUE(down.Down()) << "could not take the network down";
    card = open(*frm);
    ASSERT_TRUE(card);
    expectCopied(*card);
    EXPECT_TRUE(Part<QLabel>(*card, "imgPhoto")->property("ShowsPhoto").toBool())
        << "the photo kept from the card before";
    ASSERT_TRUE(WaitForRead(*card));
    expectCopied(*card);
    EXPECT_TRUE(Part<QLabel>(*card, "imgPhoto")->property("ShowsPhoto").toBool());
    EXPECT_EQ(Part<QLabel>(*card, "lblState")->text(),
              "Could not read the directory: no domain controller found for " +
                  QString::fromUtf8(std::getenv("FINDARO_TEST_DOMAIN")) +
                  ": check the DNS settings.");
}

// A photo is shown at its size; one too large or that is no image gives
// the initials instead.
TEST_F(CardPeopleTest, PhotosShowAtTheirSizeAndTheUnshowableOnesAsInitials) {
    auto hugo = Read("Hugo Pennick");
    ASSERT_TRUE(hugo);
    QLabel* photo = Part<QLabel>(*hugo, "imgPhoto");
    EXPECT_TRUE(photo->property("ShowsPhoto").toBool());
    EXPECT_EQ(photo->size(), QSize(40, 40));
    for (const char* cn : {"Tomasz Vranek", "Ilse Brandvold", "Greer Halloway"}) {
        auto card = Read(cn);
        ASSERT_TRUE(card) << cn;
        EXPECT_EQ(FromUtf8(card->Card().DisplayName), cn);
        EXPECT_FALSE(Part<QLabel>(*card, "imgPhoto")->property("ShowsPhoto").toBool()) << cn;
        EXPECT_FALSE(Part<QLabel>(*card, "imgPhoto")->pixmap().isNull()) << cn;
        EXPECT_EQ(Part<QLabel>(*card, "lblState")->text(), "") << cn;
    }
}

} // namespace

#include "card_window_test.moc"
