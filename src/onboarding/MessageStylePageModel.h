#pragma once

#include "onboarding/OnboardingPageModel.h"

#include <QString>
#include <QVariantList>

#include <optional>

namespace tevu {

class OnboardingViewModel;

// How the user writes casual messages, stored by its raw value under "onboarding_message_style".
enum class CasualMessageStyle { formal, casual, extremelyCasual };

namespace casualmessagestyle {
QString rawValue(CasualMessageStyle style);
std::optional<CasualMessageStyle> fromRawValue(const QString& raw);
// The voice mode a style selects for dictation: "formal" for the formal style, "informal" otherwise.
QString voiceModeId(CasualMessageStyle style);
}  // namespace casualmessagestyle

// The message style page: three cards previewing one message in each style. The style stored earlier is
// shown again; nothing is stored until Continue, which also selects the matching voice mode.
class MessageStylePageModel : public OnboardingPageModel {
    Q_OBJECT
    Q_PROPERTY(QString selectedStyle READ selectedStyleRaw NOTIFY selectedStyleChanged)
    // The three cards in order: {style, title, subtitle, bubbleText}.
    Q_PROPERTY(QVariantList cards READ cards CONSTANT)

public:
    static inline const QString styleDefaultsKey = QStringLiteral("onboarding_message_style");

    explicit MessageStylePageModel(OnboardingViewModel& viewModel);

    CasualMessageStyle selectedStyle() const { return style; }
    QString selectedStyleRaw() const { return casualmessagestyle::rawValue(style); }
    // A card was chosen (its raw value); nothing is stored yet.
    Q_INVOKABLE void select(const QString& rawStyle);
    void saveStyle();
    Q_INVOKABLE void back();
    Q_INVOKABLE void continueClicked();

    static QVariantList cards();

Q_SIGNALS:
    void selectedStyleChanged();

private:
    OnboardingViewModel& viewModel;
    CasualMessageStyle style = CasualMessageStyle::casual;
};

}  // namespace tevu
