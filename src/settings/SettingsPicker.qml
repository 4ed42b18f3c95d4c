import QtQuick
import QtQuick.Templates as T
import Pellora

// A pop-up menu picker without a title: the chosen option on a white button with up-and-down chevrons; a
// click opens the options under it, the chosen one ticked. `activated` reports a choice that differs from
// the current one; the owner then moves currentIndex. From the keyboard: Tab focuses the button, Space or
// Return opens the menu on the chosen option, the arrows (or Tab) move through the options, Space or
// Return picks one and Escape closes the menu; the focus then returns to the button.
Item {
    id: picker

    property var options: []
    property int currentIndex: -1
    property bool monospaced: false
    signal activated(int index)

    implicitWidth: 140
    implicitHeight: 24

    readonly property string currentText: currentIndex >= 0 && currentIndex < options.length ? options[currentIndex] : ""

    Rectangle {
        anchors.fill: parent
        radius: 6
        color: buttonArea.pressed ? PelloraColor.canvas : PelloraColor.surface
        border.width: 1
        border.color: PelloraColor.hairline
    }
    Text {
        objectName: "pickerText"
        anchors.left: parent.left
        anchors.right: chevrons.left
        anchors.leftMargin: 9
        anchors.rightMargin: 4
        anchors.verticalCenter: parent.verticalCenter
        text: picker.currentText
        elide: Text.ElideRight
        color: PelloraColor.ink
        font.family: picker.monospaced ? PelloraFont.monospacedFamily : PelloraFont.systemFamily
        font.pointSize: PelloraFont.points(12)
    }
    Column {
        id: chevrons
        anchors.right: parent.right
        anchors.rightMargin: 7
        anchors.verticalCenter: parent.verticalCenter
        spacing: -3
        PelloraSymbol { name: "chevron.up"; size: 8; width: 8; height: 8; color: PelloraColor.inkMuted }
        PelloraSymbol { name: "chevron.down"; size: 8; width: 8; height: 8; color: PelloraColor.inkMuted }
    }
    PelloraPressArea {
        id: buttonArea
        anchors.fill: parent
        radius: 6
        cursorShape: Qt.ArrowCursor
        onActivated: {
            menu.fromKeyboard = buttonArea.activeFocus;
            menu.open();
        }
    }

    T.Popup {
        id: menu
        objectName: "pickerMenu"
        // Opened from the keyboard: the chosen option takes the focus, and the button gets it back.
        property bool fromKeyboard: false
        focus: true
        onOpened: {
            const chosen = optionRepeater.itemAt(picker.currentIndex);
            if (fromKeyboard && chosen)
                chosen.area.forceActiveFocus(Qt.TabFocusReason);
        }
        onClosed: {
            if (fromKeyboard)
                buttonArea.forceActiveFocus(Qt.TabFocusReason);
        }
        y: picker.height + 2
        // Inside the window: in a short one the menu moves up over its button rather than out of sight.
        margins: 8
        implicitWidth: picker.width
        implicitHeight: Math.min(list.implicitHeight, 264) + 8
        padding: 4
        background: Rectangle {
            radius: 7
            color: PelloraColor.surface
            border.width: 1
            border.color: PelloraColor.hairline
        }
        contentItem: Flickable {
            id: menuList
            clip: true
            contentHeight: list.implicitHeight
            boundsBehavior: Flickable.StopAtBounds
            PelloraFocusScroller { flickable: menuList }
            Column {
                id: list
                width: parent.width
                Repeater {
                    id: optionRepeater
                    model: picker.options
                    delegate: Rectangle {
                        id: option
                        required property int index
                        required property var modelData
                        readonly property alias area: optionArea
                        readonly property bool highlighted: optionArea.containsMouse || optionArea.activeFocus
                        objectName: "option_" + index
                        width: list.width
                        height: 24
                        radius: 4
                        color: option.highlighted ? PelloraColor.accent : "transparent"
                        PelloraSymbol {
                            x: 6
                            anchors.verticalCenter: parent.verticalCenter
                            visible: option.index === picker.currentIndex
                            name: "checkmark"
                            size: 10
                            width: 10
                            height: 10
                            color: option.highlighted ? "white" : PelloraColor.ink
                        }
                        Text {
                            id: optionText
                            x: 22
                            anchors.verticalCenter: parent.verticalCenter
                            text: option.modelData
                            color: option.highlighted ? "white" : PelloraColor.ink
                            font.family: picker.monospaced ? PelloraFont.monospacedFamily : PelloraFont.systemFamily
                            font.pointSize: PelloraFont.points(12)
                        }
                        PelloraPressArea {
                            id: optionArea
                            anchors.fill: parent
                            radius: 4
                            ringShown: false
                            hoverEnabled: true
                            cursorShape: Qt.ArrowCursor
                            Keys.onUpPressed: nextItemInFocusChain(false).forceActiveFocus(Qt.BacktabFocusReason)
                            Keys.onDownPressed: nextItemInFocusChain(true).forceActiveFocus(Qt.TabFocusReason)
                            onActivated: {
                                menu.close();
                                if (option.index !== picker.currentIndex)
                                    picker.activated(option.index);
                            }
                        }
                    }
                }
            }
        }
    }
}
