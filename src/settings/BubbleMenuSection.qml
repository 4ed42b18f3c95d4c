import QtQuick
import QtQuick.Layouts
import Pellora
import Tevu.Settings

// The bubble menu's order editor, the last section of the Shortcuts tab: a preview of the bubble with the
// actions that are on, and every action in order, switched on and off and moved by the arrows or by
// dragging a row over the others (the order is saved at the drop).
ColumnLayout {
    id: section

    required property var viewModel

    spacing: 0

    PelloraSectionLabel {
        text: "Bubble menu"
        Layout.bottomMargin: 10
    }
    Text {
        text: "Toggle and reorder actions in the bubble menu (max 6 visible)."
        color: PelloraColor.inkMuted
        font.family: PelloraFont.systemFamily
        font.pointSize: PelloraFont.points(12)
        Layout.bottomMargin: 14
    }
    Rectangle {
        objectName: "bubblePreview"
        implicitWidth: previewRow.implicitWidth + 24
        implicitHeight: previewRow.implicitHeight + 16
        radius: 22
        color: PelloraColor.ink
        Layout.bottomMargin: 14
        Row {
            id: previewRow
            anchors.centerIn: parent
            Repeater {
                model: section.viewModel.bubbleMenuPreview
                delegate: BubbleMenuPreviewIcon {
                    required property var modelData
                    symbol: modelData.icon
                    label: modelData.label
                    useAppIcon: modelData.useAppIcon
                }
            }
        }
    }
    PelloraCard {
        objectName: "bubbleMenuCard"
        Layout.fillWidth: true
        fill: PelloraColor.canvas
        radius: 12

        Item {
            anchors.fill: parent
            implicitHeight: rows.implicitHeight

            // Beneath the rows' switches and arrows: a press anywhere else on a row starts a drag.
            MouseArea {
                id: dragArea
                objectName: "dragArea"
                anchors.fill: parent
                preventStealing: true
                property int pressedRow: -1
                property real pressY: 0
                property bool dragging: false

                // The rows are all of one height; the rows are rebuilt while the list reorders under the
                // pointer, so their own positions may not be laid out yet.
                function rowAt(y) {
                    const count = rowRepeater.count;
                    if (count === 0 || y < 0 || y >= rows.implicitHeight)
                        return -1;
                    return Math.min(count - 1, Math.floor(y * count / rows.implicitHeight));
                }
                onPressed: mouse => {
                    pressedRow = rowAt(mouse.y);
                    pressY = mouse.y;
                    dragging = false;
                }
                onPositionChanged: mouse => {
                    if (!dragging && pressedRow >= 0 && Math.abs(mouse.y - pressY) > 4) {
                        dragging = true;
                        section.viewModel.startDrag(pressedRow);
                    }
                    if (dragging) {
                        const over = rowAt(mouse.y);
                        if (over >= 0)
                            section.viewModel.dragEnter(over);
                    }
                }
                onReleased: mouse => {
                    if (!dragging)
                        return;
                    dragging = false;
                    const over = mouse.x >= 0 && mouse.x < width ? rowAt(mouse.y) : -1;
                    if (over >= 0)
                        section.viewModel.drop(over);
                    else
                        section.viewModel.cancelDrag();
                }
                onCanceled: {
                    if (dragging)
                        section.viewModel.cancelDrag();
                    dragging = false;
                }
            }
            ColumnLayout {
                id: rows
                anchors.left: parent.left
                anchors.right: parent.right
                spacing: 0
                Repeater {
                    id: rowRepeater
                    model: section.viewModel.bubbleMenuRows
                    delegate: BubbleMenuReorderRow {
                        required property var modelData
                        objectName: "bubbleRow_" + modelData.id
                        entry: modelData
                        onToggled: value => section.viewModel.toggleBubbleItem(modelData.index, value)
                        onMoved: offset => section.viewModel.moveBubbleItem(modelData.index, offset)
                    }
                }
            }
        }
    }
    Text {
        text: "Enable up to 6 actions. Disabled actions won't appear in the bubble menu."
        color: PelloraColor.inkMuted
        opacity: 0.8
        font.family: PelloraFont.systemFamily
        font.pointSize: PelloraFont.points(11)
        Layout.topMargin: 10
    }
}
