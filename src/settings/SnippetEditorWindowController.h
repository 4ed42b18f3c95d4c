#pragma once

#include "SnippetEditorView.h"

#include <QObject>
#include <QPointer>
#include <QQuickWindow>

#include <memory>

namespace tevu {

// The one snippet editor window ("Snippet Editor", a titled dialog of fixed size): every opener goes
// through the shared controller, so a second show closes the first editor without calling any of its
// callbacks. The editor sits centred over the window that had the keyboard (and stays above it), or in the
// middle of the screen. Closing it with the window's own close button counts as Cancel, so that its
// opener learns that it is gone. Main thread only.
class SnippetEditorWindowController : public QObject {
    Q_OBJECT

public:
    static SnippetEditorWindowController& shared();
    SnippetEditorWindowController();
    ~SnippetEditorWindowController() override;

    // The editor window now owned, or none.
    QPointer<QQuickWindow> window;

    // Closes any editor first, then shows this one in a new window and gives it the keyboard.
    void show(std::unique_ptr<SnippetEditorView> view);
    // Nothing when no window is owned. The window goes on a later turn: an editor's own button may be
    // running the call.
    void close();

    SnippetEditorView* editor() const { return view.get(); }

    static inline const QString title = QStringLiteral("Snippet Editor");
    static constexpr int width = 540;
    static constexpr int height = 560;
    // The smallest it gets: its fields and buttons, the expansion scrolling.
    static constexpr QSize minimumSize{420, 360};

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct DeleteLater {
        void operator()(QObject* object) const { object->deleteLater(); }
    };
    std::unique_ptr<SnippetEditorView, DeleteLater> view;
};

}  // namespace tevu
