/*
 * Fills the editor's fields from its mode and passes the form's buttons on to the opener's
 * callbacks. The constructor seeds the fields once; after that the setters own them and emit
 * changed only on a real difference, so canSave and the QML bindings refresh without loops. Save,
 * Cancel and Delete only call onSave, onCancel or onDelete when one is set.
 */
#include "SnippetEditorView.h"

namespace tevu {

// addWithText seeds only the expansion, so canSave stays false until a keyword is typed.
SnippetEditorView::SnippetEditorView(SnippetEditorMode mode, QObject* parent) : QObject(parent), mode(std::move(mode))
{
    switch (this->mode.kind) {
    case SnippetEditorMode::Kind::add:
        break;
    case SnippetEditorMode::Kind::addWithText:
        expansion = this->mode.text;
        break;
    case SnippetEditorMode::Kind::edit:
        keyword = this->mode.snippet.keyword;
        name = this->mode.snippet.name;
        expansion = this->mode.snippet.expansion;
        break;
    }
}

QString SnippetEditorView::title() const
{
    switch (mode.kind) {
    case SnippetEditorMode::Kind::add:
        return QStringLiteral("New snippet");
    case SnippetEditorMode::Kind::addWithText:
        return QStringLiteral("Add to snippets");
    case SnippetEditorMode::Kind::edit:
        return QStringLiteral("Edit snippet");
    }
    return {};
}

// An empty name falls back to the keyword: keyword "sig", name "" hands ("sig", "sig", expansion)
// to onSave.
void SnippetEditorView::save()
{
    if (!canSave())
        return;
    if (onSave)
        onSave(keyword, name.isEmpty() ? keyword : name, expansion);
}

void SnippetEditorView::insertPlaceholder(const QString& token)
{
    setExpansion(expansion + token);
}

void SnippetEditorView::cancel()
{
    if (onCancel)
        onCancel();
}

void SnippetEditorView::deleteSnippet()
{
    if (mode.isEdit() && onDelete)
        onDelete();
}

void SnippetEditorView::setKeyword(const QString& text)
{
    if (keyword == text)
        return;
    keyword = text;
    Q_EMIT changed();
}

void SnippetEditorView::setName(const QString& text)
{
    if (name == text)
        return;
    name = text;
    Q_EMIT changed();
}

void SnippetEditorView::setExpansion(const QString& text)
{
    if (expansion == text)
        return;
    expansion = text;
    Q_EMIT changed();
}

}  // namespace tevu
