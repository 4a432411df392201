// The About box's update check against the test domain's web server and
// SOCKS 5 proxy (run inside tests/harness/with-test-domain).
#include "AboutTestSupport.h"
#include "SocketCodes.h"

#include "about/fProxySettings.h"
#include "settings/Settings.h"

#include <QAccessible>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "TestEnv.h"

#include <gtest/gtest.h>

namespace {

class AboutCheck : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_FALSE(Env("FINDARO_TEST_WEB_HOST").empty())
            << "run inside tests/harness/with-test-domain";
    }
    // One showing of the box with `inside` run while it is up.
    void WhileShown(const std::function<void()>& inside) {
        driver.Then([&](QWidget*) {
            inside();
            QTest::mouseClick(about->cmdOk, Qt::LeftButton);
        });
        about->ShowFromSetup();
    }
    void Check(const std::string& url) {
        about->UpdateCheck().VersionFileURL = url;
        // A real click, so that a raised error takes the application's way.
        QTest::mouseClick(about->cmdUpdates, Qt::LeftButton);
        EXPECT_EQ(QApplication::overrideCursor(), nullptr) << "the hourglass stayed";
    }
    static std::string Case(const char* name) {
        return "http://" + Env("FINDARO_TEST_WEB_HOST") + "/cases/" + name;
    }

    ProxyFileScope proxyFile;
    std::unique_ptr<TfrmAbout> about = std::make_unique<TfrmAbout>();
    ModalDriver driver;
    UrlRecorder browser;
};

#if QT_CONFIG(accessibility)
// What a screen reader reads for a label: its accessible name.
QString SpokenName(QWidget* widget) {
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(widget);
    return a ? a->text(QAccessible::Name) : QStringLiteral("<no interface>");
}
#endif

// The verdict names the version and outlives the showing; a later check
// takes it away at once, so that a failure never stands beside it.
TEST_F(AboutCheck, VerdictOutlivesShowingsButNotTheNextCheck) {
    const QString newerURL = "http://www.findaro.example/download/findaro-1.01.tar.gz";
    WhileShown([&] {
        Check(VersionFileAddress());
        EXPECT_EQ(about->lblStatus->text(), "");
        EXPECT_EQ(about->lblStatus2->text(), "Version 1.01 is available");
        EXPECT_TRUE(about->cmdDownload->isVisible());
#if QT_CONFIG(accessibility)
        EXPECT_EQ(SpokenName(about->lblStatus2), "Version 1.01 is available");
#endif
    });
    WhileShown([&] {
        EXPECT_EQ(about->lblStatus2->text(), "Version 1.01 is available");
        EXPECT_TRUE(about->cmdDownload->isVisible());
        QTest::mouseClick(about->cmdDownload, Qt::LeftButton);
        EXPECT_EQ(browser.opened, QStringList({newerURL}));

        // A socket failure: its own box; the first line keeps its text, and
        // the earlier verdict and Download are gone.
        Check("http://127.0.0.7/versions/versions.xml");
        ASSERT_EQ(driver.boxes.size(), 1u);
        EXPECT_EQ(driver.boxes[0].caption, "Check for Updates");
        EXPECT_EQ(driver.boxes[0].icon, QMessageBox::NoIcon);
        EXPECT_EQ(driver.boxes[0].owner, about.get());
        EXPECT_EQ(driver.boxes[0].text.toStdString(), SocketErrorText(ConnectionRefusedCode));
        EXPECT_EQ(about->lblStatus->text(), "Checking for Updates");
        EXPECT_EQ(about->lblStatus2->text(), "");
        EXPECT_FALSE(about->cmdDownload->isVisible());

        Check(VersionFileAddress());
        EXPECT_TRUE(about->cmdDownload->isVisible());
        // No product entry: the verdict goes, the first line says why.
        Check(Case("noproduct.xml"));
        EXPECT_EQ(about->lblStatus->text(), "Error fetching update info");
        EXPECT_EQ(about->lblStatus2->text(), "");
        EXPECT_FALSE(about->cmdDownload->isVisible());

        Check(Case("equal.xml"));
        EXPECT_EQ(about->lblStatus2->text(), "The current version is up to date");
        EXPECT_FALSE(about->cmdDownload->isVisible());
#if QT_CONFIG(accessibility)
        EXPECT_EQ(SpokenName(about->lblStatus2), "The current version is up to date");
#endif
    });
}

