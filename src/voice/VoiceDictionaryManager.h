#pragma once

#include "cloud/Firestore.h"

#include <QObject>
#include <QStringList>

#include <functional>
#include <optional>

namespace tevu {

// The personal dictionary mirrored from the signed-in user's cloud document ("dictionaryWords"). What
// sign-in and sign-out need of it is here: the mirror starts at sign-in and stops at sign-out.
class VoiceDictionaryManager : public QObject {
    Q_OBJECT

public:
    static VoiceDictionaryManager& shared();

    Firestore& db();
    ListenerRegistration listener;
    bool isListening = false;
    std::optional<QString> currentUserId;
    QStringList words;
    std::function<void(const QStringList&)> onWordsChanged;

    void startListening(const QString& userId);
    void stopListening();

private:
    void deliver(const std::optional<DocumentSnapshot>& snapshot, const std::optional<Error>& error);
};

}  // namespace tevu
