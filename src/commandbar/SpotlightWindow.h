#pragma once

#include "commandbar/SpotlightBarViewModel.h"
#include "commandbar/SpotlightCommandRouter.h"
#include "core/Scheduler.h"
#include "platform/Screens.h"

#include <QObject>
#include <QPointer>
#include <QRectF>

#include <functional>
#include <memory>
#include <optional>

class QQuickWindow;

namespace tevu {

// The command bar: a borderless 680 × 54 bar at 78 % of the height of the screen under the pointer, that
// takes the keyboard from the application in front, and below it, while the router has rows, a second
// window with the suggestion list that never takes the keyboard. Typing routes the text 0.15 s after the
// last key, an engine keyword and a space become a search chip, the arrows move the highlight, Return works
// through a fixed order of checks and hands what nothing takes to the answer panel. A close hides both
// windows, gives the keyboard back to the window the user came from and calls onClose; the owner then
// drops the bar and makes a new one for the next Ctrl+Space. Frames are y-up. Main thread.
class SpotlightWindow : public QObject {
    Q_OBJECT

public:
    explicit SpotlightWindow(SpotlightProviders providers = SpotlightProviders::real(),
                             SpotlightCommandRouter* router = nullptr);
    ~SpotlightWindow() override;

    std::unique_ptr<SpotlightBarViewModel> barViewModel;
    QPointer<QQuickWindow> searchBarHostingView;
    QPointer<QQuickWindow> suggestionsWindow;  // only while the list is shown
    TimerHandle routeDebounceTimer;
    bool isDismissing = false;
    std::function<void()> onClose;
    // The router's search, which the bar starts 0.15 s after the last change; tests watch what it is given.
    std::function<void(const QString& text, SpotlightCommandRouter::Completion)> routeSearch;

    static constexpr qreal collapsedWidth = 680;
    static constexpr qreal collapsedHeight = 54;
    static constexpr qreal suggestionRowHeight = 44;
    static constexpr int listedRows = 8;
    static constexpr Duration routeDelay{150};

    // Builds the windows of the next bar ahead, hidden, and the providers its first query asks: the first
    // Ctrl+Space after the start then costs what every later one does. A closed bar leaves its windows for
    // the next one too.
    static void prepare();

    // Empties the field and the list, moves the bar to the screen under the pointer and gives it the keyboard.
    void show();
    void closeWindow();
    void showSuggestions();
    void hideSuggestions();
    void moveSelection(int step);
    void handleTextChange(const QString& text);
    void executeSelectedSuggestion();
    void submitQuery();
    void openFirstFileResult(const QList<FileSearchResult>& files);

    bool isVisible() const;
    QRectF frame() const;
    QRectF suggestionsFrame() const;

    // The bar's place on a screen (y up): centred, its lower edge at 78 % of the screen's height.
    static QRectF barFrame(const QRectF& screen);
    // The same on that screen inside its work area, raised where a full list below it would reach past the
    // area's lower edge (a short screen, a panel along the bottom); 1920 x 1080 at the origin without one.
    static QRectF barFrame(const std::optional<ScreenInfo>& screen);
    // The list's height for n rows: eight at most, 44 each, 8 above and below.
    static qreal listHeight(qsizetype rows);
    // Directly below the bar, as wide.
    static QRectF listFrame(const QRectF& bar, qsizetype rows);
    // The highlighted row after an arrow: both ends wrap; from none, Down gives the first and Up the last.
    static int nextIndex(int current, int step, qsizetype count);
    // The screen whose frame holds the pointer, else the main screen, else the first.
    static std::optional<ScreenInfo> screenForBar(const Screens& screens);

    static inline const QString deallocatedLogLine = QStringLiteral("SpotlightWindow deallocated");

    // The bar window's keys before its views see them: Escape closes the bar; Backspace in an empty field
    // removes the chip and goes no further.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Hides the list, then closes.
    void closeBar();
    void deliver(const QList<SpotlightResultItem>& rows);
    // The applications' answers changed (the index was built): the rows shown are asked for again and
    // replaced in place, the highlight staying on the row the user put it on.
    void refreshRoutedRows();
    void deliverRefreshed(const QList<SpotlightResultItem>& rows);
    // Another application became active: both windows hide without closing; the owner makes a new bar.
    void applicationStateChanged(Qt::ApplicationState state);

    SpotlightProviders providers;
    SpotlightCommandRouter& router;
    bool hadKeyboard = false;
    // The text of the router search whose rows are shown (or on their way); none after the list was hidden.
    std::optional<QString> routedText;
    // The list's window, shown or hidden, from its first rows on.
    QPointer<QQuickWindow> listWindow;
};

}  // namespace tevu
