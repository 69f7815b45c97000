/*
 * Exercises the menu tree's search, measurement and teardown on shapes that would defeat a plain
 * recursive walk, and the shortening of the about texts. Menus are built from shared MenuNode
 * pointers, so one node can be shown in several places. measure_menu yields a shape with a depth,
 * an item count and flags for passing the bounds, and menu_bounds_error turns that shape into the
 * refusal text, or nothing.
 */
#include "platform/menu.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace veltrum::platform {
namespace {

std::shared_ptr<MenuNode> submenu(const std::string& id) {
    return std::make_shared<MenuNode>(MenuKind::Submenu, id);
}

// A chain of `depth` submenus below `top`, the last holding an item "bottom"; answers the top.
std::shared_ptr<MenuNode> chain(std::size_t depth) {
    // top keeps the whole chain alive while at moves down it, since each parent holds its child.
    // With depth 0 the item lands directly in the menu.
    auto top = std::make_shared<MenuNode>(MenuKind::Menu, "menu");
    auto at = top;
    for (std::size_t i = 0; i < depth; ++i) {
        auto next = submenu("s" + std::to_string(i));
        at->insert_child(0, next);
        at = next;
    }
    at->insert_child(0, std::make_shared<MenuNode>(MenuKind::MenuItem, "bottom"));
    return top;
}

TEST(MenuWalks, AChainFarDeeperThanAnyMenuIsSearchedMeasuredAndFreedWithoutRecursion) {
    auto top = chain(200000);
    auto found = top->find("bottom");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->kind(), MenuKind::MenuItem);
    EXPECT_FALSE(top->find("nobody"));
    MenuShape shape = measure_menu(*top);
    EXPECT_TRUE(shape.too_deep);
    EXPECT_EQ(menu_bounds_error(shape),
              "menu error: a menu may nest at most 64 levels of items; this one nests deeper");
    // Freed here: a recursive teardown would overflow the stack.
    top.reset();
}

TEST(MenuWalks, DepthIsCountedInLevelsOfItems) {
    // 63 submenus and the item at the bottom: 64 levels.
    EXPECT_EQ(measure_menu(*chain(63)).depth, 64u);
    EXPECT_FALSE(menu_bounds_error(measure_menu(*chain(63))));
    EXPECT_TRUE(measure_menu(*chain(64)).too_deep);
}

TEST(MenuWalks, ARepeatedSubmenuCountsEveryTimeItIsShownButIsSearchedOnce) {
    // Each level holds the next one twice: 2^40 items would be shown.
    auto top = std::make_shared<MenuNode>(MenuKind::Menu, "menu");
    // Only 41 distinct nodes lie below the top, the 40 submenus and the leaf, so a search that
    // visits a node once ends quickly, while one that followed every showing would reach the leaf
    // 2^40 times.
    auto at = top;
    for (int i = 0; i < 40; ++i) {
        auto next = submenu("s" + std::to_string(i));
        at->insert_child(0, next);
        at->insert_child(0, next);
        at = next;
    }
    at->insert_child(0, std::make_shared<MenuNode>(MenuKind::MenuItem, "leaf"));
    EXPECT_FALSE(top->find("nobody"));
    EXPECT_TRUE(top->find("leaf"));
    MenuShape shape = measure_menu(*top);
    EXPECT_TRUE(shape.too_many);
    EXPECT_EQ(menu_bounds_error(shape),
              "menu error: a menu may show at most 4096 items, a submenu counted each time it "
              "appears; this one shows more");

    // Ten levels of two: 2 + 4 + ... + 1024 submenus and 1024 leaves, eleven levels of items.
    auto small = std::make_shared<MenuNode>(MenuKind::Menu, "small");
    // Built from the bottom up: t holds the leaf, nine submenus are stacked above it, and the menu
    // shows the topmost twice. That gives 2046 showings of submenus and 1024 of the leaf, 3070 in
    // all, still within 4096.
    auto shared = submenu("t");
    shared->insert_child(0, std::make_shared<MenuNode>(MenuKind::MenuItem, "leaf"));
    for (int i = 0; i < 9; ++i) {
        auto above = submenu("u" + std::to_string(i));
        above->insert_child(0, shared);
        above->insert_child(0, shared);
        shared = above;
    }
    small->insert_child(0, shared);
    small->insert_child(0, shared);
    MenuShape counted = measure_menu(*small);
    EXPECT_FALSE(counted.too_many);
    EXPECT_EQ(counted.items, 3070u);
    EXPECT_EQ(counted.depth, 11u);
}

TEST(MenuWalks, AFlatMenuPastTheBoundIsRefusedWithoutCountingEveryItem) {
    auto menu = std::make_shared<MenuNode>(MenuKind::Menu, "menu");
    auto item = std::make_shared<MenuNode>(MenuKind::MenuItem, "same");
    for (int i = 0; i < 4096; ++i) {
        menu->insert_child(menu->children().size(), item);
    }
    EXPECT_FALSE(measure_menu(*menu).too_many);
    // The shared node is counted at each showing, so this insertion makes 4097, one past the
    // bound.
    menu->insert_child(0, item);
    EXPECT_TRUE(measure_menu(*menu).too_many);
}

TEST(MenuAbout, MembersAreCutAtCharacterBoundariesAndAuthorsBounded) {
    EXPECT_EQ(shorten_utf8("short", 10), "short");
    // "ø" is two bytes: a cut inside it backs up to the character before.
    EXPECT_EQ(shorten_utf8("a\u00f8bcdef", 5), "a\u2026");
    // The ellipsis takes three of the five bytes, which leaves two for the text.
    EXPECT_EQ(shorten_utf8("abcdef", 5), "ab\u2026");

    AboutMetadata about;
    about.comments = std::string(std::size_t{20} * 1024 * 1024, 'x');
    about.name = "Veltrum";
    about.authors = std::vector<std::string>(1000, std::string(1000, 'a'));
    bound_about(about);
    // The comments are plain ASCII, so the cut splits no character and the text with its ellipsis
    // fills the bound exactly.
    EXPECT_EQ(about.comments->size(), kMaxAboutFieldBytes);
    EXPECT_EQ(about.comments->substr(about.comments->size() - 3), "\u2026");
    EXPECT_EQ(about.name, "Veltrum");
    ASSERT_EQ(about.authors->size(), kMaxAboutAuthors);
    EXPECT_EQ(about.authors->back(), "\u2026");
    std::size_t total = 0;
    for (const auto& author : *about.authors) {
        total += author.size();
    }
    // The bound covers the authors together, not one by one; uncut they hold 1,000,000 bytes.
    EXPECT_LE(total, kMaxAboutFieldBytes);
    EXPECT_LE(about_text(about).size(), 3 * kMaxAboutFieldBytes);
}

}  // namespace
}  // namespace veltrum::platform
