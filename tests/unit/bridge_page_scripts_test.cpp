/*
 * Checks how the scripts of a page are put together from template files. Placeholders in a file
 * are filled either with a value written as JSON or with raw text, and one that cannot be filled
 * is an error. The result is an ordered list: the first file, the invoke script, the metadata, one
 * wrapped main script, then the group scripts and the group page APIs. Most cases use small fake
 * files that show the values they receive; the last ones use the embedded files.
 */
#include "bridge/page_scripts.h"

#include <gtest/gtest.h>

#include <map>

#include "veltrum_resources.h"

namespace veltrum::bridge {
namespace {

// Each file names itself, and shows the values it is given.
std::map<std::string, std::string, std::less<>> fake_files() {
    // The names of the two global API files are listed here as b before a, but the map keeps its
    // keys sorted, so they are offered as a, then b.
    return {
        {"js/first.js", "first;"},
        {"js/invoke.js",
         "invoke(__VELTRUM_VALUE_invoke_key__, __VELTRUM_VALUE_os_name__, "
         "__VELTRUM_VALUE_fetch_command__, __VELTRUM_RAW_process_message__);"},
        {"js/process_message.js", "function processMessage() {}"},
        {"js/metadata.js",
         "metadata(__VELTRUM_VALUE_window_label__, __VELTRUM_VALUE_web_view_label__);"},
        {"js/init_freeze.js", "freeze;"},
        {"js/init_pattern.js", "pattern(__VELTRUM_VALUE_pattern__);"},
        {"js/init_router.js", "router;"},
        {"js/init_core.js",
         "core(__VELTRUM_VALUE_os_name__, __VELTRUM_VALUE_scheme_name__, "
         "__VELTRUM_VALUE_scheme_form__);"},
        {"js/init_events.js",
         "events(__VELTRUM_VALUE_event_function_name__, "
         "__VELTRUM_VALUE_listener_registry_name__);"},
        {"js/global_api_b.js", "apiB;"},
        {"js/global_api_a.js", "apiA;"},
        {"js/path.js", "path;"},
    };
}

// Both functions hand out views into the map's strings, so they share ownership of one copy and
// keep it alive. As it is a copy, a test may change its own map afterwards without affecting
// scripts already made.
ScriptFiles files_from(const std::map<std::string, std::string, std::less<>>& files) {
    auto shared = std::make_shared<std::map<std::string, std::string, std::less<>>>(files);
    return {[shared](std::string_view name) -> std::string_view {
                auto found = shared->find(name);
                return found == shared->end() ? std::string_view() : found->second;
            },
            [shared] {
                std::vector<std::string_view> names;
                for (const auto& entry : *shared) {
                    names.push_back(entry.first);
                }
                return names;
            }};
}

// The scheme form is left at its default, which the expected main script shows as "own-scheme".
platform::PlatformTraits traits() {
    platform::PlatformTraits t;
    t.os_name = "linux";
    t.path_separator = "/";
    t.path_delimiter = ":";
    return t;
}

PageScripts make(PageScriptOptions options, const std::string& key = "KEY",
                 const std::map<std::string, std::string, std::less<>>& files = fake_files()) {
    auto made = PageScripts::create(key, traits(), std::move(options), files_from(files));
    // The streamed error text is read only if the expectation fails, when the variant does hold a
    // string. Reading it on success would throw.
    EXPECT_TRUE(std::holds_alternative<PageScripts>(made)) << std::get<std::string>(made);
    return std::get<PageScripts>(std::move(made));
}

TEST(TemplateTest, FillsQuotedValuesAndRawTextAndRefusesWhatItLacks) {
    TemplateValues values;
    values.values["label"] = "a\"b</script>\\\u2028";
    values.values["record"] = Json{{"pattern", "brownfield"}};
    values.raw["code"] = "f()";
    struct Case {
        std::string text;
        std::string filled;  // empty: an error is expected
    };
    // Only names starting with VALUE or RAW count as placeholders, so __VELTRUM_OTHER__ passes
    // through untouched. A missing closing mark and an empty name are errors, not plain text.
    const Case cases[] = {
        {"x = __VELTRUM_VALUE_label__;", "x = \"a\\\"b</script>\\\\\\u2028\";"},
        {"p(__VELTRUM_VALUE_record__)", R"(p({"pattern":"brownfield"}))"},
        {"__VELTRUM_RAW_code__;__VELTRUM_RAW_code__", "f();f()"},
        {"no placeholders __VELTRUM_OTHER__", "no placeholders __VELTRUM_OTHER__"},
        {"__VELTRUM_VALUE_missing__", ""},
        {"__VELTRUM_RAW_label__", ""},  // a value is not raw text
        {"__VELTRUM_VALUE_label", ""},
        {"__VELTRUM_VALUE___", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        FilledScript filled = fill_template(c.text, values);
        if (c.filled.empty()) {
            EXPECT_FALSE(filled.ok());
            // The error must quote the placeholder, so that a bad file can be traced from the
            // message.
            EXPECT_NE(filled.error.find("__VELTRUM_"), std::string::npos);
        } else {
            ASSERT_TRUE(filled.ok()) << filled.error;
            EXPECT_EQ(filled.text, c.filled);
        }
    }
}

TEST(PageScriptsTest, TheListIsInOrderWithItsValuesFilledIn) {
    PageScriptOptions options;
    // These are page APIs and appear at the end of the list without a wrapper. The group scripts
    // passed to for_web_view come before them, and each of those gets a function of its own.
    options.group_page_apis = {"log;", "shell;"};
    PageScripts scripts = make(options, "k\"ey");
    auto list = scripts.for_web_view("main", "wv\"</script>", {"shell();", "path();"});
    ASSERT_TRUE(std::holds_alternative<std::vector<std::string>>(list));
    // The message processor is placed into the invoke call as raw code, whereas the key and labels
    // arrive as quoted strings. The global API files are joined at the end of the main script in
    // name order.
    EXPECT_EQ(
        std::get<std::vector<std::string>>(list),
        (std::vector<std::string>{
            "first;",
            R"(invoke("k\"ey", "linux", "plugin:__BRIDGE_CHANNEL__|fetch", function processMessage() {});)",
            R"(metadata("main", "wv\"</script>");)",
            "(function () {\n"
            R"(pattern({"pattern":"brownfield"});)"
            "router;"
            R"(core("linux", "https", "own-scheme");)"
            R"(events("__internal_unstable_listeners_function_id__", )"
            R"("__internal_unstable_listeners_object_id__");)"
            "apiA;apiB;"
            "\n})();",
            "(function () { shell(); })();",
            "(function () { path(); })();",
            "log;",
            "shell;",
        }));
}

