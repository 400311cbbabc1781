// GeoJSON annotations through the page's rebuilds, by the rules of
// `falvoret geojson` (its help and the README's GeoJSON section say them):
// the job runs on every Polygon and every part of a MultiPolygon; every
// member is kept in order and every number with the digits it was read
// with; the job's record goes into the property "falvoret"; holes are read
// as exterior rings are, taken out of areas, and dropped by a rebuild whose
// outline no longer holds them; in corner coordinates outlines run along
// pixel edges, one polygon per piece; a feature with no polygon is passed
// through; a ring whose outline may pass the job's maxPoints (the tool's
// --max-points) is refused before it is rebuilt. The text written equals
// the tool's.
//
// The geometry comes from outside (`geometry.rebuild(mode, points,
// {maxPoints})` and `geometry.area(points)`, points as interleaved
// Int32Array, a refusal thrown; a rebuild refused for maxPoints, before it
// reserves the outline's room, throws an error that carries the outline's
// `bound`, as the falvoret package's FalvoretError does), so that this file
// holds only the document's rules.

import { JsonNumber, JsonReader, JsonSyntaxError, MAX_DEPTH, dumpJson, toolSyntaxError } from './json-text.js';
import { edgeRings, holesInsideOrOn, mergedRuns, pixelsInHoles, ringHolds } from './pixels.js';

export const PROPERTY = 'falvoret';
export const MODES = ['point-by-point', 'line-aa', 'eliminate-self-cross'];
// How a ring's vertices name pixels: "pixel", a coordinate names the pixel it
// lies in (the tool's default); "corner", vertices lie on pixel corners, as
// whole-slide viewers draw them.
export const COORDINATES = ['pixel', 'corner'];

// The longest outline a rebuild answers unless told otherwise (the tool's
// --max-points default): 1 GiB as points. A ring whose outline may be
// longer, by the library's bound, is refused before it is rebuilt.
export const MAX_POINTS = 2 ** 27;
const INT32_MAX = 2147483647;

// A ring the library will not rebuild, in the tool's one wording.
const REBUILD_REFUSAL = 'refused: the trace does not fit in int32 or in the memory available';

const GEOMETRY_TYPES = ['Point', 'MultiPoint', 'LineString', 'MultiLineString', 'Polygon', 'MultiPolygon', 'GeometryCollection'];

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

// A geometry's (or feature's) type when it is an object with a string "type".
function typeOf(value) {
    const type = isObject(value) ? value.get('type') : undefined;
    return typeof type === 'string' ? type : '';
}

// What was found instead: "an array of 3 values", "the string \"a\"".
function describe(value) {
    if (value === null || value === undefined) return 'null';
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
    if (!Number.isFinite(value.value)) throw new FieldError(path, `${value.text} is not a finite number`);
    const p = Math.floor(value.value);
    if (p < -2147483648 || p > 2147483647) throw new FieldError(path, `${value.text} lies outside the int32 pixel range`);
    return p;
}

// A ring's pixels as interleaved x, y. Each coordinate names the pixel it
// lies in, floor(v); with `corner` a whole-number coordinate, on the corner
// between two pixels, names the one on the side of the ring's middle (of
// its bounding box), so that a rectangle 0 ... 100 covers pixels 0 to 99.
function ring(value, path, corner) {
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
    if (!corner) return points;
    for (let k = 0; k < 2; k++) {
        let low = Infinity;
        let high = -Infinity;
        for (const position of value) {
            low = Math.min(low, position[k].value);
            high = Math.max(high, position[k].value);
        }
        value.forEach((position, i) => {
            const v = position[k].value;
            if (v === Math.floor(v) && v > (low + high) / 2) points[2 * i + k] -= 1;
        });
    }
    return points;
}

// An outline (its last point next to its first) as a closed GeoJSON ring of
// pixel indices, at least four positions long.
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

// The library's calls, a refusal named as the tool names it: a rebuild in
// its one wording, an area by its cause.
function areaOf(geometry, points, path) {
    try {
        return geometry.area(points);
    } catch (error) {
        const cause = String(error?.message ?? error).replace(/^contourArea /, '');
        throw new FieldError(path, cause.startsWith('refused') ? cause : REBUILD_REFUSAL);
    }
}

