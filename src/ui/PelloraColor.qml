pragma Singleton
import QtQuick

// The kit's colour tokens: opaque sRGB, one appearance (they do not follow the desktop's dark mode).
QtObject {
    // Fill of tags, key pills and the ghost button at rest; label of the primary button.
    readonly property color surface: "#FFFFFF"
    // A second white, kept apart from surface, for a few panel fills.
    readonly property color surfaceAlt: "#FFFFFF"
    // Page and card background of the settings screens; the ghost button's fill while pressed.
    readonly property color canvas: "#F7F8FA"
    // Primary text; the primary button's fill; the label of the ghost and amber buttons.
    readonly property color ink: "#0D1117"
    // Secondary text: key-pill labels, empty-state titles.
    readonly property color inkSecondary: "#374151"
    // Tertiary text: section labels, row subtitles, the empty state's subtitle and symbol.
    readonly property color inkMuted: "#6B7280"
    // Every 1-point border, and the divider.
    readonly property color hairline: "#E5E7EB"
    // The accent fill (of the amber button style, which is blue).
    readonly property color accent: "#0A84FF"
    // A pale accent behind accent symbols.
    readonly property color accentSoft: "#DBEAFE"
    // Accent-coloured text.
    readonly property color accentStrong: "#1D4ED8"
    // Destructive actions, often at reduced opacity.
    readonly property color danger: "#DC2626"
}
