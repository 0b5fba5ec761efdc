// Forward declaration of the JSON value type, for headers that only name it.
#pragma once

#include <nlohmann/json_fwd.hpp>

namespace vlt {
using Json = nlohmann::ordered_json;
}  // namespace vlt
