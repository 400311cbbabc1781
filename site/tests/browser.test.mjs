// The slide page in a real browser (Debian's chromium through playwright-
// core), served from 127.0.0.1, held to the native library's answers: the
// tool (FALVORET_TOOL) computes them at test time from the points the page
// reports. Screenshots go to FALVORET_ARTIFACTS.
//
// FALVORET_SITE      the built page (DIR/site of scripts/build-web)
// FALVORET_SITE_DEPS the folder whose node_modules holds playwright-core
// FALVORET_TOOL      build/cli/falvoret
// FALVORET_CHROMIUM  the browser (default: chromium found on PATH)

import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';

import { launchChromium } from './browser.mjs';
import { serve } from './static-server.mjs';

const env = (name) => {
    const value = process.env[name];
    if (!value) throw new Error(`${name} is not set`);
    return resolve(value);
};
const site = env('FALVORET_SITE');
const tool = env('FALVORET_TOOL');
const artifacts = resolve(process.env.FALVORET_ARTIFACTS ?? join(site, '..', 'site-screenshots'));
const samples = resolve(import.meta.dirname, '..', '..', 'samples');
const MODES = ['point-by-point', 'line-aa', 'eliminate-self-cross'];

// ---- The native answers ----
function runTool(args, input) {
    const run = spawnSync(tool, args, { input, maxBuffer: 1 << 30 });
    if (run.error) throw run.error;
    return run;
}
// Jobs through `falvoret batch`, answers in order.
function native(jobs) {
    const run = runTool(['batch', '--threads', '2'], jobs.map((job) => JSON.stringify(job)).join('\n'));
    assert.ok(run.status === 0 || run.status === 3, run.stderr.toString());
    return run.stdout.toString().trim().split('\n').map((line) => JSON.parse(line));
}
const pairs = (flat) => {
    const out = [];
    for (let i = 0; i < flat.length; i += 2) out.push([flat[i], flat[i + 1]]);
    return out;
};
// Outlines are long: a mismatch is named by its first differing point.
function sameOutline(flat, expected, label) {
    const actual = pairs(flat ?? []);
    const at = actual.findIndex((p, i) => !expected[i] || p[0] !== expected[i][0] || p[1] !== expected[i][1]);
    if (at < 0 && actual.length === expected.length) return;
    const where = at < 0 ? actual.length : at;
    assert.fail(`${label}: ${actual.length} points against ${expected.length} natively; point ${where} is ` +
        `${JSON.stringify(actual[where])} against ${JSON.stringify(expected[where])}`);
}

// ---- The browser ----
let browser;
let server;
const problems = [];  // console errors, page errors, failed requests, over all pages

before(async () => {
    mkdirSync(artifacts, { recursive: true });
    server = await serve(site);
    browser = await launchChromium(env('FALVORET_SITE_DEPS'));
});

after(async () => {
    await browser?.close();
    await server?.close();
});

async function openPage(query = '') {
    const context = await browser.newContext({ viewport: { width: 1280, height: 800 }, acceptDownloads: true });
    const page = await context.newPage();
    page.on('console', (message) => {
        if (message.type() === 'error') problems.push(`console: ${message.text()}`);
    });
    page.on('pageerror', (error) => problems.push(`page error: ${error.message}`));
    page.on('requestfailed', (request) => problems.push(`request failed: ${request.url()} ${request.failure()?.errorText}`));
    page.on('response', (response) => {
        if (response.status() >= 400) problems.push(`HTTP ${response.status()}: ${response.url()}`);
    });
    await page.goto(server.url + query);
    await page.waitForSelector('body[data-ready="true"]', { timeout: 30000 });
    await settle(page);
    return page;
}

// Waits until the viewer has stopped moving and every request is answered.
async function settle(page) {
    await page.waitForFunction(() => {
        const viewport = window.falvoretPage.viewer.viewport;
        const zoomNow = viewport.getZoom(true);
        const zoomTarget = viewport.getZoom(false);
        const a = viewport.getCenter(true);
        const b = viewport.getCenter(false);
        return Math.abs(zoomNow - zoomTarget) <= 1e-9 * zoomTarget && a.distanceTo(b) <= 1e-9 && window.falvoretPage.idle();
    });
    // One more frame so that the overlay is painted.
    await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
}