TEST(PageScriptsTest, OptionsChangeTheMainScript) {
    PageScriptOptions options;
    options.freeze_prototype = true;
    options.global_api = false;
    options.use_https_scheme = false;
    options.group_page_apis = {"log;"};
    platform::PlatformTraits web_view2 = traits();
    web_view2.scheme_form = platform::PlatformTraits::SchemeForm::HttpsSubdomain;
    auto made = PageScripts::create("k", web_view2, options, files_from(fake_files()));
    auto list = std::get<std::vector<std::string>>(
        std::get<PageScripts>(made).for_web_view("main", "main", {}));
    ASSERT_EQ(list.size(), 4u);  // no group page APIs without the global API
    // Freezing must be the very first statement inside the wrapper, ahead of the pattern and the
    // other parts.
    EXPECT_EQ(list[3].find("(function () {\nfreeze;pattern("), 0u);
    EXPECT_NE(list[3].find(R"(core("linux", "http", "https-subdomain");)"), std::string::npos);
    EXPECT_EQ(list[3].find("apiA"), std::string::npos);
}

TEST(PageScriptsTest, AScriptWithAValueItDoesNotGetIsAnError) {
    auto files = fake_files();
    files["js/init_router.js"] = "router(__VELTRUM_VALUE_not_given__);";
    // Creation succeeds although the router file cannot be filled; the error appears when a list
    // is asked for. A bad invoke script, further down, is refused at creation already.
    PageScripts scripts = make({}, "k", files);
    auto list = scripts.for_web_view("main", "main", {});
    ASSERT_TRUE(std::holds_alternative<std::string>(list));
    EXPECT_NE(std::get<std::string>(list).find("__VELTRUM_VALUE_not_given__"), std::string::npos);

    files["js/invoke.js"] = "__VELTRUM_RAW_nothing__";
    // The map still holds the bad router file, but that alone did not stop creation above, so this
    // refusal is due to the invoke script.
    auto refused = PageScripts::create("k", traits(), {}, files_from(files));
    EXPECT_TRUE(std::holds_alternative<std::string>(refused));
}

