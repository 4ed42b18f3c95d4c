#pragma once

#include "SnippetEditorMode.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

namespace tevu {

// The form of the snippet editor: a keyword, an optional name and the expansion, filled from the mode. It
// stores nothing and never closes its window: Save hands the three texts to onSave, and Cancel (its button,
// Escape, the window's close buttons) and Delete report to onCancel and onDelete; the opener stores and
// closes. SnippetEditorView.qml shows it. Main thread only.
class SnippetEditorView : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(bool showsDelete READ showsDelete CONSTANT)
    Q_PROPERTY(QString keyword READ keywordText WRITE setKeyword NOTIFY changed)
    Q_PROPERTY(QString name READ nameText WRITE setName NOTIFY changed)
    Q_PROPERTY(QString expansion READ expansionText WRITE setExpansion NOTIFY changed)
    Q_PROPERTY(bool canSave READ canSave NOTIFY changed)
    Q_PROPERTY(QStringList placeholders READ placeholders CONSTANT)

public:
    explicit SnippetEditorView(SnippetEditorMode mode, QObject* parent = nullptr);

    const SnippetEditorMode mode;
    // (keyword, name, expansion): only with a keyword and an expansion; the name is the keyword when the
    // name field is empty. The texts are passed as typed.
    std::function<void(const QString& keyword, const QString& name, const QString& expansion)> onSave;
    std::function<void()> onCancel;
    std::function<void()> onDelete;

    QString keyword;
    QString name;
    QString expansion;

    // "Save snippet" and Ctrl+Return: nothing while the keyword or the expansion is empty.
    Q_INVOKABLE void save();
    // A placeholder chip: the token is appended to the expansion, wherever the caret is.
    Q_INVOKABLE void insertPlaceholder(const QString& token);
    Q_INVOKABLE void cancel();
    // "Delete snippet", offered only when editing.
    Q_INVOKABLE void deleteSnippet();

    QString title() const;
    bool showsDelete() const { return mode.isEdit(); }
    // Empty means no characters at all: spaces count as content.
    bool canSave() const { return !keyword.isEmpty() && !expansion.isEmpty(); }
    QStringList placeholders() const { return {QStringLiteral("{date}"), QStringLiteral("{time}"), QStringLiteral("{clipboard}")}; }

    QString keywordText() const { return keyword; }
    QString nameText() const { return name; }
    QString expansionText() const { return expansion; }
    void setKeyword(const QString& text);
    void setName(const QString& text);
    void setExpansion(const QString& text);

Q_SIGNALS:
    void changed();
};

}  // namespace tevu
