#include "AppUser.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace tevu {

namespace {
// One JSON string literal, escaped as the JSON writer escapes it.
QByteArray jsonString(const QString& text)
{
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2);
}
}  // namespace

QByteArray AppUser::toSavedForm() const
{
    // Written by hand so that the members keep the record's order (the JSON object type sorts its keys).
    QByteArray json = "{\"uid\":" + jsonString(uid);
    if (email)
        json += ",\"email\":" + jsonString(*email);
    if (displayName)
        json += ",\"displayName\":" + jsonString(*displayName);
    return json + '}';
}

std::optional<AppUser> AppUser::fromSavedForm(const QByteArray& data)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!it.value().isString())
            return std::nullopt;
    }
    // A record without a user id (the app never writes one) would send an empty id to the cloud document
    // calls: it counts as no record.
    const QString uid = object.value(QStringLiteral("uid")).toString();
    if (uid.isEmpty())
        return std::nullopt;
    AppUser user{uid, std::nullopt, std::nullopt};
    if (object.contains(QStringLiteral("email")))
        user.email = object.value(QStringLiteral("email")).toString();
    if (object.contains(QStringLiteral("displayName")))
        user.displayName = object.value(QStringLiteral("displayName")).toString();
    return user;
}

}  // namespace tevu
