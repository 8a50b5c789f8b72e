import QtQuick
import vx4App

// Busy indicator: three concentric arcs turning clockwise, the inner ones
// faster, while the indicator is visible.
Canvas {
    id: root

    // Driven by the animation below, from 0.
    property real angle
    property color firstArcColor: Theme.colorBrandDark
    property color secondArcColor: Theme.colorBrand
    property color thirdArcColor: Theme.colorBrandLight

    width: 120
    height: 120

    onAngleChanged: requestPaint()

    onPaint: {
        const ctx = getContext("2d")
        ctx.reset()
        ctx.fillStyle = "transparent"
        ctx.fillRect(0, 0, width, height)

        const cx = width * 0.5
        const cy = height * 0.5
        const line = height * 0.04
        const sweep = 3 * 3.14 / 2
        const phase = angle * Math.PI / 180
        const radius = (height - line) / 2

        ctx.lineCap = "square"
        ctx.lineWidth = line
        const arcs = [
            [firstArcColor, radius, phase],
            [secondArcColor, radius - height * 0.09, 2 * phase],
            [thirdArcColor, radius - height * 0.19, 3 * phase]
        ]
        for (const [color, r, start] of arcs) {
            ctx.beginPath()
            ctx.strokeStyle = color
            ctx.arc(cx, cy, r, start, sweep + start, false)
            ctx.stroke()
        }
    }

    NumberAnimation on angle {
        from: 0
        to: 360
        duration: 1500
        loops: Animation.Infinite
        running: root.visible
    }
}
