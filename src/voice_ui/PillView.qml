import QtQuick
import Pellora

// The pill's content: the dark capsule with the icon slot, the five level bars, the error and notice
// views, the standby buttons and the hover hint. Frames inside it follow the view model's y-up points,
// measured from the bottom-left corner.
Item {
    id: pill

    required property var viewModel
    readonly property var vm: viewModel
    readonly property font labelFont: Qt.font({
        family: PelloraFont.systemFamily,
        pointSize: PelloraFont.points(13),
        weight: Font.Medium
    })

    // A y-up frame's top edge in this item.
    function fromBottom(y, height) { return pill.height - y - height }

    // Pointer tracking for the hover hint, beneath the buttons.
    MouseArea {
        anchors.fill: parent
        hoverEnabled: true
        onEntered: pill.vm.mouseEntered()
        onExited: pill.vm.mouseExited()
        onPressed: pill.vm.mouseDown()
    }

    Rectangle {
        id: capsule
        anchors.fill: parent
        clip: true
        color: Qt.rgba(0, 0, 0, pill.vm.backgroundAlpha)
        radius: Math.min(pill.vm.cornerRadius, Math.min(width, height) / 2)
        Behavior on color { ColorAnimation { duration: pill.vm.layerAnimationMs } }

        IndicatorIconView {
            objectName: "appIcon"
            x: 10
            y: pill.fromBottom((34 - 20) / 2, 20)
            size: 20
            fit: 20
            icon: pill.vm.appIcon
            opacity: pill.vm.appIconAlpha
            Behavior on opacity { NumberAnimation { duration: pill.vm.layerAnimationMs } }
        }

        PelloraSymbol {
            objectName: "translationIcon"
            x: 10
            y: pill.fromBottom((34 - 18) / 2, 18)
            width: 18
            height: 18
            visible: pill.vm.translationIconVisible
            name: "translate"
            size: 14
            color: "white"
            Accessible.role: Accessible.Graphic
            Accessible.name: "Translation mode"
        }

        Repeater {
            model: 5
            Rectangle {
                objectName: "bar" + index
                readonly property rect frame: (pill.vm.barsRevision, pill.vm.barFrame(index))
                x: frame.x
                y: pill.fromBottom(frame.y, frame.height)
                width: frame.width
                height: frame.height
                radius: (pill.vm.barsRevision, pill.vm.barRadius(index))
                color: (pill.vm.barsRevision, pill.vm.barColour(index))
                opacity: (pill.vm.barsRevision, pill.vm.barOpacity(index))
            }
        }

        PelloraSymbol {
            objectName: "errorIcon"
            x: 16
            y: pill.fromBottom(15, 20)
            width: 20
            height: 20
            visible: pill.vm.errorIconVisible
            name: "info.circle"
            size: 16
            color: Qt.rgba(0.5, 0.5, 1.0, 1)
        }

        Text {
            objectName: "errorLabel"
            readonly property bool notice: pill.vm.errorLabelIsNotice
            x: notice ? 0 : 44
            y: notice ? pill.fromBottom(0, 34) : pill.fromBottom(7, 36)
            width: notice ? 220 : 260
            height: notice ? 34 : 36
            visible: pill.vm.errorLabelVisible
            text: pill.vm.errorText
            font: pill.labelFont
            color: notice ? Qt.rgba(0.2, 0.8, 0.4, 1) : "white"
            horizontalAlignment: notice ? Text.AlignHCenter : Text.AlignLeft
            verticalAlignment: Text.AlignVCenter
            wrapMode: notice ? Text.NoWrap : Text.WordWrap
            maximumLineCount: notice ? 1 : 2
            elide: Text.ElideRight
        }

        PillSymbolButton {
            objectName: "closeButton"
            x: 304
            y: pill.fromBottom(15, 20)
            width: 20
            height: 20
            symbolSize: 14
            visible: pill.vm.closeButtonVisible
            symbol: "xmark"
            accessibleName: "Close"
            onClicked: pill.vm.dismissError()
        }

        PillSymbolButton {
            objectName: "cancelButton"
            x: 6
            y: pill.fromBottom((36 - 24) / 2, 24)
            width: 24
            height: 24
            visible: pill.vm.cancelButtonVisible
            symbol: "xmark.circle.fill"
            accessibleName: "Cancel"
            onClicked: pill.vm.handleStandbyCancel()
        }

        PillSymbolButton {
            objectName: "stopButton"
            x: 110 - 30
            y: pill.fromBottom((36 - 24) / 2, 24)
            width: 24
            height: 24
            visible: pill.vm.stopButtonVisible
            symbol: "stop.circle.fill"
            accessibleName: "Stop"
            tint: Qt.rgba(0.95, 0.3, 0.3, 1)
            onClicked: pill.vm.handleStandbyStop()
        }

        // "Press", the dictation key on a key cap, "to start": one row centred in the hint.
        Row {
            objectName: "hint"
            anchors.horizontalCenter: parent.horizontalCenter
            y: pill.fromBottom(38 / 2 - 9, 18)
            height: 18
            spacing: 4
            visible: pill.vm.hintVisible
            opacity: pill.vm.hintAlpha
            Behavior on opacity { NumberAnimation { duration: pill.vm.hintAnimationMs } }

            Text {
                height: 18
                text: "Press"
                font: pill.labelFont
                color: "white"
                verticalAlignment: Text.AlignVCenter
            }
            Rectangle {
                objectName: "hintKey"
                anchors.verticalCenter: parent.verticalCenter
                width: keyName.implicitWidth + 12
                height: 17
                radius: 4
                color: Qt.rgba(1, 1, 1, 0.16)
                border.width: 1
                border.color: Qt.rgba(1, 1, 1, 0.35)
                Accessible.role: Accessible.StaticText
                Accessible.name: pill.vm.dictationKey
                Text {
                    id: keyName
                    anchors.centerIn: parent
                    text: pill.vm.dictationKey
                    color: "white"
                    font.family: PelloraFont.monospacedFamily
                    font.pointSize: PelloraFont.points(10.5)
                    font.weight: Font.Medium
                }
            }
            Text {
                height: 18
                text: "to start"
                font: pill.labelFont
                color: "white"
                verticalAlignment: Text.AlignVCenter
            }
        }
    }
}
