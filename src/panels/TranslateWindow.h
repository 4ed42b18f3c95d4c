#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickWindow>
#include <QRectF>
#include <QString>

#include <functional>

namespace tevu {

class TranslateView;
class TranslateViewModel;

// The translation panel: a black 600 x 400 panel 100 points above the middle of the main screen (moved into
// the screen's work area, and smaller where that is), in which the user reads a text, picks one of 27
// target languages and reads (and copies) its DeepL translation.
// Opened with text it shows it read-only and translates it by itself; opened without, it offers an editor.
// The close button, Escape and the view's own close end it. Frames are y-up. Main thread.
class TranslateWindow : public QObject {
    Q_OBJECT

public:
    TranslateWindow();
    ~TranslateWindow() override;

    // The panel with its view; none until show() ran.
    QPointer<QQuickWindow> hostingView;
    // Set by the opener; called after the panel closed itself.
    std::function<void()> onClose;

    // Makes the view for the text (read-only when it holds more than white space, else an empty editor).
    // It does not bring the panel to the front: the opener does.
    void show(const QString& text);
    // In front, with the keyboard.
    void orderFront();
    // Hidden, without calling onClose (the opener drops a panel it replaces this way).
    void orderOut();
    // Hides the panel and calls onClose.
    void close();

    // The panel's frame on a screen of this size (its origin is not added), before the work area has a say.
    static QRectF panelFrame(const QRectF& screen);
    static constexpr qreal width = 600;
    static constexpr qreal height = 400;

    bool isVisible() const;
    QRectF frame() const;
    TranslateView* view() const { return content; }
    TranslateViewModel* viewModel() const;

private:
    const QRectF initialFrame;
    TranslateView* content = nullptr;
};

}  // namespace tevu
