// Which holes a rebuilt outline still holds: the page's lookup in the
// outline's runs against the plain rule it replaced (every vertex against
// every side), side by side in one run, and the lookup on twice the outline
// and hole against once. In node, no browser:
//
//   node site/bench/holes.mjs [REPEATS]
//
// Outlines are closed 8-neighbour walks around a wavy circle, as rebuilt
// outlines are; the hole is a wavy circle of half the radius inside it.

import { holesInsideOrOn } from '../src/pixels.js';
import * as plain from '../tests/plain-rule.mjs';

const repeats = Number(process.argv[2] ?? 3);

function wavy(radius, corners) {
    const out = [];
    for (let i = 0; i < corners; i++) {
        const t = (2 * Math.PI * i) / corners;
        const r = radius * (1 + 0.08 * Math.sin(7 * t));
        out.push(Math.round(r * Math.cos(t)), Math.round(r * Math.sin(t)));
    }
    return out;
}

function feature(steps, vertices) {
    const radius = steps / 5.4;
    return { outline: plain.stepsThrough(wavy(radius, 720)), holes: [wavy(radius / 2, vertices)] };
}

// The best of `times` runs, in seconds, and the last answer.
function best(run, times) {
    let fastest = Infinity;
    let answer;
    for (let i = 0; i < times; i++) {
        const start = performance.now();
        answer = run();
        fastest = Math.min(fastest, (performance.now() - start) / 1e3);
    }
    return [fastest, answer];
}

const pad = (v, n) => String(v).padStart(n);
console.log(`${pad('outline', 8)} ${pad('hole', 7)} ${pad('plain s', 9)} ${pad('runs s', 9)} ${pad('plain/runs', 10)}`);
for (const [steps, vertices] of [[10000, 1000], [10000, 10000], [100000, 10000]]) {
    const f = feature(steps, vertices);
    const [slow, expected] = best(() => plain.holesInsideOrOn(f.outline, f.holes), 1);
    const [fast, answer] = best(() => holesInsideOrOn(f.outline, f.holes), repeats);
    if (answer[0] !== true || expected[0] !== true) throw new Error('the answers differ');
    console.log(`${pad(f.outline.length / 2, 8)} ${pad(vertices, 7)} ${pad(slow.toFixed(3), 9)} ${pad(fast.toFixed(4), 9)} ${pad((slow / fast).toFixed(0), 10)}`);
}
console.log(`\n${pad('outline', 8)} ${pad('hole', 7)} ${pad('runs s', 9)} ${pad('twice s', 9)} ${pad('twice/once', 10)}`);
for (const [steps, vertices] of [[100000, 10000], [100000, 100000], [1000000, 100000]]) {
    const once = feature(steps, vertices);
    const twice = feature(2 * steps, 2 * vertices);
    const [a] = best(() => holesInsideOrOn(once.outline, once.holes), repeats);
    const [b] = best(() => holesInsideOrOn(twice.outline, twice.holes), repeats);
    console.log(`${pad(once.outline.length / 2, 8)} ${pad(vertices, 7)} ${pad(a.toFixed(4), 9)} ${pad(b.toFixed(4), 9)} ${pad((b / a).toFixed(2), 10)}`);
}
