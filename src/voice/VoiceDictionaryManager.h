#pragma once

#include "cloud/Firestore.h"

#include <QObject>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <optional>

namespace tevu {

// The personal dictionary: names and terms that transcription often gets wrong, kept in the signed-in user's
// cloud document ("users/<uid>", field "dictionaryWords") and mirrored here while the user is signed in.
// Changes are single field transforms applied by the database, so two machines adding words at once lose
// neither. Main thread only.
class VoiceDictionaryManager : public QObject {
    Q_OBJECT

public:
    static VoiceDictionaryManager& shared();
    // The shared instance uses the app's database; a test can hand another one (a second machine).
    explicit VoiceDictionaryManager(Firestore* database = nullptr);

    Firestore& db();
    ListenerRegistration listener;
    bool isListening = false;
    std::optional<QString> currentUserId;
    QStringList words;
    // The one observer (the dictionary sheet while it is open).
    std::function<void(const QStringList&)> onWordsChanged;

    void startListening(const QString& userId);
    void stopListening();
    void addWord(const QString& word);
    void removeWord(const QString& word);
    void clearAll();
    // Reads the document from the server once and tells the observer, whether or not the list changed.
    void refresh();

    // "dictionaryWords" of a document as the mirror takes it: an array of text, else nothing.
    static QStringList wordsIn(const std::optional<DocumentSnapshot>& snapshot);

private:
    void deliver(const std::optional<DocumentSnapshot>& snapshot, const std::optional<Error>& error);
    void notifyObserver(bool onlyWhileListening);
    void update(const QVariant& value, const QString& failureLine);
    QString documentPath() const;

    QPointer<Firestore> database;
};

}  // namespace tevu