const read = (page, expression, arg) => page.evaluate(expression, arg);
const pageState = (page) => read(page, () => {
    const s = window.falvoretPage.state;
    const list = (points) => (points ? Array.from(points) : null);
    return {
        trace: list(s.trace),
        outline: list(s.outline),
        area: s.area,
        mode: s.mode,
        turn: s.turn,
        angle: s.angle,
        line: s.line,
        errors: s.errors.slice(),
    };
});
const toImage = (page, points) => page.evaluate((list) => list.map(([x, y]) => window.falvoretPage.pageToImage(x, y)), points);

async function drag(page, points, { between } = {}) {
    await page.mouse.move(...points[0]);
    await page.mouse.down();
    for (let i = 1; i < points.length; i++) {
        await page.mouse.move(...points[i]);
        if (between) await between(i);
    }
    await page.mouse.up();
}

const dedupe = (points) => points.filter((p, i) => i === 0 || p[0] !== points[i - 1][0] || p[1] !== points[i - 1][1]);

// A wobbly loop in page pixels around (cx, cy) with a thread out to a
// speck and an overshoot that crosses the start, as hands draw them.
function scribble(cx, cy, radius) {
    const points = [];
    const n = 90;
    for (let i = 0; i <= n + 8; i++) {
        const t = (2 * Math.PI * i) / n;
        const r = radius * (1 + 0.08 * Math.sin(5 * t) + 0.04 * Math.cos(11 * t));
        points.push([Math.round(cx + r * Math.cos(t)), Math.round(cy + r * Math.sin(t))]);
        if (i === Math.round(n / 4)) {
            // Down a thread to a speck and back.
            const [x, y] = points[points.length - 1];
            for (let k = 1; k <= 10; k++) points.push([x, y + 6 * k]);
            points.push([x + 4, y + 64], [x, y + 68], [x - 4, y + 64], [x, y + 60]);
            for (let k = 9; k >= 1; k--) points.push([x, y + 6 * k]);
        }
    }
    return points;
}

// Screen pixels per image pixel.
const imageZoom = (page) => page.evaluate(() => {
    const viewport = window.falvoretPage.viewer.viewport;
    return viewport.viewportToImageZoom(viewport.getZoom(true));
});

async function viewerBox(page) {
    return page.locator('#viewer').boundingBox();
}

async function shot(page, name) {
    await settle(page);
    await page.screenshot({ path: join(artifacts, `${name}.png`) });
}

// Holds the page's outline and area for its trace to the tool's, for every mode.
async function checkModes(page, label) {
    const trace = (await pageState(page)).trace;
    const answers = native(MODES.map((mode) => ({ job: 'rebuild', mode, points: pairs(trace) })));
    for (const [i, mode] of MODES.entries()) {
        await page.keyboard.press(String(i + 1));
        await settle(page);
        const state = await pageState(page);
        assert.equal(state.mode, mode);
        assert.deepEqual(state.trace, trace, `${label}: the trace stays`);
        sameOutline(state.outline, answers[i].points, `${label}, ${mode}: outline`);
        assert.equal(state.area, answers[i].area, `${label}, ${mode}: area`);
    }
    return answers;
}

