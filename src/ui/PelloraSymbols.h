#pragma once

#include <QObject>
#include <QStringList>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

namespace tevu {

// System symbol images by the product's names ("waveform", "text.book.closed", "trash") drawn from the
// Adwaita icon theme's symbolic icons, which take any colour. Names without an Adwaita twin are listed in
// the table of PelloraSymbols.cpp; an unknown name gives an empty source and nothing is drawn.
class PelloraSymbols : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    // The icon file for a symbol name; empty when there is none.
    Q_INVOKABLE QUrl source(const QString& symbolName) const;
    // The Adwaita icon name that stands for a symbol name.
    static QString themeIconName(const QString& symbolName);
    // Every symbol name the table knows.
    static QStringList symbolNames();
    // The file of a full-colour icon by its freedesktop name, from Adwaita's files or else hicolor's, near
    // 48 pixels: what GTK programs draw when the desktop names no icon theme (a window manager alone) or
    // there is no desktop at all. Empty when neither has it.
    static QString iconFile(const QString& iconName);
};

}  // namespace tevu
