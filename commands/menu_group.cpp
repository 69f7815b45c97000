/*
 * Serves the page's menu commands: they build trees of menu nodes, keep them under resource ids in
 * the calling web view's table, change them and show them in windows. Commands on an existing
 * object share one frame that finds it, reads further arguments and runs the work. Nodes described
 * by a payload come from a per-call builder, which queues handlers and remembers the first
 * failure; committing moves the handlers into a registry shared by the group. Choosing an item in
 * a shown menu leads back to that registry through the item's id.
 */
#include "commands/menu_group.h"

#include <bit>
#include <functional>
#include <type_traits>
#include <unordered_set>
#include <utility>
#include <variant>
#include <vector>

#include "bridge/events.h"
#include "commands/accelerator.h"
#include "commands/args.h"
#include "commands/image_group.h"
#include "commands/main_thread_call.h"
#include "commands/menu_payload.h"
#include "platform/platform.h"

namespace veltrum::commands {
namespace {

using bridge::CommandCall;
using bridge::Execution;
using platform::MenuKind;
using platform::MenuNode;
using platform::PredefinedAction;
using NodePtr = std::shared_ptr<MenuNode>;

// Atomic, so that callers running at once get different numbers. The first number handed out is
// 1000.
std::atomic<uint64_t> g_menu_counter{1000};

// The native icon names of the page API and the freedesktop icon (of the current icon theme)
// each one shows.
constexpr std::pair<std::string_view, std::string_view> kNativeIcons[] = {
    {"Add", "list-add"},
    {"Advanced", "preferences-other"},
    {"Bluetooth", "bluetooth"},
    {"Bookmarks", "user-bookmarks"},
    {"Caution", "dialog-warning"},
    {"ColorPanel", "preferences-color"},
    {"ColumnView", "view-column"},
    {"Computer", "computer"},
    {"EnterFullScreen", "view-fullscreen"},
    {"Everyone", "system-users"},
    {"ExitFullScreen", "view-restore"},
    {"FlowView", "view-grid"},
    {"Folder", "folder"},
    {"FolderBurnable", "folder-remote"},
    {"FolderSmart", "folder-saved-search"},
    {"FollowLinkFreestanding", "go-jump"},
    {"FontPanel", "preferences-desktop-font"},
    {"GoLeft", "go-previous"},
    {"GoRight", "go-next"},
    {"Home", "go-home"},
    {"IChatTheater", "video-display"},
    {"IconView", "view-app-grid"},
    {"Info", "dialog-information"},
    {"InvalidDataFreestanding", "dialog-error"},
    {"LeftFacingTriangle", "pan-start"},
    {"ListView", "view-list"},
    {"LockLocked", "changes-prevent"},
    {"LockUnlocked", "changes-allow"},
    {"MenuMixedState", "list-remove"},
    {"MenuOnState", "object-select"},
    {"MobileMe", "network-server"},
    {"MultipleDocuments", "edit-copy"},
    {"Network", "network-workgroup"},
    {"Path", "folder-open"},
    {"PreferencesGeneral", "preferences-system"},
    {"QuickLook", "edit-find"},
    {"RefreshFreestanding", "view-refresh"},
    {"Refresh", "view-refresh"},
    {"Remove", "list-remove"},
    {"RevealFreestanding", "system-search"},
    {"RightFacingTriangle", "pan-end"},
    {"Share", "emblem-shared"},
    {"Slideshow", "x-office-presentation"},
    {"SmartBadge", "emblem-default"},
    {"StatusAvailable", "user-available"},
    {"StatusNone", "user-offline"},
    {"StatusPartiallyAvailable", "user-away"},
    {"StatusUnavailable", "user-busy"},
    {"StopProgressFreestanding", "process-stop"},
    {"StopProgress", "process-stop"},
    {"TrashEmpty", "user-trash"},
    {"TrashFull", "user-trash-full"},
    {"User", "avatar-default"},
    {"UserAccounts", "system-users"},
    {"UserGroup", "system-users"},
    {"UserGuest", "avatar-default"},
};

// Shared by the commands of one group that need it. The registry has its own lock and
// watching_documents is atomic, but the last two fields have no protection of their own, so they
// may be touched only in work that runs on the main thread.
struct MenuState {
    MenuHandlers handlers;
    MenuProduct product;
    std::atomic<bool> watching_documents{false};
    std::shared_ptr<MenuNode> app_menu;  // main thread only
    bool watching_windows = false;       // main thread only
};

// Takes a number even when the page chose the id. If one item gets "1000" and the next brings its
// own id "open", the item after that gets "1002".
std::string new_id(const std::optional<std::string>& given) {
    uint64_t number = next_menu_number();
    return given ? *given : std::to_string(number);
}

// Whether a page-chosen id keeps to kMaxMenuIdBytes.
bool id_fits(const std::optional<std::string>& given) {
    return !given || given->size() <= kMaxMenuIdBytes;
}

// From the first registration on, a document that ends takes its registrations with it.
void watch_documents(const std::shared_ptr<MenuState>& state,
                     const std::shared_ptr<bridge::AppHandle>& app) {
    auto events = app ? app->events() : nullptr;
    // exchange answers the old value, so of several callers at once only one gets past this test
    // and subscribes. Without an emitter the flag is not touched, and a later registration tries
    // again.
    if (!events || state->watching_documents.exchange(true)) {
        return;
    }
    // The emitter keeps the callback, so it holds the state weakly and does nothing once the state
    // is gone.
    std::weak_ptr<MenuState> weak = state;
    events->watch_documents([weak](std::string_view web_view_label) {
        if (auto held = weak.lock()) {
            held->handlers.forget_web_view(web_view_label);
        }
    });
}

// Registers `sender` under the node's id for the calling document; the registration goes with
// the node.
void register_handler(const std::shared_ptr<MenuState>& state, bridge::CommandCall& call,
                      MenuNode& node, bridge::ChannelSender sender) {
    watch_documents(state, call.app);
    state->handlers.set(node.id(), std::move(sender), &node, call.site.web_view_label);
    std::weak_ptr<MenuState> weak = state;
    // The node passes itself as the owner, so when a newer node has taken over the same id, the
    // end of the older one leaves the newer registration in place. The state is held weakly here
    // too, since a node can outlive the group.
    node.set_gone_callback([weak](const MenuNode& gone) {
        if (auto held = weak.lock()) {
            held->handlers.forget_owner(gone.id(), &gone);
        }
    });
}

// The image of an icon, after testing its bytes against its size.
std::variant<platform::MenuImage, std::string> image_of(const std::string& bytes, uint32_t width,
                                                        uint32_t height) {
    // The tests go from the byte count to the size: 15 bytes fail the first one, 16 bytes for 2x3
    // fail the second (4 pixels against 6), and 16 bytes for 2x2 pass both.
    uint64_t count = bytes.size();
    if (count % 4 != 0) {
        return "The length of the `rgba` argument (" + std::to_string(count) +
               ") isn't divisible by 4, making it impossible to interpret as 32bpp RGBA pixels.";
    }
    // Widened before the multiplication, because two 32-bit sides can wrap: 65536x65536 is
    // 4294967296 here but would be 0 in 32 bits and would then match an empty image.
    uint64_t expected = uint64_t{width} * height;
    if (count / 4 != expected) {
        return "The specified dimensions (" + std::to_string(width) + "x" + std::to_string(height) +
               ") don't match the number of pixels supplied by the `rgba` argument (" +
               std::to_string(count / 4) + "). For those dimensions, the expected pixel count is " +
               std::to_string(expected) + ".";
    }
    // Either side alone can break the limit, however few pixels there are in total. The test
    // stands before the copy below, so the pixels of a refused icon are not duplicated.
    if (width > kMaxMenuIconSide || height > kMaxMenuIconSide) {
        return "menu error: an icon may be at most " + std::to_string(kMaxMenuIconSide) + "x" +
               std::to_string(kMaxMenuIconSide) + " pixels; this one is " + std::to_string(width) +
               "x" + std::to_string(height);
    }
    return platform::MenuImage{width, height, std::vector<uint8_t>(bytes.begin(), bytes.end())};
}

// Builds menu objects out of payloads for one call. Handlers are registered only when the
// caller commits, so a failed `new` leaves the registry as it was.
class Builder {
public:
    Builder(CommandCall& call, std::shared_ptr<ResourceTable> table,
            std::shared_ptr<MenuState> state)
        : m_call(call), m_table(std::move(table)), m_state(std::move(state)) {}

