import QtQuick
import QtQuick.Controls.impl
import QtQuick.Templates as T
import Pellora

// What the three button styles share: the label (text and symbol alike) in the style's font and colour,
// padded, on a rounded fill that changes at once while pressed. No hover, focus or disabled look.
T.Button {
    id: button

    property color labelColor
    property color fill
    property color pressedFill
    property color borderColor: "transparent"
    property real radius
    property real labelSize
    property int labelWeight

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             implicitContentHeight + topPadding + bottomPadding)
    hoverEnabled: false
    spacing: 6
    icon.color: labelColor
    icon.width: labelSize
    icon.height: labelSize
    font.family: PelloraFont.systemFamily
    font.pointSize: PelloraFont.points(labelSize)
    font.weight: labelWeight

    contentItem: IconLabel {
        objectName: "label"
        spacing: button.spacing
        display: button.display
        icon: button.icon
        text: button.text
        font: button.font
        color: button.labelColor
    }

    background: Rectangle {
        radius: button.radius
        color: button.down ? button.pressedFill : button.fill
        border.width: button.borderColor.a > 0 ? 1 : 0
        border.color: button.borderColor
    }
}
