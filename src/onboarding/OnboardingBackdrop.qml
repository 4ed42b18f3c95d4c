import QtQuick
import QtQuick.Shapes

// The right-hand panel of the two-column pages: a soft blue-grey gradient with two faint glows.
Item {
    id: backdrop
    clip: true

    Rectangle {
        anchors.fill: parent
        gradient: Gradient {
            orientation: Gradient.Vertical
            GradientStop { position: 0; color: Qt.rgba(0.97, 0.97, 0.99, 1) }
            GradientStop { position: 1; color: Qt.rgba(0.92, 0.93, 0.98, 1) }
        }
    }
    Glow {
        diameter: 260
        x: (backdrop.width - diameter) / 2 - 70
        y: (backdrop.height - diameter) / 2 - 100
        tint: Qt.rgba(0, 0.48, 1, 1)
        strength: 0.12
    }
    Glow {
        diameter: 200
        x: (backdrop.width - diameter) / 2 + 90
        y: (backdrop.height - diameter) / 2 + 70
        tint: Qt.rgba(0.35, 0.34, 0.84, 1)
        strength: 0.10
    }

    component Glow: Shape {
        id: glow
        property real diameter
        property color tint
        property real strength
        width: diameter
        height: diameter
        ShapePath {
            strokeWidth: -1
            fillGradient: RadialGradient {
                centerX: glow.diameter / 2; centerY: glow.diameter / 2; centerRadius: glow.diameter / 2
                focalX: centerX; focalY: centerY; focalRadius: 10
                GradientStop { position: 0; color: Qt.rgba(glow.tint.r, glow.tint.g, glow.tint.b, glow.strength) }
                GradientStop { position: 1; color: Qt.rgba(glow.tint.r, glow.tint.g, glow.tint.b, 0.01) }
            }
            PathAngleArc { centerX: glow.diameter / 2; centerY: glow.diameter / 2; radiusX: glow.diameter / 2; radiusY: glow.diameter / 2; startAngle: 0; sweepAngle: 360 }
        }
    }
}