    // Answers the node, or null after recording the failure text.
    NodePtr build(const ItemPayload& item) {
        using Form = ItemPayload::Form;
        if (item.form == Form::Reference) {
            // A top-level menu can be a container but not a child, so a reference to one is
            // refused before any look-up.
            if (item.kind == MenuKind::Menu) {
                return fail(kUnexpectedKind);
            }
            // The child is the very node that the page already holds, not a copy: later changes
            // through its rid show up inside the new parent as well, and its handler stays as
            // registered.
            NodePtr node = lookup(item.rid, item.kind);
            return node ? node : fail(invalid_rid_text(item.rid));
        }
        if (item.form == Form::Predefined) {
            return predefined(*item.item, item.text);
        }
        // Maps the remaining forms to node kinds; references and predefined items have returned
        // above and never get here.
        static constexpr std::pair<Form, MenuKind> kinds[] = {{Form::Check, MenuKind::Check},
                                                              {Form::Icon, MenuKind::Icon},
                                                              {Form::Submenu, MenuKind::Submenu},
                                                              {Form::Plain, MenuKind::MenuItem}};
        MenuKind kind = MenuKind::MenuItem;
        for (const auto& [form, value] : kinds) {
            if (form == item.form) {
                kind = value;
            }
        }
        if (!id_fits(item.id)) {
            return fail(kIdTooLong);
        }
        auto node = std::make_shared<MenuNode>(kind, new_id(item.id));
        node->set_text(item.text.value_or(""));
        node->set_enabled(item.enabled.value_or(true));
        node->set_checked(item.checked.value_or(false));
        // Stops at the first step that fails. children calls build again for each item, so a
        // failure at any depth travels up as null through every level, while the text recorded
        // where it happened is kept.
        if (!accelerator(*node, item.accelerator) || !icon(*node, item.icon) ||
            !children(*node, item.items)) {
            return nullptr;
        }
        // The handlers of the children are queued before this one. If a submenu and one of its
        // items share an id, commit registers the submenu last and its handler replaces the
        // item's.
        if (item.handler && !handler(node, *item.handler)) {
            return nullptr;
        }
        return node;
    }

    // Serves nested payloads and `new` alike. The id is a generated number in both cases, and null
    // is answered only when the icon of the about data was refused.
    NodePtr predefined(const PredefinedArg& arg, const std::optional<std::string>& text) {
        auto node = std::make_shared<MenuNode>(MenuKind::Predefined, new_id(std::nullopt));
        std::optional<platform::AboutMetadata> about;
        if (arg.about) {
            const AboutArg& given = *arg.about;
            about.emplace();
            about->name = given.name;
            about->version = given.version;
            about->short_version = given.short_version;
            about->comments = given.comments;
            about->copyright = given.copyright;
            about->license = given.license;
            about->website = given.website;
            about->website_label = given.website_label;
            about->credits = given.credits;
            about->authors = given.authors;
            // The dialog lays out what it gets at once: keep each member short.
            platform::bound_about(*about);
            if (given.icon) {
                auto made = make_icon(*given.icon);
                if (auto* reason = std::get_if<std::string>(&made)) {
                    return fail(*reason);
                }
                // The about icon has to be pixels. A native name such as "Folder" makes a valid
                // menu icon, but one that holds a theme name, so it ends in the failure below.
                if (auto* image =
                        std::get_if<platform::MenuImage>(&std::get<platform::MenuIcon>(made))) {
                    about->icon = std::move(*image);
                } else {
                    return fail("expected RGBA image data, found a file path");
                }
            }
        }
        node->set_predefined(arg.action, std::move(about));
        // Text from the page wins, even when it is empty; the default of the action is used only
        // when no text was given.
        node->set_text(text.value_or(predefined_default_text(arg.action)));
        return node;
    }