// A server the system's store does not vouch for: the check fails with the
// reason in the error box, and nothing goes out over plain HTTP instead.
TEST_F(AboutCheck, UnverifiedServerIsAFailedCheck) {
    if (SchannelLeavesCertificatesUnchecked())
        GTEST_SKIP() << "Wine's Schannel does not check server certificates";
    WhileShown([&] {
        const size_t served = FileText(Env("FINDARO_TEST_WEB_LOG")).size();
        Check("https://" + Env("FINDARO_TEST_WEB_HOST") + ":8443/versions/versions.xml");
        ASSERT_EQ(driver.boxes.size(), 1u);
        EXPECT_EQ(driver.boxes[0].caption, "Findaro");
        EXPECT_TRUE(driver.boxes[0].text.startsWith(
            "The web server's certificate could not be verified; the version file was not "
            "requested ("))
            << driver.boxes[0].text.toStdString();
        EXPECT_EQ(about->lblStatus2->text(), "");
        EXPECT_FALSE(about->cmdDownload->isVisible());
        EXPECT_EQ(FileText(Env("FINDARO_TEST_WEB_LOG")).substr(served), "");
    });
}

// CheckForUpdates=0: the button is off and nothing is sent, even when the
// handler is reached some other way.
TEST_F(AboutCheck, CheckForUpdatesOffSendsNothing) {
    OptionsRec.CheckForUpdates = 0;
    WhileShown([&] {
        EXPECT_FALSE(about->cmdUpdates->isEnabled());
        const size_t served = FileText(Env("FINDARO_TEST_WEB_LOG")).size();
        about->cmdUpdatesClick();
        EXPECT_EQ(about->lblStatus->text(), "");
        EXPECT_EQ(FileText(Env("FINDARO_TEST_WEB_LOG")).substr(served), "");
    });
    OptionsRec.CheckForUpdates = 1;
    WhileShown([&] {
        EXPECT_TRUE(about->cmdUpdates->isEnabled());
        Check(VersionFileAddress());
        EXPECT_EQ(about->lblStatus2->text(), "Version 1.01 is available");
    });
    EXPECT_TRUE(driver.boxes.empty());
}

TEST_F(AboutCheck, OtherFailuresGoToTheStandardErrorBox) {
    WhileShown([&] {
        Check(Case("404"));
        ASSERT_EQ(driver.boxes.size(), 1u);
        EXPECT_EQ(driver.boxes[0].caption, "Findaro");
        EXPECT_EQ(driver.boxes[0].icon, QMessageBox::Critical);
        EXPECT_EQ(driver.boxes[0].text, "The web server answered 404 Not Found.");
        EXPECT_EQ(about->lblStatus->text(), "");
        EXPECT_EQ(about->lblStatus2->text(), "");
    });
}

// Values entered in the proxy dialog serve the next check of the same showing.
TEST_F(AboutCheck, ProxyEnteredDuringTheShowingIsUsedAtOnce) {
    WhileShown([&] {
        driver.Then([&](QWidget*) {
            TfrmProxySettings& d = *about->frmProxySettings;
            d.chkUseProxy->setChecked(true);
            d.txtHostName->setText(QString::fromStdString(Env("FINDARO_TEST_SOCKS_HOST")));
            d.txtPort->setText(QString::fromStdString(Env("FINDARO_TEST_SOCKS_PORT")));
            d.txtUserName->setText(QString::fromStdString(Env("FINDARO_TEST_SOCKS_USER")));
            d.txtPassword->setText(QString::fromStdString(Env("FINDARO_TEST_SOCKS_PASSWORD")));
            QTest::mouseClick(d.cmdOK, Qt::LeftButton);
        });
        QTest::mouseClick(about->cmdProxy, Qt::LeftButton);
        const size_t served = FileText(Env("FINDARO_TEST_WEB_LOG")).size();
        Check(VersionFileAddress());
        EXPECT_EQ(about->lblStatus2->text(), "Version 1.01 is available");
        EXPECT_EQ(FileText(Env("FINDARO_TEST_WEB_LOG")).substr(served),
                  Env("FINDARO_TEST_SOCKS_OUT_IP") +
                      " GET /versions/versions.xml HTTP/1.1 (https)\n");
    });
    EXPECT_TRUE(driver.boxes.empty());
}

// A user whose numbers use a decimal comma gets a verdict for "1.01" and "1,5".
TEST_F(AboutCheck, DecimalCommaUserReadsBothSeparators) {
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    about = std::make_unique<TfrmAbout>();
    QLocale::setDefault(QLocale::c());
    WhileShown([&] {
        for (const auto& [name, verdict] : {std::pair{"newer.xml", "Version 1.01 is available"},
                                            std::pair{"comma.xml", "Version 1,5 is available"}}) {
            Check(Case(name));
            EXPECT_EQ(about->lblStatus2->text(), verdict) << name;
        }
    });
}

} // namespace
