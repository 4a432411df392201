/*
 * Copies text to the clipboard through Qt: either as plain text on the clipboard and the primary
 * selection, or as plain text plus one extra MIME format on the clipboard only.
 */
#include "widgets/Clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

void CopyText(const QString& text) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->setText(text, QClipboard::Clipboard);
    if (clipboard->supportsSelection())
        clipboard->setText(text, QClipboard::Selection);
}

void CopyTextAs(const QString& text, const QString& mimeType) {
    auto* data = new QMimeData; // owned by the clipboard from here on
    data->setText(text);
    // The extra format carries the same text, encoded as UTF-8 bytes.
    data->setData(mimeType, text.toUtf8());
    QGuiApplication::clipboard()->setMimeData(data, QClipboard::Clipboard);
}
