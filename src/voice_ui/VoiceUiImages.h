#pragma once

#include <QImage>
#include <QUrl>

namespace tevu::voiceui {

// Hands an image (an application's icon) to the voice views as an image source of the app's views
// (app/QmlViews.h), its corners rounded as the icon slots clip them (a radius of a fifth of its width).
QUrl imageSource(const QImage& image);

}  // namespace tevu::voiceui