TEST(PageScriptsTest, MissingFilesReadAsEmpty) {
    PageScripts scripts = make({}, "k", {});
    auto list = std::get<std::vector<std::string>>(scripts.for_web_view("main", "main", {"g"}));
    // Empty files keep their places in the list, so the positions of the later scripts do not
    // shift.
    EXPECT_EQ(list, (std::vector<std::string>{"", "", "", "(function () {\n\n})();",
                                              "(function () { g })();"}));
}

// The list is made of files that other parts of the tree provide; this names any still missing.
TEST(PageScriptsTest, EveryPageScriptFileIsEmbedded) {
    // The names are collected first and reported together, so one run shows the complete list of
    // gaps.
    std::vector<std::string> missing;
    for (const auto& name : required_page_script_files()) {
        if (resources::get(name).empty()) {
            missing.push_back(name);
        }
    }
    bool any_global_api = false;
    for (auto name : resources::names()) {
        // The global API files are found by prefix and have no fixed names here, so one match is
        // enough.
        any_global_api = any_global_api || name.starts_with("js/global_api");
    }
    if (!any_global_api) {
        missing.push_back("js/global_api*.js");
    }
    EXPECT_TRUE(missing.empty()) << "missing page-script files: "
                                 << ::testing::PrintToString(missing);
}

}  // namespace
}  // namespace veltrum::bridge

namespace veltrum::bridge {
namespace {

TEST(PageScriptsTest, TheEmbeddedFilesFillCompletely) {
    PageScriptOptions options;
    options.group_page_apis = default_group_page_apis();
    // No file source is passed, so the embedded files are used.
    auto made = PageScripts::create("KEY", traits(), options);
    ASSERT_TRUE(std::holds_alternative<PageScripts>(made)) << std::get<std::string>(made);
    FilledScript path = path_group_script(traits());
    FilledScript drag = window_group_script();
    ASSERT_TRUE(path.ok()) << path.error;
    ASSERT_TRUE(drag.ok()) << drag.error;
    auto list = std::get<PageScripts>(made).for_web_view("main", "main", {path.text, drag.text});
    ASSERT_TRUE(std::holds_alternative<std::vector<std::string>>(list))
        << std::get<std::string>(list);
    const auto& scripts = std::get<std::vector<std::string>>(list);
    // Four scripts of the page, the two group scripts passed in, and two default page APIs.
    ASSERT_EQ(scripts.size(), 8u);
    for (const auto& script : scripts) {
        EXPECT_FALSE(script.empty());
        // This also catches a misspelt placeholder kind, which filling leaves in the text without
        // an error.
        EXPECT_EQ(script.find("__VELTRUM_"), std::string::npos) << script.substr(0, 200);
    }
    // The invoke script is second in the list, and it is the one that receives the key.
    EXPECT_NE(scripts[1].find("\"KEY\""), std::string::npos);
}

}  // namespace
}  // namespace veltrum::bridge
