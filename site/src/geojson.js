// GeoJSON annotations through the page's rebuilds, by the rules of
// `falvoret geojson`: the job runs on the exterior ring of every Polygon and
// of every part of a MultiPolygon; every member is kept in order, the
// geometry is replaced by the answer and the job's record goes into the
// property "falvoret"; pixel (i, j) covers [i, i+1) x [j, j+1), so a
// coordinate becomes floor(v). The text written equals the tool's.
//
// The geometry comes from outside (`geometry.rebuild(mode, points)` and
// `geometry.area(points)`, points as interleaved Int32Array, a refusal
// thrown), so that this file holds only the document's rules.

import { JsonNumber, JsonSyntaxError, dumpJson, parseJson } from './json-text.js';

export const PROPERTY = 'falvoret';
export const MODES = ['point-by-point', 'line-aa', 'eliminate-self-cross'];

// A ring the library will not rebuild or count, in the tool's one wording
// (falvoret.hpp's kShortRefusal).
const CANVAS_REFUSAL = 'refused: the trace does not fit in int32 or in the memory available';
const GEOMETRIES = ['Point', 'MultiPoint', 'LineString', 'MultiLineString', 'Polygon', 'MultiPolygon',
    'GeometryCollection'];

class FieldError extends Error {
    constructor(path, reason) {
        super(reason);
        this.path = path;
    }
}

export class GeojsonInputError extends Error {
    constructor(message) {
        super(message);
        this.name = 'GeojsonInputError';
    }
}

function pathText(path) {
    if (path.length === 0) return '(top level)';
    let text = '';
    for (const step of path) {
        if (typeof step === 'string') text += (text ? '.' : '') + step;
        else text += `[${step}]`;
    }
    return text;
}

const isObject = (value) => value instanceof Map;

// What was found instead: "an array of 3 values", "the string \"a\"".
function describe(value) {
    if (value === null) return 'null';
    if (value === true || value === false) return String(value);
    if (typeof value === 'string') return `the string ${dumpJson(value)}`;
    if (Array.isArray(value)) {
        if (value.length === 0) return 'an empty array';
        return `an array of ${value.length} ${value.length === 1 ? 'value' : 'values'}`;
    }
    if (isObject(value)) return 'an object';
    return dumpJson(value);
}

function pixel(value, path) {
    if (!(value instanceof JsonNumber)) throw new FieldError(path, `expected a number, got ${describe(value)}`);
    const v = value.value;
    if (!Number.isFinite(v)) throw new FieldError(path, `${dumpJson(value)} is not a finite number`);
    const p = Math.floor(v);
    if (p < -2147483648 || p > 2147483647) {
        throw new FieldError(path, `${dumpJson(value)} lies outside the int32 pixel range`);
    }
    return p;
}

// A ring's pixels as interleaved x, y.
function ring(value, path) {
    if (!Array.isArray(value)) throw new FieldError(path, `expected a ring [[x, y], ...], got ${describe(value)}`);
    if (value.length === 0) throw new FieldError(path, 'the ring holds no points');
    const points = new Int32Array(2 * value.length);
    value.forEach((position, i) => {
        const at = [...path, i];
        if (!Array.isArray(position) || position.length < 2) {
            throw new FieldError(at, `expected a position [x, y], got ${describe(position)}`);
        }
        points[2 * i] = pixel(position[0], [...at, 0]);
        points[2 * i + 1] = pixel(position[1], [...at, 1]);
    });
    return points;
}

// An outline (its last point next to its first) as a closed GeoJSON ring of
// at least four positions.
function closedRing(outline) {
    const positions = [];
    for (let i = 0; i < outline.length; i += 2) positions.push([outline[i], outline[i + 1]]);
    const first = positions[0];
    do positions.push(first);
    while (positions.length < 4);
    return positions;
}

function record(job) {
    const out = new Map([['job', job.kind]]);
    if (job.kind === 'rebuild') out.set('mode', job.mode);
    return out;
}

