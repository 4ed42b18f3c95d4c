/*
 * Turns the shared learner's corrections into the rows of the learned-words sheet. The constructor
 * and appear() copy the learner's list into `terms`, and appear() also installs the learner's
 * change callback, which the destructor empties again. deleteTerm and clearAll change the shared
 * learner and then replace the copy. Each replacement goes through setTerms, which emits
 * termsChanged so the QML reads sections() again. sections() splits the copy by observation count
 * into "In use" and "Watching", each ordered newest first.
 */
#include "LearnedTermsSheet.h"

#include "voice/DictationCorrectionLearner.h"

#include <QPointer>

#include <algorithm>

namespace tevu {

namespace {

// Takes the list by value and sorts that copy. The `>` comparison orders it by lastSeen
// descending, and stable_sort keeps the learner's order among equal dates.
QList<LearnedTerm> newestFirst(QList<LearnedTerm> terms)
{
    std::stable_sort(terms.begin(), terms.end(),
                     [](const LearnedTerm& a, const LearnedTerm& b) { return a.lastSeen > b.lastSeen; });
    return terms;
}

QVariantMap section(const QString& title, const QString& explanation, const QList<LearnedTerm>& terms)
{
    QVariantList rows;
    for (const LearnedTerm& term : terms) {
        // countText is the count followed by U+00D7, so 3 observations show as "3×".
        rows << QVariantMap{{QStringLiteral("id"), term.id()},
                            {QStringLiteral("misheardAs"), term.misheardAs},
                            {QStringLiteral("term"), term.term},
                            {QStringLiteral("countText"), QString::number(term.observations) + QChar(0x00D7)}};
    }
    return {{QStringLiteral("title"), title},
            {QStringLiteral("explanation"), explanation},
            {QStringLiteral("count"), QString::number(terms.size())},
            {QStringLiteral("rows"), rows}};
}

}  // namespace

LearnedTermsSheet::LearnedTermsSheet(QObject* parent)
    : QObject(parent), terms(DictationCorrectionLearner::shared().terms)
{
}

LearnedTermsSheet::~LearnedTermsSheet()
{
    // The callback is emptied whether or not appear() ran. Should it still fire, the QPointer
    // guard makes it do nothing once this object is gone.
    DictationCorrectionLearner::shared().onTermsChanged = nullptr;
}

void LearnedTermsSheet::appear()
{
    DictationCorrectionLearner& learner = DictationCorrectionLearner::shared();
    setTerms(learner.terms);
    // The QPointer turns null when the sheet is destroyed, so a later save does not touch a
    // deleted object.
    const QPointer<LearnedTermsSheet> weak(this);
    // Assigning replaces any callback set before, so the learner refreshes only the sheet that
    // appeared last.
    learner.onTermsChanged = [weak] {
        if (weak)
            weak->setTerms(DictationCorrectionLearner::shared().terms);
    };
}

void LearnedTermsSheet::deleteTerm(const QString& id)
{
    DictationCorrectionLearner& learner = DictationCorrectionLearner::shared();
    // The id is looked up in the sheet's copy, not the learner's list. An id that is not in the
    // copy returns without any change.
    const auto found = std::find_if(terms.cbegin(), terms.cend(), [&](const LearnedTerm& t) { return t.id() == id; });
    if (found == terms.cend())
        return;
    learner.remove(*found);
    // The list is read back from the learner after the removal, so the sheet shows what the
    // learner kept.
    setTerms(learner.terms);
}

void LearnedTermsSheet::clearAll()
{
    DictationCorrectionLearner& learner = DictationCorrectionLearner::shared();
    // The learner's list is emptied directly and then saved. The sheet is set to an empty list
    // rather than read back.
    learner.terms.clear();
    learner.save();
    setTerms({});
}

void LearnedTermsSheet::done()
{
    if (dismiss)
        dismiss();
}

void LearnedTermsSheet::setTerms(const QList<LearnedTerm>& list)
{
    terms = list;
    Q_EMIT termsChanged();
}

QVariantList LearnedTermsSheet::sections() const
{
    QVariantList list;
    // Empty sections are left out, so the list has zero, one or two entries, and "In use" always
    // comes first.
    if (const QList<LearnedTerm> inUse = inUseTerms(terms); !inUse.isEmpty())
        list << section(inUseTitle, inUseExplanation, inUse);
    if (const QList<LearnedTerm> watching = watchingTerms(terms); !watching.isEmpty())
        list << section(watchingTitle, watchingExplanation, watching);
    return list;
}

QList<LearnedTerm> LearnedTermsSheet::inUseTerms(const QList<LearnedTerm>& terms)
{
    QList<LearnedTerm> list;
    std::copy_if(terms.cbegin(), terms.cend(), std::back_inserter(list),
                 [](const LearnedTerm& t) { return t.observations > 1; });
    return newestFirst(list);
}

QList<LearnedTerm> LearnedTermsSheet::watchingTerms(const QList<LearnedTerm>& terms)
{
    QList<LearnedTerm> list;
    std::copy_if(terms.cbegin(), terms.cend(), std::back_inserter(list),
                 [](const LearnedTerm& t) { return t.observations < 2; });
    return newestFirst(list);
}

}  // namespace tevu
