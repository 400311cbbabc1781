package org.falvoret;

/**
 * Where a line meets a contour: the contour index of the crossing near the
 * line's start and of the one near its end, each null when there is none.
 *
 * @param start index into the contour's points of the crossing near the line's start, or null
 * @param end index of the crossing near the line's end, or null
 */
public record Crossings(Integer start, Integer end) {}
