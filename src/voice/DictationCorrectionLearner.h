#pragma once

#include "CorrectionMatching.h"
#include "LearnedTerms.h"
#include "core/Scheduler.h"
#include "core/Shared.h"
#include "platform/Accessibility.h"

#include <QList>
#include <QObject>
#include <QStringList>

#include <functional>
#include <optional>

namespace tevu {

// Learns the words that dictation mishears. After a dictation result is pasted into another application,
// the field that received it is watched for 20 s through the accessibility interface (its value is read
// twice; nothing is ever written to it). A misheard word that the user replaces by a similar word the
// dictionary does not know is remembered in learned-terms.json; a correction seen more than once is
// confirmed and joins the vocabulary of later transcriptions. Main thread.
class DictationCorrectionLearner : public QObject {
    Q_OBJECT

public:
    using LearnedTerm = tevu::LearnedTerm;

    static DictationCorrectionLearner& shared();

    // Every learned term; new ones at the end. The learned-words sheet reads it and may empty it.
    QList<LearnedTerm> terms;
    // Called after every save; set by the learned-words sheet while it is shown.
    std::function<void()> onTermsChanged;

    // Right after a dictation result was pasted at the cursor: finishes an earlier watch and watches the
    // field that received text.
    void notePaste(const QString& text);
    // Ends the current watch and learns from it. Also called whenever a new recording starts.
    void evaluatePending();
    // The term of every correction seen more than once, in list order.
    QStringList confirmedTerms() const;
    // Removes every term with the same id, then saves.
    void remove(const LearnedTerm& term);
    // Writes the file, then tells onTermsChanged.
    void save();
    // Counts a correction: a new term, or one more observation of a known one; at most 200 are kept.
    void record(const QString& misheardAs, const QString& term);

    QString fileURL() const { return file.path(); }
    bool isWatching() const { return pending.has_value(); }

    static constexpr Duration snapshotDelay{1300};
    static constexpr Duration watchDuration{20000};
    static constexpr qsizetype maximumTerms = 200;

private:
    DictationCorrectionLearner();
    friend DictationCorrectionLearner& sharedInstance<DictationCorrectionLearner>();

    struct PendingPaste {
        AccessibleElement element;
        Characters fieldAtPaste;
        CharacterRange anchor;
    };
    struct FocusedField {
        AccessibleElement element;
        QString value;
    };

    void takeSnapshot(const QString& text);
    std::optional<FocusedField> readFocusedField();
    std::optional<QString> readValue(const AccessibleElement& element);
    void load();

    Scheduler& scheduler;
    LearnedTermsFile file;
    std::optional<PendingPaste> pending;
    TimerHandle sampleTimer;
};

}  // namespace tevu
