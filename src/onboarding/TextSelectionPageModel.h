#pragma once

#include "core/Scheduler.h"
#include "onboarding/HeroPillAnimation.h"
#include "onboarding/OnboardingPageModel.h"

#include <QMetaObject>
#include <QString>

namespace tevu {

class OnboardingViewModel;

// The text selection page: a read-only sample document whose selection is looked at every 0.2 s; the first
// non-empty selection (and only the first) asks the hub to show its real selection bubble beside the
// window, marks the step done and pops the animated pill in above the document.
class TextSelectionPageModel : public OnboardingPageModel {
    Q_OBJECT
    Q_PROPERTY(QString sampleText READ sampleText CONSTANT)
    // What the document has selected now; the view keeps it current.
    Q_PROPERTY(QString selection READ selection WRITE setSelection NOTIFY selectionChanged)
    Q_PROPERTY(bool showTopPill READ showTopPill NOTIFY showTopPillChanged)
    Q_PROPERTY(QObject* pill READ pillObject CONSTANT)

public:
    static constexpr Duration selectionPollInterval{200};
    static constexpr Duration pillDropDelay{60};
    static inline const QString showMenuNotification = QStringLiteral("ShowTevuMenuFromOnboarding");
    static const QString sampleDocument;

    explicit TextSelectionPageModel(OnboardingViewModel& viewModel);
    ~TextSelectionPageModel() override;
    void leave() override;

    QString sampleText() const { return sampleDocument; }
    QString selection() const { return selected; }
    void setSelection(const QString& text);
    bool showTopPill() const { return topPill; }
    bool hasNotified() const { return notified; }
    bool isPolling() const { return poll.isActive(); }

    void checkSelection();
    void handleSelection(const QString& text);
    Q_INVOKABLE void back();
    Q_INVOKABLE void skip();
    Q_INVOKABLE void continueClicked();

    HeroPillAnimation pill;

Q_SIGNALS:
    void selectionChanged();
    void showTopPillChanged();

private:
    QObject* pillObject() { return &pill; }
    void setShowTopPill(bool value);
    void selectionCompletedChanged();

    OnboardingViewModel& viewModel;
    QString selected;
    bool topPill = false;
    bool notified = false;
    TimerHandle poll;
    TimerHandle drop;
    QMetaObject::Connection completedConnection;
};

}  // namespace tevu
