import QtQuick
import Pellora

// The bubble's content: the answer actions (Ask, Rewrite), a separator when other actions follow, the other
// actions, and the reply button when it is switched on; 44 points high and exactly as wide as its row.
Item {
    id: menu

    property bool dark: false
    property bool isXReplyEnabled: false
    property var orderedItems: []
    property url appIconSource
    signal actionSelected(string actionId)

    readonly property var answerGroup: orderedItems.filter(item => item.id === "Ask" || item.id === "Rewrite")
    readonly property var otherGroup: orderedItems.filter(item => item.id !== "Ask" && item.id !== "Rewrite")

    implicitWidth: row.implicitWidth + 16
    implicitHeight: 44
    width: implicitWidth
    height: implicitHeight

    BubbleTheme {
        id: bubbleTheme
        dark: menu.dark
    }

    Rectangle {
        objectName: "bubbleBackground"
        anchors.fill: parent
        radius: 22
        color: bubbleTheme.backgroundColor
    }

    component ActionButton: Loader {
        required property var modelData
        sourceComponent: modelData.useAppIcon ? appIconButton : symbolButton

        Component {
            id: symbolButton
            IconButton {
                objectName: "action-" + modelData.id
                icon: modelData.icon
                label: modelData.label
                theme: bubbleTheme
                onTapped: menu.actionSelected(modelData.id)
            }
        }
        Component {
            id: appIconButton
            AppIconButton {
                objectName: "action-" + modelData.id
                label: modelData.label
                dark: menu.dark
                iconColor: bubbleTheme.iconColor
                appIconSource: menu.appIconSource
                onTapped: menu.actionSelected(modelData.id)
            }
        }
    }

    Row {
        id: row
        objectName: "bubbleRow"
        x: 8
        anchors.verticalCenter: parent.verticalCenter
        spacing: 6

        Repeater {
            model: menu.answerGroup
            delegate: ActionButton {}
        }
        Rectangle {
            objectName: "separator"
            visible: menu.answerGroup.length > 0 && menu.otherGroup.length > 0
            anchors.verticalCenter: parent.verticalCenter
            width: 1
            height: 18
            color: bubbleTheme.separatorColor
        }
        Repeater {
            model: menu.otherGroup
            delegate: ActionButton {}
        }
        IconButton {
            objectName: "action-XReply"
            visible: menu.isXReplyEnabled
            label: "X Reply"
            theme: bubbleTheme
            customText: "\u{1D54F}"
            onTapped: menu.actionSelected("XReply")
        }
    }
}
