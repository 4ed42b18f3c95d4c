/*
 * Mirrors the signed-in user's dictionary word list. A snapshot listener on the user's document
 * replaces `words` on each delivery. addWord, removeWord and clearAll send one-field writes and
 * leave `words` alone, so the list here changes only when the database reports it. refresh is a
 * one-off read whose answer is kept only if the same user is still signed in. Observers receive
 * the list through onWordsChanged in a later scheduler turn.
 */
#include "VoiceDictionaryManager.h"

#include "core/Environment.h"
#include "core/Log.h"
#include "core/Shared.h"

namespace tevu {

namespace {
const QString field = QStringLiteral("dictionaryWords");
}

VoiceDictionaryManager& VoiceDictionaryManager::shared()
{
    return sharedInstance<VoiceDictionaryManager>();
}

VoiceDictionaryManager::VoiceDictionaryManager(Firestore* database) : database(database) {}

Firestore& VoiceDictionaryManager::db()
{
    return database ? *database : Firestore::shared();
}

QString VoiceDictionaryManager::documentPath() const
{
    // With no user the path ends at "users/". The methods that write or read once check
    // currentUserId first.
    return QStringLiteral("users/") + currentUserId.value_or(QString());
}

void VoiceDictionaryManager::startListening(const QString& userId)
{
    stopListening();
    currentUserId = userId;
    isListening = true;
    listener = db().addSnapshotListener(documentPath(), this,
                                        [this](const std::optional<DocumentSnapshot>& snapshot,
                                               const std::optional<Error>& error) { deliver(snapshot, error); });
}

void VoiceDictionaryManager::stopListening()
{
    isListening = false;
    listener.remove();
    listener = {};
    currentUserId.reset();
    // Emptying the list means a later sign-in never shows the previous user's words. The observer
    // is not told here.
    words.clear();
}

QStringList VoiceDictionaryManager::wordsIn(const std::optional<DocumentSnapshot>& snapshot)
{
    if (!snapshot || !snapshot->exists)
        return {};
    const QVariant value = snapshot->data.value(field);
    if (value.typeId() != QMetaType::QVariantList)
        return {};
    QStringList list;
    for (const QVariant& word : value.toList()) {
        // One non-text element rejects the whole array; the text entries are not kept.
        if (word.typeId() != QMetaType::QString)
            return {};  // a mixed array is not a word list
        list.append(word.toString());
    }
    return list;
}

void VoiceDictionaryManager::deliver(const std::optional<DocumentSnapshot>& snapshot, const std::optional<Error>& error)
{
    // Drops deliveries that were already queued when stopListening ran.
    if (!isListening)
        return;
    if (error) {
        log(QStringLiteral("Error listening to dictionary: ") + excerpt(error->debugDescription()));
        return;
    }
    // A missing document or a missing or malformed field empties the mirror rather than keeping
    // the old list.
    words = wordsIn(snapshot);
    // Passing true means that if listening stops before the deferred call runs, the observer is
    // not told.
    notifyObserver(true);
}

// The observer hears of the list in a main-queue turn of its own, after `words` is set.
void VoiceDictionaryManager::notifyObserver(bool onlyWhileListening)
{
    env().scheduler->after(Duration(0), this, [this, onlyWhileListening] {
        if (onlyWhileListening && !isListening)
            return;
        if (onWordsChanged)
            onWordsChanged(words);
    });
}

void VoiceDictionaryManager::update(const QVariant& value, const QString& failureLine)
{
    // Success is silent here, because the listener reports the new list. Only failures are logged,
    // prefixed with failureLine.
    db().updateData(documentPath(), {{field, value}}, this, [failureLine](const std::optional<Error>& error) {
        if (error)
            log(failureLine + excerpt(error->debugDescription()));
    });
}

void VoiceDictionaryManager::addWord(const QString& word)
{
    const QString trimmed = word.trimmed();
    if (trimmed.isEmpty() || !currentUserId)
        return;
    const QString lower = trimmed.toLower();
    // The duplicate check ignores case and uses the current mirror, so "Tevu" is not sent when
    // "tevu" is already listed.
    for (const QString& existing : std::as_const(words)) {
        if (existing.toLower() == lower)
            return;
    }
    // The listener brings the new list; nothing changes here until the database has it.
    update(FieldValue::arrayUnion({trimmed}), QStringLiteral("Error adding dictionary word: "));
}

void VoiceDictionaryManager::removeWord(const QString& word)
{
    if (!currentUserId)
        return;
    // The word is sent untrimmed, and arrayRemove takes out only entries that are exactly equal to
    // it.
    update(FieldValue::arrayRemove({word}), QStringLiteral("Error removing dictionary word: "));
}

void VoiceDictionaryManager::clearAll()
{
    if (!currentUserId)
        return;
    // Replaces the field with an empty array rather than deleting it, so wordsIn reads an empty
    // list.
    update(QVariantList{}, QStringLiteral("Error clearing dictionary: "));
}

void VoiceDictionaryManager::refresh()
{
    if (!currentUserId)
        return;
    // An answer that arrives after sign-out (or after another user signed in) is not this user's list.
    db().getDocument(documentPath(), this,
                     [this, asked = currentUserId](const std::optional<DocumentSnapshot>& snapshot,
                                                   const std::optional<Error>& error) {
                         // An optional holding the same id as when the call was made; after
                         // sign-out it holds nothing, so the comparison fails.
                         if (currentUserId != asked)
                             return;
                         if (error) {
                             log(QStringLiteral("Error refreshing dictionary: ") + excerpt(error->debugDescription()));
                             return;
                         }
                         words = wordsIn(snapshot);
                         // The observer is told whether or not the list changed, without the
                         // listening check that deliver applies.
                         notifyObserver(false);
                     });
}

}  // namespace tevu
