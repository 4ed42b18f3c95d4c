#pragma once

#include "platform/InputMonitor.h"

#include <QObject>

#include <functional>
#include <memory>
#include <optional>

namespace tevu {

class TranslateViewModel;

// The translation panel's content (TranslateView.qml) as far as it has behaviour: it owns the model for its
// lifetime, translates a given text by itself 0.3 s after it appeared or puts the keyboard into the editor
// of an empty panel, and while it is shown lets Escape in any of tevu's windows close the panel.
class TranslateView : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject* viewModel READ model CONSTANT)
    Q_PROPERTY(bool isInputFocused READ inputFocused WRITE setInputFocused NOTIFY isInputFocusedChanged)

public:
    TranslateView(std::unique_ptr<TranslateViewModel> viewModel, std::function<void()> onClose);
    ~TranslateView() override;

    TranslateViewModel& viewModel() const { return *translateModel; }
    std::optional<InputMonitor::Token> eventMonitor;

    static constexpr std::chrono::milliseconds autoTranslateDelay{300};

    // The view was shown, or went away.
    void appeared();
    void disappeared();
    // The close button; Escape.
    Q_INVOKABLE void close();

    bool inputFocused() const { return isInputFocused; }
    void setInputFocused(bool focused);

Q_SIGNALS:
    void isInputFocusedChanged();

private:
    QObject* model() const;

    std::unique_ptr<TranslateViewModel> translateModel;
    std::function<void()> onClose;
    bool isInputFocused = false;
};

}  // namespace tevu
