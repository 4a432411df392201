#pragma once
// The core keeps text as the directory and the files hold it, UTF-8 bytes
// in std::string; the windows show it as QString. Embedded NULs are kept.

#include <QString>

#include <string>
#include <string_view>

inline QString FromUtf8(std::string_view text) {
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

inline std::string ToUtf8(const QString& text) {
    return text.toUtf8().toStdString();
}
