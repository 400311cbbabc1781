// Rebuilds and GeoJSON runs off the main thread, so that a long trace over
// a whole-slide box never stops the viewer: each request answered with its
// id and how long the job took.

import { loadGeometry } from './geometry.js';
import { runJob } from './jobs.js';

const ready = loadGeometry();

self.onmessage = async (event) => {
    const { id, op, ...args } = event.data;
    try {
        const { answer, transfer } = runJob(await ready, op, args);
        self.postMessage({ id, ...answer }, transfer);
    } catch (error) {
        self.postMessage({ id, ok: false, error: { name: error?.name ?? 'Error', message: error?.message ?? String(error) } });
    }
};
