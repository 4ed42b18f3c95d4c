#pragma once

#include "core/Scheduler.h"

#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <array>
#include <optional>

namespace tevu {

// The model of one translation panel: the text, the target language (remembered for the next panel), the
// translation or the error shown in its place, the three busy dots and the copy confirmation. Each
// translation is a new paid DeepL request for a signed-in user with at least its price in credits; a panel
// opened without text lets the user type one. Main thread only; every delayed step holds the model weakly.
class TranslateViewModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString inputText READ inputText WRITE setInputText NOTIFY inputTextChanged)
    Q_PROPERTY(QString translatedText READ translatedText NOTIFY translatedTextChanged)
    Q_PROPERTY(bool isTranslating READ isTranslating NOTIFY isTranslatingChanged)
    Q_PROPERTY(bool hasError READ hasError NOTIFY errorMessageChanged)
    Q_PROPERTY(QString errorMessage READ errorText NOTIFY errorMessageChanged)
    Q_PROPERTY(int selectedLanguageIndex READ selectedLanguageIndex WRITE selectLanguage
                   NOTIFY selectedLanguageIndexChanged)
    Q_PROPERTY(QString selectedLanguageName READ selectedLanguageName NOTIFY selectedLanguageIndexChanged)
    Q_PROPERTY(bool copiedState READ copiedState NOTIFY copiedStateChanged)
    Q_PROPERTY(QVariantList loadingAnimationScale READ loadingAnimationScaleList NOTIFY loadingAnimationScaleChanged)
    Q_PROPERTY(bool isMenuMode READ isMenuMode CONSTANT)
    Q_PROPERTY(QStringList languageNames READ languageNames CONSTANT)
    Q_PROPERTY(QString characterCountText READ characterCountText NOTIFY inputTextChanged)
    Q_PROPERTY(bool canTranslate READ canTranslate NOTIFY inputTextChanged)

public:
    struct Language {
        QString code;  // sent to DeepL
        QString name;  // shown
    };
    static const QList<Language>& languages();
    static inline const QString defaultLanguageKey = QStringLiteral("tevu_default_translate_language");

    TranslateViewModel(const QString& inputText, bool isMenuMode, QObject* parent = nullptr);
    ~TranslateViewModel() override;

    QString inputText() const { return input; }
    void setInputText(const QString& text);
    QString translatedText() const { return translation; }
    bool isTranslating() const { return translating; }
    std::optional<QString> errorMessage() const { return error; }
    bool hasError() const { return error.has_value(); }
    QString errorText() const { return error.value_or(QString()); }
    int selectedLanguageIndex() const { return languageIndex; }
    QString selectedLanguageName() const { return languages().at(languageIndex).name; }
    bool copiedState() const { return copied; }
    std::array<double, 3> loadingAnimationScale() const { return dotScales; }
    bool isMenuMode() const { return menuMode; }
    QStringList languageNames() const;
    // "<n> characters", n counted as a reader counts them.
    QString characterCountText() const;
    bool canTranslate() const { return !input.trimmed().isEmpty(); }

    // Starts a translation of the text into the chosen language (the Translate button, and 0.3 s after a
    // panel with text appeared).
    Q_INVOKABLE void translate();
    Q_INVOKABLE void copyTranslation();
    // The language menu: sets the target and stores it for the next panel; translates nothing.
    Q_INVOKABLE void selectLanguage(int index);

    static constexpr Duration errorVisibleFor{3000};
    static constexpr Duration copiedVisibleFor{1500};
    static constexpr Duration dotStagger{150};
    static constexpr Duration dotPulse{300};
    static constexpr Duration animationCycle{900};
    static constexpr double dotGrownScale = 1.3;
    static inline const QString noCredits = QStringLiteral("No credits remaining");

Q_SIGNALS:
    void inputTextChanged();
    void translatedTextChanged();
    void isTranslatingChanged();
    void errorMessageChanged();
    void selectedLanguageIndexChanged();
    void copiedStateChanged();
    void loadingAnimationScaleChanged();

private:
    void performTranslation(const QString& text, const QString& languageCode);
    void showError(const QString& message);
    void startLoadingAnimation();
    void setDotScale(int dot, double scale);
    void setTranslating(bool value);
    void setError(const std::optional<QString>& message);
    void setTranslation(const QString& text);
    QVariantList loadingAnimationScaleList() const;

    QString input;
    QString translation;
    bool translating = false;
    std::optional<QString> error;
    int languageIndex = 0;
    bool copied = false;
    std::array<double, 3> dotScales{1.0, 1.0, 1.0};
    const bool menuMode;
    TimerHandle errorClear;
    TimerHandle copiedReset;
};

}  // namespace tevu
