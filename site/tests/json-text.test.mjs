// The page's JSON reader and writer against the tool's: a document of
// every kind of number, string and member order goes through the page's
// GeoJSON rules and through `falvoret geojson area` (FALVORET_TOOL), and
// both must write the same bytes. No feature holds a polygon that can be
// counted, so no geometry is called: this is the text alone.

import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';

import { MAX_POINTS, processGeojson } from '../src/geojson.js';
import { decimalText, dumpJson, formatFloat, parseJson } from '../src/json-text.js';

const tool = resolve(process.env.FALVORET_TOOL ?? 'build/cli/falvoret');
const noGeometry = {
    rebuild: () => assert.fail('no ring should be rebuilt'),
    area: () => assert.fail('no ring should be counted'),
};

// A seeded generator, so that a failure can be run again.
function random(seed) {
    let s = BigInt(seed);
    return () => {
        s = (s * 6364136223846793005n + 1442695040888963407n) & ((1n << 64n) - 1n);
        return s;
    };
}

function numbers(count) {
    const next = random(19);
    const view = new DataView(new ArrayBuffer(8));
    const out = [];
    for (let i = 0; i < count; i++) {
        const bits = next();
        const kind = Number(bits % 4n);
        if (kind === 0) {
            // Any finite double, written with all its digits.
            view.setBigUint64(0, next());
            const v = view.getFloat64(0);
            if (Number.isFinite(v)) out.push(v.toPrecision(17));
        } else if (kind === 1) {
            // Coordinates as viewers export them.
            out.push((Number(next() % 10000000000n) / 1e5).toFixed(Number(next() % 8n)));
        } else if (kind === 2) {
            out.push(String(Number(next() % 2000001n) - 1000000) + ['', '.0', 'e0', 'E2', 'e-3'][Number(next() % 5n)]);
        } else {
            const kept = ['0', '-0', '-0.0', '1e308', '5e-324', '2.2250738585072014e-308', '9223372036854775807', '-9223372036854775808',
                '9223372036854775808', '18446744073709551615', '18446744073709551616', '-9223372036854775809', '1e15', '1e16',
                '123456789012345678', '0.0001', '0.00001', '1E-7', '100000000000000000000', '1e400', '-1E+400', '1e-400', '10.70',
                '0.000001', '0.0000001', '1E3', '1e-0', '0e5', '-0.00e-3', '12345678901234567890123', '1.5e+300', '9'.repeat(400),
                '1e0000000000000001', '1e99999999999999999', '0.1e-999999999999999'];
            out.push(kept[Number(next() % BigInt(kept.length))]);
        }
    }
    return out;
}

test('numbers, strings and member order are written as the tool writes them', (t) => {
    const folder = mkdtempSync(join(tmpdir(), 'falvoret-json-'));
    t.after(() => rmSync(folder, { recursive: true, force: true }));
    const strings = ['plain', 'é ü 漢字 😀', 'quote " back \\ slash /', 'controls \u0001\u001f\b\f\n\r\t', '\u2028\u2029', ''];
    const escaped = strings.map((s) => JSON.stringify(s)).concat(['"\\u00e9\\ud83d\\ude00\\/"']);
    const text = `{"type": "FeatureCollection", "z": 1, "a": [${numbers(20000).join(', ')}],
 "features": [
  {"type": "Feature", "id": 1, "geometry": {"type": "Point", "coordinates": [1.5, 2]}, "properties": {"s": [${escaped.join(', ')}], "b": 2, "s": "again", "1": true, "": null}},
  {"geometry": {"type": "LineString", "coordinates": []}, "type": "Feature", "properties": [] },
  {"type": "Feature", "properties": {"falvoret": 1, "k": {}}, "geometry": {"type": "Polygon", "coordinates": [[[0, 0], [1, {}], [2, 2], [0, 0]]]}},
  {"type": "Feature", "properties": null, "geometry": {"type": "MultiPolygon", "coordinates": [[[[0, 0], [2147483648.0, 1], [1, 1]]]]}},
  {"type": "Feature", "geometry": {"type": "Polygon", "coordinates": [[[1, -2147483649], [1, 1]]]}},
  {"type": "Feature", "geometry": {"type": "Polygon", "coordinates": [[[1, 2], [3]]]}},
  {"type": "Feature", "geometry": {"type": "Polygon", "coordinates": [1]}},
  {"type": "Feature", "geometry": {"type": "Polygon", "coordinates": []}},
  {"type": "Feature", "geometry": {"type": "Polygon"}},
  {"type": "Feature", "geometry": {"type": 3}},
  {"type": "Feature"},
  {"type": "feature"},
  "text", null, 12.50
 ], "end": {"b": [], "a": {}}}`;
    const file = join(folder, 'numbers.geojson');
    writeFileSync(file, text);
    const run = spawnSync(tool, ['geojson', 'area', file], { maxBuffer: 1 << 28 });
    assert.equal(run.status, 3, run.stderr.toString());
    const page = processGeojson(text, { kind: 'area', coordinates: 'pixel' }, noGeometry);
    const tooling = run.stdout.toString();
    if (page.text !== tooling) {
        let at = 0;
        while (page.text[at] === tooling[at]) at++;
        assert.fail(`differs at ${at}: page ${JSON.stringify(page.text.slice(at - 40, at + 40))} tool ${JSON.stringify(tooling.slice(at - 40, at + 40))}`);
    }
    // The Point is passed through, every other feature is refused.
    assert.deepEqual([page.passed, page.errors], [1, page.features - 1]);
    const quoted = (text) => text.replace(/[[\]()]/g, '\\$&');
    assert.match(run.stderr.toString(), new RegExp(`${page.passed} of ${page.features} features hold no polygon and were passed through; first: ${quoted(page.firstPassed)}`));
    assert.match(run.stderr.toString(), new RegExp(`${page.errors} of ${page.features} features not processed; first: ${quoted(page.firstError)}`));
});

