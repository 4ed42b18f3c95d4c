import QtQuick
import QtQuick.Layouts
import Pellora

// The bar above the page: on Home a greeting by first name, on the other tabs the tab's title.
Rectangle {
    id: bar

    required property bool isHome
    required property string title
    required property string user

    implicitHeight: 54
    color: "white"

    Row {
        objectName: "greeting"
        visible: bar.isHome
        x: 24
        anchors.verticalCenter: parent.verticalCenter
        Text {
            text: "Welcome back, "
            color: PelloraColor.ink
            font.family: PelloraFont.serifFamily
            font.italic: true
            font.pointSize: PelloraFont.points(22)
            font.letterSpacing: -0.2
        }
        Text {
            objectName: "userName"
            text: bar.user
            color: PelloraColor.ink
            font.family: PelloraFont.serifFamily
            font.pointSize: PelloraFont.points(22)
            font.letterSpacing: -0.2
        }
    }
    Text {
        objectName: "topBarTitle"
        visible: !bar.isHome
        x: 24
        width: parent.width - 48
        anchors.verticalCenter: parent.verticalCenter
        text: bar.title
        color: PelloraColor.ink
        font.family: PelloraFont.systemFamily
        font.pointSize: PelloraFont.points(19)
        font.weight: Font.DemiBold
        font.letterSpacing: -0.2
        elide: Text.ElideRight
    }
}
