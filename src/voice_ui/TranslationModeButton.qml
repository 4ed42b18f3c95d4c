import QtQuick
import Tevu.VoiceUi

// A second language to translate into (or None): the language chip at the smaller measures.
LanguageButton {
    rowSpacing: 5
    flagSize: 11
    nameSize: 11
    horizontalPadding: 10
    verticalPadding: 5.5
    radius: 6
}
