#include "SnippetEditorWindowController.h"

#include "app/QmlViews.h"
#include "app/WindowFit.h"
#include "core/Environment.h"
#include "core/Scheduler.h"
#include "core/Shared.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>

namespace tevu {

SnippetEditorWindowController& SnippetEditorWindowController::shared()
{
    return sharedInstance<SnippetEditorWindowController>();
}

SnippetEditorWindowController::SnippetEditorWindowController() = default;

SnippetEditorWindowController::~SnippetEditorWindowController()
{
    delete window.data();
}

void SnippetEditorWindowController::show(std::unique_ptr<SnippetEditorView> editor)
{
    close();
    if (!editor)
        return;
    std::unique_ptr<QObject> created =
        createView(QStringLiteral("Tevu.Settings"), QStringLiteral("SnippetEditorWindow"),
                   {{QStringLiteral("viewModel"), QVariant::fromValue<QObject*>(editor.get())}});
    auto* shown = qobject_cast<QQuickWindow*>(created.get());
    if (!shown)
        return;  // the reason is logged
    created.release();
    view.reset(editor.release());
    window = shown;
    shown->setTitle(title);
    // Titled and closable only: no minimising. It can be resized (its form scrolls), so that a small or
    // scaled screen holds it.
    shown->setFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    shown->setMinimumSize(minimumSize);
    shown->installEventFilter(this);

    // Over the window the user works in when the editor opens (read after the old editor went), inside the
    // work area of its screen.
    QWindow* parent = QGuiApplication::focusWindow();
    if (parent && parent != shown && parent->isVisible()) {
        shown->setTransientParent(parent);
        showFitted(*shown, QSize(width, height), parent->screen()->availableGeometry(), parent->geometry().center());
    } else if (QScreen* screen = QGuiApplication::primaryScreen()) {
        showFitted(*shown, QSize(width, height), screen->availableGeometry());
    } else {
        showInFront(*shown, true);
    }
}

void SnippetEditorWindowController::close()
{
    if (!window) {
        view.reset();
        return;
    }
    QQuickWindow* old = window.data();
    window.clear();
    old->removeEventFilter(this);
    old->setTransientParent(nullptr);
    old->close();
    old->deleteLater();
    view.reset();
}

bool SnippetEditorWindowController::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == window && event->type() == QEvent::Close) {
        // The title bar's close button (or the desktop's close chord) is Cancel: the opener then closes the
        // editor and may open another. It runs on the next turn, outside the window's own event.
        const QPointer<SnippetEditorView> editor(view.get());
        env().scheduler->after(Duration(0), this, [editor] {
            if (editor)
                editor->cancel();
        });
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace tevu
