// One line of a batch as a job, read straight from its bytes: the points go
// into their array as they are parsed, every other field is small.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "jobs.hpp"

namespace falvoret_cli {

struct JobLine {
    bool ok = false;
    Job job;             // when ok
    std::string idText;  // the line's "id" as compact JSON; empty when it has none
    // When not ok: the wrong field (empty when the line is no JSON object
    // at all) and the reason in a few words.
    bool hasField = false;
    std::string field;
    std::string reason;

    // "name:line: field: reason", the one-line report of a malformed line.
    std::string Report(const std::string& name, int line) const;
};

// Reads `text`, line `line` of the input `name`, which starts at byte
// `offset` of it (offsets in reports are the input's). Never throws for a
// malformed line; throws std::bad_alloc when memory runs out.
JobLine ReadJobLine(std::string_view text, const std::string& name, int line, uint64_t offset);

}  // namespace falvoret_cli
