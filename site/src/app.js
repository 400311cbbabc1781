// The slide page: an OpenSeadragon viewer of a deep-zoom slide, with tools
// that do what a viewer host does with the library. All geometry goes
// through geometry.js; rebuilds and GeoJSON runs go to a worker (or stay on
// this thread with ?worker=0, to measure what the worker saves).
// ?max-points=N: Rebuild all refuses a ring whose outline may pass N points
// (the tool's --max-points; default MAX_POINTS).

import { loadGeometry } from './geometry.js';
import { MODES } from './geojson.js';
import { runJob } from './jobs.js';
import { overlayDrawer } from './overlay.js';

const OSD = window.OpenSeadragon;
const $ = (id) => document.getElementById(id);
const params = new URLSearchParams(location.search);
const useWorker = params.get('worker') !== '0';
// As given: a value that is not a whole number is refused by the run, on the page.
const maxPoints = params.has('max-points') ? Number(params.get('max-points')) : undefined;

// ---- Errors on the page, not only in the console ----
function showError(text) {
    const box = $('error');
    box.textContent = text;
    box.hidden = false;
    state.errors.push(text);
}
function clearError() {
    $('error').hidden = true;
    $('error').textContent = '';
}
window.addEventListener('error', (event) => showError(`Error: ${event.message}`));
window.addEventListener('unhandledrejection', (event) => showError(`Error: ${event.reason?.message ?? event.reason}`));

// ---- State ----
const state = {
    tool: 'pan',
    mode: 'point-by-point',
    trace: null,        // Int32Array x, y: the points traced, in image pixels
    outline: null,      // Int32Array: the rebuilt (or turned) outline
    area: null,
    drawing: null,      // the trace being drawn: plain array x, y
    turn: null,         // {center, start, end, matrix} of the last or current turn
    turnPreview: null,  // Int32Array while dragging the handle
    angle: { clicks: [], degrees: null },
    line: null,         // {start, end, crossings: {start, end}}
    lineDrag: null,
    geojson: null,      // {name, input, shapes, output, outShapes, features, errors, firstError}
    rebuild: null,      // {points, mode, ms, libraryMs, thread}
    history: [],
    errors: [],
    busy: 0,
};

let geometry = null;   // main-thread geometry: turns, angles, crossings
let viewer = null;
let overlay = null;

// ---- Worker requests ----
let worker = null;
let nextId = 1;
const pending = new Map();
function startWorker() {
    worker = new Worker(new URL('./worker.js', import.meta.url), { type: 'module' });
    worker.onmessage = (event) => {
        const answer = event.data;
        const waiting = pending.get(answer.id);
        if (!waiting) return;
        pending.delete(answer.id);
        if (answer.ok) waiting.resolve(answer);
        else waiting.reject(Object.assign(new Error(answer.error.message), { name: answer.error.name }));
    };
    worker.onerror = (event) => {
        event.preventDefault();
        const failure = new Error(`the rebuild worker failed: ${event.message || 'it could not start'}`);
        for (const waiting of pending.values()) waiting.reject(failure);
        pending.clear();
        showError(failure.message);
    };
}

// The page reads "working" (and is not idle) for as long as `task` runs,
// its fetches and file reads included, not only the module's jobs.
async function whileBusy(task) {
    state.busy += 1;
    updateReadout();
    try {
        return await task();
    } finally {
        state.busy -= 1;
        updateReadout();
    }
}

function request(job, args, transfer = []) {
    return whileBusy(async () => {
        if (!useWorker) {
            // Let the page paint "working" first.
            await new Promise((resolve) => setTimeout(resolve, 0));
            return runJob(geometry, job, args).answer;
        }
        const id = nextId++;
        return new Promise((resolve, reject) => {
            pending.set(id, { resolve, reject });
            worker.postMessage({ id, op: job, ...args }, transfer);
        });
    });
}

// ---- Undo ----
const SNAPSHOT_KEYS = ['trace', 'outline', 'area', 'turn', 'geojson', 'rebuild'];
function snapshot() {
    const copy = {};
    for (const key of SNAPSHOT_KEYS) copy[key] = state[key];
    return copy;
}
function pushHistory(label) {
    state.history.push({ label, before: snapshot() });
    if (state.history.length > 100) state.history.shift();
}
let editSeq = 0;  // an answer for an edit that was undone or replaced is dropped
function undo() {
    if (cancelGesture()) return;
    const last = state.history.pop();
    if (!last) {
        say('Nothing to undo.');
        return;
    }
    editSeq += 1;
    Object.assign(state, last.before);
    state.line = null;
    say(`Undid: ${last.label}.`);
    redraw();
}

