#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

namespace tevu {

// The dictionary sheet: the personal dictionary of the signed-in user as the dictionary manager mirrors it
// from the cloud document, with adding, removing, "Clear all" and "Sync from cloud". Every change goes
// through the manager; the list on screen changes only when the manager reports a new list, so it always
// shows what the cloud holds. DictionarySheet.qml shows it. Main thread only.
class DictionarySheet : public QObject {
    Q_OBJECT
    Q_PROPERTY(QStringList words READ wordList NOTIFY wordsChanged)
    Q_PROPERTY(QString countText READ countText NOTIFY wordsChanged)
    Q_PROPERTY(QString newWord READ newWordText WRITE setNewWord NOTIFY newWordChanged)
    Q_PROPERTY(bool canAdd READ canAdd NOTIFY newWordChanged)

public:
    explicit DictionarySheet(QObject* parent = nullptr);
    // Leaving the screen: the manager's list callback is emptied, so later changes reach no closed sheet.
    ~DictionarySheet() override;

    QStringList words;
    QString newWord;
    std::function<void()> dismiss;

    // Coming on screen: the manager's current list, and every list it reports from now on.
    Q_INVOKABLE void appear();
    // Return in the field or the add button: the field's text without surrounding white space goes to the
    // manager, and the field empties; a text of white space alone does nothing.
    Q_INVOKABLE void addWord();
    Q_INVOKABLE void removeWord(const QString& word);
    Q_INVOKABLE void clearAll();
    Q_INVOKABLE void syncFromCloud();
    Q_INVOKABLE void done();

    QStringList wordList() const { return words; }
    QString newWordText() const { return newWord; }
    void setNewWord(const QString& text);
    // The add button is enabled by any text, white space included.
    bool canAdd() const { return !newWord.isEmpty(); }
    // "%lld words", always plural as the sheet has it.
    QString countText() const { return QStringLiteral("%1 words").arg(words.size()); }

    static inline const QString title = QStringLiteral("Custom dictionary");
    static inline const QString placeholder = QStringLiteral("Enter name or word\u2026");

Q_SIGNALS:
    void wordsChanged();
    void newWordChanged();

private:
    void setWords(const QStringList& list);
};

}  // namespace tevu
