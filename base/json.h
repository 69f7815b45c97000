#pragma once

// The one JSON library of the program. Objects keep their insertion order, because the member
// order of several results is part of the page contract.
#include <nlohmann/json.hpp>

namespace veltrum {

using Json = nlohmann::ordered_json;

}  // namespace veltrum