function refusalFree(call, path) {
    try {
        return call();
    } catch (error) {
        if (error instanceof FieldError) throw error;
        throw new FieldError(path, CANVAS_REFUSAL);
    }
}

// Whether every point lies inside the closed polygon or on one of its sides
// (points and polygon as interleaved x, y; exact in BigInt).
function insideOrOn(polygon, points) {
    const n = polygon.length / 2;
    for (let k = 0; k < points.length; k += 2) {
        const qx = BigInt(points[k]);
        const qy = BigInt(points[k + 1]);
        let inside = false;
        let on = false;
        for (let i = 0; i < n && !on; i++) {
            const ax = BigInt(polygon[2 * i]);
            const ay = BigInt(polygon[2 * i + 1]);
            const j = (i + 1) % n;
            const bx = BigInt(polygon[2 * j]);
            const by = BigInt(polygon[2 * j + 1]);
            const cross = (bx - ax) * (qy - ay) - (qx - ax) * (by - ay);
            const min = (a, b) => (a < b ? a : b);
            const max = (a, b) => (a > b ? a : b);
            if (cross === 0n && min(ax, bx) <= qx && qx <= max(ax, bx) && min(ay, by) <= qy && qy <= max(ay, by)) {
                on = true;
            } else if ((ay > qy) !== (by > qy) && (by > ay ? cross > 0n : cross < 0n)) {
                inside = !inside;
            }
        }
        if (!on && !inside) return false;
    }
    return true;
}

// The new geometry and the record, or FieldError; `skipped` set for a
// feature with no polygon, which is passed through.
function run(feature, job, geometry) {
    if (!feature.has('geometry')) throw new FieldError(['geometry'], 'missing');
    const shape = feature.get('geometry');
    const kind = isObject(shape) && shape.has('type') ? shape.get('type') : undefined;
    const polygon = kind === 'Polygon';
    const multi = kind === 'MultiPolygon';
    if (!polygon && !multi) {
        const found = typeof kind === 'string' ? `a ${kind}` : describe(shape);
        if (shape === null || GEOMETRIES.includes(kind)) {
            const out = record(job);
            out.set('skipped', shape === null ? 'null' : kind);
            return { geometry: shape, record: out, skipped: found };
        }
        throw new FieldError(['geometry'], `expected a Polygon or MultiPolygon, got ${found}`);
    }
    const path = ['geometry', 'coordinates'];
    if (!shape.has('coordinates')) throw new FieldError(path, 'missing');
    const coordinates = shape.get('coordinates');
    if (!Array.isArray(coordinates)) throw new FieldError(path, `expected an array, got ${describe(coordinates)}`);
    const parts = polygon ? [{ path, rings: coordinates }] : coordinates.map((rings, i) => ({ path: [...path, i], rings }));
    if (parts.length === 0) throw new FieldError(path, 'holds no polygons');
    for (const part of parts) {
        if (!Array.isArray(part.rings)) {
            throw new FieldError(part.path, `expected an array of rings, got ${describe(part.rings)}`);
        }
        if (part.rings.length === 0) throw new FieldError(part.path, 'a polygon needs an exterior ring');
        // Every ring is read, holes as the exterior, though holes are written as given.
        part.points = part.rings.map((r, i) => ring(r, [...part.path, i]));
    }

    const out = record(job);
    const answers = [];
    const results = [];
    let count = 0;
    let area = 0;
    let exterior = 0;
    for (const part of parts) {
        const exteriorPath = [...part.path, 0];
        const points = part.points[0];
        if (job.kind === 'area') {
            // The exterior's pixels less each hole's (its border included).
            const outer = refusalFree(() => geometry.area(points), exteriorPath);
            let region = outer;
            for (let h = 1; h < part.points.length; h++) {
                region -= refusalFree(() => geometry.area(part.points[h]), [...part.path, h]);
            }
            results.push(new Map([['area', region], ['exterior', outer]]));
            area += region;
            exterior += outer;
            continue;
        }
        const outline = refusalFree(() => geometry.rebuild(job.mode, points), exteriorPath);
        const found = outline.length > 0;
        const pixels = found ? refusalFree(() => geometry.area(outline), exteriorPath) : 0;
        const result = new Map([['found', found], ['count', outline.length / 2], ['area', pixels]]);
        results.push(result);
        if (!found) continue;
        count += outline.length / 2;
        area += pixels;
        // A hole is kept while every pixel of it lies inside the outline or on it.
        const kept = [];
        const dropped = [];
        for (let h = 1; h < part.points.length; h++) {
            if (insideOrOn(outline, part.points[h])) kept.push(part.rings[h]);
            else dropped.push(new JsonNumber(h, String(h)));
        }
        if (dropped.length) result.set('dropped', dropped);
        answers.push([closedRing(outline), ...kept]);
    }
    if (job.kind === 'rebuild') out.set('count', count);
    out.set('area', area);
    if (job.kind === 'area') out.set('exterior', exterior);
    out.set('parts', results);
    if (job.kind === 'area') return { geometry: shape, record: out };
    if (answers.length === 0) return { geometry: null, record: out };
    const replaced = new Map(shape);
    replaced.set('coordinates', multi ? answers : answers[0]);
    return { geometry: replaced, record: out };
}

