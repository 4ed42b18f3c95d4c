#pragma once

#include "voice/LearnedTerms.h"

#include <QList>
#include <QObject>
#include <QVariantList>

#include <functional>

namespace tevu {

// The learned-words sheet: the corrections the learner keeps, split into those in use (seen more than once,
// passed to the transcriber) and those still watched (seen once), each removable, and "Clear all". It
// shows a snapshot of the learner's list, renewed after every save of the learner while it is on screen.
// LearnedTermsSheet.qml shows it. Main thread only.
class LearnedTermsSheet : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isEmpty READ isEmpty NOTIFY termsChanged)
    Q_PROPERTY(QVariantList sections READ sections NOTIFY termsChanged)

public:
    explicit LearnedTermsSheet(QObject* parent = nullptr);
    // Leaving the screen: the learner's change callback is emptied.
    ~LearnedTermsSheet() override;

    QList<LearnedTerm> terms;
    // Closes the presentation; set by whoever shows the sheet.
    std::function<void()> dismiss;

    // Coming on screen: a fresh snapshot, and the learner tells the sheet of every save from now on.
    Q_INVOKABLE void appear();
    // Removes the term with that id ("misheardAs→term") from the learner.
    Q_INVOKABLE void deleteTerm(const QString& id);
    // Empties the learner's list and file, without asking.
    Q_INVOKABLE void clearAll();
    Q_INVOKABLE void done();

    bool isEmpty() const { return terms.isEmpty(); }
    // One entry per non-empty section: title, explanation, count and rows {id, misheardAs, term, countText}.
    QVariantList sections() const;

    // Seen more than once, most recently seen first (equal dates keep the learner's order).
    static QList<LearnedTerm> inUseTerms(const QList<LearnedTerm>& terms);
    // Seen once (or, in a hand-edited file, never), most recently seen first.
    static QList<LearnedTerm> watchingTerms(const QList<LearnedTerm>& terms);

    static inline const QString title = QStringLiteral("Learned words");
    static inline const QString inUseTitle = QStringLiteral("In use");
    static inline const QString inUseExplanation =
        QStringLiteral("Passed to the transcriber so these words come out right.");
    static inline const QString watchingTitle = QStringLiteral("Watching");
    static inline const QString watchingExplanation =
        QStringLiteral("Seen once. A second fix confirms it isn't a one-off.");

Q_SIGNALS:
    void termsChanged();

private:
    void setTerms(const QList<LearnedTerm>& list);
};

}  // namespace tevu
