#pragma once

// The name of the program's JSON type without the library's definition, for headers that only
// declare functions taking or returning it or hold it in a std::vector. A file that builds,
// reads or destroys a Json includes base/json.h.
#include <nlohmann/json_fwd.hpp>

namespace veltrum {

// Objects keep their insertion order, because the member order of several results is part of
// the page contract.
using Json = nlohmann::ordered_json;

}  // namespace veltrum
