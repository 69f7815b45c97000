#pragma once

// Script templates: script text with placeholders that the native side fills with values
// before the text reaches a page.

#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "base/json.h"

namespace veltrum {

// Values for a script template. In the text, the identifier __VELTRUM_VALUE_<name>__ is
// replaced by the JSON text of values[name] (so a text arrives as a quoted string literal,
// whatever it holds), and __VELTRUM_RAW_<name>__ by raw[name], which is script text.
struct TemplateValues {
    std::map<std::string, Json, std::less<>> values;
    std::map<std::string, std::string, std::less<>> raw;
};

// A filled script, or why it could not be filled.
struct FilledScript {
    std::string text;
    std::string error;  // empty on success

    bool ok() const { return error.empty(); }
};

// Fills every placeholder of `text`. A placeholder whose value is not given, or a malformed
// one, makes the whole result an error naming it.
FilledScript fill_template(std::string_view text, const TemplateValues& values);

}  // namespace veltrum
