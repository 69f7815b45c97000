#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <vector>

#include "app/fatal.h"
#include "commands/resource_table.h"
#include "fake/fake_platform.h"

namespace veltrum::commands {
namespace {

// Hands out the ids it was given, in order, and counts the draws.
struct ScriptedSource {
    std::shared_ptr<std::deque<ResourceId>> ids = std::make_shared<std::deque<ResourceId>>();
    std::shared_ptr<int> draws = std::make_shared<int>(0);

    RidSource source() const {
        return [ids = ids, draws = draws]() {
            ++*draws;
            ResourceId rid = ids->front();
            ids->pop_front();
            return rid;
        };
    }
};

// Two kinds, and an object that reports its release.
struct Picture : Resource {
    explicit Picture(std::shared_ptr<int> released = nullptr) : m_released(std::move(released)) {}
    ~Picture() override {
        if (m_released) {
            ++*m_released;
        }
    }
    std::shared_ptr<int> m_released;
};
struct Menu : Resource {};

TEST(ResourceTable, DrawsAgainWhileTheIdIsHeldAndReusesItOnceFreed) {
    ScriptedSource random;
    *random.ids = {7, 7, 7, 9, 7};
    ResourceTable table(random.source());
    EXPECT_EQ(table.add(std::make_shared<Picture>()), 7u);
    EXPECT_EQ(table.add(std::make_shared<Picture>()), 9u);  // 7 twice more, then 9
    EXPECT_EQ(*random.draws, 4);
    ASSERT_TRUE(table.close(7));
    EXPECT_EQ(table.add(std::make_shared<Picture>()), 7u);  // free again, so usable
    EXPECT_EQ(table.size(), 2u);
}

TEST(ResourceTable, FindsAnEntryOnlyAsItsOwnKind) {
    ScriptedSource random;
    *random.ids = {1, 2};
    ResourceTable table(random.source());
    auto picture = std::make_shared<Picture>();
    table.add(picture);
    table.add(std::make_shared<Menu>());
    EXPECT_EQ(table.get<Picture>(1), picture);
    EXPECT_EQ(table.get<Menu>(1), nullptr);
    EXPECT_NE(table.get<Menu>(2), nullptr);
    EXPECT_EQ(table.get<Picture>(2), nullptr);
    EXPECT_EQ(table.get<Picture>(3), nullptr);
    EXPECT_NE(table.get<Resource>(2), nullptr);
}

TEST(ResourceTable, ClosingAnIdDropsOnlyThatHold) {
    ScriptedSource random;
    *random.ids = {1, 2, 3};
    auto released = std::make_shared<int>(0);
    auto tables = std::make_unique<ResourceTables>(random.source());
    auto web_view = tables->web_view("main");

    // One object behind two ids of one table and one of the application's, and held by a
    // "parent" outside the tables.
    auto picture = std::make_shared<Picture>(released);
    web_view->add(picture);
    web_view->add(picture);
    tables->application().add(picture);
    std::weak_ptr<Picture> watch = picture;
    std::shared_ptr<Resource> parent_hold = picture;
    picture.reset();

    EXPECT_TRUE(web_view->close(1));
    EXPECT_FALSE(web_view->close(1));
    EXPECT_TRUE(web_view->close(2));
    EXPECT_TRUE(tables->application().close(3));
    EXPECT_EQ(*released, 0);  // the parent still holds it
    EXPECT_FALSE(watch.expired());
    parent_hold.reset();
    EXPECT_EQ(*released, 1);
}

TEST(ResourceTables, CloseSearchesWebViewThenWindowThenApplication) {
    ScriptedSource random;
    // The same id in all three tables: each close takes the first table that still has it.
    *random.ids = {5, 5, 5, 6};
    ResourceTables tables(random.source());
    auto in_web_view = std::make_shared<Picture>();
    auto in_window = std::make_shared<Picture>();
    auto in_application = std::make_shared<Picture>();
    tables.web_view("main")->add(in_web_view);
    tables.window("main")->add(in_window);
    tables.application().add(in_application);
    tables.web_view("other")->add(std::make_shared<Picture>());  // 6, another web view's

    std::weak_ptr<Picture> web_view_watch = in_web_view, window_watch = in_window,
                           application_watch = in_application;
    in_web_view.reset();
    in_window.reset();
    in_application.reset();

    ASSERT_TRUE(tables.close("main", "main", 5));
    EXPECT_TRUE(web_view_watch.expired());
    EXPECT_FALSE(window_watch.expired());
    ASSERT_TRUE(tables.close("main", "main", 5));
    EXPECT_TRUE(window_watch.expired());
    EXPECT_FALSE(application_watch.expired());
    ASSERT_TRUE(tables.close("main", "main", 5));
    EXPECT_TRUE(application_watch.expired());
    EXPECT_FALSE(tables.close("main", "main", 5));

    // Another web view's entry is out of reach, also through an unknown caller's labels.
    EXPECT_FALSE(tables.close("main", "main", 6));
    EXPECT_FALSE(tables.close("nobody", "nowhere", 6));
    EXPECT_TRUE(tables.close("other", "main", 6));
}

TEST(ResourceTables, AWebViewsTableIsReleasedWithTheWebView) {
    ScriptedSource random;
    *random.ids = {1, 2, 3};
    auto released = std::make_shared<int>(0);
    ResourceTables tables(random.source());
    tables.web_view("main")->add(std::make_shared<Picture>(released));
    tables.window("main")->add(std::make_shared<Picture>(released));

    // A command that is still running holds the table; the objects go regardless.
    auto in_use = tables.web_view("main");
    tables.release_web_view("main");
    EXPECT_EQ(*released, 1);
    EXPECT_EQ(in_use->size(), 0u);
    // A web view made again under the label starts with an empty table.
    EXPECT_EQ(tables.web_view("main")->size(), 0u);
    EXPECT_EQ(tables.window("main")->size(), 1u);
    tables.release_window("main");
    EXPECT_EQ(*released, 2);
}

TEST(ResourceTables, AReleasedObjectMayUseTheTablesInItsDestructor) {
    // A menu that lets go of its items touches tables while it is being released; no table
    // lock may be held at that moment.
    struct Reentrant : Resource {
        ResourceTables* tables = nullptr;
        ~Reentrant() override { tables->application().add(std::make_shared<Menu>()); }
    };
    ScriptedSource random;
    *random.ids = {1, 2, 3, 4};
    ResourceTables tables(random.source());
    auto object = std::make_shared<Reentrant>();
    object->tables = &tables;
    tables.web_view("main")->add(object);
    tables.web_view("main")->add(std::make_shared<Reentrant>(*object));
    object.reset();
    EXPECT_TRUE(tables.close("main", "main", 1));
    tables.release_web_view("main");
    EXPECT_EQ(tables.application().size(), 2u);
}

TEST(ResourceTables, IdsComeFromTheSystemRandomSourceInNativeOrder) {
    fake::FakeSystem system;  // its bytes count up from 0
    auto source = system_rid_source(system, [](std::string_view) { std::abort(); });
    ResourceId expected;
    const unsigned char bytes[] = {0, 1, 2, 3};
    std::memcpy(&expected, bytes, sizeof expected);
    EXPECT_EQ(source(), expected);
}

TEST(ResourceTablesDeathTest, AFailingRandomSourceEndsTheProgram) {
    EXPECT_EXIT(
        {
            fake::FakeSystem system;
            system.random_fails = true;
            ResourceTable table(system_rid_source(system, &app::fatal));
            table.add(std::make_shared<Picture>());
        },
        testing::ExitedWithCode(101), "^failed to get random bytes\n$");
}

}  // namespace
}  // namespace veltrum::commands
