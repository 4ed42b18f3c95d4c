#include "SpotlightWindow.h"

#include "app/QmlViews.h"
#include "app/WindowFit.h"
#include "commandbar/SuggestionIconView.h"
#include "commandbar/providers/AppLaunchService.h"
#include "commandbar/providers/ProviderText.h"
#include "commandbar/providers/SearchText.h"
#include "core/Environment.h"
#include "core/Log.h"
#include "core/Shared.h"
#include "platform/DesktopAppearance.h"
#include "platform/Pasteboard.h"
#include "platform/Platform.h"
#include "platform/WindowControl.h"
#include "platform/Workspace.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QQuickWindow>
#include <QUrl>

namespace tevu {

namespace {

QQuickWindow* createPanel(const QString& name, SpotlightBarViewModel* model)
{
    return createPanelWindow(QStringLiteral("Tevu.CommandBar"), name,
                             {{QStringLiteral("viewModel"), QVariant::fromValue<QObject*>(model)}});
}

const QString barPanel = QStringLiteral("SpotlightBarPanel");
const QString listPanel = QStringLiteral("SpotlightSuggestionsPanel");

// The bar's and the list's windows of the last opening, hidden, waiting for the next one and showing a model
// of their own meanwhile: building a window and its view is most of what opening the bar and showing its
// first rows would cost otherwise.
struct SpareWindows {
    SpotlightBarViewModel idle;
    QPointer<QQuickWindow> bar;
    QPointer<QQuickWindow> list;
    ~SpareWindows()
    {
        if (QCoreApplication::instance()) {
            delete bar.data();
            delete list.data();
        }
    }
};

// The spare window for `model`, or a new one when there is none.
QQuickWindow* takeSpare(QPointer<QQuickWindow>& spare, const QString& name, SpotlightBarViewModel* model)
{
    QQuickWindow* window = spare.data();
    spare.clear();
    if (!window)
        return createPanel(name, model);
    window->setProperty("viewModel", QVariant::fromValue<QObject*>(model));
    return window;
}

// Keeps the window for the next opening, hidden, unless a spare is kept already.
void giveBack(QPointer<QQuickWindow>& spare, QQuickWindow* window)
{
    if (!window)
        return;
    window->hide();
    if (spare) {
        delete window;
        return;
    }
    window->setProperty("viewModel", QVariant::fromValue<QObject*>(&sharedInstance<SpareWindows>().idle));
    spare = window;
}

void place(QQuickWindow* window, const QRectF& frame)
{
    if (window)
        window->setGeometry(env().platform->screens->toQt(frame).toRect());
}

ColorScheme desktopScheme()
{
    const DesktopAppearance* appearance = env().platform->appearance.get();
    return appearance && appearance->prefersDark() ? ColorScheme::dark : ColorScheme::light;
}

}  // namespace

SpotlightWindow::SpotlightWindow(SpotlightProviders providers, SpotlightCommandRouter* router)
    : barViewModel(std::make_unique<SpotlightBarViewModel>()),
      providers(std::move(providers)),
      router(router ? *router : SpotlightCommandRouter::shared())
{
    SuggestionIconView::registerProvider();
    routeSearch = [this](const QString& text, SpotlightCommandRouter::Completion done) {
        this->router.search(text, std::move(done));
    };
    const QPointer<SpotlightWindow> self(this);
    barViewModel->onSubmit = [self] {
        if (self)
            self->submitQuery();
    };
    barViewModel->onTextChange = [self](const QString& text) {
        if (self)
            self->handleTextChange(text);
    };
    barViewModel->onArrowKey = [self](int step) {
        if (self)
            self->moveSelection(step);
    };
    barViewModel->onSelectSuggestion = [self](int index) {
        if (!self)
            return;
        self->barViewModel->setSelectedIndex(index);
        self->executeSelectedSuggestion();
    };
    barViewModel->onClearChip = [self] {
        if (self)
            self->barViewModel->setSearchChip(std::nullopt);
    };

    if (this->providers.watchApplications)
        this->providers.watchApplications(this, [this] { refreshRoutedRows(); });

    barViewModel->setColorScheme(desktopScheme());
    if (DesktopAppearance* appearance = env().platform->appearance.get()) {
        connect(appearance, &DesktopAppearance::changed, this, [this] { barViewModel->setColorScheme(desktopScheme()); });
    }

    searchBarHostingView = takeSpare(sharedInstance<SpareWindows>().bar, barPanel, barViewModel.get());
    if (searchBarHostingView) {
        place(searchBarHostingView, barFrame(screenForBar(*env().platform->screens)));
        searchBarHostingView->installEventFilter(this);
        connect(searchBarHostingView, &QWindow::activeChanged, this, [this] {
            if (searchBarHostingView && searchBarHostingView->isActive())
                hadKeyboard = true;
        });
    }
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        connect(app, &QGuiApplication::applicationStateChanged, this, &SpotlightWindow::applicationStateChanged);
}

SpotlightWindow::~SpotlightWindow()
{
    routeDebounceTimer.cancel();
    SpareWindows& spare = sharedInstance<SpareWindows>();
    if (searchBarHostingView) {
        searchBarHostingView->removeEventFilter(this);
        searchBarHostingView->disconnect(this);
    }
    giveBack(spare.list, listWindow);
    giveBack(spare.bar, searchBarHostingView);
    log(deallocatedLogLine);
}

void SpotlightWindow::prepare()
{
    SpareWindows& spare = sharedInstance<SpareWindows>();
    if (!spare.bar)
        spare.bar = createPanel(barPanel, &spare.idle);
    if (!spare.list)
        spare.list = createPanel(listPanel, &spare.idle);
    // A search nobody sees, on a router of its own: the providers and what their first answers build
    // (patterns, tables) are made now rather than in the user's first query.
    SpotlightCommandRouter(SpotlightProviders::real()).search(QStringLiteral("=1+1"), [](const QList<SpotlightResultItem>&) {});
}

QRectF SpotlightWindow::barFrame(const QRectF& screen)
{
    return {screen.x() + (screen.width() - collapsedWidth) * 0.5, screen.y() + screen.height() * 0.78, collapsedWidth,
            collapsedHeight};
}

QRectF SpotlightWindow::barFrame(const std::optional<ScreenInfo>& screen)
{
    if (!screen)
        return barFrame(QRectF(0, 0, 1920, 1080));
    const QRectF area = screen->visibleFrame;
    QRectF bar = barFrame(screen->frame);
    if (area.isEmpty())
        return bar;
    // Raised where a full list would reach below the work area (y up), then kept inside it.
    bar.moveTo(bar.x(), std::max(bar.y(), area.y() + listHeight(listedRows)));
    return keptInside(bar, area);
}

qreal SpotlightWindow::listHeight(qsizetype rows)
{
    return qreal(std::min<qsizetype>(rows, listedRows)) * suggestionRowHeight + 16;
}

QRectF SpotlightWindow::listFrame(const QRectF& bar, qsizetype rows)
{
    const qreal height = listHeight(rows);
    return {bar.x(), bar.y() - height, collapsedWidth, height};
}

int SpotlightWindow::nextIndex(int current, int step, qsizetype count)
{
    if (count <= 0)
        return current;
    const int next = current + step;
    if (next < 0)
        return int(count) - 1;
    return next < count ? next : 0;
}

std::optional<ScreenInfo> SpotlightWindow::screenForBar(const Screens& screens)
{
    if (std::optional<ScreenInfo> under = screens.screenUnderPointer())
        return under;
    if (std::optional<ScreenInfo> main = screens.mainScreen())
        return main;
    const QList<ScreenInfo> all = screens.screens();
    return all.isEmpty() ? std::nullopt : std::optional<ScreenInfo>(all.first());
}

void SpotlightWindow::show()
{
    isDismissing = false;
    barViewModel->setSearchText(QString());
    barViewModel->setSuggestions({});
    barViewModel->setSelectedIndex(-1);
    hideSuggestions();
    place(searchBarHostingView, barFrame(screenForBar(*env().platform->screens)));
    // Noted before the bar takes the keyboard: a pasted row goes to that window, and a close gives it back.
    router.rememberPreviousWindow();
    if (!searchBarHostingView)
        return;
    searchBarHostingView->show();
    searchBarHostingView->raise();
    searchBarHostingView->requestActivate();
}

void SpotlightWindow::closeWindow()
{
    isDismissing = true;
    // Nothing the answer panel streams is stopped here: the bar itself starts no streamed request, and an
    // answer the user is reading must survive a look at the bar.
    hideSuggestions();
    routeDebounceTimer.cancel();
    barViewModel->setSearchText(QString());
    barViewModel->setSearchChip(std::nullopt);
    const bool wasVisible = isVisible();
    if (searchBarHostingView)
        searchBarHostingView->hide();
    hadKeyboard = false;
    // The window the user came from gets the keyboard back (the window manager may leave it nowhere).
    if (wasVisible) {
        if (const std::optional<quint64> window = router.rememberedWindow())
            env().platform->windowControl->activateWindow(*window);
    }
    if (onClose)
        onClose();
}

void SpotlightWindow::closeBar()
{
    hideSuggestions();
    closeWindow();
}

void SpotlightWindow::showSuggestions()
{
    if (isDismissing)
        return;
    const qsizetype count = barViewModel->suggestions().size();
    if (count == 0)
        return;
    if (!listWindow)
        listWindow = takeSpare(sharedInstance<SpareWindows>().list, listPanel, barViewModel.get());
    suggestionsWindow = listWindow;
    if (!suggestionsWindow)
        return;
    place(suggestionsWindow, listFrame(frame(), count));
    suggestionsWindow->show();
    suggestionsWindow->raise();
}

void SpotlightWindow::hideSuggestions()
{
    routeDebounceTimer.cancel();
    // Hidden, and kept for the next rows of this bar.
    if (QQuickWindow* list = suggestionsWindow.data()) {
        suggestionsWindow.clear();
        list->hide();
    }
    barViewModel->setSuggestions({});
    barViewModel->setSelectedIndex(-1);
    routedText.reset();
}

void SpotlightWindow::moveSelection(int step)
{
    const qsizetype count = barViewModel->suggestions().size();
    if (count == 0)
        return;
    barViewModel->setSelectedIndex(nextIndex(barViewModel->selectedIndex(), step, count));
}

void SpotlightWindow::handleTextChange(const QString& text)
{
    if (isDismissing)
        return;
    if (!barViewModel->searchChip() && text.endsWith(u' ')) {
        const QString word = searchText::trimmedHorizontally(text).toLower();
        if (!word.isEmpty() && !word.contains(u' ')) {
            if (const std::optional<WebSearchEngine> engine = providers.engineForKeyword(word)) {
                barViewModel->setSearchChip(SearchChip{engine->keyword, engine->name, providers.siteIcon(*engine), *engine});
                barViewModel->setSearchText(QString());
                hideSuggestions();
                return;
            }
        }
    }
    routeDebounceTimer.cancel();
    const QPointer<SpotlightWindow> self(this);
    routeDebounceTimer = env().scheduler->after(routeDelay, this, [self, text] {
        if (!self)
            return;
        self->routedText = text;
        self->routeSearch(text, [self](const QList<SpotlightResultItem>& rows) {
            // Applied on a later turn of the main loop, whatever the field holds by then.
            env().scheduler->after(Duration{0}, self, [self, rows] {
                if (self)
                    self->deliver(rows);
            });
        });
    });
}

void SpotlightWindow::deliver(const QList<SpotlightResultItem>& rows)
{
    barViewModel->setSuggestions(rows);
    barViewModel->setSelectedIndex(-1);
    if (rows.isEmpty())
        hideSuggestions();
    else
        showSuggestions();
}

namespace {

// What stays the same of a row when the application index is rebuilt (an application's id is new then).
QString rowIdentity(const SpotlightResultItem& row)
{
    if (row.kind() == SpotlightResultItem::Kind::appLaunch)
        return QStringLiteral("launch:") + std::get<AppSearchResult>(row.payload).path;
    return row.id();
}

}  // namespace

void SpotlightWindow::refreshRoutedRows()
{
    // A search still to come will find the new index anyway; a file search shows no applications; a bar
    // hidden behind another application shows nothing until the next one opens.
    if (isDismissing || !isVisible() || !routedText || routeDebounceTimer.isActive())
        return;
    const QString lowered = searchText::trimmedHorizontally(*routedText).toLower();
    if (lowered.startsWith(QLatin1String("find ")) || lowered.startsWith(QLatin1String("open ")))
        return;
    const QPointer<SpotlightWindow> self(this);
    routeSearch(*routedText, [self](const QList<SpotlightResultItem>& rows) {
        env().scheduler->after(Duration{0}, self, [self, rows] {
            if (self)
                self->deliverRefreshed(rows);
        });
    });
}

void SpotlightWindow::deliverRefreshed(const QList<SpotlightResultItem>& rows)
{
    // Rows the user has since hidden or replaced by typing stay as they are.
    if (isDismissing || !isVisible() || !routedText || routeDebounceTimer.isActive())
        return;
    const QList<SpotlightResultItem>& shown = barViewModel->suggestions();
    const int selected = barViewModel->selectedIndex();
    const QString selectedRow = selected >= 0 && selected < shown.size() ? rowIdentity(shown[selected]) : QString();
    int kept = -1;
    for (qsizetype i = 0; !selectedRow.isEmpty() && i < rows.size() && kept < 0; ++i) {
        if (rowIdentity(rows[i]) == selectedRow)
            kept = int(i);
    }
    barViewModel->setSuggestions(rows);
    barViewModel->setSelectedIndex(kept);
    if (rows.isEmpty())
        hideSuggestions();
    else
        showSuggestions();
}

void SpotlightWindow::executeSelectedSuggestion()
{
    const int index = barViewModel->selectedIndex();
    const QList<SpotlightResultItem>& rows = barViewModel->suggestions();
    if (index < 0 || index >= rows.size())
        return;
    const SpotlightResultItem row = rows[index];
    if (const auto* ai = std::get_if<SpotlightResultItem::AiQuery>(&row.payload)) {
        const QString query = ai->query;
        hideSuggestions();
        barViewModel->setSearchText(query);
        submitQuery();
        return;
    }
    const bool close = router.execute(row);
    hideSuggestions();
    if (close)
        closeWindow();
}

void SpotlightWindow::submitQuery()
{
    const QString t = barViewModel->searchText().trimmed();
    const QString l = t.toLower();

    if (const std::optional<SearchChip> chip = barViewModel->searchChip()) {
        providers.openSearch(chip->engine, t);
        barViewModel->setSearchChip(std::nullopt);
        closeBar();
        return;
    }
    if (t.isEmpty())
        return;
    const int index = barViewModel->selectedIndex();
    const QList<SpotlightResultItem>& rows = barViewModel->suggestions();
    if (index >= 0 && index < rows.size() && rows[index].kind() != SpotlightResultItem::Kind::aiQuery) {
        const bool close = router.execute(SpotlightResultItem(rows[index]));
        hideSuggestions();
        if (close)
            closeWindow();
        return;
    }
    if (auto match = providers.webSearch(t)) {
        providers.openSearch(match->first, match->second);
        closeBar();
        return;
    }
    if (l.startsWith(QLatin1String("kill "))) {
        const QList<RunningApp> apps =
            providers.runningApps(searchText::trimmedHorizontally(providerText::dropGraphemes(t, 5)));
        if (!apps.isEmpty()) {
            if (apps.first().app)
                apps.first().app->forceTerminate();
            closeBar();
            return;
        }
    }
    if (const QList<AppSearchResult> apps = providers.launchCandidates(l);
        !apps.isEmpty() && AppLaunchService::nameBeginsWith(apps.first(), l)) {
        providers.launchApplication(apps.first());
        closeBar();
        return;
    }
    if (l.startsWith(QLatin1String("find ")) || l.startsWith(QLatin1String("open "))) {
        const QString term = searchText::trimmedHorizontally(providerText::dropGraphemes(t, 5));
        hideSuggestions();
        const QPointer<SpotlightWindow> self(this);
        providers.files(term, [self](const QList<FileSearchResult>& files) {
            if (self)
                self->openFirstFileResult(files);
        });
        return;
    }
    // Only a text that names a command runs it: a sentence that merely contains a keyword ("how do I lock my
    // screen") is a question.
    if (const std::optional<SystemCommand> command = providers.commandForReturn(l)) {
        providers.runSystemCommand(*command);
        closeBar();
        return;
    }
    if (t.startsWith(u';') || t.startsWith(u'!')) {
        if (const std::optional<Snippet> snippet = providers.snippetForKeyword(t)) {
            env().platform->pasteboard->setString(providers.expandSnippet(*snippet));
            closeBar();
            return;
        }
    }
    if (const QList<QuickAction> actions = providers.quickActions(l); !actions.isEmpty()) {
        providers.runQuickAction(actions.first());
        closeBar();
        return;
    }
    if (const std::optional<CalculatorResult> result = providers.calculator(t)) {
        env().platform->pasteboard->setString(result->copyValue);
        closeBar();
        return;
    }
    if (const QList<QuickNoteAction> actions = providers.quickNotes(l, t); !actions.isEmpty()) {
        providers.runQuickNote(actions.first());
        hideSuggestions();
        if (!actions.first().keepsBarOpen())
            closeWindow();
        return;
    }
    if (l.startsWith(QLatin1String("qr "))) {
        const QString rest = searchText::trimmedHorizontally(providerText::dropGraphemes(t, 3));
        if (!rest.isEmpty()) {
            providers.showQRCode(rest);
            closeBar();
            return;
        }
    }
    const int shortenPrefix = l.startsWith(QLatin1String("shorten ")) ? 8 : l.startsWith(QLatin1String("short ")) ? 6 : 0;
    if (shortenPrefix > 0) {
        const QString rest = searchText::trimmedHorizontally(providerText::dropGraphemes(t, shortenPrefix));
        if (!rest.isEmpty()) {
            providers.shortenAndCopy(rest);
            closeBar();
            return;
        }
    }
    // Closed first; the answer panel opens on a later turn, even if this bar is gone by then.
    closeBar();
    env().scheduler->after(Duration{0}, [ask = providers.askAssistant, t] {
        if (ask)
            ask(t);
    });
}

void SpotlightWindow::openFirstFileResult(const QList<FileSearchResult>& files)
{
    if (files.isEmpty())
        return;
    env().platform->workspace->openURL(QUrl::fromLocalFile(files.first().path));
    const QPointer<SpotlightWindow> self(this);
    env().scheduler->after(Duration{0}, this, [self] {
        if (self)
            self->closeWindow();
    });
}

bool SpotlightWindow::isVisible() const
{
    return searchBarHostingView && searchBarHostingView->isVisible();
}

QRectF SpotlightWindow::frame() const
{
    return searchBarHostingView ? env().platform->screens->fromQt(QRectF(searchBarHostingView->geometry())) : QRectF();
}

QRectF SpotlightWindow::suggestionsFrame() const
{
    return suggestionsWindow ? env().platform->screens->fromQt(QRectF(suggestionsWindow->geometry())) : QRectF();
}

bool SpotlightWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != searchBarHostingView || event->type() != QEvent::KeyPress)
        return QObject::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Escape) {
        closeWindow();
        return true;
    }
    if (key->key() == Qt::Key_Backspace && barViewModel->searchText().isEmpty() && barViewModel->searchChip()) {
        barViewModel->setSearchChip(std::nullopt);
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void SpotlightWindow::applicationStateChanged(Qt::ApplicationState state)
{
    if (state == Qt::ApplicationActive)
        return;
    // Hidden, not closed: no onClose, the text stays; the next Ctrl+Space makes a new bar.
    if (!hadKeyboard || isDismissing || !isVisible())
        return;
    // On a busy machine Qt can say for a moment that none of tevu's windows is active while the bar has the
    // keyboard (a window closed just before the bar opened still had its "nothing active" on the way): the
    // bar goes only when its keys go elsewhere, or the keys typed into it at once would be lost with it.
    if (env().platform->windowControl->hasKeyboard(quint64(searchBarHostingView->winId())))
        return;
    hadKeyboard = false;
    if (suggestionsWindow)
        suggestionsWindow->hide();
    searchBarHostingView->hide();
}

}  // namespace tevu
