import QtQuick
import QtQuick.Controls.impl
import QtQuick.Templates as T
import Pellora

// What the three button styles share: the label (text and symbol alike) in the style's font and colour,
// padded, on a rounded fill that changes at once while pressed. No hover or disabled look; Tab gives it the
// keyboard focus (a click does not), shown by the focus ring, and Space or Return presses it then.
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
    focusPolicy: Qt.TabFocus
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

    Keys.onReturnPressed: event => { if (!event.isAutoRepeat) button.clicked() }
    Keys.onEnterPressed: event => { if (!event.isAutoRepeat) button.clicked() }

    PelloraFocusRing {
        controlRadius: button.radius
    }
}