function rebuildOf(geometry, job, points, path) {
    const maxPoints = job.maxPoints ?? MAX_POINTS;
    try {
        return geometry.rebuild(job.mode, points, { maxPoints });
    } catch (error) {
        // The outline's bound passed the limit: the tool's --max-points words.
        if (typeof error?.bound === 'bigint') {
            throw new FieldError(path, `refused: the outline may have up to ${error.bound} points, more than the ` +
                `${maxPoints} that --max-points allows`);
        }
        throw new FieldError(path, REBUILD_REFUSAL);
    }
}

// rebuild and area on one feature: its new geometry (when replaced) goes
// into `replaced`, the job's members into `out`. Answers the type passed
// through when the feature holds no polygon. Throws FieldError.
function run(feature, job, geometry, replaced, out) {
    if (!feature.has('geometry')) throw new FieldError(['geometry'], 'missing');
    const shape = feature.get('geometry');
    const kind = typeOf(shape);
    const polygon = kind === 'Polygon';
    const multi = kind === 'MultiPolygon';
    if (!polygon && !multi) {
        const found = kind ? `a ${kind}` : describe(shape);
        if (!job.strict && (shape === null || GEOMETRY_TYPES.includes(kind))) {
            out.set('skipped', shape === null ? 'null' : kind);
            return found;
        }
        throw new FieldError(['geometry'], `expected a Polygon or MultiPolygon, got ${found}`);
    }
    const path = ['geometry', 'coordinates'];
    if (!shape.has('coordinates')) throw new FieldError(path, 'missing');
    const coordinates = shape.get('coordinates');
    if (!Array.isArray(coordinates)) throw new FieldError(path, `expected an array, got ${describe(coordinates)}`);
    const parts = polygon ? [{ path, rings: coordinates }] : coordinates.map((rings, i) => ({ path: [...path, i], rings }));
    if (parts.length === 0) throw new FieldError(path, 'holds no polygons');
    const corner = job.coordinates === 'corner';
    for (const part of parts) {
        if (!Array.isArray(part.rings)) {
            throw new FieldError(part.path, `expected an array of rings, got ${describe(part.rings)}`);
        }
        if (part.rings.length === 0) throw new FieldError(part.path, 'a polygon needs an exterior ring');
        // Holes are read as the exterior is, though written as given.
        part.pixels = part.rings.map((r, i) => ring(r, [...part.path, i], corner));
    }

    const simplify = job.kind === 'rebuild' && job.simplify;
    const results = [];
    const answers = [];
    let count = 0;
    let area = 0;
    let exterior = 0;
    let written = 0;
    for (const part of parts) {
        const [outer, ...holes] = part.pixels;
        const exteriorPath = [...part.path, 0];
        if (job.kind === 'area') {
            // The exterior's pixels less those in a hole (its border
            // included) and inside the exterior, each once.
            const pixels = areaOf(geometry, outer, exteriorPath);
            const region = pixels - pixelsInHoles(outer, holes);
            results.push(new Map([['area', region], ['exterior', pixels]]));
            area += region;
            exterior += pixels;
            continue;
        }
        const outline = rebuildOf(geometry, job, outer, exteriorPath);
        const found = outline.length > 0;
        const pixels = found ? areaOf(geometry, outline, exteriorPath) : 0;
        const result = new Map([['found', found], ['count', outline.length / 2], ['area', pixels]]);
        results.push(result);
        if (!found) {
            if (simplify) result.set('written', 0);
            continue;
        }
        count += outline.length / 2;
        area += pixels;
        // Corners: the pixels' edges, a polygon per piece (a pinch parts them).
        let edges = [];
        let polygons;
        let positions;
        if (corner) {
            try {
                edges = edgeRings(outline);
            } catch (fault) {
                if (!(fault instanceof RangeError)) throw fault;
                throw new FieldError(exteriorPath, fault.message);
            }
            polygons = edges.map((r) => [[...r, r[0]]]);
            positions = edges.reduce((sum, r) => sum + r.length, 0);
        } else {
            const kept = simplify ? mergedRuns(outline) : outline;
            polygons = [[closedRing(kept)]];
            positions = kept.length / 2;
        }
        if (simplify) {
            result.set('written', positions);
            written += positions;
        }
        if (polygons.length > 1) result.set('pieces', polygons.length);
        // A hole is kept while every pixel of it lies inside the outline or
        // on it, in the piece that holds its first pixel.
        const dropped = [];
        const held = holesInsideOrOn(outline, holes);
        holes.forEach((hole, h) => {
            if (!held[h]) {
                dropped.push(h + 1);
                return;
            }
            let piece = 0;
            while (piece + 1 < edges.length && !ringHolds(edges[piece], hole[0], hole[1])) piece += 1;
            polygons[piece].push(part.rings[h + 1]);
        });
        if (dropped.length) result.set('dropped', dropped);
        answers.push(...polygons);
    }
    if (job.kind === 'rebuild') out.set('count', count);
    if (simplify) out.set('written', written);
    out.set('area', area);
    if (job.kind === 'area') out.set('exterior', exterior);
    out.set('parts', results);
    if (job.kind === 'area') return null;
    if (answers.length === 0) {
        replaced.set('geometry', null);
        return null;
    }
    // A Polygon parted at a pinch becomes a MultiPolygon.
    const many = multi || answers.length > 1;
    const rebuilt = new Map(shape);
    rebuilt.set('coordinates', many ? answers : answers[0]);
    rebuilt.set('type', many ? 'MultiPolygon' : 'Polygon');
    replaced.set('geometry', rebuilt);
    return null;
}

