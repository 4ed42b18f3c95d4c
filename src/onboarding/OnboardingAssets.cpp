/*
 * Finds onboarding images and clips in the Qt resource system and loads the headline serif font.
 * find tries each folder with each extension in turn and returns the first existing file as a qrc
 * URL; icon, clip and introClip only choose the extensions.
 */
#include "OnboardingAssets.h"

#include "core/Log.h"

#include <QFile>
#include <QFontDatabase>
#include <QGuiApplication>

namespace tevu {

QUrl OnboardingAssets::find(const QString& name, const QStringList& extensions)
{
    if (name.isEmpty())
        return {};
    // Folder order comes before extension order: icon("slack") tries :/onboarding/slack.svg,
    // :/onboarding/slack.png, :/slack.svg, then :/slack.png.
    for (const QString& folder : {QStringLiteral("/onboarding/"), QStringLiteral("/")}) {
        for (const QString& extension : extensions) {
            const QString path = folder + name + extension;
            if (QFile::exists(u':' + path))
                return QUrl(QStringLiteral("qrc:") + path);
        }
    }
    return {};
}

QUrl OnboardingAssets::icon(const QString& name)
{
    return find(name, {QStringLiteral(".svg"), QStringLiteral(".png")});
}

QUrl OnboardingAssets::clip(const QString& name)
{
    return find(name, {QStringLiteral(".mp4")});
}

QUrl OnboardingAssets::introClip()
{
    return find(QStringLiteral("starto"), {QStringLiteral(".mov")});
}

QUrl OnboardingAssets::appIcon()
{
    return QUrl(QStringLiteral("qrc:/icons/tevu-tray.svg"));
}

QString OnboardingAssets::serifFamily()
{
    // The lambda runs only once; a failed load is kept too, so later calls return the system
    // family without trying again.
    static const QString family = [] {
        const int font = QFontDatabase::addApplicationFont(QStringLiteral(":/onboarding/fonts/InstrumentSerif-Italic.woff2"));
        const QStringList families = font >= 0 ? QFontDatabase::applicationFontFamilies(font) : QStringList();
        if (families.isEmpty()) {
            log(QStringLiteral("⚠️ The font InstrumentSerif-Italic could not be loaded; the system font stands in"));
            return QGuiApplication::font().family();
        }
        return families.first();
    }();
    return family;
}

}  // namespace tevu
