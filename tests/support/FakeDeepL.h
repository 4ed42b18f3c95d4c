#pragma once

#include "support/HttpPeer.h"

#include <QString>

namespace tevu::test {

// DeepL's /v2/translate on loopback. It "translates" by prefixing the text with the target language
// ("[DE] Hello"), so a test can tell what was asked; a request without "Authorization: DeepL-Auth-Key
// <the key>" gets 403 as DeepL answers it.
class FakeDeepL {
public:
    explicit FakeDeepL(const QString& authKey = QStringLiteral("test-deepl-key"));

    HttpPeer& peer() { return server; }
    QString baseUrl() const { return server.baseUrl(); }
    void replyToTranslate(const PeerReply& reply);  // replaces the translating answer (faults)

    QList<PeerRequest> translateRequests() const { return server.requests("POST", "/v2/translate"); }

private:
    HttpPeer server;
    QString key;
};

}  // namespace tevu::test
