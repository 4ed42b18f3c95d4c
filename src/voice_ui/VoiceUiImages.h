#pragma once

#include <QImage>
#include <QUrl>

namespace tevu::voiceui {

// Hands an image (an application's icon) to the voice views, which show it through the returned
// "image://tevu-voice/<n>" source, its corners rounded as the icon slots clip them (a radius of a fifth
// of its width). The newest few images are kept.
QUrl imageSource(const QImage& image);

}  // namespace tevu::voiceui
