#pragma once

#include <string>
#include <vector>

namespace veltrum::platform {

// Joins scripts made of statements alone (nothing declared at their top level) into one script
// that runs them in order, each in a block of its own. Every part runs even when an earlier one
// throws: an exception is reported to the page (its window sees an error event, as for an
// uncaught one) and the next part runs. A single part is answered as it stands.
std::string join_statements(const std::vector<std::string>& parts);

}  // namespace veltrum::platform
