import QtQuick

// The black pill with tevu's icon and five level bars that move like a voice (HeroPillAnimation). The
// walk runs only while the pill is on screen.
Item {
    id: pill
    property var animation: null
    property url icon
    implicitWidth: 153
    implicitHeight: 55

    Rectangle {
        anchors.fill: parent
        radius: height / 2
        color: "black"
    }
    Row {
        anchors.centerIn: parent
        spacing: 12
        Rectangle {
            width: 34
            height: 34
            radius: 10
            color: "white"
            anchors.verticalCenter: parent.verticalCenter
            Image {
                anchors.centerIn: parent
                width: 30
                height: 30
                source: pill.icon
                sourceSize: Qt.size(60, 60)
                fillMode: Image.PreserveAspectCrop
            }
        }
        Item {
            width: bars.width
            height: 48
            anchors.verticalCenter: parent.verticalCenter
            Row {
                id: bars
                anchors.verticalCenter: parent.verticalCenter
                spacing: 5
                Repeater {
                    model: 5
                    Rectangle {
                        required property int index
                        readonly property real level: pill.animation ? pill.animation.barHeights[index] : 14
                        width: 7
                        height: level
                        radius: 3
                        color: "white"
                        opacity: Math.min(1, 0.66 + 0.34 * level / 52)
                        anchors.verticalCenter: parent.verticalCenter
                        Behavior on height { NumberAnimation { duration: 100; easing.type: Easing.Linear } }
                    }
                }
            }
        }
    }
    Component.onCompleted: if (animation) animation.start()
    Component.onDestruction: if (animation) animation.stop()
}
