// The progress bar batch and geojson redraw in place on standard error:
// "[#####-----]" as wide as the terminal leaves room for, then the counts.
#pragma once

namespace falvoret_cli {

// `share` from 0 to 1; `counts` follows the bar (starting with its blanks).
void DrawProgressBar(double share, const char* counts);

}  // namespace falvoret_cli