    // Sets the node's accelerator, or removes it when there is no text.
    bool accelerator(MenuNode& node, const std::optional<std::string>& text) {
        // An absent text is a success, which suits both uses: a payload without an accelerator,
        // and set_accelerator called with null to remove the present one.
        if (!text) {
            node.set_accelerator(std::nullopt);
            return true;
        }
        auto parsed = parse_accelerator(*text);
        if (auto* reason = std::get_if<std::string>(&parsed)) {
            // fail answers a null node, which has no use here; what matters is the recorded text,
            // and false tells the caller to stop.
            fail("menu error: " + *reason);
            return false;
        }
        node.set_accelerator(std::get<platform::Accelerator>(std::move(parsed)));
        return true;
    }

    // Sets the node's icon, or removes it when there is none.
    bool icon(MenuNode& node, const std::optional<IconArg>& arg) {
        // As with the accelerator, no icon counts as success. `new` for an icon item therefore has
        // to test for the missing icon itself.
        if (!arg) {
            node.set_icon(std::nullopt);
            return true;
        }
        auto made = make_icon(*arg);
        if (auto* reason = std::get_if<std::string>(&made)) {
            fail(*reason);
            return false;
        }
        node.set_icon(std::get<platform::MenuIcon>(std::move(made)));
        return true;
    }

    // Fills a container made in this call. Nothing that exists yet can hold a node made now, so
    // no child can make a cycle here; the caller measures the finished container.
    bool children(MenuNode& node, const std::vector<ItemPayload>& items) {
        for (const auto& item : items) {
            NodePtr child = build(item);
            if (!child) {
                return false;
            }
            // Inserting at the present size appends, so the children keep the order of the
            // payload.
            node.insert_child(node.children().size(), std::move(child));
        }
        return true;
    }

    // A container may not hold itself, directly or through its submenus, and what it shows
    // with `child` added keeps to the bounds of platform/menu.h (measured on the container and
    // the child, so a deep chain or a repeated submenu is refused where it is built).
    bool may_hold(const MenuNode& container, const MenuNode& child) {
        // The limits are one lower than for a whole menu, because the container above the child
        // takes up one level and the child itself is one shown item.
        platform::MenuShape adding = platform::measure_menu(child, platform::kMaxMenuDepth - 1,
                                                            platform::kMaxShownMenuItems - 1);
        platform::MenuShape holding = platform::measure_menu(container);
        auto error = platform::menu_bounds_error(adding);
        if (!error) {
            // The child's own error comes first; the container is judged only when the child alone
            // is within its limits.
            error = platform::menu_bounds_error(holding);
        }
        // Each part can fit while the sum does not. The 1 stands for the child itself: a container
        // with 10 shown items that gets a submenu with 5 would show 10 + 1 + 5 = 16.
        if (!error && holding.items + 1 + adding.items > platform::kMaxShownMenuItems) {
            // The flag is set by hand because neither measurement found the excess on its own; the
            // error text is then made from the shape as usual.
            holding.too_many = true;
            error = platform::menu_bounds_error(holding);
        }
        if (error) {
            fail(*error);
            return false;
        }
        // The child holds at most the bounded number of items measured above, so this walk
        // is short.
        if (&container == &child || contains(child, container)) {
            fail("menu error: a menu cannot contain itself");
            return false;
        }
        return true;
    }

    // A finished container made in this call keeps to the bounds.
    bool fits(const MenuNode& node) {
        // children inserts without measuring, and a reference can bring in a submenu that is large
        // already, so the tree has to be measured as a whole once it is filled.
        if (auto error = platform::menu_bounds_error(platform::measure_menu(node))) {
            fail(*error);
            return false;
        }
        return true;
    }

    // Only queues the handler. Text that is no valid channel is a failure like any other, so it
    // stops the build before the registry is touched.
    bool handler(const NodePtr& node, const std::string& channel) {
        auto channel_id = bridge::parse_channel_text(channel);
        if (!channel_id) {
            fail(bridge::invalid_channel_value(channel));
            return false;
        }
        // The sender is built for the calling web view, so choices are reported to the page that
        // made the item. The queue holds the node as well, which keeps it alive until commit takes
        // its address.
        m_registrations.emplace_back(node,
                                     bridge::ChannelSender(m_call.app, m_call.site.web_view_label,
                                                           m_call.site.web_view, *channel_id));
        return true;
    }

    // Answers either the icon or the text of the failure and records nothing itself, so that each
    // caller decides how to pass the failure on.
    std::variant<platform::MenuIcon, std::string> make_icon(const IconArg& arg) {
        switch (arg.form) {
            case IconArg::Form::ImageId: {
                // The image has to be in the calling web view's own table. image_of copies the
                // pixels, so the icon no longer depends on the image resource once it is made.
                auto image = m_table->get<Image>(arg.rid);
                if (!image) {
                    return invalid_rid_text(arg.rid);
                }
                auto made = image_of(image->rgba(), image->width(), image->height());
                if (auto* reason = std::get_if<std::string>(&made)) {
                    return *reason;
                }
                return platform::MenuIcon(std::get<platform::MenuImage>(std::move(made)));
            }
            case IconArg::Form::Rgba: {
                auto made = image_of(arg.bytes, arg.width, arg.height);
                if (auto* reason = std::get_if<std::string>(&made)) {
                    return *reason;
                }
                return platform::MenuIcon(std::get<platform::MenuImage>(std::move(made)));
            }
            case IconArg::Form::Name:
                // Only names of the native table are accepted. Other text, such as
                // "icons/open.png", is treated as a file path and refused.
                if (auto name = native_icon_theme_name(arg.name)) {
                    return platform::MenuIcon(*name);
                }
                return std::string("expected RGBA image data, found a file path");
            case IconArg::Form::RawBytes:
                break;
        }
        return std::string("expected RGBA image data, found raw bytes");
    }

    // A rid that holds an object of another kind answers null just like an unknown rid, so the
    // kind named by the page has to be the real one.
    NodePtr lookup(ResourceId rid, MenuKind kind) const {
        auto held = m_table->get<MenuResource>(rid);
        return held && held->node()->kind() == kind ? held->node() : nullptr;
    }