// ---- Status ----
function say(text) {
    state.message = text;
    updateReadout();
}

const count = (points) => (points ? points.length / 2 : 0);
const fmt = (n) => n.toLocaleString('en-US');

function updateReadout() {
    $('trace-count').textContent = state.trace ? `${fmt(count(state.trace))} points` : '–';
    $('outline-count').textContent = state.outline ? `${fmt(count(state.outline))} points` : '–';
    $('outline-area').textContent = state.area === null ? '–' : `${fmt(state.area)} px`;
    const r = state.rebuild;
    $('rebuild-time').textContent = r ? `${r.libraryMs.toFixed(1)} ms in the library, ${r.ms.toFixed(1)} ms to answer (${r.thread})` : '–';
    const t = state.turn;
    $('turn-readout').textContent = t
        ? `about (${t.center}) from (${t.start}) to (${t.end}): [${t.matrix.map((v) => +v.toFixed(4)).join(', ')}]`
        : '–';
    const a = state.angle;
    $('angle-readout').textContent = a.degrees === null ? (a.clicks.length ? `${a.clicks.length} of 3 clicks` : '–') : `${a.degrees.toFixed(2)}°`;
    const l = state.line;
    $('line-readout').textContent = l
        ? `near start: ${l.crossings.start ?? 'none'}, near end: ${l.crossings.end ?? 'none'} (tolerance ${l.tolerance})`
        : '–';
    const g = state.geojson;
    $('geojson-readout').textContent = g ? `${g.name}: ${g.features} features${g.output ? `, ${geojsonSummary(g)}` : ''}` : '–';
    $('geojson-rebuild').disabled = !g;
    $('geojson-save').disabled = !(g && g.output);
    const parts = [`Tool: ${state.tool}`, `Mode: ${state.mode}`];
    if (state.busy) parts.push('working…');
    if (state.message) parts.push(state.message);
    $('status').textContent = parts.join(' · ');
    for (const button of document.querySelectorAll('[data-tool]')) {
        button.setAttribute('aria-pressed', String(button.dataset.tool === state.tool));
    }
    $('mode').value = state.mode;
}

function redraw() {
    updateReadout();
    overlay?.draw();
}

// ---- Coordinates ----
function imagePoint(position) {
    const p = viewer.viewport.viewerElementToImageCoordinates(position);
    return [Math.floor(p.x), Math.floor(p.y)];
}
function elementPoint(x, y) {
    const p = viewer.viewport.imageToViewerElementCoordinates(new OSD.Point(x, y));
    return [p.x, p.y];
}

// ---- Rebuilds ----
async function rebuildTrace(trace, label) {
    const seq = ++editSeq;
    const requested = performance.now();
    const copy = trace.slice();
    try {
        const answer = await request('rebuild', { mode: state.mode, points: copy }, [copy.buffer]);
        if (seq !== editSeq) return;
        pushHistory(label);
        state.trace = trace;
        state.outline = answer.outline;
        state.area = answer.area;
        state.turn = null;
        state.line = null;
        state.rebuild = {
            points: count(trace),
            mode: state.mode,
            libraryMs: answer.ms,
            ms: performance.now() - requested,
            thread: useWorker ? 'worker' : 'main thread',
        };
        clearError();
        say(answer.outline.length ? `Rebuilt ${fmt(count(trace))} traced points.` : 'No region survived the rebuild.');
        redraw();
    } catch (error) {
        if (seq !== editSeq) return;
        showError(`Rebuild refused: ${error.message}`);
        say('The trace was kept; nothing was rebuilt.');
    }
}

function setMode(mode) {
    if (!MODES.includes(mode) || mode === state.mode) return;
    state.mode = mode;
    if (state.trace) rebuildTrace(state.trace, `mode ${mode}`);
    else redraw();
}

function setTool(tool) {
    cancelGesture();
    state.tool = tool;
    viewer.element.className = `tool-${tool}`;
    const hints = {
        pan: 'Drag to pan, wheel to zoom.',
        trace: 'Press and drag to trace a region; Escape cancels.',
        turn: state.outline ? 'Drag the round handle: the outline turns and scales about its centre.' : 'Trace an outline first.',
        angle: 'Click the first ray\'s end, then the vertex, then the second ray\'s end.',
        line: state.outline ? 'Drag a line across the outline.' : 'Trace an outline first.',
    };
    say(hints[tool]);
    redraw();
}

