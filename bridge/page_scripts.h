#pragma once

// The scripts every document of a web view gets before its own scripts run, in their fixed
// order, and the one template function that fills values into them.

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/json.h"
#include "base/script_template.h"
#include "platform/system.h"

namespace veltrum::bridge {

// A group's page script as it goes into the list: run in a function scope of its own.
std::string wrap_group_script(std::string_view text);

// The page script of the path group, with the platform's separator and list delimiter.
FilledScript path_group_script(const platform::PlatformTraits& traits);
// The page script of the window group (drag regions).
FilledScript window_group_script();
// The texts of the group page APIs that come with the global API, in order (log, shell).
std::vector<std::string> default_group_page_apis();

// The embedded page-script files the list is made of; a missing one is read as empty text.
std::vector<std::string> required_page_script_files();

// Where the page-script files come from: the embedded resources, or files a test gives.
struct ScriptFiles {
    std::function<std::string_view(std::string_view name)> get;  // empty text when missing
    std::function<std::vector<std::string_view>()> names;        // every file name
    static ScriptFiles embedded();
};

struct PageScriptOptions {
    bool freeze_prototype = false;
    bool global_api = true;
    bool use_https_scheme = true;  // how the page reaches our schemes: "https" or "http"
    // The group page APIs, appended last (present when the global API is on).
    std::vector<std::string> group_page_apis;
};

// The script list of a web view. The invoke script is made once, when this object is made,
// and is the same text for every web view of the run.
class PageScripts {
public:
    static std::variant<PageScripts, std::string> create(
        std::string_view invoke_key, const platform::PlatformTraits& traits,
        PageScriptOptions options, ScriptFiles files = ScriptFiles::embedded());

    // The list for one web view, in the order the engine runs it: the first script, the invoke
    // script, the metadata and main initialisation scripts of this web view, the group scripts
    // (given in store order; each is wrapped here), then the group page APIs.
    std::variant<std::vector<std::string>, std::string> for_web_view(
        std::string_view window_label, std::string_view web_view_label,
        const std::vector<std::string>& group_scripts) const;

private:
    PageScripts(platform::PlatformTraits traits, PageScriptOptions options, ScriptFiles files,
                std::string invoke_script)
        : m_traits(std::move(traits)),
          m_options(std::move(options)),
          m_files(std::move(files)),
          m_invoke_script(std::move(invoke_script)) {}

    std::string file(std::string_view name) const { return std::string(m_files.get(name)); }

    platform::PlatformTraits m_traits;
    PageScriptOptions m_options;
    ScriptFiles m_files;
    std::string m_invoke_script;
};

}  // namespace veltrum::bridge