function errorFeature(job, message) {
    const out = record(job);
    out.set('error', message);
    return new Map([['type', 'Feature'], ['geometry', null], ['properties', new Map([[PROPERTY, out]])]]);
}

// The feature with its answer, and its error text or null.
function processFeature(feature, job, geometry) {
    if (!isObject(feature) || feature.get('type') !== 'Feature') {
        const error = `expected a Feature object, got ${describe(feature)}`;
        return { feature: errorFeature(job, error), error };
    }
    const out = new Map(feature);
    let properties = feature.has('properties') ? feature.get('properties') : null;
    let error = null;
    let skipped = null;
    let answer;
    // A feature with no geometry member is written without one, as it came.
    const keepGeometry = () => {
        if (feature.has('geometry')) out.set('geometry', feature.get('geometry'));
    };
    if (properties !== null && !isObject(properties)) {
        error = `properties: expected an object or null, got ${describe(properties)}`;
        answer = record(job);
        answer.set('error', error);
        properties = new Map();
        keepGeometry();
    } else {
        try {
            const result = run(feature, job, geometry);
            out.set('geometry', result.geometry);
            answer = result.record;
            skipped = result.skipped ?? null;
        } catch (fault) {
            if (!(fault instanceof FieldError)) throw fault;
            error = `${pathText(fault.path)}: ${fault.message}`;
            answer = record(job);
            answer.set('error', error);
            keepGeometry();
        }
        properties = properties === null ? new Map() : new Map(properties);
    }
    properties.set(PROPERTY, answer);
    out.set('properties', properties);
    return { feature: out, error, skipped };
}

const blank = (line) => /^[ \t\r]*$/.test(line);

function lines(text) {
    const out = [];
    let begin = 0;
    let number = 0;
    while (begin < text.length) {
        let end = text.indexOf('\n', begin);
        if (end < 0) end = text.length;
        out.push({ number: ++number, text: text.slice(begin, end) });
        begin = end + 1;
    }
    return out;
}

