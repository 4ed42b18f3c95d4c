import QtQuick
import QtQuick.Controls
import QtQuick.Templates as T
import Pellora

// The sign-in window: a picture panel on the left and the form on the right. All state and every action
// live in the view model (AuthViewModel); this file only lays them out, for 700 × 440. A smaller window (a
// small or scaled screen) lets the picture narrow, then scrolls the form, following the keyboard focus; in
// a larger one the picture panel runs down the left edge and the form sits in the middle of the rest.
Window {
    id: root

    required property var viewModel

    width: 700
    height: 440
    title: viewModel.heading
    color: palette.window

    SystemPalette { id: palette; colorGroup: SystemPalette.Active }

    readonly property bool dark: palette.window.hslLightness < 0.5
    readonly property color labelColor: palette.windowText
    readonly property color secondaryLabelColor: Qt.rgba(labelColor.r, labelColor.g, labelColor.b, 0.6)
    readonly property color tertiaryLabelColor: Qt.rgba(labelColor.r, labelColor.g, labelColor.b, 0.35)
    readonly property color fieldFill: dark ? Qt.rgba(0.15, 0.15, 0.15, 1) : Qt.rgba(0.95, 0.95, 0.95, 1)

    // Return sends the form, but on a button or the mode switch it presses that control, the one that
    // shows the focus.
    Shortcut {
        sequences: ["Return", "Enter"]
        enabled: !googleArea.activeFocus && !signInArea.activeFocus && !toggleArea.activeFocus
        onActivated: root.viewModel.signInClicked()
    }

    Flickable {
        id: viewport
        objectName: "viewport"

        // The picture gives up its width first; the form scrolls only in a window narrower than itself.
        readonly property real pictureWidth: Math.max(0, Math.min(300, width - form.width))

        anchors.fill: parent
        contentWidth: Math.max(width, pictureWidth + form.width)
        contentHeight: Math.max(height, form.height)
        interactive: contentWidth > width || contentHeight > height
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        T.ScrollBar.vertical: PelloraScrollBar {}
        T.ScrollBar.horizontal: PelloraScrollBar {}

        Rectangle {
            id: picturePanel
            x: 0; y: 0; width: viewport.pictureWidth; height: viewport.contentHeight
            visible: width > 0
            color: "white"
            // Drawn for 300 × 440; a narrower panel crops its sides, a taller one shows it larger.
            Image {
                anchors.fill: parent
                source: "images/footer_pic.svg"
                fillMode: Image.PreserveAspectCrop
                verticalAlignment: Image.AlignBottom
                sourceSize.height: Math.max(440, height)
            }
        }

        Item {
            id: form
            objectName: "form"
            x: Math.round(viewport.pictureWidth + (viewport.contentWidth - viewport.pictureWidth - width) / 2)
            y: Math.round((viewport.contentHeight - height) / 2)
            width: 400; height: 440

            Text {
                objectName: "heading"
                x: 32; y: 50; width: 336; height: 36
                text: root.viewModel.heading
                font.pixelSize: 28
                font.bold: true
                color: root.labelColor
            }
            Text {
                x: 32; y: 100; width: 336; height: 16
                text: root.viewModel.subheading
                font.pixelSize: 12
                color: root.secondaryLabelColor
            }

            // The Google button: white pill with a grey border, logo and caption centred together. Its focus
            // ring lies outside the pill, whose opacity says whether Google sign-in is there.
            Item {
                objectName: "googleButton"
                x: 32; y: 132; width: 336; height: 44

                Rectangle {
                    anchors.fill: parent
                    radius: height / 2
                    opacity: root.viewModel.googleSignInAvailable ? 1.0 : 0.45
                    color: googleArea.pressed ? "#f0f0f0" : "white"
                    border.width: 1
                    border.color: "#d9d9d9"
                    Image {
                        x: (parent.width - 156) / 2; y: (parent.height - 18) / 2; width: 18; height: 18
                        source: "images/google_logo.svg"
                        sourceSize: Qt.size(36, 36)
                        fillMode: Image.PreserveAspectFit
                    }
                    Text {
                        x: (parent.width - 156) / 2 + 18 + 8; y: (parent.height - 16) / 2; width: 130; height: 16
                        text: root.viewModel.googleButtonCaption
                        font.pixelSize: 14
                        font.weight: Font.Medium
                        color: "#404040"
                        verticalAlignment: Text.AlignVCenter
                    }
                }
                PelloraPressArea {
                    id: googleArea
                    anchors.fill: parent
                    radius: height / 2
                    cursorShape: root.viewModel.googleSignInAvailable ? Qt.PointingHandCursor : Qt.ArrowCursor
                    Accessible.name: root.viewModel.googleButtonCaption
                    onActivated: root.viewModel.googleSignInClicked()
                }
            }

            Rectangle { x: 32; y: 201; width: 40; height: 1; color: root.tertiaryLabelColor }
            Text {
                x: 78; y: 196; width: 244; height: 12
                text: root.viewModel.dividerCaption
                font.pixelSize: 10
                horizontalAlignment: Text.AlignHCenter
                color: root.tertiaryLabelColor
            }
            Rectangle { x: 328; y: 201; width: 40; height: 1; color: root.tertiaryLabelColor }

            InputField {
                x: 32; y: 224; width: 336; height: 38
                fieldName: "emailField"
                placeholder: root.viewModel.emailPlaceholder
                symbol: "envelope"
                symbolColor: root.secondaryLabelColor
                secure: false
                text: root.viewModel.email
                onEdited: (value) => root.viewModel.email = value
                fill: root.fieldFill
                textColor: root.labelColor
                placeholderColor: root.tertiaryLabelColor
                focus: true
            }
            InputField {
                x: 32; y: 272; width: 336; height: 38
                fieldName: "passwordField"
                placeholder: root.viewModel.passwordPlaceholder
                symbol: "lock"
                symbolColor: root.secondaryLabelColor
                secure: true
                text: root.viewModel.password
                onEdited: (value) => root.viewModel.password = value
                fill: root.fieldFill
                textColor: root.labelColor
                placeholderColor: root.tertiaryLabelColor
            }

            Text {
                objectName: "errorLabel"
                x: 32; y: 320; width: 336; height: 14
                text: root.viewModel.errorText
                visible: root.viewModel.errorVisible
                font.pixelSize: 11
                color: "#ff3b30"
                elide: Text.ElideRight
            }

            Rectangle {
                objectName: "signInButton"
                x: 32; y: 338; width: 336; height: 38
                radius: 19
                color: palette.highlight
                opacity: root.viewModel.signInButtonEnabled ? (signInArea.pressed ? 0.85 : 1.0) : 0.6
                Text {
                    objectName: "signInButtonLabel"
                    x: 0; y: 11; width: 336; height: 16
                    text: root.viewModel.signInButtonLabel
                    font.pixelSize: 13
                    font.weight: Font.DemiBold
                    horizontalAlignment: Text.AlignHCenter
                    color: "white"
                }
                PelloraPressArea {
                    id: signInArea
                    anchors.fill: parent
                    radius: parent.radius
                    enabled: root.viewModel.signInButtonEnabled
                    Accessible.name: root.viewModel.signInButtonLabel
                    onActivated: root.viewModel.signInClicked()
                }
            }

            Text {
                objectName: "toggleLabel"
                x: 32; y: 392; width: 336; height: 14
                text: root.viewModel.toggleLabel
                font.pixelSize: 11
                horizontalAlignment: Text.AlignHCenter
                color: root.secondaryLabelColor
                PelloraPressArea {
                    id: toggleArea
                    anchors.fill: parent
                    Accessible.name: root.viewModel.toggleLabel
                    onActivated: root.viewModel.toggleAuthMode()
                }
            }
        }
    }

    PelloraFocusScroller {
        flickable: viewport
    }
}
