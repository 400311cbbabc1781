// The package under test: the staged package folder named by FALVORET_PACKAGE
// (ctest sets it to the build's js/package), imported as a user imports it.
import { pathToFileURL } from 'node:url';
import path from 'node:path';

const folder = process.env.FALVORET_PACKAGE;
if (!folder) throw new Error('FALVORET_PACKAGE must name the built package folder');

export const { loadFalvoret, FalvoretError } = await import(pathToFileURL(path.join(folder, 'index.js')).href);

// The first index where two int32 sequences differ, or -1.
export function firstDifference(actual, expected) {
  if (actual.length !== expected.length) return Math.min(actual.length, expected.length);
  for (let i = 0; i < actual.length; i++) if (actual[i] !== expected[i]) return i;
  return -1;
}