    // Registers the handlers of everything built so far.
    void commit() {
        // The registry keeps one entry per id, so the order of the queue matters: of two nodes
        // with the same id, the one queued later ends up with the choices.
        for (auto& [node, sender] : m_registrations) {
            register_handler(m_state, m_call, *node, std::move(sender));
        }
        // add_items commits after each inserted item with the same builder. Without the clearing,
        // the next commit would register the earlier nodes again with senders that have been moved
        // from.
        m_registrations.clear();
    }

    bool failed() const { return m_error.has_value(); }
    // Needs a recorded failure, since m_error is read without a test. Callers come here only after
    // a builder step answered null or false, and those steps record a text first.
    void reject() { m_call.resolver.reject(*m_error); }

    // The first text is kept, so the page learns the original cause. The answer is null in every
    // case, which lets steps that make a node write `return fail(...)`.
    NodePtr fail(std::string text) {
        if (!m_error) {
            m_error = std::move(text);
        }
        return nullptr;
    }

private:
    // Whether `target` is `container` or sits anywhere below it. Iterative; each container is
    // looked into once.
    static bool contains(const MenuNode& container, const MenuNode& target) {
        std::vector<const MenuNode*> stack{&container};
        // The same submenu can sit in several places. Without this set, 20 levels that each hold
        // the next one twice would lead to over a million visits (2 to the power of 20); with it,
        // each container is opened once.
        std::unordered_set<const MenuNode*> seen{&container};
        while (!stack.empty()) {
            const MenuNode* node = stack.back();
            stack.pop_back();
            for (const auto& child : node->children()) {
                // Only children are compared, never the starting container; may_hold tests for
                // that case itself before it calls this. With B inside A, an attempt to add A to B
                // starts at A, meets B here and is refused.
                if (child.get() == &target) {
                    return true;
                }
                if (child->is_container() && seen.insert(child.get()).second) {
                    stack.push_back(child.get());
                }
            }
        }
        return false;
    }