test('numbers are written back as Decimal writes them, computed ones as Python repr', () => {
    for (const [raw, text] of [['10.70', '10.70'], ['1e3', '1E+3'], ['0.00000015', '1.5E-7'], ['0.000001', '0.000001'], ['-0.0', '-0.0'],
        ['0e5', '0E+5'], ['1.5e-05', '0.000015'], ['123.4560', '123.4560'], ['-0.5e1', '-5'], ['1e400', '1E+400'], ['12e-1', '1.2'],
        ['1e99999999999999999', '1e99999999999999999']]) {
        assert.equal(decimalText(raw), text, raw);
    }
    for (const [value, text] of [[0.5, '0.5'], [100, '100.0'], [1e16, '1e+16'], [1.5e-5, '1.5e-05'], [0.0001, '0.0001'], [-2147483647.5, '-2147483647.5'],
        [123456789012345680, '1.2345678901234568e+17'], [5e-324, '5e-324'], [1e22, '1e+22'], [9999999999999998, '9999999999999998.0']]) {
        assert.equal(formatFloat(value), text, String(value));
    }
    // A number beyond double's range is read, its digits kept, as the tool reads it.
    assert.equal(dumpJson(parseJson('{"a": [1e400, -0.0000001, 10.70]}')), '{"a":[1E+400,-1E-7,10.70]}');
    const read = parseJson('[1e400, 12345678901234567890123, -0]');
    assert.deepEqual(read.map((n) => [n.value, n.text]), [[Infinity, '1E+400'], [12345678901234567890123, '12345678901234567890123'], [0, '0']]);
});

