// The library's version, readable from the file itself (`strings`), since
// this platform has no module version resource. Not an export.
#include "falvoret.h"

namespace {
[[gnu::used]] const char kVersionText[] = "Falvoret version " FALVORET_VERSION_STRING;
}
