#pragma once
// Names a widget for screen readers. Qt built without accessibility (the
// Windows build here) has no such property, and the name is then dropped.

#include <QLabel>
#include <QString>
#include <QWidget>

inline void SetAccessibleName(QWidget* widget, const QString& name) {
#if QT_CONFIG(accessibility)
    widget->setAccessibleName(name);
#else
    (void)widget;
    (void)name;
#endif
}

// A label that shows a value (a status line, a server's name, a version):
// screen readers read the value itself as its name, and `caption`, what the
// value is, as its description. Qt names a label by its text, kept current
// as the text changes, as long as no fixed name hides it.
inline void SetValueLabel(QLabel* label, const QString& caption) {
#if QT_CONFIG(accessibility)
    label->setAccessibleName(QString());
    label->setAccessibleDescription(caption);
#else
    (void)label;
    (void)caption;
#endif
}

// Shows `shown` in a value label whose room cuts `full` short (an elided
// line): screen readers still read the whole value.
inline void ShowValue(QLabel* label, const QString& shown, const QString& full) {
    label->setText(shown);
    SetAccessibleName(label, shown == full ? QString() : full);
}
