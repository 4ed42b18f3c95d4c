#include "QmlViews.h"

#include "core/Log.h"

#include <QCoreApplication>
#include <QDir>
#include <QHash>
#include <QGuiApplication>
#include <QScreen>
#include <QWindow>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickImageProvider>
#include <QQuickWindow>
#include <QSurfaceFormat>

#include <mutex>

// The app's QML modules are static libraries. Linking a module's plugin target (tevu_features links every
// tevu_<folder>_qmlplugin) also links the object that imports the plugin, so nothing is imported here.

namespace tevu {

namespace {

const QString providerName = QStringLiteral("tevu-image");

// imageSource and the provider both lock the mutex before they touch the map or the counter.
struct ImageStore {
    std::mutex mutex;
    QHash<int, QImage> images;
    int next = 0;
};

ImageStore& imageStore()
{
    static ImageStore instance;
    return instance;
}

class ImageProvider final : public QQuickImageProvider {
public:
    ImageProvider() : QQuickImageProvider(QQuickImageProvider::Image) {}

    QImage requestImage(const QString& id, QSize* size, const QSize& requestedSize) override
    {
        QImage image;
        {
            std::lock_guard lock(imageStore().mutex);
            // An unknown, evicted or non-numeric id gives a null image, which is returned with
            // size 0×0.
            image = imageStore().images.value(id.toInt());
        }
        // Fits the image inside the requested box and keeps its proportions: 800×600 asked at
        // 400×400 comes back as 400×300.
        if (!image.isNull() && requestedSize.isValid())
            image = image.scaled(requestedSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        if (size)
            *size = image.size();
        return image;
    }
};

}  // namespace

QQmlEngine& qmlEngine()
{
    // Owned by the application object, so that it outlives every view and goes with the app.
    static QQmlEngine* engine = [] {
        auto* e = new QQmlEngine(QCoreApplication::instance());
        // Where qt_add_qml_module puts our modules' files (Qt 6.5 adds it by itself).
        e->addImportPath(QStringLiteral("qrc:/qt/qml"));
        return e;
    }();
    return *engine;
}

std::unique_ptr<QObject> createView(const QString& uri, const QString& name, const QVariantMap& properties)
{
    // For example, uri "A.B" and name "View" load qrc:/qt/qml/A/B/View.qml.
    const QString path = QStringLiteral("qrc:/qt/qml/") + QString(uri).replace(u'.', u'/') + u'/' + name
                         + QStringLiteral(".qml");
    QQmlComponent component(&qmlEngine(), QUrl(path), QQmlComponent::PreferSynchronous);
    // A component that is still loading or has errors gives no object; the caller owns the result.
    std::unique_ptr<QObject> view(component.isReady() ? component.createWithInitialProperties(properties) : nullptr);
    if (!view) {
        log(QStringLiteral("❌ the view %1 of %2 could not be created").arg(name, uri));
        for (const QQmlError& error : component.errors())
            log(QStringLiteral("❌ ") + error.toString());
    }
    return view;
}

bool wantsSoftwareSceneGraph(bool hasGpuRenderNode, const QString& quickBackend, const QString& rhiBackend,
                             const QString& glAlwaysSoftware)
{
    if (!quickBackend.isEmpty() || !rhiBackend.isEmpty())
        return false;  // Qt follows the user's own choice
    // Any value except empty, "0" or "false" (in any case) forces software, so "1" and "yes" both
    // do.
    const bool forcedSoftware = !glAlwaysSoftware.isEmpty() && glAlwaysSoftware != QLatin1String("0")
                                && glAlwaysSoftware.compare(QLatin1String("false"), Qt::CaseInsensitive) != 0;
    return !hasGpuRenderNode || forcedSoftware;
}

void chooseSceneGraphRenderer()
{
    // A renderD* node under /dev/dri counts as a GPU; QDir::System is needed because device nodes
    // are not regular files.
    const bool renderNode =
        !QDir(QStringLiteral("/dev/dri")).entryList({QStringLiteral("renderD*")}, QDir::System).isEmpty();
    if (wantsSoftwareSceneGraph(renderNode, qEnvironmentVariable("QT_QUICK_BACKEND"),
                                qEnvironmentVariable("QSG_RHI_BACKEND"), qEnvironmentVariable("LIBGL_ALWAYS_SOFTWARE")))
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
}

QQuickWindow* createPanelWindow(const QString& uri, const QString& name, const QVariantMap& properties)
{
    std::unique_ptr<QObject> view = createView(uri, name, properties);
    auto* window = qobject_cast<QQuickWindow*>(view.get());
    // A root that is not a window is destroyed here by the unique_ptr; on success the caller owns
    // the window.
    if (!window)
        return nullptr;
    view.release();
    QSurfaceFormat format = window->format();
    // The alpha channel is set on the format before the window is first shown.
    format.setAlphaBufferSize(8);
    window->setFormat(format);
    return window;
}

void showInFront(QWindow& window, bool centre)
{
    if (centre) {
        if (QScreen* screen = QGuiApplication::primaryScreen()) {
            const QRect area = screen->availableGeometry();
            // For example, an available area centred at (960, 540) with a 400×300 window gives the
            // position (760, 390).
            window.setPosition(area.center() - QPoint(window.width() / 2, window.height() / 2));
        }
    }
    window.show();
    window.raise();
    window.requestActivate();
}

QUrl imageSource(const QImage& image)
{
    QQmlEngine& engine = qmlEngine();
    // The provider is registered on the first call, and the engine owns it.
    if (!engine.imageProvider(providerName))
        engine.addImageProvider(providerName, new ImageProvider);
    std::lock_guard lock(imageStore().mutex);
    const int id = imageStore().next++;
    imageStore().images.insert(id, image);
    // Only the last imagesKept images stay: adding id n drops id n − imagesKept, so an older URL
    // then resolves to a null image.
    imageStore().images.remove(id - imagesKept);
    return QUrl(QStringLiteral("image://%1/%2").arg(providerName).arg(id));
}

}  // namespace tevu
