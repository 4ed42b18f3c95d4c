/*
 * Family names come from Qt's system font database, or for serif from whatever family Qt matches
 * to a serif style hint; points() turns a logical pixel size into the point size Qt expects.
 */
#include "PelloraFont.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QGuiApplication>
#include <QScreen>

namespace tevu {

QString PelloraFont::systemFamily() const
{
    return QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
}

QString PelloraFont::monospacedFamily() const
{
    return QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
}

QString PelloraFont::serifFamily() const
{
    QFont serif(QStringLiteral("serif"));
    serif.setStyleHint(QFont::Serif);
    return QFontInfo(serif).family();
}

qreal PelloraFont::points(qreal size) const
{
    // Qt turns point sizes into pixels at the primary screen's logical resolution (96 when forced).
    qreal dpi = 96;
    if (!QGuiApplication::testAttribute(Qt::AA_Use96Dpi)) {
        if (const QScreen* screen = QGuiApplication::primaryScreen())
            dpi = screen->logicalDotsPerInchY();
    }
    // At 96 dpi, 12.5 pixels gives 12.5 × 72 / 96 = 9.375 points; without a primary screen 96 is
    // kept.
    return size * 72.0 / dpi;
}

}  // namespace tevu
