#pragma once

#include "support/CloudTestSupport.h"
#include "support/LogCapture.h"

#include "cloud/Firestore.h"
#include "core/Shared.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QTest>

namespace tevu::test {

// The voice data's unit tests: virtual time and the user's cloud document in a scripted database.
struct VoiceDataFixture {
    FakeEnvironment environment;
    FirestorePeer firestore;
    LogCapture logs;

    VoiceDataFixture() { environment.services().firestoreBaseURL = firestore.baseUrl(); }
    ~VoiceDataFixture()
    {
        resetSharedInstances();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    bool settle(const std::function<bool()>& done) { return test::settle(environment, done); }
    // The listeners' next poll.
    void nextRound() { environment.clock().advance(Firestore::activePollInterval); }
    // Gives answers that should not come a moment to arrive, then runs what is due.
    void quietMoment()
    {
        QTest::qWait(50);
        environment.clock().runDue();
    }
    // Log lines that start with `prefix`.
    QStringList logsStartingWith(const QString& prefix) const
    {
        QStringList found;
        for (const QString& line : logs.lines()) {
            if (line.startsWith(prefix))
                found << line;
        }
        return found;
    }
    QJsonObject document(const QString& path = QStringLiteral("users/u1")) const
    {
        return firestore.fields(path).value_or(QJsonObject());
    }

    static QJsonObject words(const QStringList& list)
    {
        QJsonArray values;
        for (const QString& word : list)
            values.append(FirestorePeer::stringValue(word));
        return {{QStringLiteral("dictionaryWords"), arrayValue(values)}};
    }
    static QJsonObject arrayValue(const QJsonArray& values)
    {
        return {{QStringLiteral("arrayValue"), values.isEmpty() ? QJsonObject{} : QJsonObject{{QStringLiteral("values"), values}}}};
    }
    static QStringList wordsOf(const QJsonObject& fields)
    {
        QStringList list;
        const QJsonArray values = fields[QStringLiteral("dictionaryWords")][QStringLiteral("arrayValue")][QStringLiteral("values")].toArray();
        for (const QJsonValue& value : values)
            list << value[QStringLiteral("stringValue")].toString();
        return list;
    }
};

}  // namespace tevu::test
