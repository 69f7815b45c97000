/*
 * Drives the menu commands as a page would and checks the answer text, the menu objects behind the
 * returned ids, and what the fake window shows or the fake web view evaluates. call() gives the
 * raw text, json() and make() parse a success, node() leads from a resource id to its object, and
 * sent() collects the messages that handlers sent to channels. Several resource ids may lead to
 * one object, so tests compare nodes where identity matters. Choosing an item and announcing a
 * window take effect through the event loop, which is why run_posted() comes before the check.
 */
#include "commands/menu_group.h"

#include <gtest/gtest.h>

#include <regex>

#include "bridge/channel_group.h"
#include "bridge/events.h"
#include "bridge/pending_data.h"
#include "commands/image_group.h"
#include "commands/menu_payload.h"
#include "commands/resources_group.h"
#include "tests/fake/fake_bridge.h"
#include "tests/fake/fake_window.h"

namespace veltrum::commands {
namespace {

using platform::MenuKind;

struct MenuRig {
    MenuRig() {
        app->set_resources(tables);
        // The app and the channel group get the same store of pending data: a message that a menu
        // handler leaves there has to be found by the fetch command that sent() issues.
        app->set_pending(pending);
        app->add_window(window);
        app->add_web_view(rig.web_view, "main");
        EXPECT_FALSE(rig.store->register_group(make_menu_group({"Veltrum", "4.2.0"}), app));
        EXPECT_FALSE(rig.store->register_group(make_image_group(), app));
        EXPECT_FALSE(rig.store->register_group(make_resources_group(), app));
        EXPECT_FALSE(rig.store->register_group(bridge::make_channel_group(pending), app));
        for (const char* command : {"new",
                                    "create_default",
                                    "append",
                                    "prepend",
                                    "insert",
                                    "remove",
                                    "remove_at",
                                    "items",
                                    "get",
                                    "popup",
                                    "set_as_app_menu",
                                    "set_as_window_menu",
                                    "text",
                                    "set_text",
                                    "is_enabled",
                                    "set_enabled",
                                    "set_accelerator",
                                    "is_checked",
                                    "set_checked",
                                    "set_icon",
                                    "set_as_windows_menu_for_nsapp",
                                    "set_as_help_menu_for_nsapp"}) {
            rig.policy->granted.insert(std::string("plugin:menu|") + command);
        }
        rig.policy->granted.insert("plugin:image|new");
        rig.policy->granted.insert("plugin:resources|close");
    }

    // As the page would see it: the JSON text, or "!" and the rejection's text.
    std::string call(const std::string& command, Json payload) {
        auto answer = std::make_shared<std::optional<bridge::InvokeAnswer>>();
        // A bare name is taken as a menu command; a name with `|` in it, such as
        // `plugin:image|new`, is already a full key and passes unchanged.
        std::string key =
            command.find('|') == std::string::npos ? "plugin:menu|" + command : command;
        rig.dispatcher.dispatch(
            rig.request(key, std::move(payload)), site(),
            [answer](bridge::InvokeAnswer given) { *answer = std::move(given); });
        // The callback holds the other reference to `answer`. While it lives, an answer can still
        // come from posted work; when only this reference is left, waiting on would never end.
        while (!*answer && answer.use_count() > 1) {
            rig.loop.wait_for_posted();
            rig.loop.run_posted();
        }
        if (!*answer) {
            return "(no answer)";
        }
        std::string text = fake::answer_text(**answer);
        return (*answer)->kind() == bridge::InvokeAnswer::Kind::Failure ? "!" + text : text;
    }

    Json json(const std::string& command, Json payload) {
        auto text = call(command, std::move(payload));
        // No JSON text starts with `!`, so the mark tells a rejection apart. It is reported here
        // with the command's name, and a null comes back so that the rejection is not handed to
        // the parser.
        EXPECT_NE(text.substr(0, 1), "!") << command << ": " << text;
        return text.substr(0, 1) == "!" ? Json() : Json::parse(text);
    }

    // [rid, id] of a new object.
    Json make(const std::string& kind, Json options = nullptr, const std::string& channel = "1") {
        // The handler argument is a channel written as text, `__CHANNEL__:` and a number. Tests
        // that care who is told about a choice pass a number of their own and look for it in the
        // evaluated scripts.
        return json("new",
                    {{"kind", kind}, {"options", options}, {"handler", "__CHANNEL__:" + channel}});
    }

    // Carries the window itself as well as its label: set_as_window_menu and popup act on this
    // window when their payload names none.
    bridge::CallSite site() { return {"main", "main", rig.web_view, window}; }

    std::shared_ptr<platform::MenuNode> node(uint32_t rid) {
        // The lookup goes by type as well as by number, so an rid that was closed, or that belongs
        // to an image, gives nullptr.
        auto held = tables->web_view("main")->get<MenuResource>(rid);
        return held ? held->node() : nullptr;
    }

    // The messages sent through channels, as the page fetches them: each message script names
    // the data id to fetch.
    std::vector<std::string> sent() {
        std::vector<std::string> messages;
        // Once the C++ escapes are resolved, `\"` in the pattern matches a plain quote. A script
        // that contains `Bridge-Channel-Id": "12"` therefore yields 12.
        const std::regex data_id("Bridge-Channel-Id\\\": \\\"([0-9]+)\\\"");
        for (const auto& script : rig.web_view->evaluated_scripts) {
            std::smatch match;
            if (!std::regex_search(script, match, data_id)) {
                continue;
            }
            // The script carries just the id of the data, so the message is fetched with the
            // channel group's own command, the id going in a header as the page would send it.
            auto answer = rig.call(std::string(bridge::kChannelFetchCommand), nullptr,
                                   {{"Bridge-Channel-Id", match[1].str()}});
            if (answer && answer->kind() != bridge::InvokeAnswer::Kind::Failure) {
                messages.push_back(answer->data());
            }
        }
        return messages;
    }

