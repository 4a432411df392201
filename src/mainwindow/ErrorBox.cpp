/*
 * Shows errors in one critical message box titled with the product name; ReportErrors runs a
 * handler so that no exception escapes it.
 */
#include "mainwindow/ErrorBox.h"

#include "BuildInfo.h"

#include <QApplication>
#include <QMessageBox>

#include <exception>

QString StandardErrorText(const QString& message) {
    // A period follows characters that sort above '.', such as letters and digits, so "cannot open
    // x" gains one while text ending in '!' or ')' keeps its end.
    if (!message.isEmpty() && message.back().unicode() > u'.')
        return message + u'.';
    return message;
}

void ShowStandardErrorBox(const QString& message) {
    QMessageBox box(QMessageBox::Critical, QString::fromUtf8(ProductName),
                    StandardErrorText(message), QMessageBox::Ok, QApplication::activeWindow());
    box.setObjectName("StandardErrorBox");
    box.exec();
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
