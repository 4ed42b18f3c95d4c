#include "LaterNeighbours.h"

#include "core/Log.h"

namespace tevu::later {

std::unique_ptr<QObject> spotlightSettingsView()
{
    logNotAvailableYet(QStringLiteral("SpotlightSettingsView"));
    return nullptr;
}

void showSpotlightWindow()
{
    logNotAvailableYet(QStringLiteral("SpotlightWindow"));
}

void openSnippetEditor(const QString&, const std::function<void(const QString&, const QString&, const QString&)>&)
{
    logNotAvailableYet(QStringLiteral("SnippetEditorWindowController"));
}

}  // namespace tevu::later
