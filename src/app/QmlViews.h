#pragma once

#include <QImage>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <memory>

class QObject;
class QQmlEngine;
class QQuickWindow;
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
// The view <name>.qml of the module uri as a borderless panel: its root must be a Window, which gets an
// alpha channel, so that what lies outside its rounded corners shows through where a compositor blends
// windows. None, with the reason logged, when it cannot be made.
QQuickWindow* createPanelWindow(const QString& uri, const QString& name, const QVariantMap& properties = {});

// Shows a window of tevu's own in front and gives it the keyboard; `centre` first puts it in the middle of
// the main screen's free area.
void showInFront(QWindow& window, bool centre);

// Hands an image made in C++ (an application's icon, a QR code) to the views, which show it through the
// returned "image://tevu-image/<n>" source. It loads synchronously in the view's thread. The newest
// `imagesKept` images are kept: a view loads its image when it is created.
QUrl imageSource(const QImage& image);
inline constexpr int imagesKept = 16;

}  // namespace tevu
