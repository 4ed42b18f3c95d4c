#pragma once

#include "app/KeyboardShortcut.h"
#include "app/ShortcutManager.h"
#include "platform/InputMonitor.h"
#include "selection/BubbleMenuItem.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariantList>

#include <optional>

class QWindow;

namespace tevu {

// The Shortcuts tab: the dictation key (the key that plays Fn here), the force-bubble modifier, the five
// action shortcuts with recording of a new chord, the reset, and the bubble menu's order editor. It keeps
// no store of its own: it reads ShortcutManager, BubbleMenuOrderManager and the preferences when it is built
// and writes every accepted change through them at once. ShortcutsSettingsView.qml shows it. Main thread.
class ShortcutsSettingsView : public QObject {
    Q_OBJECT
    Q_PROPERTY(QVariantList dictationKeyChoices READ dictationKeyChoices NOTIFY changed)
    Q_PROPERTY(int dictationKeyIndex READ dictationKeyIndex NOTIFY changed)
    Q_PROPERTY(QString dictationKey READ dictationKey NOTIFY changed)
    Q_PROPERTY(QStringList modifierChoices READ modifierChoices CONSTANT)
    Q_PROPERTY(int bruteForceModifierIndex READ bruteForceModifierIndex NOTIFY changed)
    Q_PROPERTY(QVariantList shortcutRows READ shortcutRows NOTIFY changed)
    Q_PROPERTY(QString recordingMessage READ recordingMessage NOTIFY changed)
    Q_PROPERTY(bool recording READ isRecording NOTIFY changed)
    Q_PROPERTY(QVariantList bubbleMenuRows READ bubbleMenuRows NOTIFY bubbleMenuChanged)
    Q_PROPERTY(QVariantList bubbleMenuPreview READ bubbleMenuPreview NOTIFY bubbleMenuChanged)
    Q_PROPERTY(QString draggingId READ draggingId NOTIFY bubbleMenuChanged)

public:
    using BruteForceModifier = ShortcutManager::BruteForceModifier;

    explicit ShortcutsSettingsView(QObject* parent = nullptr);
    ~ShortcutsSettingsView() override;

    BruteForceModifier bruteForceModifier;
    QList<BubbleMenuItem> bubbleMenuItems;
    std::optional<BubbleMenuItem> draggingItem;
    // The action whose pill waits for keys, and the window it waits in.
    std::optional<ShortcutAction> recordingAction;
    QPointer<QWindow> recordingWindow;

    // The bubble shows at most this many actions: the texts promise six, and six of the seven are on by default.
    static constexpr int enableLimit = 6;
    static const QHash<QString, QString>& bubbleMenuDescriptions();

    // The dictation key picker: stores the keysym under "tevu_dictation_key"; the key monitors follow it.
    Q_INVOKABLE void selectDictationKey(int index);
    Q_INVOKABLE void selectBruteForceModifier(int index);
    void setBruteForceModifier(BruteForceModifier modifier);
    // A shortcut pill clicked in `window`: starts waiting for keys on this row, or stops it. The wait takes
    // the keys typed in that window alone, and ends as soon as the window stops being the active one
    // (minimized, hidden, another window activated), so that the keys typed elsewhere stay where they are
    // typed and every shortcut works there.
    Q_INVOKABLE void toggleRecording(int row, QWindow* window);
    // A key pressed in the pill's window while it waits (the local monitor hands it here).
    bool recordKey(const KeyEvent& event);
    // "Reset all to defaults".
    Q_INVOKABLE void resetAllToDefaults();

    // The bubble menu section's rules; each accepted change is saved at once (a drag once, at its drop).
    Q_INVOKABLE bool toggleBubbleItem(int index, bool enabled);
    Q_INVOKABLE void moveBubbleItem(int index, int offset);
    Q_INVOKABLE void startDrag(int index);
    Q_INVOKABLE void dragEnter(int index);
    // Dropping on a row; false (refused) without a drag of a row.
    Q_INVOKABLE bool drop(int index);
    // The drag ended outside the rows: the order from before the drag comes back, nothing is saved.
    Q_INVOKABLE void cancelDrag();

    // Leaving the tab ends a recording.
    Q_INVOKABLE void disappear();

    QVariantList dictationKeyChoices() const;
    int dictationKeyIndex() const;
    QString dictationKey() const;
    QStringList modifierChoices() const;
    int bruteForceModifierIndex() const;
    QVariantList shortcutRows() const;
    QString recordingMessage() const { return message; }
    bool isRecording() const { return recordingAction.has_value(); }
    QVariantList bubbleMenuRows() const;
    QVariantList bubbleMenuPreview() const;
    QString draggingId() const { return draggingItem ? draggingItem->id : QString(); }

    // The chord a row shows: the Linux form, the respond gesture led by the dictation key (its keysym name).
    static QString rowChord(ShortcutAction action, const KeyboardShortcut& shortcut, const QString& dictationKeysym);
    // What tevu itself does with a chord already, or nothing: another action's shortcut, the command bar's
    // Ctrl+Space, the Voice settings' Alt+Shift+V.
    static std::optional<QString> takenByTevu(const KeyboardShortcut& chord, ShortcutAction forAction,
                                              const ShortcutManager& shortcuts);

    static inline const QString resetModifierValue = QStringLiteral("Control (⌃)");
    static inline const QString needsModifierMessage = QStringLiteral("Hold Ctrl, Alt or Super with the key.");
    static inline const QString fixedVoiceShortcutMessage =
        QStringLiteral("Voice shortcuts are held keys and cannot be changed.");
    static inline const QString takenByTevuMessage = QStringLiteral("%1 is already tevu's shortcut for %2.");
    static inline const QString grabbedElsewhereMessage =
        QStringLiteral("%1 is taken by another program. Choose another chord.");

Q_SIGNALS:
    void changed();
    void bubbleMenuChanged();

private:
    void stopRecording();
    void saveBubbleMenu();
    // What went wrong with the last key on an action's row: the row shows it.
    void setMessage(ShortcutAction action, const QString& text);

    std::optional<InputMonitor::Token> recorder;
    // The native id of recordingWindow, which outlives the window.
    quint64 recordingWindowId = 0;
    QString message;
    std::optional<ShortcutAction> messageAction;
    // The order when the drag started, for a drag that ends outside the rows.
    QList<BubbleMenuItem> orderBeforeDrag;
};

}  // namespace tevu