    // A reference, so a builder must not outlive the command call that it works for.
    CommandCall& m_call;
    std::shared_ptr<ResourceTable> m_table;
    std::shared_ptr<MenuState> m_state;
    std::vector<std::pair<NodePtr, bridge::ChannelSender>> m_registrations;
    std::optional<std::string> m_error;
};

// The kinds a command takes, one bit per kind. A command of one kind only (`rid_only`) reads no
// `kind` argument.
struct Takes {
    unsigned kinds = 0;
    bool rid_only = false;
};

// The numeric value of the kind is the bit position: a kind of value 3 gives 8. The values have to
// stay below the width of unsigned for the shift to be defined.
constexpr unsigned kind_bit(MenuKind kind) {
    return 1u << static_cast<unsigned>(kind);
}

constexpr Takes takes(std::initializer_list<MenuKind> kinds) {
    Takes taken;
    for (MenuKind kind : kinds) {
        taken.kinds |= kind_bit(kind);
    }
    return taken;
}

// Sets exactly one bit, on which target_of relies when it works the kind back out of the mask.
constexpr Takes rid_of(MenuKind kind) {
    return {kind_bit(kind), true};
}

constexpr Takes kContainers = takes({MenuKind::Menu, MenuKind::Submenu});
constexpr Takes kItems = takes(
    {MenuKind::MenuItem, MenuKind::Predefined, MenuKind::Submenu, MenuKind::Check, MenuKind::Icon});
// Predefined items are left out here and in the next set: their text can be read and changed, but
// not their enabled state or accelerator.
constexpr Takes kEnableable =
    takes({MenuKind::MenuItem, MenuKind::Submenu, MenuKind::Check, MenuKind::Icon});
constexpr Takes kWithAccelerator = takes({MenuKind::MenuItem, MenuKind::Check, MenuKind::Icon});

// The calling web view's table, or null after the call was rejected.
std::shared_ptr<ResourceTable> table_of(CommandCall& call) {
    auto tables = tables_for(call);
    return tables ? tables->web_view(call.site.web_view_label) : nullptr;
}

// The object under `rid` if it is of `kind`; null after rejecting the call otherwise.
NodePtr node_of(CommandCall& call, const ResourceTable& table, ResourceId rid, MenuKind kind) {
    // The same test as in the builder's lookup, except that this one settles the call at once
    // instead of recording a text for later.
    auto held = table.get<MenuResource>(rid);
    if (!held || held->node()->kind() != kind) {
        call.resolver.reject(invalid_rid_text(rid));
        return nullptr;
    }
    return held->node();
}

// Adds `node` to the table under a new rid and answers its triple [rid, id, kind].
Json held_triple(ResourceTable& table, const NodePtr& node) {
    // Adds a resource on every call, even for a node that already has one. Two rids can thus share
    // a node, and a change made through one is seen through the other; the node lives on after its
    // parent drops it.
    ResourceId rid = table.add(std::make_shared<MenuResource>(node));
    return Json::array({rid, node->id(), menu_kind_text(node->kind())});
}

// Adds `menu` to the table under a new rid and answers [rid, id], or null for no menu.
Json held_pair(ResourceTable& table, const NodePtr& menu) {
    if (!menu) {
        return nullptr;
    }
    ResourceId rid = table.add(std::make_shared<MenuResource>(menu));
    return Json::array({rid, menu->id()});
}

// The object a command works on, and the table it was found in.
struct Target {
    std::shared_ptr<ResourceTable> table;
    NodePtr node;
};

// Reads `rid` (and `kind`), checks that the command takes the kind and looks the object up.
// Answers an empty target after rejecting the call.
Target target_of(CommandCall& call, Args& args, Takes taken) {
    auto rid = args.required<ResourceId>("rid");
    // Gives back the position of the lowest set bit, which is the kind itself when only one bit is
    // set: 8 gives 3. For a command of several kinds it is a mere starting value that the argument
    // replaces.
    auto kind = static_cast<MenuKind>(std::countr_zero(taken.kinds));
    if (!taken.rid_only) {
        kind = args.required_with<MenuKind>("kind", decode_menu_kind);
    }
    if (args.failed()) {
        args.reject(call);
        return {};
    }
    // Tests the kind that the page names; node_of then tests the object against it. Naming a
    // top-level menu for set_text fails here with kUnexpectedKind, while naming a check item as a
    // plain one passes here and fails there as an invalid rid.
    if ((taken.kinds & kind_bit(kind)) == 0) {
        call.resolver.reject(kUnexpectedKind);
        return {};
    }
    auto table = table_of(call);
    if (!table) {
        return {};
    }
    auto node = node_of(call, *table, rid, kind);
    return node ? Target{table, node} : Target{};
}

// The common frame of the commands on one object: finds the object, reads the command's other
// arguments with `read(args)` and hands both to `run`, which settles the call. A failed look-up
// or argument settles it here.
template <class Read, class Run>
void with_target(CommandCall& call, Takes taken, Read read, Run run) {
    Args args(call);
    auto target = target_of(call, args, taken);
    if (!target.node) {
        return;
    }
    // Runs after the look-up, so a bad rid is reported ahead of a bad later argument. target_of
    // answers a node only when the arguments read so far were good, so a failure seen below comes
    // from `read`.
    auto values = read(args);
    if (args.failed()) {
        return args.reject(call);
    }
    // Called before this function returns, so the commands may pass lambdas that capture their own
    // locals by reference.
    run(target, std::move(values));
}

// Gives with_target a value to pass on when a command has no further arguments, so that `run`
// takes two parameters in every case.
constexpr auto kNoArguments = [](Args&) { return std::monostate{}; };

// A command that answers a property of its object.
template <class Get>
bridge::Command reader(Takes taken, Get get) {
    // The getter and the set of kinds are copied into the command, which is used long after this
    // function has returned.
    return {Execution::Sync, [taken, get](CommandCall& call) {
                with_target(call, taken, kNoArguments, [&](const Target& target, std::monostate) {
                    call.resolver.resolve(Json(std::invoke(get, *target.node)));
                });
            }};
}

// A command that sets a property of its object to the argument `key`.
template <class T>
bridge::Command writer(Takes taken, const char* key, void (MenuNode::*set)(T)) {
    using Value = std::remove_cvref_t<T>;
    // The value type comes from the setter's parameter without const and reference, so a setter
    // taking `const std::string&` reads a std::string. Only the pointer `key` is captured: it has
    // to outlive the command, as the string literals passed in do.
    return {Execution::Sync, [taken, key, set](CommandCall& call) {
                with_target(
                    call, taken, [key](Args& args) { return args.required<Value>(key); },
                    [&](const Target& target, Value value) {
                        std::invoke(set, *target.node, std::move(value));
                        call.resolver.resolve(nullptr);
                    });
            }};
}

// What a choice does here: the close and quit items act through the application; every other
// item flips its check mark (Check items) and tells its handler.
platform::MenuActivation activation(std::shared_ptr<MenuState> state,
                                    std::weak_ptr<bridge::AppHandle> weak_app) {
    return [state = std::move(state), weak_app = std::move(weak_app)](
               const NodePtr& item, const std::string& window_label) {
        // Locked anew for each choice, since a menu can still be on show when the application
        // handle has gone. Check marks and handlers work without it.
        auto app = weak_app.lock();
        if (item->kind() == MenuKind::Predefined) {
            if (!app) {
                return;
            }
            if (item->action() == PredefinedAction::CloseWindow) {
                // The label is that of the window in which the choice was made, looked up at that
                // moment; a window that is missing or closing is left alone.
                if (auto window = app->window(window_label).lock(); window && window->alive()) {
                    window->close();
                }
            } else if (item->action() == PredefinedAction::Quit) {
                if (auto* platform = app->platform()) {
                    platform->loop().quit(0);
                }
            }
            // Whatever its action, a predefined item is finished here; handlers are sought for the
            // other kinds only.
            return;
        }
        if (item->kind() == MenuKind::Check) {
            // Flipped before the handler is told, so a page that asks for the state on receiving
            // the message gets the new one.
            item->set_checked(!item->checked());
        }
        // The look-up goes by id, not by node, and answers a copy of the sender, so sending
        // happens after the registry's lock is released.
        if (auto sender = state->handlers.find(item->id())) {
            sender->send(Json(item->id()));
        }
    };
}

enum class Place { End, Front, At };

void add_items(CommandCall& call, const std::shared_ptr<MenuState>& state, Place place) {
    auto read = [place](Args& args) {
        auto items = args.required_with<std::vector<ItemPayload>>("items", decode_item_payloads);
        uint64_t position = 0;
        // `position` is read, and required, for insert alone; the other two commands accept a call
        // without it.
        if (place == Place::At) {
            position = args.required<uint64_t>("position");
        }
        return std::pair(std::move(items), position);
    };
    with_target(call, kContainers, read, [&](const Target& target, auto request) {
        const auto& [items, position] = request;
        Builder builder(call, target.table, state);
        std::size_t index = 0;
        // Items are built, checked, inserted and registered one by one. If the third of three is
        // refused, the call is rejected but the first two stay in the container with their
        // handlers.
        for (const auto& item : items) {
            NodePtr child = builder.build(item);
            if (!child || !builder.may_hold(*target.node, *child)) {
                return builder.reject();
            }
            // Read afresh for each item, because the insertion before it made the container
            // longer.
            std::size_t size = target.node->children().size();
            std::size_t at = size;
            if (place == Place::Front) {
                // Counting up keeps the given order: prepending a and b to a container of x puts a
                // at 0 and b at 1, which gives a, b, x. Inserting each at 0 would turn them round.
                at = index;
            } else if (place == Place::At) {
                // Inserting a and b at 1 into x, y uses 1 and then 2, which gives x, a, b, y.
                // Position 9 in the same container is cut to 2 for a and to 3 for b, so both go to
                // the end.
                at = static_cast<std::size_t>(std::min<uint64_t>(position + index, size));
            }
            target.node->insert_child(at, std::move(child));
            // Comes after the insertion, so that handlers are registered only for items that have
            // become part of the container.
            builder.commit();
            ++index;
        }
        call.resolver.resolve(nullptr);
    });
}

void new_object(CommandCall& call, const std::shared_ptr<MenuState>& state) {
    Args args(call);
    auto kind = args.required_with<MenuKind>("kind", decode_menu_kind);
    // Missing options count as empty ones, so each field then falls back to its default or to the
    // kind's own test below.
    auto options =
        args.optional_with<NewOptions>("options", decode_new_options).value_or(NewOptions{});
    auto handler = args.channel("handler");
    if (args.failed()) {
        return args.reject(call);
    }
    // The builder's predefined step takes the item by reference, so an absent one has to be
    // stopped here, before options.item is dereferenced.
    if (kind == MenuKind::Predefined && !options.item) {
        return call.resolver.reject("a predefined menu item needs `item`");
    }
    // Needed because the builder takes a missing icon as a wish for none and would let it pass.
    if (kind == MenuKind::Icon && !options.icon) {
        return call.resolver.reject("an icon menu item needs `icon`");
    }
    auto table = table_of(call);
    if (!table) {
        return;
    }
    // build tests the ids of nested items; the object itself is made in this function and so needs
    // its own test.
    if (!id_fits(options.id)) {
        return call.resolver.reject(kIdTooLong);
    }
    Builder builder(call, table, state);
    NodePtr node;
    if (kind == MenuKind::Predefined) {
        node = builder.predefined(*options.item, options.text);
    } else {
        node = std::make_shared<MenuNode>(kind, new_id(options.id));
        if (kind != MenuKind::Menu) {
            node->set_text(options.text.value_or(""));
            node->set_enabled(options.enabled.value_or(true));
        }
        if (kind == MenuKind::Check) {
            node->set_checked(options.checked.value_or(false));
        }
        bool ok = true;
        if (kind == MenuKind::MenuItem || kind == MenuKind::Check || kind == MenuKind::Icon) {
            ok = builder.accelerator(*node, options.accelerator);
        }
        if (ok && kind == MenuKind::Icon) {
            ok = builder.icon(*node, options.icon);
        }
        // fits runs only after the children are all in place. A failure in either leaves `ok`
        // false, and the half-filled container is dropped below.
        if (ok && node->is_container() && options.items) {
            ok = builder.children(*node, *options.items) && builder.fits(*node);
        }
        if (!ok) {
            node = nullptr;
        }
    }
    if (!node) {
        return builder.reject();
    }
    // From here on nothing rejects the call. Nested handlers are registered first and the object's
    // own after them, so the object wins if one of its items has the same id. The rid is added
    // last, which means that a failed `new` leaves none behind.
    builder.commit();
    register_handler(state, call, *node, std::move(handler));
    call.resolver.resolve(held_pair(*table, node));
}

NodePtr predefined_node(PredefinedAction action) {
    auto node = std::make_shared<MenuNode>(MenuKind::Predefined, new_id(std::nullopt));
    node->set_predefined(action, std::nullopt);
    node->set_text(predefined_default_text(action));
    return node;
}

NodePtr submenu_node(const std::string& text, const std::optional<std::string>& id,
                     std::initializer_list<NodePtr> items) {
    auto node = std::make_shared<MenuNode>(MenuKind::Submenu, new_id(id));
    node->set_text(text);
    for (const auto& item : items) {
        node->insert_child(node->children().size(), item);
    }
    return node;
}

// Builds File, Edit, Window and Help from scratch on every call, so two calls share no nodes. No
// handlers are registered for any of them.
void create_default(CommandCall& call, const std::shared_ptr<MenuState>& state) {
    auto table = table_of(call);
    if (!table) {
        return;
    }
    auto menu = std::make_shared<MenuNode>(MenuKind::Menu, new_id(std::nullopt));
    auto about = std::make_shared<MenuNode>(MenuKind::Predefined, new_id(std::nullopt));
    platform::AboutMetadata metadata;
    metadata.name = state->product.name;
    metadata.version = state->product.version;
    about->set_predefined(PredefinedAction::About, std::move(metadata));
    about->set_text(predefined_default_text(PredefinedAction::About));
    // File and Edit get generated ids, while Window and Help carry fixed ones, so a page can ask
    // for those two by a known id.
    const NodePtr submenus[] = {
        submenu_node("File", std::nullopt,
                     {predefined_node(PredefinedAction::CloseWindow),
                      predefined_node(PredefinedAction::Quit)}),
        submenu_node(
            "Edit", std::nullopt,
            {predefined_node(PredefinedAction::Undo), predefined_node(PredefinedAction::Redo),
             predefined_node(PredefinedAction::Separator), predefined_node(PredefinedAction::Cut),
             predefined_node(PredefinedAction::Copy), predefined_node(PredefinedAction::Paste),
             predefined_node(PredefinedAction::SelectAll)}),
        submenu_node("Window", "__bridge_window_menu__",
                     {predefined_node(PredefinedAction::Minimize),
                      predefined_node(PredefinedAction::Maximize),
                      predefined_node(PredefinedAction::CloseWindow)}),
        submenu_node("Help", "__bridge_help_menu__", {about}),
    };
    for (const auto& submenu : submenus) {
        menu->insert_child(menu->children().size(), submenu);
    }
    call.resolver.resolve(held_pair(*table, menu));
}

void remove(CommandCall& call) {
    auto read = [](Args& args) {
        return args.required_with<ItemPayload>("item", decode_item_reference);
    };
    with_target(call, kContainers, read, [&call](const Target& target, const ItemPayload& item) {
        if (item.kind == MenuKind::Menu) {
            return call.resolver.reject(kUnexpectedKind);
        }
        auto child = node_of(call, *target.table, item.rid, item.kind);
        if (!child) {
            return;
        }
        // The resource keeps its own hold on the node, so a removed item is still usable under its
        // rid and can be added again.
        if (!target.node->remove_child(*child)) {
            return call.resolver.reject(kNotAChild);
        }
        call.resolver.resolve(nullptr);
    });
}

void remove_at(CommandCall& call) {
    auto read = [](Args& args) { return args.required<uint64_t>("position"); };
    with_target(call, kContainers, read, [&call](const Target& target, uint64_t position) {
        // A position past the end resolves with null rather than rejecting, and keeps the removal
        // in range: with 3 children, 2 takes out the last and 3 answers null.
        if (position >= target.node->children().size()) {
            return call.resolver.resolve(nullptr);
        }
        auto child = target.node->remove_child_at(static_cast<std::size_t>(position));
        // The page may never have had a rid for this child, so it gets a new one, which also keeps
        // the node alive now that the container has let go of it.
        call.resolver.resolve(held_triple(*target.table, child));
    });
}

void items(CommandCall& call) {
    with_target(call, kContainers, kNoArguments, [&call](const Target& target, std::monostate) {
        // Starts as an array, so that an empty container answers [] and not null.
        Json answer = Json::array();
        for (const auto& child : target.node->children()) {
            answer.push_back(held_triple(*target.table, child));
        }
        call.resolver.resolve(answer);
    });
}

void get(CommandCall& call) {
    auto read = [](Args& args) { return args.required<std::string>("id"); };
    with_target(call, kContainers, read, [&call](const Target& target, const std::string& id) {
        auto found = target.node->find(id);
        // An unknown id is no failure: it resolves with null. Json is spelled out so that both
        // arms have the same type.
        call.resolver.resolve(found ? held_triple(*target.table, found) : Json(nullptr));
    });
}

// The window a label names, or the calling window when there is no label. Main thread only.
std::shared_ptr<platform::Window> window_for(CommandCall& call,
                                             const std::optional<std::string>& label) {
    // call.app is used without a test, because answer_from_main_thread runs this work only when
    // there is an application handle.
    auto window = label ? call.app->window(*label).lock() : call.site.window.lock();
    return window && window->alive() ? window : nullptr;
}

void popup(CommandCall& call, const std::shared_ptr<MenuState>& state) {
    auto read = [](Args& args) {
        auto label = args.optional<std::string>("window");
        auto at = args.optional_with<platform::MenuPosition>("at", decode_menu_position);
        return std::pair(std::move(label), at);
    };
    with_target(call, kContainers, read, [&](const Target& target, const auto& where) {
        answer_from_main_thread(call, [&]() -> Reply {
            auto window = window_for(call, where.first);
            if (!window) {
                // A window that is missing or gone resolves with null; rejection is kept for a
                // menu beyond the bounds or one that the window refuses.
                return Json(nullptr);
            }
            // Measured again although every insertion was checked: adding to a submenu measures
            // that submenu and the new child, not the menus above it, so a menu can have outgrown
            // the bounds since it was built.
            if (auto error = platform::menu_bounds_error(platform::measure_menu(*target.node))) {
                return Failure{*error};
            }
            if (auto refused =
                    window->popup_menu(target.node, where.second, activation(state, call.app))) {
                return Failure{*refused};
            }
            return Json(nullptr);
        });
    });
}

void set_as_window_menu(CommandCall& call, const std::shared_ptr<MenuState>& state) {
    auto read = [](Args& args) { return args.optional<std::string>("window"); };
    with_target(call, rid_of(MenuKind::Menu), read,
                [&](const Target& target, const std::optional<std::string>& label) {
                    answer_from_main_thread(call, [&]() -> Reply {
                        auto window = window_for(call, label);
                        if (!window) {
                            return Json(nullptr);
                        }
                        if (auto error =
                                platform::menu_bounds_error(platform::measure_menu(*target.node))) {
                            return Failure{*error};
                        }
                        // Taken before set_menu replaces it, as the page is answered with the
                        // former menu under a new rid, or with null if the window had none.
                        NodePtr before = window->menu();
                        window->set_menu(target.node, activation(state, call.app));
                        return held_pair(*target.table, before);
                    });
                });
}

// Gives a window the application menu when it shows no menu or the one that the application
// menu replaces (`previous`). Main thread only.
void offer_app_menu(const std::shared_ptr<MenuState>& state, platform::Window& window,
                    const NodePtr& previous, std::weak_ptr<bridge::AppHandle> app) {
    NodePtr shown = window.menu();
    // A window with a menu of its own keeps it. The first time, `previous` is null and only
    // windows without a menu are served; later, windows still showing the old application menu
    // change over too.
    if (state->app_menu && window.alive() && (!shown || shown == previous)) {
        window.set_menu(state->app_menu, activation(state, std::move(app)));
    }
}

// Windows created after an application menu was set get it too: from the first
// set_as_app_menu on, the group listens for new windows. Main thread only.
void watch_new_windows(const std::shared_ptr<MenuState>& state,
                       const std::shared_ptr<bridge::AppHandle>& app) {
    auto events = app->events();
    // Returning before the flag is set means that a call without an emitter does not use up the
    // one subscription; the next set_as_app_menu tries again.
    if (state->watching_windows || !events) {
        return;
    }
    state->watching_windows = true;
    // The listener stays with the emitter, so it holds both the state and the application weakly
    // and does not prolong their lives.
    std::weak_ptr<MenuState> weak_state = state;
    std::weak_ptr<bridge::AppHandle> weak_app = app;
    auto created = [weak_state, weak_app](const bridge::NativeEvent& event) {
        // end() stands for "no label" in both cases, a payload that is not an object and an object
        // without the key, so a single comparison below covers them.
        auto label = event.payload.is_object() ? event.payload.find("label") : event.payload.end();
        auto handle = weak_app.lock();
        if (!handle || label == event.payload.end() || !label->is_string()) {
            return;
        }
        // The windows and app_menu belong to the main thread, so only the label is copied out of
        // the event and the rest is posted. Both pointers are locked again inside, since either
        // may have gone by the time the work runs.
        handle->run_on_main_thread([weak_state, weak_app, label = label->get<std::string>()] {
            auto held_state = weak_state.lock();
            auto held_app = weak_app.lock();
            if (!held_state || !held_app) {
                return;
            }
            if (auto window = held_app->window(label).lock()) {
                // With null as the previous menu, a new window is served only if it shows none.
                // The menu is read when this work runs, so the window gets the latest one set.
                offer_app_menu(held_state, *window, nullptr, weak_app);
            }
        });
    };
    events->listen_native(std::string(bridge::builtin_event::kWindowCreated),
                          bridge::EventTarget::any(), std::move(created));
}

void set_as_app_menu(CommandCall& call, const std::shared_ptr<MenuState>& state) {
    with_target(call, rid_of(MenuKind::Menu), kNoArguments,
                [&](const Target& target, std::monostate) {
                    answer_from_main_thread(call, [&]() -> Reply {
                        // Tested before anything changes, so a refused menu leaves the present
                        // application menu and all windows as they were.
                        if (auto error =
                                platform::menu_bounds_error(platform::measure_menu(*target.node))) {
                            return Failure{*error};
                        }
                        watch_new_windows(state, call.app);
                        // Exchanged before the loop, because offer_app_menu reads the new menu
                        // from the state, while `before` tells it which windows still show the old
                        // one.
                        NodePtr before = std::exchange(state->app_menu, target.node);
                        for (const auto& label : call.app->window_labels()) {
                            if (auto window = call.app->window(label).lock()) {
                                offer_app_menu(state, *window, before, call.app);
                            }
                        }
                        return held_pair(*target.table, before);
                    });
                });
}

// A command that sets, or with null removes, a property whose value the builder checks.
template <class Read, class Set>
bridge::Command checked_writer(const std::shared_ptr<MenuState>& state, Takes taken, Read read,
                               Set set) {
    return {Execution::Sync, [state, taken, read, set](CommandCall& call) {
                with_target(call, taken, read, [&](const Target& target, const auto& value) {
                    // Used for its checks and its failure text only. These setters queue no
                    // handlers, so there is nothing to commit.
                    Builder builder(call, target.table, state);
                    // `set` is a member function of the builder, so invoke calls it on `builder`
                    // with the node and the value, which is empty when the property is to be
                    // removed.
                    if (!std::invoke(set, builder, *target.node, value)) {
                        return builder.reject();
                    }
                    call.resolver.resolve(nullptr);
                });
            }};
}

}  // namespace

void MenuHandlers::set(const std::string& id, bridge::ChannelSender sender,
                       const platform::MenuNode* owner, std::string web_view_label) {
    std::lock_guard lock(m_mutex);
    // An id that is already taken gets the new sender, owner and label in one step, so the
    // registry has a single entry per id and the latest registration counts.
    m_handlers.insert_or_assign(id, Entry{std::move(sender), owner, std::move(web_view_label)});
}

std::optional<bridge::ChannelSender> MenuHandlers::find(const std::string& id) const {
    std::lock_guard lock(m_mutex);
    auto found = m_handlers.find(id);
    if (found == m_handlers.end()) {
        return std::nullopt;
    }
    return found->second.sender;
}

void MenuHandlers::forget_owner(const std::string& id, const platform::MenuNode* owner) {
    std::lock_guard lock(m_mutex);
    auto found = m_handlers.find(id);
    // If nodes A and B both registered as "open", the entry names B. When A goes, the owners
    // differ and B's handler stays; when B goes, the entry is erased. The pointer is compared but
    // never followed, so it may belong to a node that is being destroyed.
    if (found != m_handlers.end() && found->second.owner == owner) {
        m_handlers.erase(found);
    }
}

void MenuHandlers::forget_web_view(std::string_view web_view_label) {
    std::lock_guard lock(m_mutex);
    // The registry is keyed by item id and a document can own many entries, so all of them are
    // looked through.
    std::erase_if(m_handlers,
                  [&](const auto& entry) { return entry.second.web_view_label == web_view_label; });
}

std::size_t MenuHandlers::size() const {
    std::lock_guard lock(m_mutex);
    return m_handlers.size();
}

uint64_t next_menu_number() {
    return g_menu_counter.fetch_add(1);
}

std::optional<std::string> native_icon_theme_name(std::string_view name) {
    for (const auto& [native, theme] : kNativeIcons) {
        // Upper and lower case matter: "Folder" is found, "folder" is not.
        if (native == name) {
            return std::string(theme);
        }
    }
    return std::nullopt;
}

bridge::CommandGroup make_menu_group(MenuProduct product) {
    // One state per group, kept alive by the commands that capture it.
    auto state = std::make_shared<MenuState>();
    state->product = std::move(product);
    auto with_state = [state](void (*run)(CommandCall&, const std::shared_ptr<MenuState>&)) {
        return [state, run](CommandCall& call) { run(call, state); };
    };
    std::map<std::string, bridge::Command, std::less<>> commands;
    commands["new"] = {Execution::Sync, with_state(new_object)};
    commands["create_default"] = {Execution::Sync, with_state(create_default)};
    auto adding = [state](Place place) {
        return bridge::Command{
            Execution::Sync, [state, place](CommandCall& call) { add_items(call, state, place); }};
    };
    commands["append"] = adding(Place::End);
    commands["prepend"] = adding(Place::Front);
    commands["insert"] = adding(Place::At);
    commands["remove"] = {Execution::Sync, remove};
    commands["remove_at"] = {Execution::Sync, remove_at};
    commands["items"] = {Execution::Sync, items};
    commands["get"] = {Execution::Sync, get};
    // These three wait for an answer from the main thread and are the ones marked Async; the
    // others do their work on the nodes right where they are called.
    commands["popup"] = {Execution::Async, with_state(popup)};
    commands["set_as_app_menu"] = {Execution::Async, with_state(set_as_app_menu)};
    commands["set_as_window_menu"] = {Execution::Async, with_state(set_as_window_menu)};
    commands["text"] = reader(kItems, &MenuNode::text);
    commands["set_text"] = writer(kItems, "text", &MenuNode::set_text);
    commands["is_enabled"] = reader(kEnableable, &MenuNode::enabled);
    commands["set_enabled"] = writer(kEnableable, "enabled", &MenuNode::set_enabled);
    commands["set_accelerator"] = checked_writer(
        state, kWithAccelerator,
        [](Args& args) { return args.optional<std::string>("accelerator"); },
        &Builder::accelerator);
    commands["is_checked"] = reader(rid_of(MenuKind::Check), &MenuNode::checked);
    commands["set_checked"] = writer(rid_of(MenuKind::Check), "checked", &MenuNode::set_checked);
    commands["set_icon"] = checked_writer(
        state, rid_of(MenuKind::Icon),
        [](Args& args) { return args.optional_with<IconArg>("icon", decode_icon); },
        &Builder::icon);
    // Answers null without reading any argument, so both commands succeed even with a rid that
    // does not exist.
    auto nothing = [](CommandCall& call) { call.resolver.resolve(nullptr); };
    commands["set_as_windows_menu_for_nsapp"] = {Execution::Sync, nothing};
    commands["set_as_help_menu_for_nsapp"] = {Execution::Sync, nothing};
    return bridge::CommandGroup("menu", std::move(commands));
}

}  // namespace veltrum::commands
