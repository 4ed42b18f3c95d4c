/*
 * Sends one form-encoded POST to DeepL's translate call per request, reads the reply into an
 * Outcome, and hands a translation on only after charge() has asked the credits service to deduct
 * `price` from the signed-in user. The static helpers build the URL, encode the form and parse the
 * reply without any state; translate() chains them, and its reply callback goes on to charge()
 * only with a translation in hand. Every failure along the way reaches `done` as a message
 * instead.
 */
#include "DeepLTranslator.h"

#include "cloud/HttpClient.h"
#include "core/Environment.h"
#include "core/ServicesConfig.h"
#include "services/AuthService.h"
#include "services/CreditsService.h"
#include "services/OpenAIError.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace tevu {

DeepLTranslator& DeepLTranslator::shared()
{
    return sharedInstance<DeepLTranslator>();
}

DeepLTranslator::DeepLTranslator() : http(new HttpClient(this)) {}

DeepLTranslator::~DeepLTranslator() = default;

std::optional<QUrl> DeepLTranslator::translateURL(const QString& baseURL)
{
    QString base = baseURL;
    while (base.endsWith(u'/'))
        base.chop(1);
    const QUrl url(base + QStringLiteral("/v2/translate"), QUrl::StrictMode);
    // StrictMode rejects malformed text, a base without a host fails the host check, and schemes
    // other than http and https are refused, so translate() reports invalidURL without sending
    // anything.
    if (!url.isValid() || url.host().isEmpty()
        || (url.scheme() != QStringLiteral("https") && url.scheme() != QStringLiteral("http")))
        return std::nullopt;
    return url;
}

QByteArray DeepLTranslator::encodeFormValue(const QString& value)
{
    // Letters, digits and "-._~" are never encoded; these stay too. "&", "=" and "+" are always encoded.
    return QUrl::toPercentEncoding(value, QByteArrayLiteral("!$'()*,;:@/?"));
}

QByteArray DeepLTranslator::formBody(const QString& text, const QString& targetLanguage)
{
    // Example: text "a&b" with code "DE" gives "text=a%26b&target_lang=DE"; the "&" inside the
    // text cannot split the form.
    return QByteArrayLiteral("text=") + encodeFormValue(text) + QByteArrayLiteral("&target_lang=")
           + encodeFormValue(targetLanguage);
}

DeepLTranslator::Outcome DeepLTranslator::readReply(const HttpResponse& response)
{
    // A request with no HTTP answer takes its message from the network error; the status code is
    // never checked, so an error status with a JSON body is read like any other.
    if (!response.answered())
        return {std::nullopt, NetworkError::fromResponse(response).description()};
    if (response.body.isEmpty())
        return {std::nullopt, noResponse};
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(response.body, &parseError);
    // Valid JSON that is not an object, such as an array, counts as an invalid format.
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        return {std::nullopt, invalidFormat};
    const QJsonObject reply = document.object();
    // DeepL's own failure text wins over anything else in the reply.
    if (const QJsonValue message = reply.value(QStringLiteral("message")); message.isString())
        return {std::nullopt, message.toString()};
    const QJsonValue translations = reply.value(QStringLiteral("translations"));
    if (translations.isArray()) {
        const QJsonArray list = translations.toArray();
        // An empty array, or one with any non-object item, falls through to translationFailed;
        // only the first item's "text" is used.
        bool allObjects = !list.isEmpty();
        for (const QJsonValue& item : list)
            allObjects = allObjects && item.isObject();
        if (allObjects) {
            const QJsonValue text = list.first().toObject().value(QStringLiteral("text"));
            if (text.isString())
                return {text.toString(), std::nullopt};
        }
    }
    return {std::nullopt, translationFailed};
}

void DeepLTranslator::translate(const QString& text, const QString& targetLanguage, Done done)
{
    const ServicesConfig& services = env().services;
    const std::optional<QUrl> url = translateURL(services.deeplBaseURL);
    if (!url) {
        done({std::nullopt, invalidURL});
        return;
    }
    const HttpClient::Headers headers{
        {QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/x-www-form-urlencoded")},
        {QByteArrayLiteral("Authorization"), QByteArrayLiteral("DeepL-Auth-Key ") + services.deeplAuthKey.toUtf8()}};
    const QPointer<DeepLTranslator> self(this);
    http->send(QByteArrayLiteral("POST"), *url, headers, formBody(text, targetLanguage), timeout, this,
               [self, done](const HttpResponse& response) {
                   const Outcome outcome = readReply(response);
                   // Failures go straight to `done`; a translation goes through charge() while the
                   // translator still exists.
                   if (!self || !outcome.translation) {
                       done(outcome);
                       return;
                   }
                   self->charge(*outcome.translation, done);
               });
}

void DeepLTranslator::charge(const QString& translation, const Done& done)
{
    // The panel asked for a signed-in user; one who signed out meanwhile gets nothing for free.
    const std::optional<AppUser> user = AuthService::shared().currentUser;
    // The user is looked up when the reply arrives, not when the request was sent.
    if (!user) {
        done({std::nullopt, AuthService::shared().signInNeeded().description()});
        return;
    }
    // A failed deduction that carries no error of its own is reported as not enough credits.
    const auto charged = [translation, done](bool success, const std::optional<Error>& error) {
        if (success)
            done({translation, std::nullopt});
        else
            done({std::nullopt, error.value_or(CreditsService::notEnoughCredits()).description()});
    };
    CreditsService::shared().deductCredits(user->uid, price, charged);
}

}  // namespace tevu
