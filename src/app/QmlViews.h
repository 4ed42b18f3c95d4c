#pragma once

#include <QString>
#include <QVariantMap>

#include <memory>

class QObject;
class QQmlEngine;
class QWindow;

namespace tevu {

// The app's one QML engine. Every QML module of the app is compiled in (Pellora, and Tevu.<Folder> for
// each folder with views) and importable from it.
QQmlEngine& qmlEngine();

// Creates the view <name>.qml of the module uri (for example "Tevu.Settings", "SettingsView") with its
// required properties set, typically its view model. Empty, with the errors logged, when it cannot.
std::unique_ptr<QObject> createView(const QString& uri, const QString& name, const QVariantMap& properties = {});

// Whether Qt Quick should draw with its own software renderer: on a machine without a GPU (no DRM render
// node, or Mesa told to rasterise in software) OpenGL is only a software rasteriser, which maps tens of MB
// of code at start and draws tevu's small panels no faster. A backend the user chose still decides.
bool wantsSoftwareSceneGraph(bool hasGpuRenderNode, const QString& quickBackend, const QString& rhiBackend,
                             const QString& glAlwaysSoftware);
// Applies that choice for this machine; called before the application object exists.
void chooseSceneGraphRenderer();

// Shows a window of tevu's own in front and gives it the keyboard; `centre` first puts it in the middle of
// the main screen's free area.
void showInFront(QWindow& window, bool centre);

}  // namespace tevu