function errorFeature(job, message) {
    const out = record(job);
    out.set('error', message);
    return new Map([['type', 'Feature'], ['geometry', null], ['properties', new Map([[PROPERTY, out]])]]);
}

// The feature as written: every member as it came but those replaced, the
// record under properties["falvoret"] (`properties` not an object: none kept).
function featureText(feature, replaced, properties, answer) {
    const propertiesText = () => {
        const members = [];
        let placed = false;
        if (isObject(properties)) {
            for (const [key, value] of properties) {
                const ours = key === PROPERTY;
                members.push(`${dumpJson(key)}:${dumpJson(ours ? answer : value)}`);
                placed = placed || ours;
            }
        }
        if (!placed) members.push(`${dumpJson(PROPERTY)}:${dumpJson(answer)}`);
        return `{${members.join(',')}}`;
    };
    const members = [];
    for (const [key, value] of feature) {
        if (key === 'properties') members.push(`"properties":${propertiesText()}`);
        else members.push(`${dumpJson(key)}:${dumpJson(replaced.has(key) ? replaced.get(key) : value)}`);
    }
    if (!feature.has('properties')) members.push(`"properties":${propertiesText()}`);
    return `{${members.join(',')}}`;
}

// One feature's answer: {text, geometry (as answered, for drawing), error,
// skipped, count, written}.
function processFeature(feature, job, geometry) {
    if (!isObject(feature) || typeOf(feature) !== 'Feature') {
        const error = `expected a Feature object, got ${describe(feature)}`;
        return { text: dumpJson(errorFeature(job, error)), geometry: null, error };
    }
    let properties = feature.get('properties');
    let answer = record(job);
    const replaced = new Map();
    let error = null;
    let skipped = null;
    if (properties !== undefined && properties !== null && !isObject(properties)) {
        error = `properties: expected an object or null, got ${describe(properties)}`;
        properties = null;
    } else {
        try {
            skipped = run(feature, job, geometry, replaced, answer);
        } catch (fault) {
            if (!(fault instanceof FieldError)) throw fault;
            error = `${pathText(fault.path)}: ${fault.message}`;
            replaced.clear();
        }
    }
    if (error !== null) {
        answer = record(job);
        answer.set('error', error);
    }
    const done = error === null && answer.has('written');
    return {
        text: featureText(feature, replaced, properties, answer),
        geometry: replaced.has('geometry') ? replaced.get('geometry') : feature.get('geometry') ?? null,
        error,
        skipped,
        count: done ? answer.get('count') : 0,
        written: done ? answer.get('written') : 0,
    };
}

// A syntax error of the document, placed by its line as the tool places it.
function placed(error) {
    if (error instanceof JsonSyntaxError) return new GeojsonInputError(`line ${error.line}: ${error.message}`);
    return error;
}

// The elements of the features' array (the reader just past its "["), each
// as parsed or as too deeply nested; the reader is left at the "]".
function splitElements(reader, depth, prefix, items) {
    for (;;) {
        reader.skipSpace();
        if (reader.peek() === ']') return;
        if (reader.peek() === '') throw new JsonSyntaxError('invalid JSON: the input ends inside an array', reader.line);
        const place = `${prefix}${items.length}]`;
        const { value, overflowed } = reader.readValue(Infinity, MAX_DEPTH - depth);
        items.push(overflowed ? { place, error: `nesting deeper than ${MAX_DEPTH} levels` } : { place, value });
        reader.skipSpace();
        const next = reader.peek();
        if (next === ']') return;
        if (next !== ',') {
            throw new JsonSyntaxError(next === '' ? 'invalid JSON: the input ends inside an array'
                : "invalid JSON: expected ',' or ']' after an array element", reader.line);
        }
        reader.advance();
        reader.skipSpace();
        if (reader.peek() === ']') throw new JsonSyntaxError("invalid JSON: a value is missing after ','", reader.line);
    }
}

