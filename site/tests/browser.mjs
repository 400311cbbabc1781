// Debian's chromium (found on PATH, or FALVORET_CHROMIUM) driven by
// playwright-core from the site's npm folder: the browser the tests and the
// benchmark use.
import { accessSync, constants } from 'node:fs';
import { delimiter, join } from 'node:path';
import { pathToFileURL } from 'node:url';

export function findChromium() {
    if (process.env.FALVORET_CHROMIUM) return process.env.FALVORET_CHROMIUM;
    for (const dir of (process.env.PATH ?? '').split(delimiter)) {
        for (const name of ['chromium', 'chromium-browser']) {
            try {
                accessSync(join(dir, name), constants.X_OK);
                return join(dir, name);
            } catch {
                // not here
            }
        }
    }
    throw new Error('chromium is not on PATH (Debian: apt-get install chromium), or set FALVORET_CHROMIUM');
}

// `deps`: the folder whose node_modules holds playwright-core.
export async function launchChromium(deps) {
    const { chromium } = await import(pathToFileURL(join(deps, 'node_modules', 'playwright-core', 'index.mjs')));
    return chromium.launch({
        executablePath: findChromium(),
        // Chromium's sandbox cannot start as root; everyone else keeps it.
        chromiumSandbox: process.getuid?.() !== 0,
        // Nothing in the background: this machine's network may be closed.
        args: ['--disable-background-networking', '--disable-component-update', '--disable-sync',
            '--no-first-run', '--disable-quic'],
    });
}
