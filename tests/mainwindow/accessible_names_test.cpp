// What screen readers say for the pop-up's controls (where Qt has
// accessibility at all).
#include "gui_test_support.h"

#include <QAccessible>
#include <QLabel>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

TEST(AccessibleNames, ScreenReadersNameTheControls) {
    SettingsScope settings;
    TMessageBoxAnswers boxes;
    auto frm = MakeWindow();
    QStringList names;
    for (QWidget* w :
         {static_cast<QWidget*>(Parts(*frm).cboSearch),
          static_cast<QWidget*>(Parts(*frm).cmdSearch), static_cast<QWidget*>(Parts(*frm).cmdSetup),
          static_cast<QWidget*>(Parts(*frm).cmdMax), static_cast<QWidget*>(Parts(*frm).cmdHide)})
        names << QAccessible::queryAccessibleInterface(w)->text(QAccessible::Name);
    EXPECT_EQ(names.join("|"), QString("Search For :|Search|Setup|Grow or shrink|Hide"));
}

// The status line is read as what it says, whole, also where the line has
// room only for the start of it.
TEST(AccessibleNames, TheStatusLineReadsItsCurrentText) {
    SettingsScope settings;
    TMessageBoxAnswers boxes;
    auto frm = MakeWindow();
    ISearchView& view = *frm;
    QLabel* status = Parts(*frm).lblStatus;
    QAccessibleInterface* line = QAccessible::queryAccessibleInterface(status);
    EXPECT_EQ(line->text(QAccessible::Description).toStdString(), "Status");

    const std::string cut = "logon refused: " + std::string(300, 'x');
    for (const std::string& text : {std::string("Searching : OU=Staff"), cut, std::string()}) {
        view.SetStatus(text);
        EXPECT_EQ(line->text(QAccessible::Name).toStdString(), text);
    }
    view.SetStatusLater(cut);
    EXPECT_NE(status->text().toStdString(), cut) << "shown cut short";
    EXPECT_EQ(line->text(QAccessible::Name).toStdString(), cut);
}

} // namespace