// JSON Lines after the first value: every line that is not blank, parsed
// on its own (a line that is not JSON is its feature's error).
function readLines(reader, items) {
    const { text } = reader;
    let begin = reader.at;
    let number = reader.line;
    while (begin < text.length) {
        let end = text.indexOf('\n', begin);
        if (end < 0) end = text.length;
        const line = text.slice(begin, text[end - 1] === '\r' && end > begin ? end - 1 : end);
        if (!/^[ \t\r]*$/.test(line)) {
            const place = `line ${number}`;
            const lead = line.charCodeAt(0);
            // The tool reads bytes: one that starts a character from U+F000
            // up (a byte order mark among them) starts no value.
            if (lead >= 0xf000 && lead <= 0xffff) {
                items.push({ place, error: `${place}: invalid JSON: a byte order mark (or a byte that starts no value)` });
                begin = end + 1;
                number += 1;
                continue;
            }
            try {
                const one = new JsonReader(line, number);
                const { value } = one.readValue();
                one.expectEnd();
                items.push({ place, value });
            } catch (error) {
                if (!(error instanceof JsonSyntaxError)) throw error;
                items.push({ place, error: `${place}: ${toolSyntaxError(line) ?? error.message}` });
            }
        }
        begin = end + 1;
        number += 1;
    }
}

// The root object's members up to its features' array, which is split into
// its elements; returns how the answers are framed.
function readObject(reader, items) {
    const rootLine = reader.line;
    reader.advance();  // "{"
    let members = new Map();
    const after = [];
    let type = '';
    let streaming = false;
    let closed = false;
    let features;
    reader.skipSpace();
    if (reader.peek() !== '}') {
        for (;;) {
            const key = reader.readKey();
            reader.skipSpace();
            if (key === 'features' && reader.peek() === '[' && !streaming && (type === '' || type === 'FeatureCollection')) {
                streaming = true;
                let head = '{';
                for (const [name, value] of members) head += `${dumpJson(name)}:${dumpJson(value)},`;
                features = `${head}"features":[`;
                members = new Map();
                reader.advance();
                splitElements(reader, 2, 'features[', items);
                reader.advance();  // "]"
                closed = true;
            } else {
                const { value, overflowed } = reader.readValue(Infinity, MAX_DEPTH - 1);
                if (overflowed) throw new JsonSyntaxError(`nesting deeper than ${MAX_DEPTH} levels`, reader.line);
                if (key === 'type' && typeof value === 'string') type = value;
                if (closed) after.push(`,${dumpJson(key)}:${dumpJson(value)}`);
                else members.set(key, value);
            }
            reader.skipSpace();
            const next = reader.peek();
            if (next === '}') break;
            if (next !== ',') reader.fail("expected ',' or '}'");
            reader.advance();
        }
    }
    reader.advance();  // "}"
    if (streaming) {
        reader.expectEnd();
        if (type !== 'FeatureCollection') {
            throw new GeojsonInputError(`line ${rootLine}: type: expected "FeatureCollection" beside "features", got ` +
                `${type === '' ? 'none' : dumpJson(type)}`);
        }
        return (answers) => `${features}${answers.length ? `\n${answers.join(',\n')}\n]` : ']'}${after.join('')}}\n`;
    }
    const rootType = typeOf(members);
    if (rootType === 'FeatureCollection') {
        throw new GeojsonInputError(`line ${rootLine}: features: expected an array of Features, got ${describe(members.get('features'))}`);
    }
    if (rootType !== 'Feature' && !GEOMETRY_TYPES.includes(rootType)) {
        throw new GeojsonInputError(`line ${rootLine}: type: expected "Feature" or "FeatureCollection", got ${describe(members.get('type'))}`);
    }
    // JSON Lines when the first value ends on its first line and more follow.
    const oneLine = rootLine === reader.lastLine;
    const newline = reader.skipSpace();
    const lines = reader.peek() !== '' && newline && oneLine;
    if (!lines) reader.expectEnd();
    const feature = rootType === 'Feature' ? members
        : new Map([['type', 'Feature'], ['properties', null], ['geometry', members]]);
    items.push({ place: lines ? `line ${rootLine}` : 'feature', value: feature });
    if (lines) readLines(reader, items);
    return (answers) => answers.map((answer) => `${answer}\n`).join('');
}