test('a JSON Lines line that is not JSON gets the error the tool writes for it', (t) => {
    const folder = mkdtempSync(join(tmpdir(), 'falvoret-json-'));
    t.after(() => rmSync(folder, { recursive: true, force: true }));
    // Features with no polygon, broken at random by the tokens that trip a
    // JSON reader up, NUL bytes and control characters among them.
    const next = random(20);
    const pick = (list) => list[Number(next() % BigInt(list.length))];
    const bases = ['{"type": "Feature", "id": "a\\u00e9\\ud83d\\ude00", "geometry": {"type": "Point", "coordinates": [0.5, 1e3]}, "properties": {"a": [true, false, null, 1.25E-3, "x\\ty"]}}',
        '{"type": "Feature", "geometry": null, "properties": {"s": "é漢😀", "n": -12345678901234567890}}', '[[[]]]', '"text"', '12.50'];
    const pieces = ['{', '}', '[', ']', ',', ':', '"', '\\', '\\u', '\\ud800', '\\udc00', 'u', '0', '-', '.', 'e', 'E', '+', '1', 't', 'f', 'n', 'x', ' ',
        '\t', '\r', '\u0001', '\u001f', '\u007f', 'é', '漢', '\u0000', 'tru', 'nul', '1e', '-.', '01', '[[[[[[[[[['];
    const lines = [bases[1], `{"a": ${'['.repeat(127)}${']'.repeat(127)}}`, `{"a": ${'['.repeat(128)}${']'.repeat(128)}}`, '{"a": 1}  {"b": 2}'];
    for (let i = 0; i < 3000; i++) {
        let line = pick(bases);
        for (let edits = 1 + Number(next() % 3n); edits > 0; edits--) {
            const at = Number(next() % BigInt(line.length + 1));
            const piece = pick(pieces);
            const cut = [0, 1 + Number(next() % 4n), piece.length][Number(next() % 3n)];
            line = line.slice(0, at) + piece + line.slice(at + cut);
        }
        lines.push(line.replace(/\n/g, ''));
    }
    const text = `${lines.join('\n')}\n`;
    const file = join(folder, 'lines.jsonl');
    writeFileSync(file, text);
    const run = spawnSync(tool, ['geojson', 'area', '--no-progress', file], { maxBuffer: 1 << 28 });
    assert.equal(run.status, 3, run.stderr.toString());
    // What the page reads: the file's bytes decoded (a surrogate the edits
    // split written as U+FFFD).
    const page = processGeojson(readFileSync(file, 'utf8'), { kind: 'area', coordinates: 'pixel' }, noGeometry);
    const tooling = run.stdout.toString();
    const pageLines = page.text.split('\n');
    const toolLines = tooling.split('\n');
    const at = toolLines.findIndex((line, i) => line !== pageLines[i]);
    assert.equal(at, -1, `line ${at + 1} (${JSON.stringify(lines[at])}):\n page ${pageLines[at]}\n tool ${toolLines[at]}`);
    assert.equal(page.text, tooling);
    assert.ok(page.errors > 2000, `${page.errors} lines are not JSON`);
});

test('text that is not JSON is refused with its line', () => {
    for (const [text, line] of [['{"a": 1,\n "b": }', 2], ['[1, 2', 1], ['{"a": 1e}', 1], ['"\\ud800"', 1], ['[1] [2]', 1], ['\n\n{"a" 1}', 3]]) {
        assert.throws(() => parseJson(text), (error) => error.name === 'JsonSyntaxError' && error.line === line, text);
    }
    const deep = `${'['.repeat(129)}${']'.repeat(129)}`;
    assert.throws(() => parseJson(deep), /nesting deeper than 128 levels/);
    assert.equal(dumpJson(parseJson(`${'['.repeat(128)}${']'.repeat(128)}`)).length, 256);
});

test('the longest outline a rebuild answers is the tool\'s --max-points, by default and as given', () => {
    const help = spawnSync(tool, ['geojson', '--help']).stdout.toString();
    assert.equal(Number(/--max-points N .*\(default (\d+)\)/.exec(help)?.[1]), MAX_POINTS);
    const text = '{"type": "Feature", "properties": {}, "geometry": {"type": "Polygon", "coordinates": [[[0, 0], [9, 0], [9, 9], [0, 0]]]}}';
    const limits = [];
    const recording = {
        rebuild(mode, points, { maxPoints }) {
            limits.push(maxPoints);
            return new Int32Array(0);
        },
    };
    for (const maxPoints of [undefined, 1, 2 ** 31 - 1]) processGeojson(text, { kind: 'rebuild', mode: 'line-aa', maxPoints }, recording);
    assert.deepEqual(limits, [MAX_POINTS, 1, 2 ** 31 - 1]);
    for (const [job, message] of [[{ kind: 'rebuild', mode: 'line-aa', maxPoints: 0 }, 'maxPoints must be a whole number from 1 to 2147483647, got 0'],
        [{ kind: 'rebuild', mode: 'line-aa', maxPoints: 2 ** 31 }, 'maxPoints must be a whole number from 1 to 2147483647, got 2147483648'],
        [{ kind: 'rebuild', mode: 'line-aa', maxPoints: 1.5 }, 'maxPoints must be a whole number from 1 to 2147483647, got 1.5'],
        [{ kind: 'rebuild', mode: 'line-aa', maxPoints: '10' }, 'maxPoints must be a whole number from 1 to 2147483647, got "10"'],
        [{ kind: 'area', maxPoints: 10 }, 'maxPoints applies to rebuild only']]) {
        assert.throws(() => processGeojson(text, job, noGeometry), { name: 'RangeError', message });
    }
});
