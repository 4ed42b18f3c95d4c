import QtQuick

// The picture left of the notch: the manager's icon fitted into 18 × 18, centred in a fixedSize square.
IndicatorIconView {
    required property var manager
    property real fixedSize: 24

    size: fixedSize
    fit: 18
    icon: manager.currentIcon
}