// The features of a document as parsed values, in order, and how to write
// the answered ones back in the document's shape. Throws GeojsonInputError
// (or JsonSyntaxError) when the text is not GeoJSON features.
export function readFeatures(text) {
    let document;
    let notOneValue = null;
    try {
        document = parseJson(text);
    } catch (error) {
        if (!(error instanceof JsonSyntaxError)) throw error;
        notOneValue = error;
    }
    if (notOneValue) {
        const all = lines(text).filter((line) => !blank(line.text));
        try {
            if (all.length === 0) throw notOneValue;
            parseJson(all[0].text, all[0].number);
        } catch {
            throw new GeojsonInputError(`line ${notOneValue.line}: ${notOneValue.message}`);
        }
        const items = all.map((line) => {
            try {
                return { value: parseJson(line.text, line.number), place: `line ${line.number}` };
            } catch (error) {
                return { syntax: `line ${line.number}: ${error.message}`, place: `line ${line.number}` };
            }
        });
        return { items, write: (answers) => answers.map((answer) => `${answer}\n`).join('') };
    }
    const type = isObject(document) && document.has('type') ? document.get('type') : null;
    if (type === 'Feature') {
        return { items: [{ value: document, place: 'feature' }], write: (answers) => `${answers[0]}\n` };
    }
    if (type !== 'FeatureCollection') {
        throw new GeojsonInputError(
            isObject(document)
                ? `type: expected "Feature" or "FeatureCollection", got ${describe(type)}`
                : `expected a GeoJSON Feature or FeatureCollection, got ${describe(document)}`);
    }
    const features = document.get('features');
    if (!Array.isArray(features)) {
        throw new GeojsonInputError(
            `features: expected an array of Features, got ${describe(features === undefined ? null : features)}`);
    }
    const items = features.map((value, i) => ({ value, place: `features[${i}]` }));
    // One feature a line, the other members as they came.
    const write = (answers) => {
        const members = [];
        for (const [key, value] of document) {
            if (key !== 'features') {
                members.push(`${dumpJson(key)}:${dumpJson(value)}`);
                continue;
            }
            const list = answers.length === 0 ? '[]' : `[\n${answers.join(',\n')}\n]`;
            members.push(`${dumpJson(key)}:${list}`);
        }
        return `{${members.join(',')}}\n`;
    };
    return { items, write };
}

// Runs `job` ({kind: 'rebuild', mode} or {kind: 'area'}) on every feature of
// `text`. Answers {text, features, errors, firstError, answered}, where
// `answered` holds each output feature as a parsed value (for drawing).
export function processGeojson(text, job, geometry) {
    if (job.kind === 'rebuild' && !MODES.includes(job.mode)) throw new RangeError(`unknown mode "${job.mode}"`);
    if (job.kind !== 'rebuild' && job.kind !== 'area') throw new RangeError(`unknown job "${job.kind}"`);
    const { items, write } = readFeatures(text);
    const answered = [];
    const texts = [];
    let errors = 0;
    let passed = 0;
    let firstError = null;
    for (const item of items) {
        let result;
        if (item.syntax) {
            result = { feature: errorFeature(job, item.syntax), error: item.syntax };
        } else {
            result = processFeature(item.value, job, geometry);
        }
        answered.push(result.feature);
        texts.push(dumpJson(result.feature));
        if (result.skipped) passed += 1;
        if (result.error !== null) {
            errors += 1;
            if (firstError === null) {
                firstError = result.error.startsWith(`${item.place}: `) ? result.error : `${item.place}: ${result.error}`;
            }
        }
    }
    return { text: write(texts), features: items.length, errors, passed, firstError, answered };
}

// Every polygon of parsed features as rings of image coordinates (exterior
// first), for drawing; whatever is not a readable polygon is skipped.
export function featureRings(features) {
    const shapes = [];
    for (const feature of features) {
        const shape = isObject(feature) ? feature.get('geometry') : null;
        if (!isObject(shape)) continue;
        const kind = shape.get('type');
        const coordinates = shape.get('coordinates');
        if (!Array.isArray(coordinates)) continue;
        const polygons = kind === 'Polygon' ? [coordinates] : kind === 'MultiPolygon' ? coordinates : [];
        for (const polygon of polygons) {
            if (!Array.isArray(polygon)) continue;
            const rings = [];
            for (const r of polygon) {
                if (!Array.isArray(r)) continue;
                const xy = [];
                for (const position of r) {
                    // Read positions hold JsonNumber, answered ones plain numbers.
                    const [x, y] = Array.isArray(position) ? position.map((v) => (v instanceof JsonNumber ? v.value : v)) : [];
                    if (typeof x === 'number' && typeof y === 'number') xy.push(x, y);
                }
                if (xy.length >= 2) rings.push(Float64Array.from(xy));
            }
            if (rings.length) shapes.push(rings);
        }
    }
    return shapes;
}