// The features of a document, in order, each {place, value} or {place,
// error} (a JSON Lines line that is not JSON, a feature nested too deep),
// and how to write the answered ones back in the document's shape. Throws
// GeojsonInputError when the text is not GeoJSON features.
export function readFeatures(text) {
    const reader = new JsonReader(text);
    const items = [];
    try {
        reader.skipSpace();
        const first = reader.peek();
        if (first === '[') {
            reader.advance();
            splitElements(reader, 1, '[', items);
            reader.advance();  // "]"
            reader.expectEnd();
            return { items, write: (answers) => (answers.length ? `[\n${answers.join(',\n')}\n]\n` : '[]\n') };
        }
        if (first === '{') return { items, write: readObject(reader, items) };
        const line = reader.line;
        const { value } = reader.readValue();
        throw new GeojsonInputError(`line ${line}: expected a GeoJSON Feature or FeatureCollection, got ${describe(value)}`);
    } catch (error) {
        throw placed(error);
    }
}

// Runs `job` ({kind: 'rebuild', mode, simplify, maxPoints} or {kind:
// 'area'}, both with `coordinates` and `strict`) on every feature of `text`;
// maxPoints, 1 to 2147483647 (no limit), is MAX_POINTS unless given. Answers
// {text, features, errors, firstError, passed, firstPassed, count,
// written, geometries}: `geometries` holds each answered feature's geometry
// (for drawing); with simplify, `written` positions were written for
// `count` boundary pixels.
export function processGeojson(text, job, geometry) {
    if (job.kind === 'rebuild' && !MODES.includes(job.mode)) throw new RangeError(`unknown mode "${job.mode}"`);
    if (job.kind !== 'rebuild' && job.kind !== 'area') throw new RangeError(`unknown job "${job.kind}"`);
    if (!COORDINATES.includes(job.coordinates ?? 'pixel')) throw new RangeError(`unknown coordinates "${job.coordinates}"`);
    if (job.simplify && job.kind !== 'rebuild') throw new RangeError('simplify applies to rebuild only');
    const limit = job.maxPoints ?? MAX_POINTS;
    if (!Number.isInteger(limit) || limit < 1 || limit > INT32_MAX) {
        throw new RangeError(`maxPoints must be a whole number from 1 to ${INT32_MAX}, got ${typeof limit === 'string' ? dumpJson(limit) : String(limit)}`);
    }
    if (limit !== MAX_POINTS && job.kind !== 'rebuild') throw new RangeError('maxPoints applies to rebuild only');
    const { items, write } = readFeatures(text);
    const texts = [];
    const geometries = [];
    const totals = { features: items.length, errors: 0, firstError: null, passed: 0, firstPassed: null, count: 0, written: 0 };
    for (const item of items) {
        const answer = 'error' in item
            ? { text: dumpJson(errorFeature(job, item.error)), geometry: null, error: item.error }
            : processFeature(item.value, job, geometry);
        texts.push(answer.text);
        geometries.push(answer.geometry);
        totals.count += answer.count ?? 0;
        totals.written += answer.written ?? 0;
        if (answer.error != null && totals.errors++ === 0) {
            // A line's syntax error names its line already.
            totals.firstError = answer.error.startsWith(`${item.place}: `) ? answer.error : `${item.place}: ${answer.error}`;
        }
        if (answer.skipped != null && totals.passed++ === 0) totals.firstPassed = `${item.place}: ${answer.skipped}`;
    }
    return { text: write(texts), ...totals, geometries };
}

// Every polygon of geometries as rings of image coordinates (exterior
// first), for drawing; whatever is not a readable polygon is skipped.
export function featureRings(geometries) {
    const shapes = [];
    for (const shape of geometries) {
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
                    if (Number.isFinite(x) && Number.isFinite(y)) xy.push(x, y);
                }
                if (xy.length >= 2) rings.push(Float64Array.from(xy));
            }
            if (rings.length) shapes.push(rings);
        }
    }
    return shapes;
}

// The geometry of each feature read, for drawing before anything is run.
export function featureGeometries(items) {
    return items.map((item) => (isObject(item.value) ? item.value.get('geometry') ?? null : null));
}
