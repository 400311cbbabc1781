// How the slide page stays interactive while it rebuilds a 10^4-point (and
// a 10^5-point) trace over a 20000 x 20000 box: for each rebuild mode, with the rebuild
// in the worker and on the main thread side by side in one run, the time
// from the request to the outline on the page and the main thread's
// longest stall (the longest gap between animation frames, and the longest
// task the browser reports). Medians of ROUNDS runs.
//
//   FALVORET_SITE=build/site/site FALVORET_SITE_DEPS=build/site/site-deps \
//     node site/bench/interactivity.mjs [ROUNDS]

import { resolve } from 'node:path';

import { launchChromium } from '../tests/browser.mjs';
import { serve } from '../tests/static-server.mjs';

const site = resolve(process.env.FALVORET_SITE);
const deps = resolve(process.env.FALVORET_SITE_DEPS);
const rounds = Number(process.argv[2] ?? 5);
const server = await serve(site);
const browser = await launchChromium(deps);
const version = browser.version();

// A wobbly closed trace of `count` points filling a 20000 x 20000 box.
function wobbly(count) {
    const points = [];
    for (let i = 0; i < count; i++) {
        const t = (2 * Math.PI * i) / count;
        const r = 10000 * (1 - 0.05 * Math.sin(7 * t)) - 2;
        points.push(Math.round(12000 + r * Math.cos(t)), Math.round(10000 + r * Math.sin(t)));
    }
    return points;
}

const median = (values) => values.slice().sort((a, b) => a - b)[Math.floor(values.length / 2)];
const results = {};
try {
    for (const [label, query] of [['worker', ''], ['main thread', '?worker=0']]) {
        const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
        await page.goto(server.url + query);
        await page.waitForSelector('body[data-ready="true"]');
        for (const [size, mode] of [10000, 100000].flatMap((n) => ['point-by-point', 'line-aa', 'eliminate-self-cross'].map((m) => [n, m]))) {
            const trace = wobbly(size);
            const runs = [];
            for (let round = 0; round <= rounds; round++) {
                const figure = await page.evaluate(async ({ points, mode }) => {
                    const p = window.falvoretPage;
                    p.state.mode = mode;
                    p.state.trace = null;
                    let longestTask = 0;
                    const observer = new PerformanceObserver((list) => {
                        for (const entry of list.getEntries()) longestTask = Math.max(longestTask, entry.duration);
                    });
                    observer.observe({ type: 'longtask' });
                    let last = performance.now();
                    let longestGap = 0;
                    let running = true;
                    const frame = (now) => {
                        longestGap = Math.max(longestGap, now - last);
                        last = now;
                        if (running) requestAnimationFrame(frame);
                    };
                    await new Promise((r) => requestAnimationFrame((now) => { last = now; r(); }));
                    requestAnimationFrame(frame);
                    const started = performance.now();
                    await p.setTrace(points);
                    const answered = performance.now() - started;
                    await new Promise((r) => setTimeout(r, 100));
                    running = false;
                    observer.disconnect();
                    return { answered, library: p.state.rebuild.libraryMs, longestGap, longestTask, count: p.state.outline.length / 2 };
                }, { points: trace, mode });
                if (round > 0) runs.push(figure);  // the first warms up
            }
            results[`${size} points, ${label}, ${mode}`] = {
                'answer ms': median(runs.map((r) => r.answered)).toFixed(1),
                'library ms': median(runs.map((r) => r.library)).toFixed(1),
                'longest frame gap ms': median(runs.map((r) => r.longestGap)).toFixed(1),
                'longest task ms': median(runs.map((r) => r.longestTask)).toFixed(1),
                'outline points': runs[0].count,
            };
        }
        await page.close();
    }
} finally {
    await browser.close();
    await server.close();
}
console.log(`Traces of 10^4 and 10^5 points over a 20000 x 20000 box, medians of ${rounds} runs (Chromium ${version})`);
console.table(results);
