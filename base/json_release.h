#pragma once

#include "base/json.h"

namespace veltrum {

// Destroys `value` (leaving null) in time in proportion to its size. The library's own
// destructor moves every element of an array through a stack of its own first, which for a
// long array of numbers (a byte array from a page) costs more than reading it did; this one
// frees the scalars in place and only moves nested arrays and objects.
void release_json(Json& value) noexcept;

}  // namespace veltrum
