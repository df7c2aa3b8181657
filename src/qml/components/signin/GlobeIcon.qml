import QtQuick

// A globe: outline, meridians and parallels.
Canvas {
    id: canvas
    property color color: "white"
    implicitWidth: 20
    implicitHeight: 20
    onColorChanged: requestPaint()
    onPaint: {
        const ctx = getContext("2d")
        ctx.reset()
        const s = Math.min(width, height)
        const r = s / 2 - 1.2
        const cx = width / 2
        const cy = height / 2
        ctx.strokeStyle = canvas.color
        ctx.lineWidth = Math.max(1.4, s / 12)
        ctx.beginPath()
        ctx.ellipse(cx - r, cy - r, 2 * r, 2 * r)
        ctx.stroke()
        ctx.beginPath()
        ctx.ellipse(cx - r * 0.45, cy - r, r * 0.9, 2 * r)
        ctx.stroke()
        ctx.beginPath()
        ctx.moveTo(cx, cy - r)
        ctx.lineTo(cx, cy + r)
        ctx.moveTo(cx - r, cy)
        ctx.lineTo(cx + r, cy)
        ctx.moveTo(cx - r * 0.87, cy - r * 0.5)
        ctx.lineTo(cx + r * 0.87, cy - r * 0.5)
        ctx.moveTo(cx - r * 0.87, cy + r * 0.5)
        ctx.lineTo(cx + r * 0.87, cy + r * 0.5)
        ctx.stroke()
    }
}
