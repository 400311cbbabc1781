// The package in a browser, as a page imports it from a plain static folder
// (no bundler): Chromium, headless, loads a page from a server on 127.0.0.1
// that this test starts and stops, and the page's answers must be node's.
// Skipped, with the reason, where no Chromium is installed.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import os from 'node:os';
import http from 'node:http';
import path from 'node:path';
import test from 'node:test';

import { loadFalvoret } from './load.js';

const chromium = ['/usr/bin/chromium', '/usr/bin/chromium-browser'].find((p) => existsSync(p));
const folder = process.env.FALVORET_PACKAGE;

const page = `<!doctype html><html><body><pre id="out">pending</pre><script type="module">
import { loadFalvoret, FalvoretError } from './falvoret/index.js';
const out = document.getElementById('out');
try {
  const fv = await loadFalvoret();
  const trace = new Int32Array([10, 10, 60, 12, 55, 58, 12, 50]);
  let refusal = '';
  try { fv.contourArea([[0, 0], [60000, 0], [60000, 60000], [0, 60000]]); } catch (e) { refusal = e instanceof FalvoretError; }
  out.textContent = JSON.stringify({ area: fv.contourArea(trace), outline: Array.from(fv.getContourPointByPoint(trace)),
    angle: fv.angleBetweenTwoLine([0, 0], [10, 0], [0, 10]), refusal });
} catch (e) { out.textContent = 'error ' + e; }
</script></body></html>`;

const types = { '.js': 'text/javascript', '.mjs': 'text/javascript', '.wasm': 'application/wasm', '.html': 'text/html' };

test('a page imports the package from a static folder and gets node\'s answers', { skip: !chromium && 'no Chromium installed' }, async () => {
  const server = http.createServer((request, response) => {
    const url = new URL(request.url, 'http://127.0.0.1');
    const file = url.pathname === '/' ? null : path.join(folder, path.normalize(url.pathname.replace(/^\/falvoret\//, '')));
    if (url.pathname === '/') {
      response.writeHead(200, { 'content-type': 'text/html' }).end(page);
    } else if (url.pathname.startsWith('/falvoret/') && file.startsWith(folder) && existsSync(file)) {
      response.writeHead(200, { 'content-type': types[path.extname(file)] ?? 'application/octet-stream' })
        .end(readFileSync(file));
    } else {
      response.writeHead(404).end();
    }
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const profile = mkdtempSync(path.join(os.tmpdir(), 'falvoret-chromium-'));
  try {
    const { port } = server.address();
    const dom = await new Promise((resolve, reject) => {
      // Chromium will not start its sandbox as root; everyone else keeps it.
      const sandbox = process.getuid?.() === 0 ? ['--no-sandbox'] : [];
      execFile(chromium, ['--headless=new', ...sandbox, '--disable-gpu', '--no-first-run',
        '--disable-quic', '--disable-background-networking', '--disable-component-update', '--disable-sync',
        `--user-data-dir=${profile}`,
        '--virtual-time-budget=10000', '--dump-dom', `http://127.0.0.1:${port}/`],
      { timeout: 120000 }, (error, stdout) => (error ? reject(error) : resolve(stdout)));
    });
    const text = dom.match(/<pre id="out">([^<]*)<\/pre>/)?.[1] ?? dom;
    const fv = await loadFalvoret();
    const trace = new Int32Array([10, 10, 60, 12, 55, 58, 12, 50]);
    assert.deepEqual(JSON.parse(text.replace(/&quot;/g, '"')), {
      area: fv.contourArea(trace), outline: Array.from(fv.getContourPointByPoint(trace)),
      angle: fv.angleBetweenTwoLine([0, 0], [10, 0], [0, 10]), refusal: true,
    });
  } finally {
    await new Promise((resolve) => server.close(resolve));
    rmSync(profile, { recursive: true, force: true });
  }
});