describe('tracing on the slide', () => {
    test('a scribble traced with the mouse at two zoom levels rebuilds as natively', async () => {
        const page = await openPage();
        const box = await viewerBox(page);
        const cx = Math.round(box.x + box.width / 2);
        const cy = Math.round(box.y + box.height / 2);
        const zooms = [];
        for (const level of ['whole slide', 'zoomed in']) {
            if (level === 'zoomed in') {
                // The wheel, notch by notch (the viewer drops notches that
                // come closer than 50 ms), until one image pixel is about one
                // screen pixel.
                await page.mouse.move(cx, cy);
                for (let notch = 0; notch < 60 && (await imageZoom(page)) < 1; notch++) {
                    await page.mouse.wheel(0, -300);
                    await settle(page);
                }
            }
            zooms.push(await imageZoom(page));
            await page.keyboard.press('t');
            const path = scribble(cx, cy - 60, 160);
            const expected = dedupe(await toImage(page, path));
            await drag(page, path);
            await settle(page);
            const state = await pageState(page);
            assert.deepEqual(pairs(state.trace), expected, `${level}: the trace is the mouse's image pixels`);
            const answers = await checkModes(page, level);
            assert.ok(answers.every((answer) => answer.found), `${level}: every mode finds an outline`);
            await shot(page, `trace-${level.replace(' ', '-')}`);
            await page.keyboard.press('p');
        }
        assert.ok(zooms[1] > 20 * zooms[0], `the second trace is drawn zoomed in (${zooms})`);
        await page.context().close();
    });

    test('the bundled hand trace rebuilds as `falvoret rebuild` in every mode', async () => {
        const page = await openPage();
        await page.click('#sample-trace');
        await settle(page);
        for (const [i, mode] of MODES.entries()) {
            await page.keyboard.press(String(i + 1));
            await settle(page);
            const answer = JSON.parse(runTool(['rebuild', '--mode', mode, join(samples, 'hand_trace.csv')]).stdout.toString());
            const state = await pageState(page);
            sameOutline(state.outline, answer.points, mode);
            assert.equal(state.area, answer.area, mode);
            await shot(page, `hand-trace-${mode}`);
        }
        await page.context().close();
    });

    test('Escape cancels a trace and undo goes back one edit at a time', async () => {
        const page = await openPage();
        const box = await viewerBox(page);
        const cx = Math.round(box.x + box.width / 2);
        const cy = Math.round(box.y + box.height / 2);
        await page.keyboard.press('t');
        await drag(page, scribble(cx, cy, 120));
        await settle(page);
        const first = await pageState(page);
        assert.ok(first.outline.length > 0);

        await drag(page, scribble(cx + 40, cy, 80), {
            between: async (i) => {
                if (i === 30) await page.keyboard.press('Escape');
            },
        });
        await settle(page);
        const cancelled = await pageState(page);
        assert.deepEqual(cancelled.trace, first.trace, 'Escape dropped the second trace');
        assert.match(await page.textContent('#status'), /cancelled/);

        await drag(page, scribble(cx + 40, cy, 80));
        await settle(page);
        const second = await pageState(page);
        assert.notDeepEqual(second.outline, first.outline);
        await page.keyboard.press('Control+z');
        await settle(page);
        assert.deepEqual((await pageState(page)).outline, first.outline, 'undo restores the first outline');
        await page.keyboard.press('u');
        await settle(page);
        assert.equal((await pageState(page)).outline, null, 'and then nothing');
        await page.context().close();
    });

    test('a 10^4-point trace over a 20000-pixel box rebuilds as natively, in the worker and on the main thread', async () => {
        const points = [];
        for (let i = 0; i < 10000; i++) {
            const t = (2 * Math.PI * i) / 10000;
            const r = 10000 * (1 - 0.05 * Math.sin(7 * t)) - 2;
            points.push(Math.round(12000 + r * Math.cos(t)), Math.round(10000 + r * Math.sin(t)));
        }
        const answers = native(MODES.map((mode) => ({ job: 'rebuild', mode, points: pairs(points) })));
        for (const query of ['', '?worker=0']) {
            const page = await openPage(query);
            await page.evaluate((list) => window.falvoretPage.setTrace(list), points);
            await settle(page);
            for (const [i, mode] of MODES.entries()) {
                await page.keyboard.press(String(i + 1));
                await settle(page);
                const state = await pageState(page);
                sameOutline(state.outline, answers[i].points, `${query || 'worker'}, ${mode}`);
                assert.equal(state.area, answers[i].area, `${query || 'worker'}, ${mode}`);
            }
            if (!query) await shot(page, 'large-trace');
            await page.context().close();
        }
    });
});

