#pragma once

#include "voice_ui/VoiceInputWindow.h"

#include <QObject>

namespace tevu {

// The "Pill position" card: the recording pill at the top or the bottom centre of the screen, stored and
// announced for the pill at once. PillPositionSelectorView.qml shows it. Main thread only.
class PillPositionSelectorView : public QObject {
    Q_OBJECT
    // 0 top, 1 bottom.
    Q_PROPERTY(int selected READ selectedIndex NOTIFY selectedChanged)

public:
    explicit PillPositionSelectorView(QObject* parent = nullptr);

    PillPosition selected;

    // An option button, also the one already selected (it is stored and announced again).
    Q_INVOKABLE void select(int index);
    int selectedIndex() const { return int(selected); }

Q_SIGNALS:
    void selectedChanged();
};

}  // namespace tevu
