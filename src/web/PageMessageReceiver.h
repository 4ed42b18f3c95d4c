#pragma once

#include <QJsonValue>
#include <QObject>
#include <QPointer>

namespace tevu {

class MathWebView;

// The one object the answer page can reach over the web channel. It has a single method, so a page can do
// nothing through it but post a message, and MathWebView drops messages that lack its page's token.
class PageMessageReceiver : public QObject {
    Q_OBJECT

public:
    explicit PageMessageReceiver(MathWebView& view);

    static inline const QString channelName = QStringLiteral("tevuPageMessages");

    Q_INVOKABLE void post(const QString& token, const QString& name, const QJsonValue& body);

private:
    QPointer<MathWebView> view;
};

}  // namespace tevu