// A gesture in progress (trace, handle drag, angle clicks, line) is
// dropped; true when there was one.
function cancelGesture() {
    let had = false;
    if (state.drawing) {
        state.drawing = null;
        had = true;
        say('Trace cancelled.');
    }
    if (state.turnPreview) {
        state.turnPreview = null;
        state.turnDrag = null;
        had = true;
        say('Turn cancelled.');
    }
    if (state.angle.clicks.length && state.angle.degrees === null) {
        state.angle = { clicks: [], degrees: null };
        had = true;
        say('Angle cancelled.');
    }
    if (state.lineDrag) {
        state.lineDrag = null;
        had = true;
        say('Line cancelled.');
    }
    if (had) redraw();
    return had;
}

// ---- The turn handle ----
function outlineBox(points) {
    let minX = Infinity, minY = Infinity, maxX = -Infinity, maxY = -Infinity;
    for (let i = 0; i < points.length; i += 2) {
        minX = Math.min(minX, points[i]);
        maxX = Math.max(maxX, points[i]);
        minY = Math.min(minY, points[i + 1]);
        maxY = Math.max(maxY, points[i + 1]);
    }
    return { minX, minY, maxX, maxY };
}
// The centre the outline turns about and the handle's place (both whole
// pixels): the handle sits right of the outline, level with its centre.
function turnHandle() {
    if (!state.outline || !state.outline.length) return null;
    const box = outlineBox(state.outline);
    const center = [Math.floor((box.minX + box.maxX) / 2), Math.floor((box.minY + box.maxY) / 2)];
    const handle = [box.maxX + Math.max(2, Math.round((box.maxX - box.minX) / 6)), center[1]];
    return { center, handle };
}

function turnTo(end) {
    const { center, start } = state.turnDrag;
    if (end[0] === start[0] && end[1] === start[1]) {
        state.turnPreview = state.outline;
        state.turnDrag.matrix = null;
        return;
    }
    const matrix = geometry.rotationMatrix(center, start, end);
    state.turnDrag.matrix = matrix;
    state.turnDrag.end = end;
    state.turnPreview = geometry.transform(matrix, state.outline);
}

async function commitTurn() {
    const drag = state.turnDrag;
    const turned = state.turnPreview;
    state.turnDrag = null;
    state.turnPreview = null;
    if (!drag.matrix) {
        redraw();
        return;
    }
    const seq = ++editSeq;
    const trace = state.trace ? geometry.transform(drag.matrix, state.trace) : null;
    try {
        const copy = turned.slice();
        const answer = await request('area', { points: copy }, [copy.buffer]);
        if (seq !== editSeq) return;
        pushHistory('turn');
        state.outline = turned;
        state.trace = trace;
        state.area = answer.area;
        state.turn = { center: drag.center, start: drag.start, end: drag.end, matrix: drag.matrix };
        state.line = null;
        say('Turned and scaled.');
        redraw();
    } catch (error) {
        if (seq !== editSeq) return;
        showError(`Turn refused: ${error.message}`);
        redraw();
    }
}

// ---- Angle and line ----
function angleClick(point) {
    if (state.angle.degrees !== null) state.angle = { clicks: [], degrees: null };
    const clicks = [...state.angle.clicks, point];
    state.angle = { clicks, degrees: null };
    if (clicks.length === 3) {
        const [end1, vertex, end2] = clicks;
        state.angle.degrees = geometry.angle(vertex, end1, end2);
        say(`Angle at (${vertex}): ${state.angle.degrees.toFixed(2)}°.`);
    } else {
        say(clicks.length === 1 ? 'Now click the vertex.' : 'Now click the second ray\'s end.');
    }
    redraw();
}

function tolerance() {
    const value = Number($('tolerance').value);
    return Number.isInteger(value) && value >= 0 ? value : null;
}

function findCrossings(start, end) {
    if (!state.outline || !state.outline.length) {
        showError('Draw a line across an outline: trace one first.');
        return;
    }
    const t = tolerance();
    if (t === null) {
        showError('Tolerance must be a whole number of pixels, 0 or more.');
        return;
    }
    const crossings = geometry.crossings(state.outline, start, end, t);
    state.line = { start, end, tolerance: t, crossings };
    clearError();
    say(`Line from (${start}) to (${end}).`);
    redraw();
}

