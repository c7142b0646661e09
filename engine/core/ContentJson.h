#pragma once
// Reading designer JSON (with // and /* */ comments) into a tree, with the limits that keep a broken
// or hostile file from costing more than a clear error: nesting depth, entries per array or
// object, values in the file and the file's size are checked while the text is read, before
// anything recurses over it. A key written twice in one object and a number too large for a double
// are errors too. Every error is a ContentError naming the file and the JSON path, or the line and
// column when the text itself is malformed.
#include <cstddef>
#include <string>
#include <string_view>

#include "engine/core/FileRead.h"
#include "engine/core/Json.h"
#include "engine/core/Registry.h"

namespace hf {

struct JsonLimits {
    static constexpr size_t kMaxBytes = kContentFileCap;  // the shipped scene is under 100 KB
    static constexpr size_t kMaxDepth = 256;             // arrays and objects inside each other
    static constexpr size_t kMaxEntries = 100000;        // in one array or object
    static constexpr size_t kMaxValues = 2000000;        // in the whole file
};

Json ParseContentJson(std::string_view text, const std::string& file);

}  // namespace hf
