// A hot key that the Wayland desktop's portal did not give is named in the
// diagnostics at start and again by every search, as the settings' notes are.
#include "gui_test_support.h"
#include "search/Diagnostics.h"

#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

class EnvironmentScope {
  public:
    EnvironmentScope(const char* name, const QByteArray& value)
        : name_(name), old_(qgetenv(name)), had_(qEnvironmentVariableIsSet(name)) {
        qputenv(name, value);
    }
    ~EnvironmentScope() {
        if (had_)
            qputenv(name_, old_);
        else
            qunsetenv(name_);
    }

  private:
    const char* name_;
    QByteArray old_;
    bool had_;
};

TEST(HotkeyNote, APortalOutOfReachIsNamedAtStartAndByEverySearch) {
    SettingsScope settings;
    TMessageBoxAnswers boxes;
    settings.Write("HookHotkey=1\r\nDomainName=nowhere.invalid\r\n");
    Diagnostics().ClearDiagnostics();
    std::unique_ptr<TfrmMain> frm;
    {
        EnvironmentScope wayland("XDG_SESSION_TYPE", "wayland");
        // No bus to reach, whatever the test's surroundings offer.
        EnvironmentScope bus("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus");
        frm = MakeWindow();
    }
    ASSERT_EQ(Diagnostics().Lines().size(), 1u);
    const std::string line = Diagnostics().Lines()[0];
    const std::string note = line.substr(line.find('\t') + 1);
    EXPECT_EQ(note, "Global Hot Key : the desktop's shortcuts portal is out of reach: no session "
                    "bus; no global hot key this run")
        << "offscreen has no X display to grab the key on either";

    frm->ShowMainWindow();
    QTest::keyClick(Parts(*frm).cboSearch, Qt::Key_Return);
    ASSERT_TRUE(WaitForSearch(*frm));
    const auto& lines = Diagnostics().Lines();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_NE(lines[0], line) << "the search did not start a log of its own";
    EXPECT_EQ(lines[0].substr(lines[0].find('\t') + 1), note);
    EXPECT_NE(lines[1].find("\tConnecting to Directory"), std::string::npos);
}

} // namespace
