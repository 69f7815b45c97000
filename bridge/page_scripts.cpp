/*
 * Builds the list of scripts for a web view out of script files and templates. PageScripts::create
 * fills the invoke script once; for_web_view then fills what depends on the labels and options and
 * returns everything in a fixed order. Both answer an error text when a template cannot be filled.
 * The free functions produce the command groups' scripts, which they read straight from the
 * embedded resources rather than through ScriptFiles.
 */
#include "bridge/page_scripts.h"

#include <algorithm>

#include "bridge/invoke.h"
#include "veltrum_resources.h"

namespace veltrum::bridge {

namespace {

constexpr std::string_view kGlobalApiPrefix = "js/global_api";

std::string resource(std::string_view name) {
    return std::string(resources::get(name));
}

std::vector<std::string> global_api_files(const ScriptFiles& script_files) {
    std::vector<std::string> files;
    for (std::string_view name : script_files.names()) {
        if (name.starts_with(kGlobalApiPrefix)) {
            files.emplace_back(name);
        }
    }
    // The files are joined in this order, so sorting makes the result independent of how names()
    // lists them. The order is by bytes: a name ending in "10.js" comes before one ending in
    // "2.js".
    std::sort(files.begin(), files.end());
    return files;
}

}  // namespace

// The function scope keeps the script's own var and function declarations off the page's global
// object.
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

// Holds the names that this code asks for literally, so a newly used fixed name belongs here too.
// Files of the global API are found by prefix and are not listed.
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
    // This file is itself script code, so it goes in under `raw`, apart from the plain values.
    values.raw["process_message"] = std::string(files.get("js/process_message.js"));
    FilledScript invoke = fill_template(files.get("js/invoke.js"), values);
    if (!invoke.ok()) {
        return "the invoke script cannot be made: " + invoke.error;
    }
    // `files` is moved only here, after the reads above have finished with it.
    return PageScripts(traits, std::move(options), std::move(files), std::move(invoke.text));
}

std::variant<std::vector<std::string>, std::string> PageScripts::for_web_view(
    std::string_view window_label, std::string_view web_view_label,
    const std::vector<std::string>& group_scripts) const {
    TemplateValues metadata_values;
    metadata_values.values["window_label"] = std::string(window_label);
    metadata_values.values["web_view_label"] = std::string(web_view_label);
    // The labels differ between web views, so this template is filled on every call, while the
    // invoke script is reused.
    FilledScript metadata = fill_template(file("js/metadata.js"), metadata_values);
    if (!metadata.ok()) {
        return "the metadata script cannot be made: " + metadata.error;
    }

    // The parts are joined inside one function, so they share a scope without adding their
    // declarations to the page's globals. Freezing, when asked for, comes first and so runs ahead
    // of the other parts.
    std::string init = "(function () {\n";
    if (m_options.freeze_prototype) {
        init += file("js/init_freeze.js");
    }
    for (const char* file :
         {"js/init_pattern.js", "js/init_router.js", "js/init_core.js", "js/init_events.js"}) {
        // The loop variable hides the member function of the same name, hence the explicit `this`.
        init += this->file(file);
    }
    if (m_options.global_api) {
        for (const auto& name : global_api_files(m_files)) {
            init += this->file(name);
        }
    }
    // The line break keeps a closing line comment in the last file from swallowing the end of the
    // function.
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
    // Filled once after joining, so placeholders in the global API files draw on the same values
    // as those in the init files.
    FilledScript init_script = fill_template(init, init_values);
    if (!init_script.ok()) {
        return "the initialisation script cannot be made: " + init_script.error;
    }

    std::vector<std::string> list;
    list.push_back(file("js/first.js"));
    // Copied, not moved: the member serves later calls as well.
    list.push_back(m_invoke_script);
    list.push_back(std::move(metadata.text));
    list.push_back(std::move(init_script.text));
    for (const auto& script : group_scripts) {
        list.push_back(wrap_group_script(script));
    }
    // These scripts come last and, unlike the group scripts, go in unwrapped, so their top-level
    // declarations are not confined to a function.
    if (m_options.global_api) {
        for (const auto& script : m_options.group_page_apis) {
            list.push_back(script);
        }
    }
    return list;
}

}  // namespace veltrum::bridge
