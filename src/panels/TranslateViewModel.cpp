/*
 * Implements the translation panel's model, which holds the input text, the target language, the
 * translation or an error, a copy confirmation and three busy dots, and reports every change
 * through its notify signals. translate() checks the text, the credits and the signed-in user,
 * then clears the old result, starts the dot animation and hands the trimmed text to the DeepL
 * translator. The translator's callback either stores the translation or shows an error that
 * clears itself after errorVisibleFor. Each delayed or asynchronous step captures a QPointer, so
 * it does nothing once the model is destroyed.
 */
#include "TranslateViewModel.h"

#include "core/Environment.h"
#include "panels/DeepLTranslator.h"
#include "platform/Pasteboard.h"
#include "platform/Platform.h"
#include "services/AuthService.h"
#include "services/CreditsService.h"
#include "services/TextWords.h"

#include <QPointer>

namespace tevu {

const QList<TranslateViewModel::Language>& TranslateViewModel::languages()
{
    // Built once, on the first call; an entry's position is the index kept in languageIndex and in
    // the preferences, so reordering the entries changes which language a stored index selects.
    static const QList<Language> table = {
        {QStringLiteral("EN-US"), QStringLiteral("English")},   {QStringLiteral("ES"), QStringLiteral("Spanish")},
        {QStringLiteral("FR"), QStringLiteral("French")},       {QStringLiteral("DE"), QStringLiteral("German")},
        {QStringLiteral("IT"), QStringLiteral("Italian")},      {QStringLiteral("PT-BR"), QStringLiteral("Portuguese")},
        {QStringLiteral("JA"), QStringLiteral("Japanese")},     {QStringLiteral("ZH"), QStringLiteral("Chinese")},
        {QStringLiteral("KO"), QStringLiteral("Korean")},       {QStringLiteral("RU"), QStringLiteral("Russian")},
        {QStringLiteral("AR"), QStringLiteral("Arabic")},       {QStringLiteral("HI"), QStringLiteral("Hindi")},
        {QStringLiteral("NL"), QStringLiteral("Dutch")},        {QStringLiteral("PL"), QStringLiteral("Polish")},
        {QStringLiteral("TR"), QStringLiteral("Turkish")},      {QStringLiteral("VI"), QStringLiteral("Vietnamese")},
        {QStringLiteral("TH"), QStringLiteral("Thai")},         {QStringLiteral("ID"), QStringLiteral("Indonesian")},
        {QStringLiteral("SV"), QStringLiteral("Swedish")},      {QStringLiteral("DA"), QStringLiteral("Danish")},
        {QStringLiteral("NO"), QStringLiteral("Norwegian")},    {QStringLiteral("FI"), QStringLiteral("Finnish")},
        {QStringLiteral("EL"), QStringLiteral("Greek")},        {QStringLiteral("CS"), QStringLiteral("Czech")},
        {QStringLiteral("RO"), QStringLiteral("Romanian")},     {QStringLiteral("HU"), QStringLiteral("Hungarian")},
        {QStringLiteral("UK"), QStringLiteral("Ukrainian")},
    };
    return table;
}

TranslateViewModel::TranslateViewModel(const QString& inputText, bool isMenuMode, QObject* parent)
    : QObject(parent), input(inputText), menuMode(isMenuMode)
{
    // The stored index falls back to 0 (English) when it is negative or past the end: the table
    // has 27 entries, so 27 becomes 0 and 26 stays 26.
    const qint64 stored = env().preferences->intValue(defaultLanguageKey);
    // Only an edit outside tevu can store an index beyond the table.
    languageIndex = stored >= 0 && stored < languages().size() ? int(stored) : 0;
}

TranslateViewModel::~TranslateViewModel()
{
    // Neither stored timer may fire for a destroyed model; their callbacks also check the
    // QPointer.
    errorClear.cancel();
    copiedReset.cancel();
}

QStringList TranslateViewModel::languageNames() const
{
    QStringList names;
    for (const Language& language : languages())
        names << language.name;
    return names;
}

QString TranslateViewModel::characterCountText() const
{
    return QString::number(textWords::characterCount(input)) + QStringLiteral(" characters");
}

void TranslateViewModel::setInputText(const QString& text)
{
    // Setting the same text emits nothing, so a QML binding that writes the text back does not
    // loop.
    if (text == input)
        return;
    input = text;
    Q_EMIT inputTextChanged();
}

void TranslateViewModel::selectLanguage(int index)
{
    if (index < 0 || index >= languages().size())
        return;
    // The preference is written before the equality check, so picking the current language still
    // stores it; out-of-range indices store nothing.
    env().preferences->setInt(defaultLanguageKey, index);
    if (index == languageIndex)
        return;
    languageIndex = index;
    Q_EMIT selectedLanguageIndexChanged();
}

void TranslateViewModel::translate()
{
    const QString text = input.trimmed();
    // Blank or whitespace-only text does nothing, and a call during a running translation is
    // ignored; the trimmed text is what gets sent.
    if (text.isEmpty() || translating)
        return;
    // Each translation is paid: too little credit, or nobody to charge, and nothing is sent. These refusals
    // stay until the next attempt.
    if (CreditsService::shared().credits() < DeepLTranslator::price) {
        // Cancelling a pending clear from an earlier error is what keeps this refusal on screen.
        errorClear.cancel();
        setError(noCredits);
        return;
    }
    if (!AuthService::shared().currentUser) {
        errorClear.cancel();
        setError(AuthService::shared().signInNeeded().description());
        return;
    }
    errorClear.cancel();
    // translating must be true before startLoadingAnimation, which returns at once otherwise.
    setTranslating(true);
    setError(std::nullopt);
    setTranslation(QString());
    startLoadingAnimation();
    performTranslation(text, languages().at(languageIndex).code);
}

void TranslateViewModel::performTranslation(const QString& text, const QString& languageCode)
{
    const QPointer<TranslateViewModel> self(this);
    // The answer may arrive after the panel is gone; the weak pointer then drops it.
    DeepLTranslator::shared().translate(text, languageCode, [self](const DeepLTranslator::Outcome& outcome) {
        if (!self)
            return;
        if (outcome.translation) {
            // setTranslating(false) also resets the dots before the text appears.
            self->setTranslating(false);
            self->setTranslation(*outcome.translation);
        } else {
            // An outcome without a message shows DeepLTranslator::translationFailed.
            self->showError(outcome.errorMessage.value_or(DeepLTranslator::translationFailed));
        }
    });
}

void TranslateViewModel::showError(const QString& message)
{
    setTranslating(false);
    setError(message);
    // A new error restarts the timer, so it gets the full 3000 ms instead of ending with an
    // earlier one's clear.
    errorClear.cancel();
    const QPointer<TranslateViewModel> self(this);
    errorClear = env().scheduler->after(errorVisibleFor, this, [self] {
        if (self)
            self->setError(std::nullopt);
    });
}

void TranslateViewModel::copyTranslation()
{
    // An empty translation, including the cleared one during a translation, is never copied.
    if (translation.isEmpty())
        return;
    // An ordinary copy, which the clipboard history records like any other.
    Pasteboard& pasteboard = *env().platform->pasteboard;
    pasteboard.clearContents();
    pasteboard.setString(translation);
    copied = true;
    Q_EMIT copiedStateChanged();
    // A second copy within 1500 ms restarts the confirmation period.
    copiedReset.cancel();
    const QPointer<TranslateViewModel> self(this);
    copiedReset = env().scheduler->after(copiedVisibleFor, this, [self] {
        if (!self)
            return;
        self->copied = false;
        Q_EMIT self->copiedStateChanged();
    });
}

void TranslateViewModel::startLoadingAnimation()
{
    if (!translating)
        return;
    const QPointer<TranslateViewModel> self(this);
    Scheduler& scheduler = *env().scheduler;
    // Example of one 900 ms cycle: dot 0 grows to 1.3 at 0 ms, dot 1 at 150 ms and dot 2 at 300
    // ms, and each returns to 1.0 300 ms later (at 300, 450 and 600 ms). These timers are not
    // stored; they check translating instead.
    for (int dot = 0; dot < 3; ++dot) {
        scheduler.after(dotStagger * dot, this, [self, dot] {
            if (!self || !self->translating)
                return;
            self->setDotScale(dot, dotGrownScale);
            env().scheduler->after(dotPulse, self, [self, dot] {
                if (self && self->translating)
                    self->setDotScale(dot, 1.0);
            });
        });
    }
    // The chain ends when the next call finds translating false at the check above.
    scheduler.after(animationCycle, this, [self] {
        if (self)
            self->startLoadingAnimation();
    });
}

void TranslateViewModel::setDotScale(int dot, double scale)
{
    // at() throws for a dot outside 0 to 2.
    if (dotScales.at(dot) == scale)
        return;
    dotScales.at(dot) = scale;
    Q_EMIT loadingAnimationScaleChanged();
}

QVariantList TranslateViewModel::loadingAnimationScaleList() const
{
    return {dotScales[0], dotScales[1], dotScales[2]};
}

void TranslateViewModel::setTranslating(bool value)
{
    if (value == translating)
        return;
    translating = value;
    // Resetting here means a finished or failed translation never leaves a dot grown.
    if (!translating)
        dotScales = {1.0, 1.0, 1.0};  // the dots are hidden until the next translation starts them again
    Q_EMIT isTranslatingChanged();
    Q_EMIT loadingAnimationScaleChanged();
}

void TranslateViewModel::setError(const std::optional<QString>& message)
{
    // Two empty optionals compare equal, so clearing an absent error emits nothing.
    if (message == error)
        return;
    error = message;
    Q_EMIT errorMessageChanged();
}

void TranslateViewModel::setTranslation(const QString& text)
{
    if (text == translation)
        return;
    translation = text;
    Q_EMIT translatedTextChanged();
}

}  // namespace tevu
