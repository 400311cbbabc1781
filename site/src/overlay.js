// Draws the page's marks over the slide on one canvas, in image
// coordinates: a pixel's point at the pixel's centre, GeoJSON positions
// where they lie. Redrawn whenever the viewport moves.

const COLORS = {
    trace: '#1f6feb',
    outline: '#ff4500',
    preview: '#ff9d00',
    annotation: '#0a8f3c',
    rebuilt: '#ff4500',
    tool: '#111111',
    start: '#0a8f3c',
    end: '#b3261e',
};

export function overlayDrawer(viewer, state, { turnHandle }) {
    const OSD = window.OpenSeadragon;
    const canvas = document.createElement('canvas');
    canvas.className = 'overlay';
    viewer.canvas.append(canvas);
    const ctx = canvas.getContext('2d');
    let scheduled = false;

    function transform() {
        const origin = viewer.viewport.imageToViewerElementCoordinates(new OSD.Point(0, 0));
        const unit = viewer.viewport.imageToViewerElementCoordinates(new OSD.Point(1, 0));
        return { ox: origin.x, oy: origin.y, s: unit.x - origin.x };
    }

    // A path through the points, leaving out those within half a screen
    // pixel of the last one drawn: an outline has a point per image pixel,
    // and zoomed out, stroking all of them stalls the page for longer than
    // the rebuild itself.
    let step = 0;
    function stroke(points, offset, closed) {
        if (!points || points.length < 2) return;
        ctx.beginPath();
        let lastX = points[0];
        let lastY = points[1];
        ctx.moveTo(lastX + offset, lastY + offset);
        const end = points.length - 2;
        for (let i = 2; i <= end; i += 2) {
            const x = points[i];
            const y = points[i + 1];
            if (i < end && Math.abs(x - lastX) < step && Math.abs(y - lastY) < step) continue;
            ctx.lineTo(x + offset, y + offset);
            lastX = x;
            lastY = y;
        }
        if (closed) ctx.closePath();
        ctx.stroke();
    }

    function dot(x, y, radius, color, filled = true) {
        ctx.beginPath();
        ctx.arc(x, y, radius, 0, 2 * Math.PI);
        if (filled) {
            ctx.fillStyle = color;
            ctx.fill();
        }
        ctx.strokeStyle = filled ? '#ffffff' : color;
        ctx.stroke();
    }

    function paint() {
        scheduled = false;
        const dpr = window.devicePixelRatio || 1;
        const width = viewer.canvas.clientWidth;
        const height = viewer.canvas.clientHeight;
        if (canvas.width !== Math.round(width * dpr) || canvas.height !== Math.round(height * dpr)) {
            canvas.width = Math.round(width * dpr);
            canvas.height = Math.round(height * dpr);
            canvas.style.width = `${width}px`;
            canvas.style.height = `${height}px`;
        }
        ctx.setTransform(1, 0, 0, 1, 0, 0);
        ctx.clearRect(0, 0, canvas.width, canvas.height);
        if (!viewer.world.getItemCount()) return;
        const { ox, oy, s } = transform();
        ctx.setTransform(dpr * s, 0, 0, dpr * s, dpr * ox, dpr * oy);
        const px = 1 / s;  // one screen pixel in image pixels
        step = px / 2;
        ctx.lineJoin = 'round';
        ctx.lineCap = 'round';

        const g = state.geojson;
        if (g) {
            const shapes = g.output ? g.outShapes : g.shapes;
            ctx.strokeStyle = g.output ? COLORS.rebuilt : COLORS.annotation;
            ctx.lineWidth = 2 * px;
            for (const rings of shapes) {
                for (const ring of rings) {
                    stroke(ring, 0, true);
                }
            }
        }

        ctx.lineWidth = 2.5 * px;
        ctx.strokeStyle = COLORS.outline;
        stroke(state.outline, 0.5, true);
        // The trace over the outline, thinner, so that both show.
        ctx.lineWidth = 1.5 * px;
        ctx.strokeStyle = COLORS.trace;
        stroke(state.trace, 0.5, true);
        stroke(state.drawing, 0.5, false);
        if (state.turnPreview) {
            ctx.setLineDash([6 * px, 4 * px]);
            ctx.strokeStyle = COLORS.preview;
            stroke(state.turnPreview, 0.5, true);
            ctx.setLineDash([]);
        }

        ctx.lineWidth = 1.5 * px;
        if (state.tool === 'turn') {
            const h = turnHandle();
            if (h) {
                const drag = state.turnDrag;
                const [cx, cy] = [h.center[0] + 0.5, h.center[1] + 0.5];
                const [hx, hy] = drag ? [drag.end[0] + 0.5, drag.end[1] + 0.5] : [h.handle[0] + 0.5, h.handle[1] + 0.5];
                ctx.strokeStyle = COLORS.tool;
                stroke([cx, cy, hx, hy], 0, false);
                dot(cx, cy, 3 * px, COLORS.tool);
                dot(hx, hy, 7 * px, COLORS.preview);
            }
        }

        const clicks = state.angle.clicks;
        if (clicks.length) {
            ctx.strokeStyle = COLORS.tool;
            stroke(Int32Array.from(clicks.flat()), 0.5, false);
            for (const [x, y] of clicks) dot(x + 0.5, y + 0.5, 3.5 * px, COLORS.tool);
        }

        const line = state.lineDrag ?? state.line;
        if (line) {
            ctx.strokeStyle = COLORS.tool;
            stroke(Int32Array.of(...line.start, ...line.end), 0.5, false);
            const crossings = state.lineDrag ? null : state.line.crossings;
            if (crossings && state.outline) {
                for (const [which, color] of [['start', COLORS.start], ['end', COLORS.end]]) {
                    const i = crossings[which];
                    if (i === null || i === undefined) continue;
                    dot(state.outline[2 * i] + 0.5, state.outline[2 * i + 1] + 0.5, 5 * px, color);
                }
            }
        }
    }

    function draw() {
        if (scheduled) return;
        scheduled = true;
        requestAnimationFrame(paint);
    }
    viewer.addHandler('update-viewport', draw);
    viewer.addHandler('resize', draw);
    viewer.addHandler('open', draw);
    return { draw, canvas };
}
