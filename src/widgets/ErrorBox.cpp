/*
 * Shows errors in a critical box captioned with the product name over the active window, and turns
 * anything a handler throws into that box.
 */
#include "widgets/ErrorBox.h"

#include "widgets/MessageBoxes.h"

#include "BuildInfo.h"

#include <QApplication>

#include <exception>

QString StandardErrorText(const QString& message) {
    // Compares UTF-16 code units: "Disk full" ends in a letter above '.', so it becomes "Disk
    // full."; "Done." and "Wait!" stay as they are, and an empty message stays empty.
    if (!message.isEmpty() && message.back().unicode() > u'.')
        return message + u'.';
    return message;
}

void ShowStandardErrorBox(const QString& message) {
    ShowMessageBox(QMessageBox::Critical, QString::fromUtf8(ProductName),
                   StandardErrorText(message), QApplication::activeWindow(),
                   QStringLiteral("StandardErrorBox"));
}

void ReportErrors(const std::function<void()>& handler) {
    try {
        handler();
    } catch (const std::exception& error) {
        ShowStandardErrorBox(QString::fromUtf8(error.what()));
    } catch (...) {
        ShowStandardErrorBox(QStringLiteral("Unknown error"));
    }
}
