// Output files appear whole or not at all: the bytes go to a hidden
// temporary file beside the target, which is renamed over it at the end.
#pragma once

#include <string>

namespace falvoret_cli {

// Throws CliError (kExitOutputFailed) when the file cannot be written; the
// target is then left as it was and the temporary file removed.
void WriteFileWhole(const std::string& path, const void* data, std::size_t size);

}  // namespace falvoret_cli
