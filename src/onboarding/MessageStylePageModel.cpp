/*
 * Converts message styles to and from their stored raw strings and to voice mode ids, and backs
 * the style page. The model starts from the stored raw value, and select changes only the style
 * held in memory. continueClicked calls saveStyle before moving on. saveStyle writes the raw value
 * to preferences and the matching mode id to the voice mode manager's defaults.
 */
#include "MessageStylePageModel.h"

#include "core/Environment.h"
#include "onboarding/OnboardingViewModel.h"
#include "voice/VoiceModeManager.h"

#include <QVariantMap>

namespace tevu {

namespace casualmessagestyle {

QString rawValue(CasualMessageStyle style)
{
    switch (style) {
    case CasualMessageStyle::formal:
        return QStringLiteral("formal");
    case CasualMessageStyle::casual:
        return QStringLiteral("casual");
    case CasualMessageStyle::extremelyCasual:
        break;
    }
    // extremelyCasual, and any value outside the enum, falls through to this return.
    return QStringLiteral("extremelyCasual");
}

std::optional<CasualMessageStyle> fromRawValue(const QString& raw)
{
    // Matching is exact and case-sensitive, so "Casual" or an empty string gives nullopt.
    for (CasualMessageStyle style : {CasualMessageStyle::formal, CasualMessageStyle::casual, CasualMessageStyle::extremelyCasual}) {
        if (rawValue(style) == raw)
            return style;
    }
    return std::nullopt;
}

QString voiceModeId(CasualMessageStyle style)
{
    return style == CasualMessageStyle::formal ? QStringLiteral("formal") : QStringLiteral("informal");
}

}  // namespace casualmessagestyle

MessageStylePageModel::MessageStylePageModel(OnboardingViewModel& viewModel) : viewModel(viewModel)
{
    // The style chosen on an earlier visit is shown again; anything else reads as Casual.
    const std::optional<QString> stored = env().preferences->stringValue(styleDefaultsKey);
    style = casualmessagestyle::fromRawValue(stored.value_or(QString())).value_or(CasualMessageStyle::casual);
}

QVariantList MessageStylePageModel::cards()
{
    // Each card's "style" entry holds the raw value that select expects back from the view.
    const auto card = [](CasualMessageStyle style, const char* title, const char* subtitle, const char* bubble) {
        return QVariantMap{{QStringLiteral("style"), casualmessagestyle::rawValue(style)},
                           {QStringLiteral("title"), QString::fromUtf8(title)},
                           {QStringLiteral("subtitle"), QString::fromUtf8(subtitle)},
                           {QStringLiteral("bubbleText"), QString::fromUtf8(bubble)}};
    };
    return {
        card(CasualMessageStyle::formal, "Formal", "Professional (default)",
             "Hey, are we still on for dinner? Thinking 7 works, unless you need to change it."),
        card(CasualMessageStyle::casual, "Casual", "Less punctuation",
             "Hey are we still on for dinner later? Thinking 7 works unless you need to change it"),
        card(CasualMessageStyle::extremelyCasual, "Extremely Casual", "Less punctuation & no caps",
             "hey are we still on for dinner later? thinking 7 works unless u need to change it"),
    };
}

void MessageStylePageModel::select(const QString& rawStyle)
{
    const std::optional<CasualMessageStyle> chosen = casualmessagestyle::fromRawValue(rawStyle);
    // An unknown raw value, or the card already chosen, changes nothing and emits no signal.
    if (!chosen || *chosen == style)
        return;
    style = *chosen;
    Q_EMIT selectedStyleChanged();
}

void MessageStylePageModel::saveStyle()
{
    // Two stores are written: the style under styleDefaultsKey, and "formal" or "informal" as the
    // voice mode manager's selected mode.
    env().preferences->setString(styleDefaultsKey, casualmessagestyle::rawValue(style));
    VoiceModeManager& modes = VoiceModeManager::shared();
    modes.defaults().setString(modes.selectedModeKey, casualmessagestyle::voiceModeId(style));
}

void MessageStylePageModel::back()
{
    viewModel.previousPage();
}

void MessageStylePageModel::continueClicked()
{
    // The choice is stored before the page changes, so leaving by Continue never loses it; leaving
    // by back stores nothing.
    saveStyle();
    viewModel.nextPage();
}

}  // namespace tevu