describe('turn, angle and line', () => {
    let page;
    before(async () => {
        page = await openPage();
        await page.click('#sample-trace');
        await settle(page);
    });
    after(async () => page.context().close());

    test('dragging the handle turns and scales as GetRotationTransMat and RotateAndScalePoints do', async () => {
        const before = await pageState(page);
        await page.keyboard.press('r');
        await settle(page);
        const { center, handle } = await read(page, () => window.falvoretPage.turnHandle());
        const [hx, hy] = await read(page, ([x, y]) => window.falvoretPage.imageToPage(x + 0.5, y + 0.5), handle);
        const path = [[hx, hy], [hx - 10, hy - 20], [hx - 30, hy - 60], [hx - 50, hy - 90]].map(([x, y]) => [Math.round(x), Math.round(y)]);
        const [end] = await toImage(page, [path[path.length - 1]]);
        await drag(page, path);
        await settle(page);
        const state = await pageState(page);
        assert.deepEqual(state.turn.center, center);
        assert.deepEqual(state.turn.start, handle);
        assert.deepEqual(state.turn.end, end);
        const [matrix, moved, area] = native([
            { job: 'matrix', center, start: handle, end },
            { job: 'transform', points: pairs(before.outline), center, start: handle, end },
            { job: 'area', points: pairs(state.outline) },
        ]);
        // The module's cosine and sine may differ from glibc's in the last
        // bit for about one angle in a thousand; the points may not differ.
        state.turn.matrix.forEach((value, i) => {
            assert.ok(Math.abs(value - matrix.matrix[i]) <= 1e-9, `matrix ${state.turn.matrix} against ${matrix.matrix}`);
        });
        sameOutline(state.outline, moved.points, 'turned outline');
        assert.equal(state.area, area.area);
        await shot(page, 'turned');
        await page.keyboard.press('Control+z');
        await settle(page);
        assert.deepEqual((await pageState(page)).outline, before.outline, 'undo takes the turn back');
    });

    test('three clicks measure the angle as AngleBetweenTwoLine', async () => {
        const outline = (await pageState(page)).outline;
        await page.keyboard.press('a');
        const spots = [[outline[0], outline[1]], [outline[40], outline[41]], [outline[120], outline[121]]];
        const clicks = [];
        for (const [x, y] of spots) {
            const [px, py] = await read(page, ([ix, iy]) => window.falvoretPage.imageToPage(ix + 0.5, iy + 0.5), [x, y]);
            clicks.push([Math.round(px), Math.round(py)]);
        }
        const expected = await toImage(page, clicks);
        for (const [x, y] of clicks) await page.mouse.click(x, y);
        await settle(page);
        const { angle } = await pageState(page);
        assert.deepEqual(angle.clicks, expected);
        const [end1, vertex, end2] = expected;
        const [answer] = native([{ job: 'angle', vertex, end1, end2 }]);
        assert.equal(angle.degrees, answer.angle);
        assert.match(await page.textContent('#angle-readout'), /°/);
    });

    test('a line across the outline marks the crossings LineContourIntersection finds, at each tolerance', async () => {
        const { outline } = await pageState(page);
        let minX = Infinity, maxX = -Infinity, sumY = 0;
        for (let i = 0; i < outline.length; i += 2) {
            minX = Math.min(minX, outline[i]);
            maxX = Math.max(maxX, outline[i]);
            sumY += outline[i + 1];
        }
        const y = Math.round(sumY / (outline.length / 2));
        const ends = [];
        for (const x of [minX - 15, maxX + 15]) ends.push(await read(page, ([ix, iy]) => window.falvoretPage.imageToPage(ix + 0.5, iy + 0.5), [x, y]));
        const path = [ends[0], [(ends[0][0] + ends[1][0]) / 2, ends[0][1]], ends[1]].map(([x, py]) => [Math.round(x), Math.round(py)]);
        const image = await toImage(page, [path[0], path[2]]);
        await page.keyboard.press('l');
        await drag(page, path);
        await settle(page);
        for (const tolerance of [3, 0, 12]) {
            if (tolerance !== 3) {
                await page.fill('#tolerance', String(tolerance));
                await page.press('#tolerance', 'Enter');
                await page.locator('#tolerance').blur();
                await settle(page);
            }
            const { line } = await pageState(page);
            assert.deepEqual([line.start, line.end, line.tolerance], [...image, tolerance]);
            const [answer] = native([{ job: 'intersect', points: pairs(outline), start: image[0], end: image[1], tolerance }]);
            assert.equal(line.crossings.start, answer.start?.index ?? null, `tolerance ${tolerance}: near the start`);
            assert.equal(line.crossings.end, answer.end?.index ?? null, `tolerance ${tolerance}: near the end`);
        }
        await shot(page, 'line');
    });
});

// ---- GeoJSON ----

