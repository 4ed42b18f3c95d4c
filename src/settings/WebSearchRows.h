#pragma once

#include "commandbar/providers/WebSearchService.h"

#include <QObject>
#include <QString>

#include <functional>

namespace tevu {

// The inline form for a new web search: keyword, name and URL template, all empty at first. "Add" needs a
// keyword and a template (spaces count) and hands the texts on as typed, with the keyword as the name when
// none is given; the host stores the engine and removes the row. WebSearchAddRow.qml shows it.
class WebSearchAddRow : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString keyword MEMBER keyword NOTIFY changed)
    Q_PROPERTY(QString name MEMBER name NOTIFY changed)
    Q_PROPERTY(QString urlTemplate MEMBER urlTemplate NOTIFY changed)
    Q_PROPERTY(bool canAdd READ canAdd NOTIFY changed)

public:
    WebSearchAddRow(std::function<void(const QString& keyword, const QString& name, const QString& urlTemplate)> onAdd,
                    std::function<void()> onCancel, QObject* parent = nullptr);

    std::function<void(const QString&, const QString&, const QString&)> onAdd;
    std::function<void()> onCancel;
    QString keyword;
    QString name;
    QString urlTemplate;

    bool canAdd() const { return !keyword.isEmpty() && !urlTemplate.isEmpty(); }
    Q_INVOKABLE void add();
    Q_INVOKABLE void cancel();

Q_SIGNALS:
    void changed();
};

// The inline form that takes the place of one engine's row: its keyword, name and URL template, changed in
// place. "Save" does nothing while the keyword or the template is empty; otherwise the engine keeps its id
// and symbol and takes the three texts as typed (the keyword as the name when none is given).
// WebSearchEditRow.qml shows it.
class WebSearchEditRow : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString keyword MEMBER keyword NOTIFY changed)
    Q_PROPERTY(QString name MEMBER name NOTIFY changed)
    Q_PROPERTY(QString urlTemplate MEMBER urlTemplate NOTIFY changed)

public:
    WebSearchEditRow(WebSearchEngine engine, std::function<void(const WebSearchEngine&)> onSave,
                     std::function<void()> onCancel, QObject* parent = nullptr);

    const WebSearchEngine engine;
    std::function<void(const WebSearchEngine&)> onSave;
    std::function<void()> onCancel;
    QString keyword;
    QString name;
    QString urlTemplate;

    Q_INVOKABLE void save();
    Q_INVOKABLE void cancel();

Q_SIGNALS:
    void changed();
};

}  // namespace tevu
