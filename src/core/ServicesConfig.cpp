#include "ServicesConfig.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

namespace tevu {

const ServicesConfig::Member ServicesConfig::members[] = {
    {"backendBaseURL", &ServicesConfig::backendBaseURL},
    {"groqBaseURL", &ServicesConfig::groqBaseURL},
    {"deeplBaseURL", &ServicesConfig::deeplBaseURL},
    {"deeplAuthKey", &ServicesConfig::deeplAuthKey},
    {"firebaseApiKey", &ServicesConfig::firebaseApiKey},
    {"firebaseProjectId", &ServicesConfig::firebaseProjectId},
    {"firebaseAuthBaseURL", &ServicesConfig::firebaseAuthBaseURL},
    {"firebaseTokenBaseURL", &ServicesConfig::firebaseTokenBaseURL},
    {"firestoreBaseURL", &ServicesConfig::firestoreBaseURL},
    {"googleClientId", &ServicesConfig::googleClientId},
    {"googleClientSecret", &ServicesConfig::googleClientSecret},
    {"googleAuthURL", &ServicesConfig::googleAuthURL},
    {"googleTokenURL", &ServicesConfig::googleTokenURL},
    {"shortenerPrimaryBaseURL", &ServicesConfig::shortenerPrimaryBaseURL},
    {"shortenerFallbackBaseURL", &ServicesConfig::shortenerFallbackBaseURL},
    {"siteIconBaseURL", &ServicesConfig::siteIconBaseURL},
    {"ytDlpReleaseBaseURL", &ServicesConfig::ytDlpReleaseBaseURL},
    {"websiteBaseURL", &ServicesConfig::websiteBaseURL},
};
const int ServicesConfig::memberCount = int(std::size(ServicesConfig::members));

ServicesConfig ServicesConfig::defaults()
{
    ServicesConfig c;
    c.groqBaseURL = QStringLiteral("https://api.groq.com");
    c.deeplBaseURL = QStringLiteral("https://api-free.deepl.com");
    c.firebaseAuthBaseURL = QStringLiteral("https://identitytoolkit.googleapis.com");
    c.firebaseTokenBaseURL = QStringLiteral("https://securetoken.googleapis.com");
    c.firestoreBaseURL = QStringLiteral("https://firestore.googleapis.com");
    c.googleAuthURL = QStringLiteral("https://accounts.google.com/o/oauth2/v2/auth");
    c.googleTokenURL = QStringLiteral("https://oauth2.googleapis.com/token");
    c.shortenerPrimaryBaseURL = QStringLiteral("https://is.gd/");
    c.shortenerFallbackBaseURL = QStringLiteral("https://tinyurl.com/");
    c.siteIconBaseURL = QStringLiteral("https://www.google.com");
    c.ytDlpReleaseBaseURL = QStringLiteral("https://github.com/yt-dlp/yt-dlp/releases/latest/download");
    return c;
}

bool ServicesConfig::parse(const QByteArray& json, ServicesConfig& config, QString* error, QStringList* warnings)
{
    QJsonParseError parseError{};
    const QJsonDocument doc = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        if (error)
            *error = QStringLiteral("not valid JSON (%1 at offset %2)").arg(parseError.errorString()).arg(parseError.offset);
        return false;
    }
    if (!doc.isObject()) {
        if (error)
            *error = QStringLiteral("the top level is not a JSON object");
        return false;
    }
    const QJsonObject object = doc.object();
    ServicesConfig result = config;
    for (auto it = object.begin(); it != object.end(); ++it) {
        const Member* member = nullptr;
        for (const Member& m : members) {
            if (it.key() == QLatin1String(m.name))
                member = &m;
        }
        if (!member) {
            if (warnings)
                *warnings << QStringLiteral("unknown member \"%1\" ignored").arg(it.key());
            continue;
        }
        if (!it.value().isString()) {
            if (error)
                *error = QStringLiteral("member \"%1\" is not a string").arg(it.key());
            return false;
        }
        result.*(member->field) = it.value().toString();
    }
    config = result;
    return true;
}

ServicesConfig::LoadResult ServicesConfig::load(const QString& configDir)
{
    LoadResult result{defaults(), {}, {}, {}};
    QString path = qEnvironmentVariable("TEVU_SERVICES");
    const bool named = !path.isEmpty();
    if (!named) {
        path = configDir + QStringLiteral("/services.json");
        if (!QFile::exists(path))
            return result;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        result.error = QStringLiteral("services configuration %1 cannot be read: %2").arg(path, file.errorString());
        return result;
    }
    QString why;
    ServicesConfig config = defaults();
    if (!parse(file.readAll(), config, &why, &result.warnings)) {
        result.error = QStringLiteral("services configuration %1 is not usable: %2").arg(path, why);
        return result;
    }
    result.config = config;
    result.source = path;
    return result;
}

}  // namespace tevu
