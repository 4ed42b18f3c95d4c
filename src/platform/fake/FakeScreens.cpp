#include "FakeScreens.h"

namespace tevu {

FakeScreens::FakeScreens()
{
    list = {ScreenInfo{QStringLiteral("fake-0"), QRectF(0, 0, 1440, 900), QRectF(0, 0, 1440, 875), 1.0}};
    mouse = QPointF(720, 450);
}

std::optional<ScreenInfo> FakeScreens::mainScreen() const
{
    if (mainIndex >= 0 && mainIndex < list.size())
        return list.at(mainIndex);
    if (!list.isEmpty())
        return list.first();
    return std::nullopt;
}

QRectF FakeScreens::primaryQtGeometry() const
{
    // The primary screen's frame is at the origin of both coordinate systems; only y flips.
    return list.isEmpty() ? QRectF() : QRectF(QPointF(0, 0), list.first().frame.size());
}

void FakeScreens::setScreens(const QList<ScreenInfo>& screens)
{
    list = screens;
    Q_EMIT screensChanged();
}

}  // namespace tevu