    std::shared_ptr<ResourceTables> tables =
        std::make_shared<ResourceTables>([n = std::make_shared<ResourceId>(0)]() { return ++*n; });
    // Has to stand before `app`, whose initialiser takes the address of this rig's loop.
    fake::BridgeRig rig;
    std::shared_ptr<bridge::PendingData> pending = std::make_shared<bridge::PendingData>();
    std::shared_ptr<bridge::AppHandle> app =
        std::make_shared<bridge::AppHandle>(bridge::AppHandle::Parts{&rig.loop, nullptr});
    // The window is labelled `main` and its own web view `main-inner`. The web view that the
    // commands come from is the separate one in `rig`, which the constructor adds to the app for
    // window `main`.
    std::shared_ptr<fake::FakeWindow> window = [] {
        platform::WindowOptions options;
        options.label = "main";
        platform::WebViewOptions web_view;
        web_view.label = "main-inner";
        return std::make_shared<fake::FakeWindow>(options, std::move(web_view),
                                                  platform::WindowHandlers{});
    }();
};

TEST(MenuGroup, NewDrawsIdsFromOneCounterAndTakesGivenIds) {
    MenuRig rig;
    auto first = rig.make("MenuItem");
    auto second = rig.make("MenuItem");
    auto first_id = std::stoull(first[1].get<std::string>());
    // The first number is only bounded from below and the later ones are measured against it, so
    // the test does not depend on how many ids were drawn before it.
    EXPECT_GE(first_id, 1000u);
    EXPECT_EQ(std::stoull(second[1].get<std::string>()), first_id + 1);
    EXPECT_EQ(rig.call("text", {{"rid", first[0]}, {"kind", "MenuItem"}}), "\"\"");
    // A given id still draws a number.
    EXPECT_EQ(rig.make("Check", {{"id", "mine"}, {"text", "C"}})[1], "mine");
    // The first two items took first_id and first_id + 1, and `mine` used up first_id + 2 without
    // showing it, which leaves first_id + 3 for this one.
    EXPECT_EQ(std::stoull(rig.make("MenuItem")[1].get<std::string>()), first_id + 3);
    EXPECT_EQ(rig.call("new", {{"kind", "Predefined"}, {"handler", "__CHANNEL__:1"}}),
              "!a predefined menu item needs `item`");
    EXPECT_EQ(rig.call("new", {{"kind", "Icon"}, {"handler", "__CHANNEL__:1"}}),
              "!an icon menu item needs `icon`");
    EXPECT_EQ(rig.call("new", {{"kind", "Tray"}, {"handler", "__CHANNEL__:1"}}),
              "!invalid args `kind` for command `new`: unknown variant `Tray`, expected one of "
              "`Menu`, `MenuItem`, `Predefined`, `Submenu`, `Check`, `Icon`");
    // No text is given, so the item takes the default that belongs to `Copy`.
    auto predefined = rig.make("Predefined", {{"item", "Copy"}});
    EXPECT_EQ(rig.call("text", {{"rid", predefined[0]}, {"kind", "Predefined"}}), "\"&Copy\"");
}

TEST(MenuGroup, ItemPayloadsAreTriedInOrder) {
    struct Case {
        Json payload;
        const char* form;  // the form taken, or nullptr when none fits
    };
    // A payload is tried against one form after another, and a member that a form knows but cannot
    // read rules out that form alone. The plain form comes last and needs a text: {"id": "a"} and
    // a text of 3 both fit nothing. A bad `enabled` is fatal too, because the plain form reads
    // that member, while it passes over a bad `checked` or `items`.
    const Case cases[] = {
        {Json::array({5, "MenuItem"}), "Reference"},
        {Json::array({5, "Bogus"}), nullptr},
        {Json::array({5, "MenuItem", 1}), nullptr},
        {{{"item", "Separator"}}, "Predefined"},
        {{{"item", {{"About", nullptr}}}, {"text", "x"}}, "Predefined"},
        {{{"item", {{"About", {{"name", "N"}, {"authors", {"a", "b"}}}}}}}, "Predefined"},
        // An unknown predefined name does not fit that form; the text makes it a plain item.
        {{{"item", "Bogus"}, {"text", "x"}}, "Plain"},
        {{{"text", "B"}, {"checked", true}}, "Check"},
        // A mistyped member of one form leaves the forms that do not have it.
        {{{"text", "B"}, {"checked", "yes"}}, "Plain"},
        {{{"text", "I"}, {"icon", "Add"}}, "Icon"},
        {{{"text", "I"}, {"icon", 7}, {"checked", false}}, "Check"},
        {{{"text", "S"}, {"items", Json::array()}}, "Submenu"},
        {{{"text", "S"}, {"items", Json::array({{{"text", "in"}}})}}, "Submenu"},
        // A submenu whose items fit nothing is read as a plain item.
        {{{"text", "S"}, {"items", Json::array({42})}}, "Plain"},
        {{{"text", "A"}, {"id", "a"}, {"enabled", false}, {"accelerator", "Ctrl+A"}}, "Plain"},
        {{{"text", "A"}, {"enabled", "no"}}, nullptr},
        {{{"text", 3}}, nullptr},
        {{{"id", "a"}}, nullptr},
        {"text", nullptr},
        {nullptr, nullptr},
    };
    // Has to follow the order of the form enum, since the enum's value is used as the index. A
    // reordered enum would still compile and give wrong names here.
    const char* names[] = {"Reference", "Predefined", "Check", "Icon", "Submenu", "Plain"};
    for (const auto& c : cases) {
        auto decoded = decode_item_payload(c.payload);
        if (!c.form) {
            ASSERT_TRUE(std::holds_alternative<DecodeFailure>(decoded)) << c.payload.dump();
            // The reason is one fixed text for all payloads that fit nothing; it does not tell
            // which form came closest.
            EXPECT_EQ(std::get<DecodeFailure>(decoded).reason, kNoFormFits);
            continue;
        }
        ASSERT_TRUE(std::holds_alternative<ItemPayload>(decoded)) << c.payload.dump();
        EXPECT_STREQ(names[static_cast<int>(std::get<ItemPayload>(decoded).form)], c.form)
            << c.payload.dump();
    }
}

TEST(MenuGroup, BuildsItemsOfEachFormAndAnswersTriples) {
    MenuRig rig;
    auto menu = rig.make("Menu", {{"items",
                                   {{{"text", "A"}, {"id", "a"}},
                                    {{"text", "B"}, {"checked", true}},
                                    {{"item", "Separator"}},
                                    {{"text", "Sub"}, {"items", Json::array()}}}}});
    // Entries are [rid, id, kind] and stand in the order in which the items were given, so the
    // kinds can be compared by index.
    auto items = rig.json("items", {{"rid", menu[0]}, {"kind", "Menu"}});
    ASSERT_EQ(items.size(), 4u);
    const char* kinds[] = {"MenuItem", "Check", "Predefined", "Submenu"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(items[i][2], kinds[i]);
    }
    EXPECT_EQ(items[0][1], "a");
    // Each call answers fresh rids for the same objects.
    auto again = rig.json("items", {{"rid", menu[0]}, {"kind", "Menu"}});
    EXPECT_NE(again[0][0], items[0][0]);
    EXPECT_EQ(rig.node(again[0][0]), rig.node(items[0][0]));
    // is_checked takes the rid alone. The kind is implied by the command, so there is no `kind`
    // argument as there is for `text`.
    EXPECT_EQ(rig.call("is_checked", {{"rid", items[1][0]}}), "true");
    EXPECT_EQ(rig.call("text", {{"rid", items[3][0]}, {"kind", "Submenu"}}), "\"Sub\"");
    // A reference of the wrong kind names nothing.
    EXPECT_EQ(rig.call("text", {{"rid", items[0][0]}, {"kind", "Check"}}),
              "!The resource id " + items[0][0].dump() + " is invalid.");
}

TEST(MenuGroup, CommandsRefuseKindsTheyDoNotTake) {
    MenuRig rig;
    auto menu = rig.make("Menu");
    auto item = rig.make("MenuItem", {{"text", "x"}});
    auto check = rig.make("Check", {{"text", "c"}});
    auto predefined = rig.make("Predefined", {{"item", "Copy"}});
    struct Case {
        const char* command;
        Json payload;
    };
    // The rows cover three refusals. A menu has no text or enabled state, and a predefined item
    // has no enabled state or accelerator. Plain and check items hold no children and cannot be
    // shown as a popup. A whole menu, in the last two rows, cannot be named as the child to add or
    // remove.
    const Case refused[] = {
        {"text", {{"rid", menu[0]}, {"kind", "Menu"}}},
        {"set_text", {{"rid", menu[0]}, {"kind", "Menu"}, {"text", "t"}}},
        {"is_enabled", {{"rid", predefined[0]}, {"kind", "Predefined"}}},
        {"set_enabled", {{"rid", menu[0]}, {"kind", "Menu"}, {"enabled", true}}},
        {"set_accelerator", {{"rid", predefined[0]}, {"kind", "Predefined"}, {"accelerator", "A"}}},
        {"append", {{"rid", check[0]}, {"kind", "Check"}, {"items", Json::array()}}},
        {"items", {{"rid", item[0]}, {"kind", "MenuItem"}}},
        {"get", {{"rid", item[0]}, {"kind", "MenuItem"}, {"id", "x"}}},
        {"remove_at", {{"rid", item[0]}, {"kind", "MenuItem"}, {"position", 0}}},
        {"popup", {{"rid", item[0]}, {"kind", "MenuItem"}}},
        {"append",
         {{"rid", menu[0]}, {"kind", "Menu"}, {"items", {Json::array({menu[0], "Menu"})}}}},
        {"remove", {{"rid", menu[0]}, {"kind", "Menu"}, {"item", Json::array({menu[0], "Menu"})}}},
    };
    for (const auto& c : refused) {
        EXPECT_EQ(rig.call(c.command, c.payload), "!unexpected menu item kind")
            << c.command << " " << c.payload.dump();
    }
    // The refused append of the menu to itself must not have left a child behind.
    EXPECT_TRUE(rig.node(menu[0])->children().empty());
    // The rid-only commands name their one kind.
    EXPECT_EQ(rig.call("is_checked", {{"rid", item[0]}}),
              "!The resource id " + item[0].dump() + " is invalid.");
    // A check item has no icon to set. Because this command looks for an icon item right away, the
    // wrong kind comes out as an invalid id and not as an unexpected kind.
    EXPECT_EQ(rig.call("set_icon", {{"rid", check[0]}, {"icon", nullptr}}),
              "!The resource id " + check[0].dump() + " is invalid.");
    EXPECT_EQ(rig.call("set_as_window_menu", {{"rid", item[0]}}),
              "!The resource id " + item[0].dump() + " is invalid.");
    // These two answer null even for an rid that names nothing, so a null from them does not show
    // that the rid was valid.
    EXPECT_EQ(rig.call("set_as_help_menu_for_nsapp", {{"rid", 999999}}), "null");
    EXPECT_EQ(rig.call("set_as_windows_menu_for_nsapp", {{"rid", 999999}}), "null");
}

TEST(MenuGroup, InsertsRemovesAndFindsThroughSubmenus) {
    MenuRig rig;
    auto menu =
        rig.make("Menu", {{"items", {{{"text", "0"}, {"id", "0"}}, {{"text", "1"}, {"id", "1"}}}}});
    Json at_menu = {{"rid", menu[0]}, {"kind", "Menu"}};
    // Works on a copy, so members added for one call do not leak into the next.
    auto with = [&](const Json& extra) {
        Json payload = at_menu;
        payload.update(extra);
        return payload;
    };
    // Reads the children from the object itself, so the order is checked without going through the
    // `items` command.
    auto ids = [&] {
        std::string text;
        for (const auto& child : rig.node(menu[0])->children()) {
            text += child->id() + " ";
        }
        return text;
    };
    // Both items go in at position 1 and keep their own order: `a` lands at 1, `b` at 2, and the
    // old item `1` moves to 3.
    EXPECT_EQ(
        rig.call("insert",
                 with({{"items", {{{"text", "a"}, {"id", "a"}}, {{"text", "b"}, {"id", "b"}}}},
                       {"position", 1}})),
        "null");
    EXPECT_EQ(ids(), "0 a b 1 ");
    // A list that is prepended keeps its order too; putting its items in front one by one would
    // give `q p`.
    EXPECT_EQ(
        rig.call("prepend",
                 with({{"items", {{{"text", "p"}, {"id", "p"}}, {{"text", "q"}, {"id", "q"}}}}})),
        "null");
    EXPECT_EQ(ids(), "p q 0 a b 1 ");
    // The menu has six children here, so position 99 lies past the end. It is not an error: the
    // item goes last.
    EXPECT_EQ(
        rig.call("insert", with({{"items", {{{"text", "z"}, {"id", "z"}}}}, {"position", 99}})),
        "null");
    EXPECT_EQ(ids(), "p q 0 a b 1 z ");
    // Items added before a failing element stay added.
    EXPECT_EQ(rig.call("append", with({{"items",
                                        {{{"text", "y"}, {"id", "y"}},
                                         {{"text", "bad"}, {"accelerator", "Ctrl++"}}}}})),
              "!menu error: Found empty token while parsing accelerator: Ctrl++");
    // `Ctrl++` leaves nothing between its two plus signs, so the second item could not be built.
    // The command as a whole answers a failure even though `y` is now in the menu.
    EXPECT_EQ(ids(), "p q 0 a b 1 z y ");
    // 7 fits no item form, so this one fails while the arguments are decoded, and the text names
    // the argument instead of starting with `menu error`.
    EXPECT_EQ(rig.call("append", with({{"items", Json::array({7})}})),
              std::string("!invalid args `items` for command `append`: ") + kNoFormFits);

    // The removed item is answered as [rid, id, kind]. It leaves the menu but stays alive behind
    // that rid, which the failed `remove` further down relies on.
    auto removed = rig.json("remove_at", with({{"position", 0}}));
    EXPECT_EQ(removed[1], "p");
    EXPECT_EQ(removed[2], "MenuItem");
    // Seven children are left, at positions 0 to 6, so 7 is the first position past the end.
    // Unlike an unknown rid, this answers null.
    EXPECT_EQ(rig.call("remove_at", with({{"position", 7}})), "null");
    EXPECT_EQ(ids(), "q 0 a b 1 z y ");
    // The rid is still valid, so the failure is about the item no longer being a child of this
    // menu.
    EXPECT_EQ(rig.call("remove", with({{"item", Json::array({removed[0], "MenuItem"})}})),
              "!menu error: This menu item is not a child of this `Menu` or `Submenu`");
    // `get` answers an rid for the child it found, and `remove` accepts it: the child is matched
    // by the object behind the rid, not by the rid it was created with.
    auto first = rig.json("get", with({{"id", "q"}}));
    EXPECT_EQ(rig.call("remove", with({{"item", Json::array({first[0], "MenuItem"})}})), "null");
    EXPECT_EQ(ids(), "0 a b 1 z y ");

    // get: menu order, into each submenu as it comes; the first match wins.
    auto sub = rig.make(
        "Submenu",
        {{"text", "S"},
         {"id", "s"},
         {"items",
          {{{"text", "deep"}, {"id", "d"}}, {{"text", "inner"}, {"id", "z"}, {"checked", true}}}}});
    EXPECT_EQ(
        rig.call("insert", with({{"items", {Json::array({sub[0], "Submenu"})}}, {"position", 0}})),
        "null");
    // Two items carry the id `z`, the plain one near the end of the menu and the check item inside
    // the submenu. The submenu stands at position 0 and is searched before its later siblings, so
    // the check item is found.
    EXPECT_EQ(rig.json("get", with({{"id", "z"}}))[2], "Check");
    EXPECT_EQ(rig.json("get", with({{"id", "d"}}))[1], "d");
    EXPECT_EQ(rig.call("get", with({{"id", "nobody"}})), "null");
    // A submenu cannot come into itself.
    EXPECT_EQ(rig.call("append", {{"rid", sub[0]},
                                  {"kind", "Submenu"},
                                  {"items", {Json::array({sub[0], "Submenu"})}}}),
              "!menu error: a menu cannot contain itself");
}

TEST(MenuGroup, AcceleratorsAndIconsFailWithTheirTexts) {
    MenuRig rig;
    auto item = rig.make("MenuItem", {{"text", "x"}});
    Json at = {{"rid", item[0]}, {"kind", "MenuItem"}};
    auto accel = [&](Json value) {
        Json payload = at;
        payload["accelerator"] = std::move(value);
        return rig.call("set_accelerator", payload);
    };
    EXPECT_EQ(accel("Ctrl+Shift+S"), "null");
    // The label has an order of its own for the modifiers: Ctrl+Shift+S as given is shown as
    // Shift+Ctrl+S.
    EXPECT_EQ(rig.node(item[0])->accelerator()->label, "Shift+Ctrl+S");
    EXPECT_EQ(accel("S+Ctrl"),
              "!menu error: Invalid accelerator format: \"S+Ctrl\", an accelerator should have "
              "the modifiers first and only one main key, for example: \"Shift + Alt + K\"");
    EXPECT_EQ(accel("Ctrl++"), "!menu error: Found empty token while parsing accelerator: Ctrl++");
    // The two refused values left the earlier accelerator in place; null, on the next line, is
    // what takes it away.
    EXPECT_EQ(rig.node(item[0])->accelerator()->label, "Shift+Ctrl+S");
    EXPECT_EQ(accel(nullptr), "null");
    EXPECT_FALSE(rig.node(item[0])->accelerator());

    auto icon = rig.make("Icon", {{"text", "i"}, {"icon", "Folder"}});
    // A named icon is held as a string, the theme's name for it, while pixels are held as a
    // MenuImage. Taking the wrong alternative out of the variant throws, which the test would
    // report as a failure.
    EXPECT_EQ(std::get<std::string>(*rig.node(icon[0])->icon()), "folder");
    auto set_icon = [&](Json value) {
        return rig.call("set_icon", {{"rid", icon[0]}, {"icon", value}});
    };
    Json ten = Json::array();
    for (int i = 0; i < 10; ++i) {
        ten.push_back(i);
    }
    Json sixteen = ten;
    for (int i = 0; i < 6; ++i) {
        sixteen.push_back(i);
    }
    // The length is checked before the dimensions: ten bytes do not match 1x1 either, but the text
    // is about divisibility by 4.
    EXPECT_EQ(set_icon({{"rgba", ten}, {"width", 1}, {"height", 1}}),
              "!The length of the `rgba` argument (10) isn't divisible by 4, making it impossible "
              "to interpret as 32bpp RGBA pixels.");
    // Sixteen bytes are 16 / 4 = 4 pixels, while 1x1 calls for one.
    EXPECT_EQ(set_icon({{"rgba", sixteen}, {"width", 1}, {"height", 1}}),
              "!The specified dimensions (1x1) don't match the number of pixels supplied by the "
              "`rgba` argument (4). For those dimensions, the expected pixel count is 1.");
    // An icon value may have several shapes. An array of bytes and a path are recognised and
    // refused with texts of their own, whereas `true` matches no shape and fails as an argument.
    // For that last one only the start of the text is compared, so the rest may change.
    EXPECT_EQ(set_icon(sixteen), "!expected RGBA image data, found raw bytes");
    EXPECT_EQ(set_icon("/tmp/icon.png"), "!expected RGBA image data, found a file path");
    EXPECT_EQ(set_icon(true).substr(0, 52), "!invalid args `icon` for command `set_icon`: data di");
    auto image = rig.call("plugin:image|new", {{"rgba", sixteen}, {"width", 2}, {"height", 2}});
    // A bare number is the rid of an image in the caller's table. The same sixteen bytes are
    // accepted here because the image was created as 2x2.
    EXPECT_EQ(set_icon(std::stoul(image)), "null");
    EXPECT_EQ(std::get<platform::MenuImage>(*rig.node(icon[0])->icon()).width, 2u);
    EXPECT_EQ(set_icon(4000000), "!The resource id 4000000 is invalid.");
    // Null removes the icon and leaves the item without one.
    EXPECT_EQ(set_icon(nullptr), "null");
    EXPECT_FALSE(rig.node(icon[0])->icon());
    // 56 native names, each with a theme icon.
    EXPECT_TRUE(native_icon_theme_name("UserGuest"));
    EXPECT_FALSE(native_icon_theme_name("Banana"));
}

TEST(MenuGroup, WindowMenuAnswersThePreviousOneAndClosingARidKeepsItShown) {
    MenuRig rig;
    auto first = rig.make("Menu");
    auto second = rig.make("Menu");
    // The answer is the menu that the window showed before, and null when there was none.
    EXPECT_EQ(rig.call("set_as_window_menu", {{"rid", first[0]}}), "null");
    EXPECT_EQ(rig.window->menu_bar, rig.node(first[0]));
    // Naming the window `main` reaches the same window as leaving the argument out. The previous
    // menu comes back with its old id, and its rid leads to the same object.
    auto previous = rig.json("set_as_window_menu", {{"rid", second[0]}, {"window", "main"}});
    EXPECT_EQ(previous[1], first[1]);
    EXPECT_EQ(rig.node(previous[0]), rig.node(first[0]));
    // A label that no window has answers null, just as a window without a previous menu does; that
    // nothing changed shows only in the window's menu bar.
    EXPECT_EQ(rig.call("set_as_window_menu", {{"rid", first[0]}, {"window", "nowhere"}}), "null");
    // Taken before the rid is closed, since node() finds nothing for it afterwards.
    auto shown = rig.node(second[0]);
    EXPECT_EQ(rig.window->menu_bar, shown);
    EXPECT_EQ(rig.call("plugin:resources|close", {{"rid", second[0]}}), "null");
    EXPECT_EQ(rig.window->menu_bar, shown);

    // The application menu replaces a window menu only where it was the previous app menu.
    EXPECT_EQ(rig.call("set_as_app_menu", {{"rid", first[0]}}), "null");
    EXPECT_EQ(rig.window->menu_bar, shown);
    // Setting the same menu again answers that menu as the previous one, so the application menu
    // was recorded although this window did not show it.
    EXPECT_EQ(rig.json("set_as_app_menu", {{"rid", first[0]}})[1], first[1]);
}

// Makes a window whose web view has the same label. The app does not know it until the test calls
// add_window(), which lets a test choose when the window appears.
std::shared_ptr<fake::FakeWindow> make_window(const std::string& label) {
    platform::WindowOptions options;
    options.label = label;
    platform::WebViewOptions web_view;
    web_view.label = label;
    return std::make_shared<fake::FakeWindow>(options, std::move(web_view),
                                              platform::WindowHandlers{});
}

TEST(MenuGroup, TheAppMenuGoesToWindowsWithoutOneAndToWindowsCreatedLater) {
    MenuRig rig;
    // MenuRig gives its app no emitter. The announcement of a new window travels through one, so
    // it is set before any menu command runs.
    auto events = std::make_shared<bridge::EventEmitter>(rig.app);
    rig.app->set_events(events);
    auto other = make_window("other");
    rig.app->add_window(other);
    auto own = rig.make("Menu");
    auto first = rig.make("Menu");
    auto second = rig.make("Menu");
    // Gives `main` a menu of its own first, so that the application menu has one window to pass
    // over and one, `other`, to fill.
    EXPECT_EQ(rig.call("set_as_window_menu", {{"rid", own[0]}}), "null");

    EXPECT_EQ(rig.call("set_as_app_menu", {{"rid", first[0]}}), "null");
    EXPECT_EQ(rig.window->menu_bar, rig.node(own[0]));
    EXPECT_EQ(other->menu_bar, rig.node(first[0]));

    // A window created afterwards gets the application menu once it is announced.
    auto later = make_window("later");
    rig.app->add_window(later);
    events->emit(bridge::builtin_event::kWindowCreated, {{"label", "later"}});
    // The announcement is acted on in posted work, so the menu bar is looked at only after the
    // loop has run it.
    rig.rig.loop.run_posted();
    EXPECT_EQ(later->menu_bar, rig.node(first[0]));
    // Announcements that name no window, or not as a label, change nothing.
    events->emit(bridge::builtin_event::kWindowCreated, {{"label", 7}});
    events->emit(bridge::builtin_event::kWindowCreated, {{"label", "nowhere"}});
    rig.rig.loop.run_posted();

    // A new application menu replaces the previous one where it is shown, and only there.
    auto previous = rig.json("set_as_app_menu", {{"rid", second[0]}});
    // `other` and `later` show `first`, which was the application menu, and so change to `second`.
    // `main` shows `own`, which never was the application menu, and is left alone.
    EXPECT_EQ(previous[1], first[1]);
    EXPECT_EQ(other->menu_bar, rig.node(second[0]));
    EXPECT_EQ(later->menu_bar, rig.node(second[0]));
    EXPECT_EQ(rig.window->menu_bar, rig.node(own[0]));
    // A window that shows a menu of its own keeps it when it is announced again.
    events->emit(bridge::builtin_event::kWindowCreated, {{"label", "main"}});
    rig.rig.loop.run_posted();
    EXPECT_EQ(rig.window->menu_bar, rig.node(own[0]));
}

TEST(MenuGroup, ChoosingSendsTheIdThroughTheLatestHandler) {
    MenuRig rig;
    // Channel numbers differ per item, 5 here and 6 and 7 below, so that the scripts at the end
    // show which handler was used.
    auto check = rig.make("Check", {{"text", "c"}, {"id", "chk"}, {"checked", false}}, "5");
    auto menu = rig.make("Menu", {{"items",
                                   {Json::array({check[0], "Check"}),
                                    {{"text", "n"}, {"id", "nested"}, {"handler", "__CHANNEL__:6"}},
                                    {{"item", "Undo"}}}}});
    // Registering an id again replaces its handler.
    rig.make("MenuItem", {{"id", "nested"}}, "7");
    EXPECT_EQ(rig.call("popup", {{"rid", menu[0]},
                                 {"kind", "Menu"},
                                 {"at", {{"Physical", {{"x", 3}, {"y", 4}}}}}}),
              "null");
    ASSERT_EQ(rig.window->popups.size(), 1u);
    // A physical position is marked as such when it reaches the window. The logical position in
    // the next call lacks `y` and is refused while it is decoded; its text is compared only up to
    // the length given to substr().
    EXPECT_TRUE(rig.window->popups[0].at->physical);
    EXPECT_EQ(
        rig.call("popup", {{"rid", menu[0]}, {"kind", "Menu"}, {"at", {{"Logical", {{"x", 1.5}}}}}})
            .substr(0, 44),
        "!invalid args `at` for command `popup`: expe");
    // Still usable after the temporary pointer from node() is gone, because the table holds the
    // menu under its rid.
    const auto& children = rig.node(menu[0])->children();
    rig.window->popup_activation(children[0], "main");
    // This child was created with channel 6. The separate item made later with the same id took
    // the id over for channel 7, and the choice is looked up by id, not by object.
    rig.window->popup_activation(children[1], "main");
    // `Undo` is a predefined item. Choosing it sends the page nothing, which is why two messages,
    // not three, are expected.
    rig.window->popup_activation(children[2], "main");
    rig.rig.loop.run_posted();
    // Choosing a check item flips it: it was created unchecked and now reads true.
    EXPECT_EQ(rig.call("is_checked", {{"rid", check[0]}}), "true");
    // Messages are JSON, so the ids arrive with their quotes.
    EXPECT_EQ(rig.sent(), (std::vector<std::string>{"\"chk\"", "\"nested\""}));
    // Channel 7 got the nested item's id, not channel 6.
    const auto& scripts = rig.rig.web_view->evaluated_scripts;
    // The two messages are the only scripts in the web view, so the menu commands above evaluated
    // none of their own and the indices below are reliable.
    ASSERT_EQ(scripts.size(), 2u);
    EXPECT_NE(scripts[0].find("window[\"_5\"]"), std::string::npos);
    EXPECT_NE(scripts[1].find("window[\"_7\"]"), std::string::npos);
}

// A chain of submenus built from the top down, one append at a time (each step is small), goes
// deeper than any window shows: `get` still finds its bottom, showing it is refused.
TEST(MenuGroup, DeepChainsAreSearchedButNotShown) {
    MenuRig rig;
    auto menu = rig.make("Menu");
    Json at = menu;
    std::string kind = "Menu";
    // 300 is far past the 64 levels a shown menu may have. No single append is refused, because
    // the submenu added is still empty, so its container gains just one level.
    for (int i = 0; i < 300; ++i) {
        auto next = rig.make("Submenu", {{"text", "s"}});
        ASSERT_EQ(rig.call("append", {{"rid", at[0]},
                                      {"kind", kind},
                                      {"items", {Json::array({next[0], "Submenu"})}}}),
                  "null");
        at = next;
        kind = "Submenu";
    }
    EXPECT_EQ(rig.call("append", {{"rid", at[0]},
                                  {"kind", "Submenu"},
                                  {"items", {{{"text", "bottom"}, {"id", "bottom"}}}}}),
              "null");
    EXPECT_EQ(rig.json("get", {{"rid", menu[0]}, {"kind", "Menu"}, {"id", "bottom"}})[1], "bottom");
    const std::string too_deep =
        "!menu error: a menu may nest at most 64 levels of items; this one nests deeper";
    // The bound is applied when a menu is about to be shown, by any of the three commands. The
    // refusal comes before anything changes: the window has no menu bar and no popup afterwards.
    EXPECT_EQ(rig.call("set_as_window_menu", {{"rid", menu[0]}}), too_deep);
    EXPECT_FALSE(rig.window->menu_bar);
    EXPECT_EQ(rig.call("set_as_app_menu", {{"rid", menu[0]}}), too_deep);
    EXPECT_EQ(rig.call("popup", {{"rid", menu[0]}, {"kind", "Menu"}}), too_deep);
    EXPECT_TRUE(rig.window->popups.empty());

    // Built from the bottom up, the chain is refused where it passes the bound.
    Json below = rig.make("Submenu", {{"text", "b"}, {"items", {{{"text", "leaf"}}}}});
    std::string refused;
    // The limit of 100 only keeps the loop from running on. If nothing is refused by then,
    // `refused` stays empty and the comparison after the loop fails.
    for (int i = 0; i < 100 && refused.empty(); ++i) {
        auto text = rig.call(
            "new", {{"kind", "Submenu"},
                    {"options", {{"text", "b"}, {"items", {Json::array({below[0], "Submenu"})}}}},
                    {"handler", "__CHANNEL__:1"}});
        if (text.substr(0, 1) == "!") {
            refused = text;
            // The first submenu has one level below it, its leaf, and step i would make i + 2
            // levels. Step 62 reaches the 64 that are allowed, and step 63 would make 65.
            EXPECT_EQ(i, 63);
        } else {
            below = Json::parse(text);
        }
    }
    EXPECT_EQ(refused, too_deep);
    // So is an append that would take a container past it.
    auto deepest = rig.make("Submenu", {{"text", "d"}});
    // `below` is still the last submenu that was accepted, with 64 levels under it. Putting it
    // into an empty submenu would make 65.
    EXPECT_EQ(rig.call("append", {{"rid", deepest[0]},
                                  {"kind", "Submenu"},
                                  {"items", {Json::array({below[0], "Submenu"})}}}),
              too_deep);
}

// The same submenu twice at each of 28 levels: 2^28 items if shown, 28 submenus to search.
TEST(MenuGroup, ARepeatedSubmenuIsSearchedOnceAndRefusedWhenShown) {
    MenuRig rig;
    auto top = rig.make("Menu");
    Json at = top;
    std::string kind = "Menu";
    for (int i = 0; i < 28; ++i) {
        auto next = rig.make("Submenu", {{"text", "s"}});
        Json twice =
            Json::array({Json::array({next[0], "Submenu"}), Json::array({next[0], "Submenu"})});
        // Naming one submenu twice in a list is allowed. At this moment `next` is empty, so the
        // append adds two items to count, however large the whole becomes later.
        ASSERT_EQ(rig.call("append", {{"rid", at[0]}, {"kind", kind}, {"items", twice}}), "null");
        at = next;
        kind = "Submenu";
    }
    // An id that no item has forces the search through the whole structure. It finishes quickly
    // only because a submenu already visited is not entered again; following each appearance would
    // mean 268,435,456 visits at the lowest level alone.
    EXPECT_EQ(rig.call("get", {{"rid", top[0]}, {"kind", "Menu"}, {"id", "nobody"}}), "null");
    // The depth of 28 is within the 64 levels, so the refusal here is about the number of items
    // and not about nesting.
    EXPECT_EQ(rig.call("set_as_window_menu", {{"rid", top[0]}}),
              "!menu error: a menu may show at most 4096 items, a submenu counted each time it "
              "appears; this one shows more");

    // One flat menu: items past the bound are refused, those before stay.
    auto flat = rig.make("Menu");
    Json many = Json::array();
    for (int i = 0; i < 5000; ++i) {
        many.push_back({{"text", "x"}});
    }
    EXPECT_EQ(rig.call("append", {{"rid", flat[0]}, {"kind", "Menu"}, {"items", many}}),
              "!menu error: a menu may show at most 4096 items, a submenu counted each time it "
              "appears; this one shows more");
    // Items are added one at a time until one does not fit: of the 5000 the first 4096 stay and
    // the next is refused. Exactly 4096 is still within the bound, as showing the menu then
    // succeeds.
    EXPECT_EQ(rig.node(flat[0])->children().size(), 4096u);
    EXPECT_EQ(rig.call("set_as_window_menu", {{"rid", flat[0]}}), "null");
}

TEST(MenuGroup, IdsIconsAndAboutMembersAreBounded) {
    MenuRig rig;
    // The longest id that is accepted and the shortest that is not, one byte apart, so a bound
    // that is off by one shows on either side.
    const std::string longest(kMaxMenuIdBytes, 'i');
    const std::string too_long = longest + "i";
    EXPECT_EQ(rig.make("MenuItem", {{"id", longest}})[1], longest);
    EXPECT_EQ(rig.call("new", {{"kind", "MenuItem"},
                               {"options", {{"id", too_long}}},
                               {"handler", "__CHANNEL__:1"}}),
              std::string("!") + kIdTooLong);
    auto menu = rig.make("Menu");
    EXPECT_EQ(rig.call("append", {{"rid", menu[0]},
                                  {"kind", "Menu"},
                                  {"items", {{{"text", "x"}, {"id", too_long}}}}}),
              std::string("!") + kIdTooLong);
    // The id is refused before the item joins the menu, so the menu stays empty.
    EXPECT_TRUE(rig.node(menu[0])->children().empty());

    // Sends as many bytes as the dimensions call for, so a refusal can only come from the size of
    // a side. The product is widened to 64 bits before it is multiplied, so large sides would not
    // wrap in the loop's bound.
    auto icon = [&](uint32_t width, uint32_t height) {
        Json rgba = Json::array();
        for (uint64_t i = 0; i < uint64_t{width} * height * 4; ++i) {
            rgba.push_back(255);
        }
        return rig.call(
            "new",
            {{"kind", "Icon"},
             {"options",
              {{"text", "i"}, {"icon", {{"rgba", rgba}, {"width", width}, {"height", height}}}}},
             {"handler", "__CHANNEL__:1"}});
    };
    EXPECT_NE(icon(kMaxMenuIconSide, 1).substr(0, 1), "!");
    EXPECT_EQ(icon(kMaxMenuIconSide + 1, 1),
              "!menu error: an icon may be at most 1024x1024 pixels; this one is 1025x1");
    // The bound holds for each side, not for the area: 1x2100 is only 2100 pixels, far fewer than
    // 1024x1024, and is refused all the same.
    EXPECT_EQ(icon(1, 2100),
              "!menu error: an icon may be at most 1024x1024 pixels; this one is 1x2100");

    Json authors = Json::array();
    for (int i = 0; i < 500; ++i) {
        authors.push_back("author " + std::to_string(i));
    }
    // The comment text is 1,048,576 bytes long and there are 500 authors. Unlike an id or an icon
    // past its bound, these members are cut down to their limits and the item is still created.
    auto about =
        rig.make("Predefined", {{"item",
                                 {{"About",
                                   {{"name", "Veltrum"},
                                    {"comments", std::string(std::size_t{1024} * 1024, 'c')},
                                    {"authors", authors}}}}}});
    // The reference stays valid because the table keeps the item alive under its rid.
    const auto& metadata = *rig.node(about[0])->about();
    EXPECT_EQ(metadata.name, "Veltrum");
    EXPECT_EQ(metadata.comments->size(), platform::kMaxAboutFieldBytes);
    EXPECT_EQ(metadata.authors->size(), platform::kMaxAboutAuthors);
}

TEST(MenuGroup, RegistrationsGoWithTheirObjectAndTheirDocument) {
    MenuRig rig;
    // Set before the first item registers its handler, because the end of the document is
    // announced further down through this same emitter.
    auto events = std::make_shared<bridge::EventEmitter>(rig.app);
    rig.app->set_events(events);
    // Chooses an item and runs the posted work, so a message it causes has been evaluated in the
    // web view by the time this returns.
    auto choose = [&](const std::shared_ptr<platform::MenuNode>& item) {
        rig.window->popup_activation(item, "main");
        rig.rig.loop.run_posted();
    };
    // An item whose only hold is its rid: closing the rid ends it and its registration, so
    // another object with the same id but no handler of its own reaches nobody.
    auto gone = rig.make("MenuItem", {{"id", "shared"}}, "5");
    EXPECT_EQ(rig.call("plugin:resources|close", {{"rid", gone[0]}}), "null");
    auto menu =
        rig.make("Menu", {{"items",
                           {{{"text", "same id"}, {"id", "shared"}},
                            {{"text", "kept"}, {"id", "kept"}, {"handler", "__CHANNEL__:6"}}}}});
    EXPECT_EQ(rig.call("popup", {{"rid", menu[0]}, {"kind", "Menu"}}), "null");
    const auto children = rig.node(menu[0])->children();
    // This item has the id `shared` but came without a handler. Channel 5 would hear of it only if
    // the registration had outlived the closed item.
    choose(children[0]);
    choose(children[1]);
    EXPECT_EQ(rig.sent(), (std::vector<std::string>{"\"kept\""}));

    // The document that registered goes: nothing of it is reached any more.
    const auto scripts = rig.rig.web_view->evaluated_scripts.size();
    // The same item reached channel 6 a moment ago. Once the web view is forgotten, choosing it
    // again must leave the number of scripts as it was counted just before.
    events->forget_web_view("main");
    choose(children[1]);
    EXPECT_EQ(rig.rig.web_view->evaluated_scripts.size(), scripts);
}

TEST(MenuGroup, APopupTheWindowRefusesAnswersItsReason) {
    MenuRig rig;
    auto menu = rig.make("Menu", {{"items", {{{"text", "x"}}}}});
    // The fake window refuses with this text instead of opening. The text already starts with
    // `menu error: `, and the page gets it as it stands, without a second prefix.
    rig.window->popup_refusal = "menu error: a context menu opens only while its window is active";
    EXPECT_EQ(rig.call("popup", {{"rid", menu[0]}, {"kind", "Menu"}}),
              "!menu error: a context menu opens only while its window is active");
    EXPECT_TRUE(rig.window->popups.empty());
}

TEST(MenuAbout, TheTextHasOneLinePerMemberGiven) {
    platform::AboutMetadata about;
    // With no member set there is no line at all, not even an empty one with a label.
    EXPECT_EQ(platform::about_text(about), "");
    about.name = "Veltrum";
    about.version = "4.2.0";
    about.authors = std::vector<std::string>{"Ann", "Bo"};
    about.license = "MIT";
    about.website = "https://example.org";
    // Lines are joined with a newline and none follows the last. The authors share one line,
    // separated by commas, and members that were not set leave no gap.
    EXPECT_EQ(platform::about_text(about),
              "Name: Veltrum\nVersion: 4.2.0\nAuthors: Ann, Bo\nLicense: MIT\n"
              "Website: https://example.org");
}

TEST(MenuGroup, DefaultMenuHasTheFourSubmenus) {
    MenuRig rig;
    auto menu = rig.json("create_default", Json::object());
    auto node = rig.node(menu[0]);
    // An ASSERT, because the lines below index the four children directly.
    ASSERT_EQ(node->children().size(), 4u);
    EXPECT_EQ(node->children()[0]->text(), "File");
    EXPECT_EQ(node->children()[1]->children().size(), 7u);
    // These two submenus have fixed ids, not numbers from the counter, so they can be looked up by
    // name.
    EXPECT_EQ(node->children()[2]->id(), "__bridge_window_menu__");
    EXPECT_EQ(node->children()[3]->id(), "__bridge_help_menu__");
    const auto& about = node->children()[3]->children()[0];
    EXPECT_EQ(about->action(), platform::PredefinedAction::About);
    // Name and version are the ones MenuRig passed to make_menu_group(); the payload of
    // create_default is empty and supplies neither.
    EXPECT_EQ(about->about()->name, "Veltrum");
    EXPECT_EQ(about->about()->version, "4.2.0");
    EXPECT_EQ(about->text(), "&About");
}

}  // namespace
}  // namespace veltrum::commands
