#include <gtest/gtest.h>

#include <thread>

#include "bridge/invoke.h"
#include "tests/fake/fake_platform.h"

namespace veltrum::bridge {
namespace {

TEST(ResolverTest, AnswersOnceAndIgnoresLaterAnswers) {
    fake::FakeEventLoop loop;
    std::vector<std::string> answers;
    Resolver resolver(loop, [&](InvokeAnswer answer) { answers.push_back(answer.data()); });
    Resolver copy = resolver;

    EXPECT_TRUE(resolver.answer(InvokeAnswer::json_text("1")));
    EXPECT_FALSE(copy.answer(InvokeAnswer::json_text("2")));
    copy.reject("late");

    EXPECT_EQ(answers, std::vector<std::string>{"1"});
    EXPECT_EQ(loop.posted_count(), 0u);  // answered on the main thread: no detour
}

TEST(ResolverTest, AnAnswerFromAWorkerArrivesThroughAPostOnTheMainThread) {
    fake::FakeEventLoop loop;
    std::optional<std::string> answer;
    bool on_main = false;
    Resolver resolver(loop, [&](InvokeAnswer given) {
        answer = given.data();
        on_main = loop.is_main_thread();
    });

    std::thread worker([resolver]() mutable { resolver.resolve(Json{{"a", 1}}); });
    worker.join();
    EXPECT_FALSE(answer);  // not before the main thread runs the posted task

    loop.wait_for_posted();
    EXPECT_EQ(loop.run_posted(), 1u);
    EXPECT_EQ(answer, R"({"a":1})");
    EXPECT_TRUE(on_main);
}

TEST(ResolverTest, ARacingPairOfWorkersStillAnswersOnce) {
    fake::FakeEventLoop loop;
    int answers = 0;
    Resolver resolver(loop, [&](const InvokeAnswer&) { ++answers; });
    std::thread first([r = resolver]() mutable { r.resolve(1); });
    std::thread second([r = resolver]() mutable { r.reject("x"); });
    first.join();
    second.join();
    loop.run_posted();
    EXPECT_EQ(answers, 1);
}

TEST(ResolverTest, AResolverDroppedWithoutAnswerRejectsTheCall) {
    fake::FakeEventLoop loop;
    std::optional<InvokeAnswer> answer;
    {
        Resolver resolver(loop, [&](InvokeAnswer given) { answer = std::move(given); });
    }
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->kind(), InvokeAnswer::Kind::Failure);
}

TEST(ResolverTest, ValuesAreSerialisedEvenWithInvalidUtf8) {
    EXPECT_EQ(InvokeAnswer::value(Json("a\xff")).data(), "\"a\xEF\xBF\xBD\"");
}

}  // namespace
}  // namespace veltrum::bridge