// Annotations that exercise the tool's rules: float and integer numbers of
// every shape in members kept as they came, repeated keys, holes kept and
// dropped, parts that vanish, features with no polygon, features that cannot
// be processed, and the slide's size.
function annotations() {
    const square = (x, y, s) => [[x, y], [x + s, y], [x + s, y + s], [x, y + s], [x, y]];
    const blob = (cx, cy, r, n) => {
        const ring = [];
        for (let i = 0; i < n; i++) {
            const t = (2 * Math.PI * i) / n;
            const k = r * (1 + 0.15 * Math.sin(3 * t));
            ring.push([+(cx + k * Math.cos(t)).toFixed(3), +(cy + k * Math.sin(t)).toFixed(3)]);
        }
        ring.push(ring[0]);
        return ring;
    };
    const feature = (id, geometry, properties, extra = '') =>
        `{"type": "Feature", "id": ${JSON.stringify(id)}${extra}, "geometry": ${JSON.stringify(geometry)}, "properties": ${properties}}`;
    const features = [
        feature('hole', { type: 'Polygon', coordinates: [blob(5000.5, 4000.25, 300, 40), blob(5000, 4000, 80, 12)] },
            '{"name": "Tumor", "classification": {"name": "Tumor", "color": [200, 0, 0]}, "score": 0.1, "x": 1e21, "y": 123.456789012345678, "z": -0.0, "w": 5E3, "v": 1.5e-7, "u": 18446744073709551616, "t": -9223372036854775808}'),
        feature('multi', { type: 'MultiPolygon', coordinates: [[blob(9000, 9000, 150, 30)], [square(9400.9, 9000.1, 1.2)], [blob(21000.7, 17000.2, 1200, 200)]] },
            '{"name": "a\\u00e9\\n\\"quoted\\"\\t/", "name": "repeated", "nested": {"b": 1, "a": [true, false, null], "1": {}}}', ', "nucleusGeometry": {"type": "Point", "coordinates": [1, 2]}'),
        feature(7, { type: 'Polygon', coordinates: [square(100.5, 100.5, 40)] }, 'null'),
        `{"type": "Feature", "geometry": ${JSON.stringify({ type: 'Polygon', coordinates: [blob(15000, 3000, 500, 25)] })}}`,
        feature('old record', { type: 'Polygon', coordinates: [square(300, 300, 20)] }, '{"falvoret": {"job": "area"}, "after": 1}'),
        feature('bad properties', { type: 'Polygon', coordinates: [square(0, 0, 9)] }, '"text"'),
        feature('point', { type: 'Point', coordinates: [1, 2] }, '{}'),
        feature('holes', { type: 'Polygon', coordinates: [square(2000, 2000, 400), square(2100, 2100.5, 50), square(2390.25, 2000, 30), [[2600, 2600], [2610, 2600], [2600, 2610], [2600, 2600]]] },
            '{"measurements": {"area": 10.70, "ratio": 1E-7}}'),
        feature('line', { type: 'LineString', coordinates: [[10.5, 20], [30, 40.25]] }, '{"n": 12345678901234567890123}'),
        feature('nothing', null, '{}'),
        feature('string', { type: 'Polygon', coordinates: [[[0, 0], [10, 'a'], [10, 10], [0, 0]]] }, '{}'),
        feature('empty ring', { type: 'Polygon', coordinates: [[]] }, '{}'),
        feature('far', { type: 'Polygon', coordinates: [[[0, 0], [3e9, 0], [10, 10], [0, 0]]] }, '{}'),
        feature('no rings', { type: 'MultiPolygon', coordinates: [] }, '{}'),
        // Two squares that meet at a corner, a hole in the second: in corner
        // coordinates a MultiPolygon of two pieces, the hole with its own.
        feature('pinch', { type: 'Polygon', coordinates: [[[8.5, 8.5], [19.5, 8.5], [19.5, 19.5], [20.5, 20.5], [31.5, 20.5], [31.5, 31.5],
            [20.5, 31.5], [20.5, 20.5], [19.5, 19.5], [8.5, 19.5], [8.5, 8.5]], [[26, 26], [26, 30], [30, 30], [30, 26], [26, 26]]] }, '{}'),
        '[1, 2]',
    ];
    return `{"type": "FeatureCollection", "name": "test slide", "x_scale": 0.25, "x_counts": [1, 2.0, -3e-5],\n "features": [\n  ${features.join(',\n  ')}\n ]}\n`;
}

