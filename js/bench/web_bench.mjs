// The package's benchmark, every figure measured side by side in one run:
//  - the WebAssembly module in node against the native library on the same
//    traces (the native side is js_native_timing, run from here);
//  - GetContourPointByPoint against the pipeline a web developer writes with
//    OpenCV.js (@techstark/opencv-js: drawContours filled and anti-aliased,
//    medianBlur, threshold, findContours, each contour scored by its filled
//    drawing), with the answers compared;
//  - the size of our .wasm and of OpenCV.js, raw and gzipped.
//
//   node web_bench.mjs PACKAGE_DIR NATIVE_TIMING [PORTABLE_TIMING [RUNS]]
//
// PORTABLE_TIMING, js_native_timing built on the library without OpenCV,
// times the module's own code natively: the cost of WebAssembly itself
// apart from the strategy the library on OpenCV may choose. Each time is the
// fastest of RUNS runs (5 by default).
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import os from 'node:os';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import zlib from 'node:zlib';

const [packageDir, nativeTiming, portableTiming, runsText] = process.argv.slice(2);
if (!packageDir || !nativeTiming) {
  console.error('usage: node web_bench.mjs PACKAGE_DIR NATIVE_TIMING [PORTABLE_TIMING [RUNS]]');
  process.exit(2);
}
const runs = Number(runsText ?? 5);
const { loadFalvoret } = await import(pathToFileURL(path.join(packageDir, 'index.js')).href);
const fv = await loadFalvoret();

// A wobbly ellipse of `n` points filling a `side` x `side` box (integer
// arithmetic for the wobble, so that every run draws the same trace).
function wobblyLoop(side, n) {
  const points = new Int32Array(2 * n);
  const r = side / 2 - 30;
  for (let i = 0; i < n; i++) {
    const wobble = 1 + 0.03 * ((((i * 7919) % 201) - 100) / 100);
    const a = (2 * Math.PI * i) / n;
    points[2 * i] = Math.round(side / 2 + r * wobble * Math.cos(a));
    points[2 * i + 1] = Math.round(side / 2 + 0.8 * r * wobble * Math.sin(a));
  }
  return points;
}

// Specks `pitch` apart on a spine of zero width walked out and back: one
// trace the median cuts into rows x cols regions.
function speckGrid(rows, cols, pitch, radius) {
  const out = [];
  const centers = [];
  for (let r = 0; r < rows; r++) {
    for (let c = 0; c < cols; c++) {
      const col = r % 2 === 0 ? c : cols - 1 - c;
      centers.push([pitch / 2 + col * pitch, pitch / 2 + r * pitch]);
    }
  }
  for (const [cx, cy] of centers) {
    out.push(cx, cy);
    for (let k = 0; k <= 10; k++) {
      const a = (2 * Math.PI * (k % 10)) / 10;
      out.push(Math.round(cx + radius * Math.cos(a)), Math.round(cy + radius * Math.sin(a)));
    }
    out.push(cx, cy);
  }
  for (let i = centers.length - 2; i >= 0; i--) out.push(...centers[i]);
  return Int32Array.from(out);
}

function manyPoints(n) {
  const points = new Int32Array(2 * n);
  let s = 12345;
  for (let i = 0; i < 2 * n; i++) {
    s = (s * 1103515245 + 12345) % 2147483648;
    points[i] = (s % 40001) - 20000;
  }
  return points;
}

const CALLS = ['contourArea', 'getContourPointByPoint', 'getContourWithLineAA',
  'getContourPointByPointEliminateSelfCross', 'rotatePoints'];
