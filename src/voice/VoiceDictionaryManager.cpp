#include "VoiceDictionaryManager.h"

#include "core/Environment.h"
#include "core/Log.h"
#include "core/Shared.h"

namespace tevu {

VoiceDictionaryManager& VoiceDictionaryManager::shared()
{
    return sharedInstance<VoiceDictionaryManager>();
}

Firestore& VoiceDictionaryManager::db()
{
    return Firestore::shared();
}

void VoiceDictionaryManager::startListening(const QString& userId)
{
    stopListening();
    currentUserId = userId;
    isListening = true;
    listener = db().addSnapshotListener(QStringLiteral("users/") + userId, this,
                                        [this](const std::optional<DocumentSnapshot>& snapshot,
                                               const std::optional<Error>& error) { deliver(snapshot, error); });
}

void VoiceDictionaryManager::stopListening()
{
    isListening = false;
    listener.remove();
    listener = {};
    currentUserId.reset();
    words.clear();
}

void VoiceDictionaryManager::deliver(const std::optional<DocumentSnapshot>& snapshot, const std::optional<Error>& error)
{
    if (!isListening)
        return;
    if (error) {
        log(QStringLiteral("Error listening to dictionary: ") + error->debugDescription());
        return;
    }
    // Only an array of text counts; anything else (missing, a number, a mixed array) is an empty list.
    QStringList list;
    const QVariant value = snapshot && snapshot->exists ? snapshot->data.value(QStringLiteral("dictionaryWords")) : QVariant();
    if (value.typeId() == QMetaType::QVariantList) {
        for (const QVariant& word : value.toList()) {
            if (word.typeId() != QMetaType::QString) {
                list.clear();
                break;
            }
            list.append(word.toString());
        }
    }
    words = list;
    env().scheduler->after(Duration(0), this, [this] {
        if (isListening && onWordsChanged)
            onWordsChanged(words);
    });
}

}  // namespace tevu