// Rings against the longest outline a rebuild answers (the tool's
// --max-points): refused before they are rebuilt when the library's bound on
// their outline passes it, in the tool's words, the bound quoted exactly.
function outlineLimits() {
    const square = (x, y, s) => [[x, y], [x + s, y], [x + s, y + s], [x, y + s], [x, y]];
    // A 9600 x 10000 region of 240 teeth: some 4.3 million outline points,
    // a bound of about 148 million, past the default.
    const comb = [[0, 0]];
    for (let i = 0; i < 240; i++) comb.push([i * 40 + 20, 10000], [i * 40 + 40, 0]);
    comb.push([9600, 10], [0, 10], [0, 0]);
    const feature = (id, geometry) => JSON.stringify({ type: 'Feature', id, properties: { n: 1.50 }, geometry });
    const features = [
        feature('comb', { type: 'Polygon', coordinates: [comb] }),
        feature('giant', { type: 'Polygon', coordinates: [square(0, 0, 1100000)] }),
        // A part under the limit, then one over it: the feature is refused at the second.
        feature('parts', { type: 'MultiPolygon', coordinates: [[square(20, 20, 9)], [square(0, 0, 1100000)]] }),
        feature('square 999', { type: 'Polygon', coordinates: [square(0.5, 0.5, 999)] }),
        feature('square 9', { type: 'Polygon', coordinates: [square(2000, 2000, 9), square(2003, 2003, 2)] }),
        // No canvas at all: the library's refusal, whatever the limit.
        feature('wide', { type: 'Polygon', coordinates: [[[-2147483648, 0], [2147483647, 0], [0, 5], [-2147483648, 0]]] }),
    ];
    return `{"type": "FeatureCollection", "features": [\n${features.join(',\n')}\n]}\n`;
}

// Across half of int32, 136000 sides: a bound past 2^53, where a double
// would round its digits. (Its sides cross the whole view: drawn, each
// frame takes a second, so it goes through the page's geojson module alone.)
function zigzagFeature() {
    const zigzag = [];
    for (let i = 0; i < 136000; i++) zigzag.push([i % 2 ? 2 ** 30 - 15 : -(2 ** 30) + 15, 20 * i]);
    zigzag.push(zigzag[0]);
    return `${JSON.stringify({ type: 'Feature', id: 'zigzag', properties: null, geometry: { type: 'Polygon', coordinates: [zigzag] } })}\n`;
}

