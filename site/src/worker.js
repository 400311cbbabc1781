// Rebuilds and GeoJSON runs off the main thread, so that a long trace over
// a whole-slide box never stops the viewer: one request at a time, each
// answered with its id and how long the library took.

import { loadGeometry } from './geometry.js';
import { featureRings, processGeojson, readFeatures } from './geojson.js';

const ready = loadGeometry();

function describeError(error) {
    return { name: error?.name ?? 'Error', message: error?.message ?? String(error) };
}

const jobs = {
    rebuild(geometry, { mode, points }) {
        const outline = geometry.rebuild(mode, points);
        const area = outline.length ? geometry.area(outline) : 0;
        return { result: { outline, area }, transfer: [outline.buffer] };
    },
    area(geometry, { points }) {
        return { result: { area: geometry.area(points) }, transfer: [] };
    },
    // The polygons of a document, for drawing before anything is run.
    shapes(geometry, { text }) {
        const { items } = readFeatures(text);
        return { result: { features: items.length, shapes: featureRings(items.map((item) => item.value)) }, transfer: [] };
    },
    geojson(geometry, { text, job }) {
        const answer = processGeojson(text, job, geometry);
        return {
            result: {
                text: answer.text,
                features: answer.features,
                errors: answer.errors,
                firstError: answer.firstError,
                shapes: featureRings(answer.answered),
            },
            transfer: [],
        };
    },
};

self.onmessage = async (event) => {
    const { id, op, ...args } = event.data;
    try {
        const geometry = await ready;
        const started = performance.now();
        const { result, transfer } = jobs[op](geometry, args);
        self.postMessage({ id, ok: true, ms: performance.now() - started, ...result }, transfer);
    } catch (error) {
        self.postMessage({ id, ok: false, error: describeError(error) });
    }
};
