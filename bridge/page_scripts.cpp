#include "bridge/page_scripts.h"

#include <algorithm>

#include "bridge/invoke.h"
#include "veltrum_resources.h"

namespace veltrum::bridge {

namespace {

constexpr std::string_view kPlaceholderStart = "__VELTRUM_";
constexpr std::string_view kValuePrefix = "__VELTRUM_VALUE_";
constexpr std::string_view kRawPrefix = "__VELTRUM_RAW_";
constexpr std::string_view kGlobalApiPrefix = "js/global_api";

bool is_identifier_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

std::string resource(std::string_view name) {
    return std::string(resources::get(name));
}

// Values are written with every non-ASCII character escaped, so that no character of a value
// (line separators included) can change how the surrounding script is read.
std::string value_text(const Json& value) {
    return value.dump(-1, ' ', true, Json::error_handler_t::replace);
}

std::vector<std::string> global_api_files(const ScriptFiles& script_files) {
    std::vector<std::string> files;
    for (std::string_view name : script_files.names()) {
        if (name.starts_with(kGlobalApiPrefix)) {
            files.emplace_back(name);
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

}  // namespace

FilledScript fill_template(std::string_view text, const TemplateValues& values) {
    FilledScript filled;
    filled.text.reserve(text.size());
    std::size_t position = 0;
    while (position < text.size()) {
        std::size_t found = text.find(kPlaceholderStart, position);
        if (found == std::string_view::npos) {
            filled.text.append(text.substr(position));
            break;
        }
        filled.text.append(text.substr(position, found - position));
        std::string_view rest = text.substr(found);
        bool is_value = rest.starts_with(kValuePrefix);
        bool is_raw = rest.starts_with(kRawPrefix);
        if (!is_value && !is_raw) {
            filled.text.append(kPlaceholderStart);
            position = found + kPlaceholderStart.size();
            continue;
        }
        // The name is the shortest run of identifier characters that is followed by "__".
        std::size_t name_start = (is_value ? kValuePrefix : kRawPrefix).size();
        std::size_t end = name_start + 1;
        while (end + 1 < rest.size() && is_identifier_char(rest[end]) &&
               !(rest[end] == '_' && rest[end + 1] == '_')) {
            ++end;
        }
        bool closed = end + 1 < rest.size() && rest[end] == '_' && rest[end + 1] == '_' &&
                      is_identifier_char(rest[name_start]);
        if (!closed) {
            std::size_t shown = name_start;
            while (shown < rest.size() && is_identifier_char(rest[shown])) {
                ++shown;
            }
            return {{}, "malformed placeholder " + std::string(rest.substr(0, shown))};
        }
        std::string_view name = rest.substr(name_start, end - name_start);
        std::string_view token = rest.substr(0, end + 2);
        end += 2;
        if (is_value) {
            auto value = values.values.find(name);
            if (value == values.values.end()) {
                return {{}, "no value given for placeholder " + std::string(token)};
            }
            filled.text.append(value_text(value->second));
        } else {
            auto raw = values.raw.find(name);
            if (raw == values.raw.end()) {
                return {{}, "no value given for placeholder " + std::string(token)};
            }
            filled.text.append(raw->second);
        }
        position = found + end;
    }
    return filled;
}

std::string wrap_group_script(std::string_view text) {
    return "(function () { " + std::string(text) + " })();";
}

FilledScript path_group_script(const platform::PlatformTraits& traits) {
    TemplateValues values;
    values.values["path_separator"] = traits.path_separator;
    values.values["path_delimiter"] = traits.path_delimiter;
    return fill_template(resources::get("js/path.js"), values);
}

FilledScript window_group_script() {
    return fill_template(resources::get("js/drag_region.js"), {});
}

std::vector<std::string> default_group_page_apis() {
    return {resource("js/log_api.js"), resource("js/shell_api.js")};
}

std::vector<std::string> required_page_script_files() {
    return {"js/first.js",       "js/invoke.js",       "js/process_message.js", "js/metadata.js",
            "js/init_freeze.js", "js/init_pattern.js", "js/init_router.js",     "js/init_core.js",
            "js/init_events.js", "js/path.js",         "js/drag_region.js",     "js/log_api.js",
            "js/shell_api.js"};
}

ScriptFiles ScriptFiles::embedded() {
    return {[](std::string_view name) { return resources::get(name); },
            [] { return resources::names(); }};
}

std::variant<PageScripts, std::string> PageScripts::create(std::string_view invoke_key,
                                                           const platform::PlatformTraits& traits,
                                                           PageScriptOptions options,
                                                           ScriptFiles files) {
    TemplateValues values;
    values.values["invoke_key"] = std::string(invoke_key);
    values.values["os_name"] = traits.os_name;
    values.values["fetch_command"] = std::string(kChannelFetchCommand);
    values.raw["process_message"] = std::string(files.get("js/process_message.js"));
    FilledScript invoke = fill_template(files.get("js/invoke.js"), values);
    if (!invoke.ok()) {
        return "the invoke script cannot be made: " + invoke.error;
    }
    return PageScripts(traits, std::move(options), std::move(files), std::move(invoke.text));
}

std::variant<std::vector<std::string>, std::string> PageScripts::for_web_view(
    std::string_view window_label, std::string_view web_view_label,
    const std::vector<std::string>& group_scripts) const {
    TemplateValues metadata_values;
    metadata_values.values["window_label"] = std::string(window_label);
    metadata_values.values["web_view_label"] = std::string(web_view_label);
    FilledScript metadata = fill_template(file("js/metadata.js"), metadata_values);
    if (!metadata.ok()) {
        return "the metadata script cannot be made: " + metadata.error;
    }

    std::string init = "(function () {\n";
    if (m_options.freeze_prototype) {
        init += file("js/init_freeze.js");
    }
    for (const char* file :
         {"js/init_pattern.js", "js/init_router.js", "js/init_core.js", "js/init_events.js"}) {
        init += this->file(file);
    }
    if (m_options.global_api) {
        for (const auto& name : global_api_files(m_files)) {
            init += this->file(name);
        }
    }
    init += "\n})();";
    TemplateValues init_values;
    init_values.values["pattern"] = Json{{"pattern", "brownfield"}};
    init_values.values["os_name"] = m_traits.os_name;
    init_values.values["scheme_name"] = m_options.use_https_scheme ? "https" : "http";
    init_values.values["scheme_form"] =
        m_traits.scheme_form == platform::PlatformTraits::SchemeForm::OwnScheme ? "own-scheme"
                                                                                : "https-subdomain";
    init_values.values["event_function_name"] = "__internal_unstable_listeners_function_id__";
    init_values.values["listener_registry_name"] = "__internal_unstable_listeners_object_id__";
    FilledScript init_script = fill_template(init, init_values);
    if (!init_script.ok()) {
        return "the initialisation script cannot be made: " + init_script.error;
    }

    std::vector<std::string> list;
    list.push_back(file("js/first.js"));
    list.push_back(m_invoke_script);
    list.push_back(std::move(metadata.text));
    list.push_back(std::move(init_script.text));
    for (const auto& script : group_scripts) {
        list.push_back(wrap_group_script(script));
    }
    if (m_options.global_api) {
        for (const auto& script : m_options.group_page_apis) {
            list.push_back(script);
        }
    }
    return list;
}

}  // namespace veltrum::bridge