// ---- GeoJSON ----
async function openGeojson(name, bytes) {
    let text;
    try {
        text = new TextDecoder('utf-8', { fatal: true }).decode(bytes);
    } catch {
        showError(`${name}: not UTF-8 text`);
        return;
    }
    const seq = ++editSeq;
    try {
        const answer = await request('shapes', { text });
        if (seq !== editSeq) return;
        pushHistory(`open ${name}`);
        state.geojson = { name, input: text, shapes: answer.shapes, features: answer.features, output: null };
        clearError();
        say(`Opened ${name}: ${answer.features} features.`);
        fitShapes(answer.shapes);
        redraw();
    } catch (error) {
        if (seq !== editSeq) return;
        showError(`${name}: ${error.message}`);
    }
}

// What a rebuild of the annotations did, in the tool's terms.
function geojsonSummary(g) {
    const how = [g.mode, g.coordinates === 'corner' ? 'corner coordinates' : null, g.simplify ? 'simplified' : null];
    let text = `rebuilt (${how.filter(Boolean).join(', ')}), ${g.passed} passed through, ${g.errors} not processed`;
    if (g.simplify && g.count > 0) {
        text += `; outlines written with ${g.written} positions for ${g.count} boundary pixels (${(100 * g.written / g.count).toFixed(1)}%)`;
    }
    return text;
}

async function rebuildGeojson() {
    const g = state.geojson;
    if (!g) return;
    const seq = ++editSeq;
    const mode = state.mode;
    const coordinates = $('geojson-coordinates').value;
    const simplify = $('geojson-simplify').checked;
    try {
        const answer = await request('geojson', { text: g.input, job: { kind: 'rebuild', mode, coordinates, simplify, maxPoints } });
        if (seq !== editSeq) return;
        pushHistory('rebuild all');
        state.geojson = {
            ...g, mode, coordinates, simplify, output: answer.text, outShapes: answer.shapes,
            errors: answer.errors, firstError: answer.firstError, passed: answer.passed, firstPassed: answer.firstPassed,
            count: answer.count, written: answer.written,
        };
        if (answer.errors) showError(`${answer.errors} of ${answer.features} features not processed; first: ${answer.firstError}`);
        else clearError();
        const passed = answer.passed ? ` ${answer.passed} hold no polygon and were passed through; first: ${answer.firstPassed}.` : '';
        say(`Rebuilt ${answer.features} features in ${answer.ms.toFixed(0)} ms.${passed}`);
        redraw();
    } catch (error) {
        if (seq !== editSeq) return;
        showError(`${g.name}: ${error.message}`);
    }
}

function saveGeojson() {
    const g = state.geojson;
    if (!g?.output) return;
    const blob = new Blob([g.output], { type: 'application/geo+json' });
    const link = document.createElement('a');
    link.href = URL.createObjectURL(blob);
    link.download = g.name.replace(/(\.[^.]*)?$/, (ext) => `.${g.mode}${ext || '.geojson'}`);
    document.body.append(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(link.href), 10000);
    say(`Saved ${link.download}.`);
}

function fitShapes(shapes) {
    let box = null;
    for (const rings of shapes) {
        const b = outlineBox(rings[0]);
        box = box ? { minX: Math.min(box.minX, b.minX), minY: Math.min(box.minY, b.minY), maxX: Math.max(box.maxX, b.maxX), maxY: Math.max(box.maxY, b.maxY) } : b;
    }
    if (box) fitBox(box);
}
function fitBox(box, margin = 0.15) {
    const w = box.maxX - box.minX + 1, h = box.maxY - box.minY + 1;
    const rect = viewer.viewport.imageToViewportRectangle(box.minX - w * margin, box.minY - h * margin, w * (1 + 2 * margin), h * (1 + 2 * margin));
    viewer.viewport.fitBounds(rect, true);
}

