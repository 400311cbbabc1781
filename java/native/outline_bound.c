/* falvoret.h's rebuild outline bound as a symbol. Java reaches native code
 * only through symbols, and the bound is an inline function of the header:
 * compiling the header's own function here keeps the binding's buffers sized
 * by whatever the header says, with no second copy of its formula. This
 * little library ships inside the binding's jar; libFalvoret keeps its nine
 * exports. */
#include "falvoret.h"

__attribute__((visibility("default"))) uint64_t FalvoretJavaRebuildOutlineBound(
    const FvPoint* points, int32_t count, int32_t margin) {
    return FalvoretRebuildOutlineBound(points, count, margin);
}
