// Compiled (not run) by the suite with tsc --strict against the package's
// declarations: the documented calls type-check, and misuse does not.
import { FalvoretError, loadFalvoret, type Crossings, type Falvoret, type RebuildOptions } from 'falvoret';

async function use(): Promise<void> {
  const fv: Falvoret = await loadFalvoret();
  const trace = new Int32Array([10, 10, 60, 12, 55, 58, 12, 50]);
  const area: number = fv.contourArea(trace);
  const outline: Int32Array = fv.getContourPointByPoint([[10, 10], [60, 12], [55, 58]]);
  const thin: Int32Array = fv.getContourWithLineAA(trace);
  const clean: Int32Array = fv.getContourPointByPointEliminateSelfCross(trace);
  const matrix: Float64Array = fv.getRotationTransMat([0, 0], [10, 0], [0, 10]);
  const turned: Int32Array = fv.rotatePoints([5, 5], 30, outline);
  const mapped: Int32Array = fv.rotateAndScalePoints(matrix, turned);
  const also: Int32Array = fv.rotateAndScalePoints([[1, 0, 0], [0, 1, 0]], mapped);
  const angle: number = fv.angleBetweenTwoLine([0, 0], [1, 0], [0, 1]);
  const crossings: Crossings = fv.lineContourIntersection(trace, [0, 30], [80, 30], 2, true);
  const start: number | null = crossings.start;
  // @ts-expect-error the tolerance is a number
  fv.lineContourIntersection(trace, [0, 30], [80, 30], '2');
  // @ts-expect-error a flat array of numbers is not points (an Int32Array is)
  fv.contourArea([10, 10, 60, 12]);
  // @ts-expect-error no such function
  fv.contourPerimeter(trace);
  const capped: Int32Array = fv.getContourWithLineAA(trace, { maxPoints: 1000 });
  const options: RebuildOptions = {};
  fv.getContourPointByPointEliminateSelfCross(trace, options);
  // @ts-expect-error the limit is a number
  fv.getContourPointByPoint(trace, { maxPoints: '1000' });
  // @ts-expect-error no such option
  fv.getContourPointByPoint(trace, { maxpoints: 1000 });
  try {
    fv.contourArea([]);
  } catch (error) {
    if (error instanceof FalvoretError) console.log(error.message);
    if (error instanceof FalvoretError && error.bound !== undefined) {
      const bound: bigint = error.bound;
      const limit: number | undefined = error.maxPoints;
      console.log(`${bound} > ${limit}`, bound > 1000);
    }
  }
  console.log(area, thin, clean, also, angle, start, capped);
}
void use();
