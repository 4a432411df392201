#pragma once
#include <QString>

// Puts text on the clipboard and, where the desktop has one, the primary
// selection.
void CopyText(const QString& text);

// Puts `text` on the clipboard as plain text and, for programs that take
// it, as `mimeType` too (a vCard as text/vcard).
void CopyTextAs(const QString& text, const QString& mimeType);
