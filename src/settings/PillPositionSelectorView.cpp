/*
 * Holds the pill position chosen in the picker, read from VoiceInputWindow at construction. select
 * maps a picker index through pillposition::allCases, stores the result through VoiceInputWindow
 * and emits selectedChanged.
 */
#include "PillPositionSelectorView.h"

namespace tevu {

PillPositionSelectorView::PillPositionSelectorView(QObject* parent)
    : QObject(parent), selected(VoiceInputWindow::pillPosition())
{
}

void PillPositionSelectorView::select(int index)
{
    // A negative or too-large index is ignored, with nothing stored or emitted.
    if (index < 0 || index >= int(pillposition::allCases.size()))
        return;
    selected = pillposition::allCases[index];
    VoiceInputWindow::setPillPosition(selected);
    Q_EMIT selectedChanged();
}

}  // namespace tevu
