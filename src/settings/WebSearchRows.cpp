/*
 * Both forms apply the same rule before handing their texts to the host's callback: the keyword
 * and the URL template must be non-empty, and an empty name falls back to the keyword. Cancel only
 * forwards to the host.
 */
#include "WebSearchRows.h"

namespace tevu {

WebSearchAddRow::WebSearchAddRow(std::function<void(const QString&, const QString&, const QString&)> onAdd,
                                 std::function<void()> onCancel, QObject* parent)
    : QObject(parent), onAdd(std::move(onAdd)), onCancel(std::move(onCancel))
{
}

void WebSearchAddRow::add()
{
    // A missing callback makes the action a no-op even when the texts pass.
    if (keyword.isEmpty() || urlTemplate.isEmpty())
        return;
    if (onAdd)
        onAdd(keyword, name.isEmpty() ? keyword : name, urlTemplate);
}

void WebSearchAddRow::cancel()
{
    if (onCancel)
        onCancel();
}

WebSearchEditRow::WebSearchEditRow(WebSearchEngine engine, std::function<void(const WebSearchEngine&)> onSave,
                                   std::function<void()> onCancel, QObject* parent)
    : QObject(parent),
      engine(std::move(engine)),
      onSave(std::move(onSave)),
      onCancel(std::move(onCancel)),
      keyword(this->engine.keyword),
      name(this->engine.name),
      urlTemplate(this->engine.urlTemplate)
{
}

void WebSearchEditRow::save()
{
    if (keyword.isEmpty() || urlTemplate.isEmpty())
        return;
    // Copying the held engine keeps every field other than the three texts as it was.
    WebSearchEngine edited = engine;
    edited.keyword = keyword;
    edited.name = name.isEmpty() ? keyword : name;
    edited.urlTemplate = urlTemplate;
    if (onSave)
        onSave(edited);
}

void WebSearchEditRow::cancel()
{
    if (onCancel)
        onCancel();
}

}  // namespace tevu
