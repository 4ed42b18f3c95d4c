#pragma once

#include <QObject>
#include <QString>
#include <QUrl>

namespace tevu {

// The onboarding's bundled resources (made by src/onboarding/assets/make-assets): the intro clip, the
// command bar's clips, the neutral application tiles and the serif italic of the headlines. An image or
// clip is looked up under "onboarding/" first, then by its bare name; a missing one is an empty URL.
class OnboardingAssets : public QObject {
    Q_OBJECT
    Q_PROPERTY(QUrl appIcon READ appIcon CONSTANT)
    Q_PROPERTY(QString serifFamily READ serifFamily CONSTANT)

public:
    using QObject::QObject;

    // The tile of an application ("slack", "gmail", …); empty when there is none.
    Q_INVOKABLE static QUrl icon(const QString& name);
    // A clip of the command bar page ("websearch", "snippets", "utilities"); empty when it is missing.
    Q_INVOKABLE static QUrl clip(const QString& name);
    static QUrl introClip();
    // tevu's own icon.
    static QUrl appIcon();
    // The family of the serif italic ("Instrument Serif"), loaded on first use; the system font's family
    // when the font cannot be loaded.
    static QString serifFamily();

private:
    // The first of ":/onboarding/<name><ext>", ":/<name><ext>" that exists, as a qrc URL.
    static QUrl find(const QString& name, const QStringList& extensions);
};

}  // namespace tevu
