/*
 * Presents the dictionary manager's word list. The sheet copies the list at construction and again
 * in appear, and after that it takes every list the manager reports through onWordsChanged. Edits
 * are passed to the manager without changing the shown list.
 */
#include "DictionarySheet.h"

#include "voice/VoiceDictionaryManager.h"

#include <QPointer>

namespace tevu {

DictionarySheet::DictionarySheet(QObject* parent) : QObject(parent), words(VoiceDictionaryManager::shared().words) {}

DictionarySheet::~DictionarySheet()
{
    VoiceDictionaryManager::shared().onWordsChanged = nullptr;
}

void DictionarySheet::appear()
{
    VoiceDictionaryManager& dictionary = VoiceDictionaryManager::shared();
    setWords(dictionary.words);
    // The QPointer makes a report that arrives after the sheet is gone do nothing.
    const QPointer<DictionarySheet> weak(this);
    dictionary.onWordsChanged = [weak](const QStringList& list) {
        if (weak)
            weak->setWords(list);
    };
}

void DictionarySheet::addWord()
{
    const QString word = newWord.trimmed();
    if (word.isEmpty())
        return;
    VoiceDictionaryManager::shared().addWord(word);
    setNewWord(QString());
}

void DictionarySheet::removeWord(const QString& word)
{
    VoiceDictionaryManager::shared().removeWord(word);
}

void DictionarySheet::clearAll()
{
    VoiceDictionaryManager::shared().clearAll();
}

void DictionarySheet::syncFromCloud()
{
    VoiceDictionaryManager::shared().refresh();
}

void DictionarySheet::done()
{
    if (dismiss)
        dismiss();
}

void DictionarySheet::setNewWord(const QString& text)
{
    if (newWord == text)
        return;
    newWord = text;
    Q_EMIT newWordChanged();
}

void DictionarySheet::setWords(const QStringList& list)
{
    // Emits even when the list is unchanged, so every report reaches the view.
    words = list;
    Q_EMIT wordsChanged();
}

}  // namespace tevu
