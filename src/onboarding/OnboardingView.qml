import QtQuick

// The root view: the intro clip first, then exactly one page at a time, chosen by the view model's
// currentPage. Each page is made afresh whenever it becomes current; it fades in as the old one goes.
// It holds the keyboard focus while no control has it, so that Return presses the page's default button.
Rectangle {
    id: root
    required property var viewModel
    color: "white"
    width: 1100
    height: 700
    focus: true

    function defaultButton(item) {
        if (!item || !item.visible)
            return null;
        if (item.isDefault === true)
            return item;
        for (let i = 0; i < item.children.length; ++i) {
            const found = defaultButton(item.children[i]);
            if (found)
                return found;
        }
        return null;
    }

    // The page's default button while it can be used: where the keyboard goes when the control that had
    // it goes away (an Allow that did its work), so that Return is the page's Continue again.
    function defaultControl() {
        const button = defaultButton(page.item);
        return button && button.active ? button.control : null;
    }

    Keys.onPressed: event => {
        if (event.key !== Qt.Key_Return && event.key !== Qt.Key_Enter)
            return;
        event.accepted = true;
        const button = event.isAutoRepeat ? null : defaultButton(page.item);
        if (button && button.active)
            button.clicked();
    }

    Loader {
        id: intro
        anchors.fill: parent
        active: root.viewModel.showingIntroVideo
        sourceComponent: IntroVideoView { viewModel: root.viewModel }
    }

    Loader {
        id: page
        objectName: "pageLoader"
        anchors.fill: parent
        active: !root.viewModel.showingIntroVideo
        property int shown: root.viewModel.currentPage
        sourceComponent: [welcome, permissions, keyboard, style, dictation, selection, spotlight, finalPage][shown]
        onLoaded: {
            item.opacity = 0
            fadeIn.restart()
        }
        NumberAnimation { id: fadeIn; target: page.item; property: "opacity"; from: 0; to: 1; duration: 200; easing.type: Easing.InOutQuad }
    }

    Component { id: welcome; FirstOnboardingPage { viewModel: root.viewModel } }
    Component { id: permissions; PermissionsOnboardingPage { viewModel: root.viewModel } }
    Component { id: keyboard; KeyboardTestPage { viewModel: root.viewModel } }
    Component { id: style; MessagingStylePage { viewModel: root.viewModel } }
    Component { id: dictation; DictationModePage { viewModel: root.viewModel } }
    Component { id: selection; TextSelectionPage { viewModel: root.viewModel } }
    Component { id: spotlight; SpotlightOnboardingPage { viewModel: root.viewModel } }
    Component { id: finalPage; FinalOnboardingPage { viewModel: root.viewModel } }
}