function parseCsvTrace(text) {
    const xy = [];
    for (const line of text.split('\n')) {
        const clean = line.replace(/#.*/, '').trim();
        if (!clean || /^x\s*[,; \t]\s*y$/i.test(clean)) continue;
        const [x, y] = clean.split(/\s*[,; \t]\s*/).map(Number);
        if (!Number.isInteger(x) || !Number.isInteger(y)) throw new Error(`not a point: "${line}"`);
        xy.push(x, y);
    }
    return Int32Array.from(xy);
}

async function fetchText(url) {
    const response = await fetch(url);
    if (!response.ok) throw new Error(`${url}: ${response.status} ${response.statusText}`);
    return response;
}

// ---- Pointer and keyboard ----
function onPress(event) {
    if (state.tool === 'pan') return;
    const point = imagePoint(event.position);
    if (state.tool === 'trace') {
        state.drawing = [point[0], point[1]];
    } else if (state.tool === 'turn') {
        const h = turnHandle();
        if (!h) {
            say('Trace an outline first.');
            return;
        }
        const [hx, hy] = elementPoint(h.handle[0] + 0.5, h.handle[1] + 0.5);
        if (Math.hypot(hx - event.position.x, hy - event.position.y) > 14) {
            say('Press on the round handle to turn.');
            return;
        }
        state.turnDrag = { center: h.center, start: h.handle, end: h.handle, matrix: null };
        state.turnPreview = state.outline;
    } else if (state.tool === 'line') {
        state.lineDrag = { start: point, end: point };
    }
    redraw();
}

// Every pointer position of a move, including those the browser merged
// into one event (it sends at most one a frame), relative to the viewer.
function dragPositions(event) {
    const original = event.originalEvent;
    const merged = original?.getCoalescedEvents?.() ?? [];
    if (merged.length < 2) return [event.position];
    const rect = viewer.element.getBoundingClientRect();
    return merged.map((e) => new OSD.Point(e.clientX - rect.left, e.clientY - rect.top));
}

function onDrag(event) {
    if (state.tool === 'pan') return;
    event.preventDefaultAction = true;
    if (state.drawing) {
        const d = state.drawing;
        for (const position of dragPositions(event)) {
            const [x, y] = imagePoint(position);
            if (d[d.length - 2] !== x || d[d.length - 1] !== y) d.push(x, y);
        }
        overlay.draw();
        return;
    }
    const point = imagePoint(event.position);
    if (state.turnDrag) {
        turnTo(point);
        updateReadout();
        overlay.draw();
        return;
    }
    if (state.lineDrag) {
        state.lineDrag.end = point;
        overlay.draw();
    }
}

function onRelease(event) {
    if (state.tool === 'pan') return;
    if (state.drawing) {
        const d = state.drawing;
        state.drawing = null;
        if (d.length < 6) {
            say('Too short to trace: draw a region.');
            redraw();
            return;
        }
        rebuildTrace(Int32Array.from(d), 'trace');
        redraw();
        return;
    }
    if (state.turnDrag) {
        commitTurn();
        return;
    }
    if (state.lineDrag) {
        const { start } = state.lineDrag;
        const end = imagePoint(event.position);
        state.lineDrag = null;
        if (start[0] === end[0] && start[1] === end[1]) {
            say('Drag to draw a line.');
            redraw();
            return;
        }
        findCrossings(start, end);
    }
}

function onClick(event) {
    if (state.tool === 'pan') return;
    event.preventDefaultAction = true;
    if (state.tool === 'angle' && event.quick) angleClick(imagePoint(event.position));
}

const TOOL_KEYS = { p: 'pan', t: 'trace', r: 'turn', a: 'angle', l: 'line' };
const PAGE_KEYS = [...Object.keys(TOOL_KEYS), 'u', '1', '2', '3', 'escape'];

function onKey(event) {
    if (event.target instanceof HTMLInputElement || event.target instanceof HTMLSelectElement) {
        if (event.key === 'Escape') event.target.blur();
        return;
    }
    if ((event.ctrlKey || event.metaKey) && event.key.toLowerCase() === 'z') {
        event.preventDefault();
        undo();
        return;
    }
    if (event.ctrlKey || event.metaKey || event.altKey) return;
    const tools = TOOL_KEYS;
    const key = event.key.toLowerCase();
    if (event.key === 'Escape') {
        if (!cancelGesture()) say('Nothing to cancel.');
    } else if (key === 'u') {
        undo();
    } else if (tools[key]) {
        setTool(tools[key]);
    } else if (['1', '2', '3'].includes(key)) {
        setMode(MODES[Number(key) - 1]);
    }
}

// ---- Start ----
async function start() {
    viewer = OSD({
        element: $('viewer'),
        prefixUrl: 'openseadragon/images/',
        tileSources: 'slide/slide.dzi',
        showNavigator: true,
        navigatorPosition: 'BOTTOM_RIGHT',
        maxZoomPixelRatio: 8,
        gestureSettingsMouse: { clickToZoom: false, dblClickToZoom: false, flickEnabled: false },
        animationTime: 0.6,
        // The 2-D canvas drawer: the same tiles without WebGL, which headless
        // and older GPUs report stalls for.
        drawer: 'canvas',
    });
    overlay = overlayDrawer(viewer, state, { turnHandle });
    viewer.addHandler('canvas-press', onPress);
    viewer.addHandler('canvas-drag', onDrag);
    viewer.addHandler('canvas-release', onRelease);
    viewer.addHandler('canvas-click', onClick);
    viewer.addHandler('canvas-drag-end', (event) => {
        if (state.tool !== 'pan') event.preventDefaultAction = true;
    });
    // The page's keys are its own; OpenSeadragon keeps the rest (arrows,
    // + and -, 0 for home).
    viewer.addHandler('canvas-key', (event) => {
        const key = event.originalEvent.key?.toLowerCase();
        if (PAGE_KEYS.includes(key) || ((event.originalEvent.ctrlKey || event.originalEvent.metaKey) && key === 'z')) {
            event.preventDefaultAction = true;
        }
    });
    viewer.addHandler('open-failed', (event) => showError(`The slide did not open: ${event.message}`));
    viewer.addHandler('tile-load-failed', (event) => showError(`A tile did not load: ${event.message}`));
    new OSD.MouseTracker({
        element: viewer.element,
        moveHandler: (event) => {
            if (!viewer.world.getItemCount()) return;
            const [x, y] = imagePoint(event.position);
            $('pointer').textContent = `(${x}, ${y}) at zoom ${viewer.viewport.viewportToImageZoom(viewer.viewport.getZoom(true)).toPrecision(3)}`;
        },
    });

    for (const button of document.querySelectorAll('[data-tool]')) {
        button.addEventListener('click', () => setTool(button.dataset.tool));
    }
    $('mode').addEventListener('change', (event) => setMode(event.target.value));
    $('tolerance').addEventListener('change', () => {
        if (state.line) findCrossings(state.line.start, state.line.end);
    });
    $('undo').addEventListener('click', undo);
    $('sample-trace').addEventListener('click', () => whileBusy(async () => {
        try {
            const trace = parseCsvTrace(await (await fetchText('samples/hand_trace.csv')).text());
            fitBox(outlineBox(trace), 0.3);
            await rebuildTrace(trace, 'sample scribble');
        } catch (error) {
            showError(`Sample scribble: ${error.message}`);
        }
    }));
    $('geojson-file').addEventListener('change', (event) => whileBusy(async () => {
        const file = event.target.files[0];
        event.target.value = '';
        if (file) await openGeojson(file.name, await file.arrayBuffer());
    }));
    $('sample-geojson').addEventListener('click', () => whileBusy(async () => {
        try {
            await openGeojson('slide_annotations.geojson', await (await fetchText('samples/slide_annotations.geojson')).arrayBuffer());
        } catch (error) {
            showError(`Sample annotations: ${error.message}`);
        }
    }));
    $('geojson-rebuild').addEventListener('click', rebuildGeojson);
    $('geojson-save').addEventListener('click', saveGeojson);
    document.addEventListener('keydown', onKey);

    if (useWorker) startWorker();
    geometry = await loadGeometry();
    await new Promise((resolve) => (viewer.world.getItemCount() ? resolve() : viewer.addOnceHandler('open', resolve)));
    setTool('pan');
    say(`Ready (${useWorker ? 'rebuilds in a worker' : 'rebuilds on the main thread'}).`);
    document.body.dataset.ready = 'true';
}

// For tests and for hosts that script the page: read the state and place
// points, all in image pixels.
window.falvoretPage = {
    state,
    get viewer() {
        return viewer;
    },
    imageToPage(x, y) {
        const [ex, ey] = elementPoint(x, y);
        const rect = viewer.element.getBoundingClientRect();
        return [rect.left + ex, rect.top + ey];
    },
    pageToImage(x, y) {
        const rect = viewer.element.getBoundingClientRect();
        return imagePoint(new OSD.Point(x - rect.left, y - rect.top));
    },
    turnHandle,
    setTrace: (points) => rebuildTrace(Int32Array.from(points), 'trace'),
    setTool,
    setMode,
    fitBox,
    idle: () => state.busy === 0 && pending.size === 0,
};

start().catch((error) => showError(`The page did not start: ${error.message}`));
