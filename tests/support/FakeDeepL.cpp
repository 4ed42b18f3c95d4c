/*
 * Serves a fake DeepL translate endpoint on an HttpPeer. The constructor installs a route that
 * checks the DeepL-Auth-Key header, reads the form fields and echoes the text tagged with the
 * target language. replyToTranslate later replaces that route with a canned reply, behind the same
 * key check.
 */
#include "FakeDeepL.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace tevu::test {

namespace {

bool authorised(const PeerRequest& request, const QByteArray& expected)
{
    return request.header("Authorization") == expected;
}

// Each "+" becomes a space before parsing, and the later full decoding turns "%2B" back into a
// plus, so "text=a+b%2Bc" yields "a b+c".
QUrlQuery form(const PeerRequest& request)
{
    // Form bodies may write spaces as "+"; a literal plus arrives as "%2B".
    return QUrlQuery(QString::fromUtf8(request.body).replace(QLatin1Char('+'), QLatin1Char(' ')));
}

}  // namespace

FakeDeepL::FakeDeepL(const QString& authKey) : key(authKey)
{
    const QByteArray expected = "DeepL-Auth-Key " + key.toUtf8();
    server.route("POST", "/v2/translate", [expected](const PeerRequest& request) {
        if (!authorised(request, expected))
            return PeerReply::error(403, "{\"message\":\"Wrong endpoint. Use https://api.deepl.com\"}");
        const QUrlQuery fields = form(request);
        const QString target = fields.queryItemValue(QStringLiteral("target_lang"), QUrl::FullyDecoded);
        const QString text = fields.queryItemValue(QStringLiteral("text"), QUrl::FullyDecoded);
        // If either field is missing or empty, the route answers 400 before any translation is
        // built.
        if (target.isEmpty() || text.isEmpty())
            return PeerReply::error(400, "{\"message\":\"Value for 'target_lang' not supported.\"}");
        const QJsonObject translation{{QStringLiteral("detected_source_language"), QStringLiteral("EN")},
                                      {QStringLiteral("text"), QStringLiteral("[%1] %2").arg(target, text)}};
        return PeerReply::json(
            QJsonDocument(QJsonObject{{QStringLiteral("translations"), QJsonArray{translation}}}).toJson());
    });
}

void FakeDeepL::replyToTranslate(const PeerReply& reply)
{
    const QByteArray expected = "DeepL-Auth-Key " + key.toUtf8();
    // This replaces the constructor's route for the same method and path, and the key is still
    // checked before the canned reply goes out.
    server.route("POST", "/v2/translate", [expected, reply](const PeerRequest& request) {
        if (!authorised(request, expected))
            return PeerReply::error(403, "{\"message\":\"Wrong endpoint. Use https://api.deepl.com\"}");
        return reply;
    });
}

}  // namespace tevu::test
