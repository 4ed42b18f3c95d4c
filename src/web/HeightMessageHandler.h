#pragma once

#include <QJsonValue>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

namespace tevu {

class MathWebView;

// Receives the two script messages of the answer page on behalf of one MathWebView: "heightChanged" with a
// number, and "followUpClicked" with the index of a suggestion (or a text command). The owner creates one,
// hands it to the view in its configuration, links it to the view and keeps it. Anything else is ignored.
class HeightMessageHandler : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    static inline const QString heightChangedName = QStringLiteral("heightChanged");
    static inline const QString followUpClickedName = QStringLiteral("followUpClicked");
    static QStringList messageNames() { return {heightChangedName, followUpClickedName}; }

    QPointer<MathWebView> mathWebView;

    void didReceiveScriptMessage(const QString& name, const QJsonValue& body);
};

}  // namespace tevu
