// The page's long jobs, one definition for the rebuild worker and for the
// main thread (?worker=0): each takes the geometry and its arguments and
// answers its result with the buffers that may be handed over.

import { featureGeometries, featureRings, processGeojson, readFeatures } from './geojson.js';

const JOBS = {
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
        return { result: { features: items.length, shapes: featureRings(featureGeometries(items)) }, transfer: [] };
    },
    geojson(geometry, { text, job }) {
        const answer = processGeojson(text, job, geometry);
        return {
            result: {
                text: answer.text,
                features: answer.features,
                errors: answer.errors,
                firstError: answer.firstError,
                passed: answer.passed,
                firstPassed: answer.firstPassed,
                count: answer.count,
                written: answer.written,
                shapes: featureRings(answer.geometries),
            },
            transfer: [],
        };
    },
};

// {ok, ms (the job's own time), ...result}, and the buffers to hand over.
export function runJob(geometry, op, args) {
    const job = JOBS[op];
    if (!job) throw new RangeError(`unknown job "${op}"`);
    const started = performance.now();
    const { result, transfer } = job(geometry, args);
    return { answer: { ok: true, ms: performance.now() - started, ...result }, transfer };
}
