#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace tevu {

// Where the hosted services live and the keys they take. Read from the file named by TEVU_SERVICES (or the
// files, separated by ":", each adding its members to those before it), else
// $XDG_CONFIG_HOME/tevu/services.json, else the public hosts built in. Each member of a file is optional.
struct ServicesConfig {
    QString backendBaseURL;            // the app appends "/api/..."; no default: the backend is not configured
    QString groqBaseURL;               // the app appends "/openai/v1/..."
    QString deeplBaseURL;              // the app appends "/v2/translate"
    QString deeplAuthKey;
    QString firebaseApiKey;
    QString firebaseProjectId;
    QString firebaseAuthBaseURL;       // Identity Toolkit; the app appends "/v1/accounts:..."
    QString firebaseTokenBaseURL;      // Secure Token; the app appends "/v1/token"
    QString firestoreBaseURL;          // the app appends "/v1/projects/..."
    QString googleClientId;
    QString googleClientSecret;        // sent by Google's desktop-app clients; not a secret for installed apps
    QString googleAuthURL;             // the authorisation endpoint itself
    QString googleTokenURL;            // the token endpoint itself
    QString shortenerPrimaryBaseURL;
    QString shortenerFallbackBaseURL;
    QString siteIconBaseURL;           // the app appends "/s2/favicons"
    QString ytDlpReleaseBaseURL;       // the folder of the latest release's files
    QString websiteBaseURL;

    static ServicesConfig defaults();

    struct Member {
        const char* name;
        QString ServicesConfig::*field;
    };
    static const Member members[];
    static const int memberCount;

    // Members of `json` replace those of `config`. An unknown member is an error, and then every member the
    // file leaves out has no host (a misspelt name must not send the user's requests to a public host).
    // False, with `error` saying why, when part of the document cannot be used: a member that is not a
    // string leaves its service without a host (never the built-in one: the user meant another), the
    // others are taken; a document that is not a JSON object leaves every service without a host.
    // Names of members are quoted in `error` shortened, and only the first few unknown ones by name: the
    // error is shown to the user.
    static bool parse(const QByteArray& json, ServicesConfig& config, QString* error, QStringList* warnings);
    static constexpr qsizetype quotedNameLength = 40;
    static constexpr qsizetype namedUnknownMembers = 5;

    // The file names some twenty hosts and keys, a few kilobytes: a larger one is refused unread.
    static constexpr qint64 maxFileSize = 64 * 1024;

    struct LoadResult;
    static LoadResult load(const QString& configDir);

    bool isBackendConfigured() const { return !backendBaseURL.isEmpty(); }
};

struct ServicesConfig::LoadResult {
    ServicesConfig config;
    QString source;    // the file found or the files named (":" between them), or empty for the built-in defaults
    // Why the file, or some of its members, could not be used; the services they name are then not
    // contacted at all (no built-in host stands in for what the user configured).
    QString error;
    QStringList warnings;
};

}  // namespace tevu
