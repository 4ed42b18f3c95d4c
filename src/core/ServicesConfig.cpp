/*
 * Maps the JSON members of a services file onto ServicesConfig's string fields through the members
 * table, and layers one or more files over the built-in hosts. load() starts from defaults() and
 * passes the same config to parse() for each file in turn, so later files overwrite members that
 * earlier ones set. An unreadable file, a non-object document or an unknown member blanks services
 * rather than letting a built-in host stand in.
 */
#include "ServicesConfig.h"

#include "BoundedFile.h"
#include "Log.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

namespace tevu {

// Pairs each JSON name with the field it fills; parse() looks names up here and writes or clears
// fields through the pointers.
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
    // backendBaseURL, deeplAuthKey, the Firebase and Google client values and websiteBaseURL stay
    // empty: only public hosts get a default.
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
    QString why;
    if (parseError.error != QJsonParseError::NoError)
        why = QStringLiteral("not valid JSON (%1 at offset %2)").arg(parseError.errorString()).arg(parseError.offset);
    else if (!doc.isObject())
        why = QStringLiteral("the top level is not a JSON object");
    // A document that is not an object empties every field, including fields that earlier files
    // set.
    if (!why.isEmpty()) {
        config = ServicesConfig{};
        if (error)
            *error = why;
        return false;
    }
    const QJsonObject object = doc.object();
    QStringList wrong;
    QStringList unknown;
    for (auto it = object.begin(); it != object.end(); ++it) {
        const Member* member = nullptr;
        for (const Member& m : members) {
            if (it.key() == QLatin1String(m.name))
                member = &m;
        }
        if (!member) {
            unknown << it.key();
            continue;
        }
        // A non-string value clears the field instead of keeping the earlier or built-in value,
        // and the loop goes on with the other members.
        if (!it.value().isString()) {
            wrong << QStringLiteral("member \"%1\" is not a string").arg(excerpt(it.key(), quotedNameLength));
            (config.*(member->field)).clear();
            continue;
        }
        config.*(member->field) = it.value().toString();
    }
    if (!unknown.isEmpty()) {
        // A misspelt name ("groqBaseUrl") means a host the user meant to set: which service it was for is
        // unknown, so no built-in host stands in for any service the file leaves out.
        for (const Member& m : members) {
            // Example: a file holding only "groqBaseUrl" clears every field, built-in hosts
            // included, since none of the known names is present.
            if (!object.contains(QLatin1String(m.name)))
                (config.*(m.field)).clear();
        }
        // With 7 unknown names, the first 5 are quoted and "2 more unknown members" is added.
        for (const QString& name : unknown.first(qMin(unknown.size(), namedUnknownMembers)))
            wrong << QStringLiteral("unknown member \"%1\"").arg(excerpt(name, quotedNameLength));
        if (unknown.size() > namedUnknownMembers)
            wrong << QStringLiteral("%1 more unknown members").arg(unknown.size() - namedUnknownMembers);
    }
    // Wrongly typed and unknown members are reported together. A false return still leaves the
    // usable members applied.
    if (wrong.isEmpty())
        return true;
    if (error)
        *error = wrong.join(QStringLiteral("; "));
    return false;
}

ServicesConfig::LoadResult ServicesConfig::load(const QString& configDir)
{
    LoadResult result{defaults(), {}, {}, {}};
    // Example: "a.json::b.json" yields two paths, with the empty piece skipped; an unset or empty
    // variable yields none.
    QStringList paths = qEnvironmentVariable("TEVU_SERVICES").split(QLatin1Char(':'), Qt::SkipEmptyParts);
    if (paths.isEmpty()) {
        const QString path = configDir + QStringLiteral("/services.json");
        if (!QFile::exists(path))
            return result;
        paths << path;
    }
    result.source = paths.join(QLatin1Char(':'));
    QStringList errors;
    // Each file adds its members to those of the files before it (the local accounts of scripts/run add
    // theirs to the user's file this way).
    for (const QString& path : std::as_const(paths)) {
        const BoundedFile file = BoundedFile::read(path, maxFileSize);
        // An unreadable file empties every field, including those set by earlier files, but later
        // files still add their members.
        if (file.status != BoundedFile::Status::read) {
            // The user named hosts we cannot read: none of the built-in ones stands in for them.
            result.config = ServicesConfig{};
            const QString why = file.status == BoundedFile::Status::missing ? QStringLiteral("No such file or directory")
                                                                            : file.problem;
            errors << QStringLiteral("services configuration %1 cannot be read: %2").arg(path, why);
            continue;
        }
        QString why;
        if (!parse(file.bytes, result.config, &why, &result.warnings))
            errors << QStringLiteral("services configuration %1 is not usable: %2").arg(path, why);
    }
    // This is empty only when every file was read and parsed. Errors do not stop the loop, so the
    // config reflects all the readable files.
    result.error = errors.join(QStringLiteral("; "));
    return result;
}

}  // namespace tevu