const loop2k = wobblyLoop(2000, 400);
const loop20k = wobblyLoop(20000, 400);
const specks = speckGrid(16, 16, 120, 20);
const cases = [
  ['GetContourPointByPoint 2000²', 1, loop2k],
  ['GetContourWithLineAA 2000²', 2, loop2k],
  ['GetContourPointByPointEliminateSelfCross 2000²', 3, loop2k],
  ['GetContourPointByPoint 20000²', 1, loop20k],
  ['GetContourWithLineAA 20000²', 2, loop20k],
  ['GetContourPointByPointEliminateSelfCross 20000²', 3, loop20k],
  ['GetContourPointByPoint 256 specks 1920²', 1, specks],
  ['ContourArea 20000²', 0, loop20k],
  ['RotatePoints 10^6 points', 4, manyPoints(1000000)],
];

// The native side: the same traces through js_native_timing.
const work = mkdtempSync(path.join(os.tmpdir(), 'falvoret-bench-'));
const chunks = [];
for (const [name, call, points] of cases) {
  const label = Buffer.from(name.replace(/ /g, '_'));
  const head = new Int32Array([label.length]);
  chunks.push(Buffer.from(head.buffer), label, Buffer.from(new Int32Array([call, points.length / 2]).buffer),
    Buffer.from(points.buffer, points.byteOffset, points.byteLength));
}
writeFileSync(path.join(work, 'traces.bin'), Buffer.concat(chunks));
const timeNatively = (program) => new Map(
  execFileSync(program, [path.join(work, 'traces.bin'), String(runs)], { encoding: 'utf8' })
    .trim().split('\n').map((line) => {
      const [name, ms] = line.split(' ');
      return [name.replace(/_/g, ' '), Number(ms)];
    }));
const native = timeNatively(nativeTiming);
const portable = portableTiming ? timeNatively(portableTiming) : null;
rmSync(work, { recursive: true });

// Once untimed first: the engine compiles the module's hot code again,
// optimised, after its first calls.
function fastest(body) {
  body();
  let best = Infinity;
  for (let r = 0; r < runs; r++) {
    const start = process.hrtime.bigint();
    body();
    best = Math.min(best, Number(process.hrtime.bigint() - start) / 1e6);
  }
  return best;
}

const fmt = (ms) => (ms < 10 ? ms.toFixed(2) : ms.toFixed(1)).padStart(8);
console.log('WebAssembly in node against the native library (fastest of %d runs, ms)', runs);
console.log(`${'case'.padEnd(50)} ${'wasm'.padStart(8)} ${'native'.padStart(8)}   wasm/native` +
  (portable ? `  ${'no-OpenCV native'.padStart(16)}  wasm/no-OpenCV` : ''));
for (const [name, call, points] of cases) {
  const fn = fv[CALLS[call]];
  const wasm = fastest(() => (call === 4 ? fn([123, -456], 33.3, points) : fn(points)));
  const ms = native.get(name);
  let line = `${name.padEnd(50)} ${fmt(wasm)} ${fmt(ms)}   ${(wasm / ms).toFixed(2).padStart(10)}x`;
  if (portable) line += `  ${fmt(portable.get(name)).padStart(16)}  ${(wasm / portable.get(name)).toFixed(2).padStart(13)}x`;
  console.log(line);
}

// OpenCV.js, as a web developer would call it for GetContourPointByPoint.
const require = createRequire(import.meta.url);
const opencvPath = require.resolve('@techstark/opencv-js');
let cv = require('@techstark/opencv-js');
if (cv instanceof Promise) cv = await cv;
if (!cv.Mat) await new Promise((resolve) => { cv.onRuntimeInitialized = resolve; });

const MARGIN = 11;  // GetContourPointByPoint's, as in falvoret.h

