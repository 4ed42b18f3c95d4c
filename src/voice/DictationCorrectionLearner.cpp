#include "DictationCorrectionLearner.h"

#include "core/Environment.h"
#include "core/Log.h"
#include "platform/Platform.h"
#include "platform/Workspace.h"

#include <algorithm>

namespace tevu {

namespace {
// How long one accessibility request of the watch may take: an application that does not answer must not
// hold up the main thread.
constexpr Duration messagingTimeout{350};
}  // namespace

DictationCorrectionLearner& DictationCorrectionLearner::shared()
{
    return sharedInstance<DictationCorrectionLearner>();
}

DictationCorrectionLearner::DictationCorrectionLearner()
    : scheduler(*env().scheduler), file(env().paths->dataDir())
{
    load();
}

void DictationCorrectionLearner::load()
{
    terms = file.load();
}

void DictationCorrectionLearner::notePaste(const QString& text)
{
    evaluatePending();
    if (!env().platform->accessibility->isProcessTrusted())
        return;
    if (Characters(text).size() < 3)
        return;
    // The application may still be taking the paste in; two pastes in quick succession give two snapshots.
    scheduler.after(snapshotDelay, this, [this, text] { takeSnapshot(text); });
}

void DictationCorrectionLearner::takeSnapshot(const QString& text)
{
    const auto field = readFocusedField();
    if (!field)
        return;
    Characters value(field->value);
    const auto anchor = correction::uniqueRange(value, Characters(text));
    if (!anchor)
        return;  // the paste went elsewhere, was reformatted, or sits in the field more than once
    pending = PendingPaste{field->element, std::move(value), *anchor};
    sampleTimer.cancel();
    sampleTimer = scheduler.after(watchDuration, this, [this] { evaluatePending(); });
}

std::optional<DictationCorrectionLearner::FocusedField> DictationCorrectionLearner::readFocusedField()
{
    const auto application = env().platform->workspace->frontmostApplication();
    if (!application)
        return std::nullopt;
    const AXResult<AccessibleElement> focused =
        env().platform->accessibility->focusedElement(application->processIdentifier, messagingTimeout);
    if (!focused.succeeded() || !focused.value)
        return std::nullopt;
    const auto value = readValue(*focused.value);
    if (!value)
        return std::nullopt;
    return FocusedField{*focused.value, *value};
}

std::optional<QString> DictationCorrectionLearner::readValue(const AccessibleElement& element)
{
    const AXResult<QString> value = env().platform->accessibility->value(element);
    if (!value.succeeded() || !value.value || value.value->isEmpty())
        return std::nullopt;
    return value.value;
}

void DictationCorrectionLearner::evaluatePending()
{
    if (!pending)
        return;
    const PendingPaste watch = std::move(*pending);
    pending.reset();
    sampleTimer.cancel();
    // The field that received the paste, wherever the focus is now.
    const auto value = readValue(watch.element);
    if (!value)
        return;
    for (const CorrectionPair& pair : correction::findCorrections(watch.fieldAtPaste, Characters(*value), watch.anchor))
        record(pair.misheardAs, pair.term);
}

void DictationCorrectionLearner::record(const QString& misheardAs, const QString& term)
{
    const QDateTime now = scheduler.wallClock();
    const auto known = std::find_if(terms.begin(), terms.end(), [&](const LearnedTerm& t) {
        return t.misheardAs == misheardAs && t.term == term;
    });
    if (known != terms.end()) {
        ++known->observations;
        known->lastSeen = now;
        log(QStringLiteral("📝 Correction seen again: %1 → %2 (%3x)").arg(excerpt(misheardAs), excerpt(term)).arg(known->observations));
    } else {
        terms.append({misheardAs, term, 1, now});
        log(QStringLiteral("📝 Correction noticed: %1 → %2").arg(excerpt(misheardAs), excerpt(term)));
    }
    if (terms.size() > maximumTerms) {
        // The least recently seen go; the list is then ordered most recently seen first.
        std::stable_sort(terms.begin(), terms.end(),
                         [](const LearnedTerm& a, const LearnedTerm& b) { return a.lastSeen > b.lastSeen; });
        terms.resize(maximumTerms);
    }
    save();
}

void DictationCorrectionLearner::save()
{
    file.save(terms);  // a write that fails leaves the list in memory; the next save tries again
    if (onTermsChanged)
        onTermsChanged();
}

void DictationCorrectionLearner::remove(const LearnedTerm& term)
{
    const QString id = term.id();
    terms.removeIf([&](const LearnedTerm& t) { return t.id() == id; });
    save();
}

QStringList DictationCorrectionLearner::confirmedTerms() const
{
    QStringList confirmed;
    for (const LearnedTerm& term : terms) {
        if (term.observations > 1)
            confirmed << term.term;
    }
    return confirmed;
}

}  // namespace tevu