describe('GeoJSON in and out', () => {
    let folder;
    before(() => {
        folder = mkdtempSync(join(tmpdir(), 'falvoret-site-'));
    });
    after(() => rmSync(folder, { recursive: true, force: true }));

    async function roundTrip(page, file, mode, { coordinates = 'pixel', simplify = false, maxPoints } = {}) {
        await page.selectOption('#mode', mode);
        await page.selectOption('#geojson-coordinates', coordinates);
        await page.setChecked('#geojson-simplify', simplify);
        await page.click('#geojson-rebuild');
        await settle(page);
        const [download] = await Promise.all([page.waitForEvent('download'), page.click('#geojson-save')]);
        const drawn = await read(page, () => window.falvoretPage.state.geojson.outShapes.map((rings) => rings.length));
        const saved = readFileSync(await download.path());
        const options = ['--coordinates', coordinates, ...(simplify ? ['--simplify'] : []),
            ...(maxPoints ? ['--max-points', String(maxPoints)] : [])];
        const run = runTool(['geojson', 'rebuild', '--mode', mode, ...options, '--no-progress', file]);
        assert.ok(run.status === 0 || run.status === 3, run.stderr.toString());
        const label = `${file}, ${mode}, ${options.join(' ')}`;
        // What is drawn over the slide: every polygon of the answer, with
        // its rings that hold a position.
        const rings = [];
        const drawable = (polygon) => polygon.filter((ring) => ring.some((p) => typeof p[0] === 'number' && typeof p[1] === 'number')).length;
        for (const text of run.stdout.toString().split('\n').filter((line) => line.startsWith('{"type":"Feature"'))) {
            const geometry = JSON.parse(text.replace(/,$/, '')).geometry;
            const polygons = geometry?.type === 'Polygon' ? [geometry.coordinates] : geometry?.type === 'MultiPolygon' ? geometry.coordinates : [];
            rings.push(...polygons.map(drawable).filter((n) => n > 0));
        }
        assert.deepEqual(drawn, rings, `${label}: the polygons drawn`);
        if (!saved.equals(run.stdout)) {
            let at = 0;
            while (at < saved.length && saved[at] === run.stdout[at]) at++;
            const near = (bytes) => JSON.stringify(bytes.subarray(Math.max(0, at - 60), at + 60).toString());
            assert.fail(`${label}: the page's file (${saved.length} bytes) differs from the tool's ` +
                `(${run.stdout.length}) at byte ${at}:\n page ${near(saved)}\n tool ${near(run.stdout)}`);
        }
        return saved.toString();
    }

    test('a collection, its JSON Lines and one Feature round-trip as `falvoret geojson rebuild`', async () => {
        const collection = join(folder, 'annotations.geojson');
        writeFileSync(collection, annotations());
        const lines = join(folder, 'annotations.jsonl');
        const parsed = JSON.parse(annotations());
        writeFileSync(lines, `${parsed.features.slice(0, 5).map((f) => JSON.stringify(f)).join('\n')}\n\n${JSON.stringify(parsed.features[6])}\r\n`);
        const single = join(folder, 'one.geojson');
        writeFileSync(single, JSON.stringify(parsed.features[0], null, 2));
        // A bare array of Features and a bare geometry, with the float
        // coordinates of the collection written back as they came.
        const bare = join(folder, 'bare.geojson');
        writeFileSync(bare, `[${annotations().split('\n').filter((line) => line.startsWith('  {')).slice(0, 3).map((line) => line.trim().replace(/,$/, '')).join(',\n')}]`);
        const shape = join(folder, 'shape.geojson');
        writeFileSync(shape, JSON.stringify(parsed.features[1].geometry));

        const page = await openPage();
        for (const file of [collection, lines, single, bare, shape]) {
            await page.setInputFiles('#geojson-file', file);
            await settle(page);
            assert.match(await page.textContent('#geojson-readout'), /features/);
            for (const mode of file === collection ? MODES : ['line-aa']) await roundTrip(page, file, mode);
        }
        // The viewers' convention and merged runs, as the tool's options.
        for (const file of [collection, single]) {
            await page.setInputFiles('#geojson-file', file);
            await settle(page);
            const corner = await roundTrip(page, file, 'line-aa', { coordinates: 'corner' });
            if (file === collection) {
                const pinch = JSON.parse(corner).features.find((f) => f.id === 'pinch');
                assert.equal(pinch.geometry.type, 'MultiPolygon');
                assert.deepEqual([pinch.properties.falvoret.parts[0].pieces, pinch.geometry.coordinates.map((p) => p.length)], [2, [1, 2]]);
            }
            await roundTrip(page, file, 'point-by-point', { coordinates: 'corner' });
            await roundTrip(page, file, 'eliminate-self-cross', { coordinates: 'corner', simplify: true });
            await roundTrip(page, file, 'line-aa', { simplify: true });
        }
        assert.match(await page.textContent('#geojson-readout'), /simplified.*outlines written with \d+ positions for \d+ boundary pixels/);
        // The collection's faults are named on the page.
        await page.setInputFiles('#geojson-file', collection);
        await settle(page);
        const saved = await roundTrip(page, collection, 'point-by-point');
        assert.match(await page.textContent('#error'), /not processed; first: features\[5\]: properties: expected an object or null/);
        assert.match(await page.textContent('#geojson-readout'), /rebuilt \(point-by-point\), 3 passed through, 6 not processed/);
        // The hole outside the rebuilt outline is dropped and named, the one
        // inside kept as it was written.
        const holes = JSON.parse(saved).features[7];
        assert.deepEqual(holes.properties.falvoret.parts[0].dropped, [2, 3]);
        assert.deepEqual(holes.geometry.coordinates[1], parsed.features[7].geometry.coordinates[1]);
        await page.context().close();
    });

    test('rings whose outline may pass the limit are refused as `falvoret geojson rebuild --max-points` refuses them', async () => {
        const file = join(folder, 'limits.geojson');
        writeFileSync(file, outlineLimits());
        const errors = (text) => Object.fromEntries(JSON.parse(text).features.map((f) => [f.id, f.properties.falvoret.error ?? null]));
        // Reading a file this size outlasts the first settle: wait for it.
        const open = async (page) => {
            await page.setInputFiles('#geojson-file', file);
            await page.waitForFunction(() => window.falvoretPage.state.geojson?.name === 'limits.geojson');
            await settle(page);
        };
        const over = (path, limit) => new RegExp(`^${path}: refused: the outline may have up to \\d+ points, more than the ${limit} that --max-points allows$`);
        // The default limit, in the worker.
        const page = await openPage();
        await open(page);
        const saved = errors(await roundTrip(page, file, 'point-by-point'));
        for (const id of ['comb', 'giant']) assert.match(saved[id], over('geometry.coordinates\\[0\\]', 134217728), id);
        assert.match(saved.parts, over('geometry.coordinates\\[1\\]\\[0\\]', 134217728));
        assert.deepEqual([saved['square 999'], saved['square 9']], [null, null]);
        assert.equal(saved.wide, 'geometry.coordinates[0]: refused: the trace does not fit in int32 or in the memory available');
        await page.context().close();
        // A lower limit from the page's address, on the main thread, in two
        // modes (each rebuild's own margin).
        const low = await openPage('?max-points=1000&worker=0');
        await open(low);
        for (const mode of ['point-by-point', 'line-aa']) {
            const under = errors(await roundTrip(low, file, mode, { maxPoints: 1000 }));
            assert.match(under['square 999'], over('geometry.coordinates\\[0\\]', 1000), mode);
            assert.equal(under['square 9'], null, mode);
        }
        // A limit that is not a whole number is named on the page.
        await low.goto(`${server.url}?max-points=0`);
        await low.waitForSelector('body[data-ready="true"]', { timeout: 30000 });
        await open(low);
        await low.click('#geojson-rebuild');
        await settle(low);
        assert.match(await low.textContent('#error'), /limits\.geojson: maxPoints must be a whole number from 1 to 2147483647, got 0/);
        await low.context().close();
    });

    test('a bound past 2^53 is quoted with every digit, as the tool quotes it', async () => {
        const file = join(folder, 'zigzag.geojson');
        const text = zigzagFeature();
        writeFileSync(file, text);
        const page = await openPage();
        // The page's own GeoJSON run, in the page, on the package it loads.
        const answer = await page.evaluate(async (input) => {
            const [{ processGeojson }, { loadGeometry }] = await Promise.all([import('./app/geojson.js'), import('./app/geometry.js')]);
            return processGeojson(input, { kind: 'rebuild', mode: 'point-by-point', coordinates: 'pixel' }, await loadGeometry()).text;
        }, text);
        const run = runTool(['geojson', 'rebuild', '--no-progress', file]);
        assert.equal(run.status, 3, run.stderr.toString());
        assert.equal(JSON.parse(answer).properties.falvoret.error, 'geometry.coordinates[0]: refused: the outline may ' +
            'have up to 9012068411410409 points, more than the 134217728 that --max-points allows');
        assert.ok(answer === run.stdout.toString(), 'the page\'s text is the tool\'s');
        await page.context().close();
    });

    test('the bundled slide annotations round-trip, drawn over the slide', async () => {
        const page = await openPage();
        await page.click('#sample-geojson');
        await settle(page);
        await shot(page, 'annotations');
        await roundTrip(page, join(samples, 'slide_annotations.geojson'), 'point-by-point');
        await shot(page, 'annotations-rebuilt');
        await page.context().close();
    });

    test('a file that is not GeoJSON is reported on the page', async () => {
        const page = await openPage();
        const bad = join(folder, 'bad.geojson');
        for (const [text, reason] of [['{"type": "FeatureCollection", "features": 3}', /features: expected an array of Features, got 3/],
            ['{"type": "Feature"', /invalid JSON/], ['"text"', /expected a GeoJSON Feature or FeatureCollection, got the string "text"/],
            ['{"type": "FeatureCollection", "features": [{"type": "Feature"} {}]}', /line 1: invalid JSON: expected ',' or ']' after an array element/]]) {
            writeFileSync(bad, text);
            await page.setInputFiles('#geojson-file', bad);
            await settle(page);
            assert.equal(await page.isVisible('#error'), true);
            assert.match(await page.textContent('#error'), reason);
        }
        const bytes = join(folder, 'latin1.geojson');
        writeFileSync(bytes, Buffer.from([0x7b, 0x22, 0xe9, 0x22, 0x7d]));
        await page.setInputFiles('#geojson-file', bytes);
        await settle(page);
        assert.match(await page.textContent('#error'), /not UTF-8/);
        await page.context().close();
    });
});

test('no console errors, page errors or failed requests on any page', () => {
    assert.deepEqual(problems, []);
});