function opencvRebuild(points) {
  let minX = Infinity, minY = Infinity, maxX = -Infinity, maxY = -Infinity;
  for (let i = 0; i < points.length; i += 2) {
    minX = Math.min(minX, points[i]); maxX = Math.max(maxX, points[i]);
    minY = Math.min(minY, points[i + 1]); maxY = Math.max(maxY, points[i + 1]);
  }
  const ox = minX - MARGIN, oy = minY - MARGIN;
  const width = maxX - minX + 1 + 2 * MARGIN, height = maxY - minY + 1 + 2 * MARGIN;
  const shifted = new Int32Array(points.length);
  for (let i = 0; i < points.length; i += 2) {
    shifted[i] = points[i] - ox;
    shifted[i + 1] = points[i + 1] - oy;
  }
  const polygon = cv.matFromArray(points.length / 2, 1, cv.CV_32SC2, Array.from(shifted));
  const drawn = new cv.MatVector();
  drawn.push_back(polygon);
  const canvas = cv.Mat.zeros(height, width, cv.CV_8UC1);
  const white = new cv.Scalar(255);
  cv.drawContours(canvas, drawn, 0, white, cv.FILLED, cv.LINE_AA);
  cv.medianBlur(canvas, canvas, 3);
  cv.threshold(canvas, canvas, 128, 255, cv.THRESH_BINARY);
  const contours = new cv.MatVector();
  const hierarchy = new cv.Mat();
  cv.findContours(canvas, contours, hierarchy, cv.RETR_EXTERNAL, cv.CHAIN_APPROX_NONE);
  // Each contour's pixels: its filled 8-connected drawing, counted.
  let best = -1, bestScore = 0;
  for (let j = 0; j < contours.size(); j++) {
    canvas.setTo(new cv.Scalar(0));
    cv.drawContours(canvas, contours, j, white, cv.FILLED, cv.LINE_8);
    const score = cv.countNonZero(canvas);
    if (score > bestScore) { bestScore = score; best = j; }
  }
  let outline = new Int32Array(0);
  if (best >= 0) {
    const chosen = contours.get(best);
    outline = new Int32Array(chosen.data32S);
    for (let i = 0; i < outline.length; i += 2) {
      outline[i] += ox;
      outline[i + 1] += oy;
    }
    chosen.delete();
  }
  for (const m of [polygon, drawn, canvas, contours, hierarchy]) m.delete();
  return outline;
}

const same = (a, b) => a.length === b.length && a.every((v, i) => v === b[i]);
console.log('\nGetContourPointByPoint against the OpenCV.js pipeline (fastest of %d runs, ms)', runs);
console.log(`${'case'.padEnd(50)} ${'falvoret'.padStart(8)} ${'opencv.js'.padStart(9)}   opencv.js/falvoret  same answer`);
for (const [name, points] of [['one region 2000²', loop2k], ['256 specks 1920²', specks],
  ['one region 8000²', wobblyLoop(8000, 400)]]) {
  const ours = fv.getContourPointByPoint(points);
  const theirs = opencvRebuild(points);
  const a = fastest(() => fv.getContourPointByPoint(points));
  const b = fastest(() => opencvRebuild(points));
  console.log(`${name.padEnd(50)} ${fmt(a)} ${fmt(b).padStart(9)}   ${(b / a).toFixed(1).padStart(17)}x  ${same(ours, theirs) ? 'yes' : 'NO'}`);
}

// Sizes: what a page downloads.
const gz = (file) => zlib.gzipSync(readFileSync(file), { level: 9 }).length;
const kb = (bytes) => `${(bytes / 1024).toFixed(0)} KB`;
const ourWasm = path.join(packageDir, 'falvoret.wasm');
const ourLoader = path.join(packageDir, 'falvoret.mjs');
console.log('\nSize (raw, gzip -9)');
console.log(`falvoret.wasm                ${kb(statSync(ourWasm).size).padStart(8)} ${kb(gz(ourWasm)).padStart(8)}`);
console.log(`falvoret.mjs (loader)        ${kb(statSync(ourLoader).size).padStart(8)} ${kb(gz(ourLoader)).padStart(8)}`);
console.log(`opencv.js (wasm inside)      ${kb(statSync(opencvPath).size).padStart(8)} ${kb(gz(opencvPath)).padStart(8)}`);
