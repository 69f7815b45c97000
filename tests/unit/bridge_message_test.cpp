/*
 * Covers the message transport from the posted text to the answer in the page. A text is parsed
 * into a record, dispatched as a command, and its answer is delivered by a callback script, by
 * arguments for a fixed function, or by storing the body and telling the page to fetch it. Stored
 * bodies sit in pending data shared by the message handler and the channel group, whose fetch
 * command hands a body out once, to the web view it was stored for. The cases start with the
 * single steps and then join them in a fixture with a fake view, policy and event loop.
 */
#include <gtest/gtest.h>

#include "bridge/channel_group.h"
#include "bridge/message_handler.h"
#include "bridge/page_calls.h"
#include "bridge/pending_data.h"
#include "bridge/responders.h"
#include "tests/fake/fake_bridge.h"

namespace veltrum::bridge {
namespace {

// Storing needs three things at once: a structured answer, a command other than the fetch, and a
// page that has not reported the custom protocol as blocked. Storing the fetch's own answer would
// only tell the page to fetch again.
TEST(MessageResponderTest, StoreAndNotifyOrCallbackScriptInEveryCombination) {
    struct Answer {
        const char* what;
        InvokeAnswer answer;
        bool structured;      // object, array or raw bytes
        std::string literal;  // the callback script's argument
    };
    const Answer answers[] = {
        {"object", InvokeAnswer::json_text(R"({"a":1})"), true, R"({"a":1})"},
        {"array", InvokeAnswer::json_text("[1,2]"), true, "[1,2]"},
        {"string", InvokeAnswer::json_text("\"x\""), false, "\"x\""},
        {"number", InvokeAnswer::json_text("5"), false, "5"},
        {"raw", InvokeAnswer::raw(std::string("\x01\xff", 2)), true, "[1,255]"},
        {"failure", InvokeAnswer::failure("no"), false, "\"no\""},
    };
    for (bool fetch : {false, true}) {
        for (bool blocked : {false, true}) {
            for (const auto& a : answers) {
                SCOPED_TRACE(std::string(a.what) + (fetch ? " fetch" : "") +
                             (blocked ? " blocked" : ""));
                // A fixed id source makes the notify script predictable: the stored body is known
                // to be 77.
                PendingData pending([] { return 77u; });
                MessageCall call{fetch ? std::string(kChannelFetchCommand) : "plugin:app|name", 11,
                                 12, blocked, "main"};
                MessageDelivery delivery = message_answer_delivery(call, a.answer, pending);
                EXPECT_TRUE(delivery.function_arguments.empty());
                const std::string& script = delivery.script;
                bool failure = a.answer.kind() == InvokeAnswer::Kind::Failure;
                if (a.structured && !fetch && !blocked) {
                    EXPECT_EQ(script, fetch_notify_script(11, 77));
                    ASSERT_EQ(pending.size(), 1u);
                    // The body is taken with the label from the call, and it must come back with
                    // its kind and data unchanged.
                    auto stored = pending.take(77, "main");
                    EXPECT_EQ(stored->kind(), a.answer.kind());
                    EXPECT_EQ(stored->data(), a.answer.data());
                } else {
                    // A failure goes to the error callback, 12, and other answers go to the
                    // success callback, 11. Nothing may be left in the pending data on this path,
                    // as no fetch would come for it.
                    EXPECT_EQ(script, callback_script(failure ? 12 : 11, a.literal));
                    EXPECT_EQ(pending.size(), 0u);
                }
            }
        }
    }
}

// A long object or array goes to the fixed callback function with its text; up to the literal
// limit, and a long string at any length, it goes by callback script.
TEST(MessageResponderTest, LongObjectsAndArraysGoByTheCallbackFunction) {
    // Padding with spaces keeps the text valid JSON while setting its length. With L as the limit,
    // this is 1 + (L - 2) + 2 = L + 1 characters, and the next one is 1 + (L - 3) + 2 = L, the
    // longest that still goes by script.
    std::string long_array = "[" + std::string(kLiteralAnswerLimit - 2, ' ') + "1]";
    std::string at_limit = "[" + std::string(kLiteralAnswerLimit - 3, ' ') + "1]";
    std::string long_string = "\"" + std::string(kLiteralAnswerLimit, 'x') + "\"";
    // It is the length of the written array that counts here: L bytes of value 7 become
    // "[7,7,...]", which is 2L + 1 characters.
    std::string bytes(kLiteralAnswerLimit, '\x07');
    std::string long_error = "[\"" + std::string(kLiteralAnswerLimit, 'x') + "\"]";
    struct Case {
        const char* what;
        InvokeAnswer answer;
        std::string text;  // empty: by script
        // The callback id is text here; the long failure overrides it with 12, the error callback
        // of the call below.
        const char* id = "11";
    };
    const Case cases[] = {
        {"long array", InvokeAnswer::json_text(long_array), long_array},
        {"long raw bytes", InvokeAnswer::raw(bytes), bytes_as_json_array(bytes)},
        {"long failure",
         InvokeAnswer::failure(Json::array({std::string(kLiteralAnswerLimit, 'x')})), long_error,
         "12"},
        {"array at the limit", InvokeAnswer::json_text(at_limit), ""},
        {"long string", InvokeAnswer::json_text(long_string), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PendingData pending([] { return 77u; });
        // Marking the call as blocked rules out storing, so the structured answers have to choose
        // between the script and the function arguments.
        MessageCall call{"plugin:app|name", 11, 12, true, "main"};
        MessageDelivery delivery = message_answer_delivery(call, c.answer, pending);
        // Exactly one of the two forms is filled, and the other stays empty. The caller can
        // therefore tell the route by which one holds something.
        if (c.text.empty()) {
            EXPECT_TRUE(delivery.function_arguments.empty());
            EXPECT_FALSE(delivery.script.empty());
        } else {
            EXPECT_TRUE(delivery.script.empty());
            EXPECT_EQ(delivery.function_arguments,
                      (std::vector<std::pair<std::string, std::string>>{{"id", c.id},
                                                                        {"value", c.text}}));
        }
    }
}

TEST(MessageResponderTest, RawBytesAreWrittenAsTheArrayOfTheirDecimalValues) {
    std::string every;
    for (int i = 0; i < 256; ++i) {
        every += static_cast<char>(i);
    }
    // The inputs cover an empty string, giving "[]", a zero byte, numbers of one, two and three
    // digits (9, 99, 255), every byte value, and a longer run of 768 bytes.
    for (const std::string& bytes : {std::string(), std::string(1, '\0'),
                                     std::string("\x09\x63\xff"), every, every + every + every}) {
        std::string expected = "[";
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            // The cast matters where char is signed: without it 0xff would be written as -1.
            expected += (i == 0 ? "" : ",") + std::to_string(static_cast<unsigned char>(bytes[i]));
        }
        expected += "]";
        EXPECT_EQ(bytes_as_json_array(bytes), expected);
    }
}

TEST(MessageRecordTest, ReadsTheRecordAndItsOptions) {
    // The error id is the largest 32-bit value and must survive unchanged. The unknown key "extra"
    // is ignored rather than refused.
    auto parsed = parse_message_record(
        R"({"cmd":"plugin:app|name","callback":1,"error":4294967295,"payload":{"a":[1]},)"
        R"("options":{"headers":{"Bridge-Channel-Id":"3"},"customProtocolIpcBlocked":true},)"
        R"("__BRIDGE_INVOKE_KEY__":"k","extra":1})");
    ASSERT_TRUE(std::holds_alternative<MessageRecord>(parsed)) << std::get<std::string>(parsed);
    auto& record = std::get<MessageRecord>(parsed);
    EXPECT_EQ(record.request.command, "plugin:app|name");
    EXPECT_EQ(record.request.callback, 1u);
    EXPECT_EQ(record.request.error, 4294967295u);
    EXPECT_EQ(std::get<Json>(record.request.body), (Json{{"a", {1}}}));
    EXPECT_EQ(record.request.headers, (platform::HeaderList{{"Bridge-Channel-Id", "3"}}));
    EXPECT_EQ(record.request.invoke_key, "k");
    EXPECT_TRUE(record.custom_protocol_ipc_blocked);
}

TEST(MessageRecordTest, OptionsMayBeAbsentOrNullAndABadHeaderDropsAllHeaders) {
    const std::string base = R"({"cmd":"c","callback":1,"error":2,"payload":null,)"
                             R"("__BRIDGE_INVOKE_KEY__":"k")";
    // In the last three rows one header is unusable, through a space in its name, a line break in
    // its value or a DEL character. The good header beside it is dropped too, yet the record
    // itself is still accepted.
    for (const std::string& options :
         {std::string(""), std::string(R"(,"options":null)"),
          std::string(R"(,"options":{"headers":{"Good":"1","Bad Name":"2"}})"),
          std::string(R"(,"options":{"headers":{"Good":"1","X":"line\nbreak"}})"),
          std::string(R"(,"options":{"headers":{"Good":"1","X":"del\u007f"}})")}) {
        SCOPED_TRACE(options);
        auto parsed = parse_message_record(base + options + "}");
        ASSERT_TRUE(std::holds_alternative<MessageRecord>(parsed)) << std::get<std::string>(parsed);
        EXPECT_TRUE(std::get<MessageRecord>(parsed).request.headers.empty());
        EXPECT_FALSE(std::get<MessageRecord>(parsed).custom_protocol_ipc_blocked);
    }
}

TEST(MessageRecordTest, HeaderValuesMayHoldBytesFromTheUpperHalf) {
    auto parsed = parse_message_record(
        R"({"cmd":"c","callback":1,"error":2,"payload":null,"__BRIDGE_INVOKE_KEY__":"k",)"
        R"("options":{"headers":{"X-Name":"Zoë \u2713","Tab":"a\tb"}}})");
    ASSERT_TRUE(std::holds_alternative<MessageRecord>(parsed)) << std::get<std::string>(parsed);
    EXPECT_EQ(std::get<MessageRecord>(parsed).request.headers,
              (platform::HeaderList{{"X-Name", "Zo\xC3\xAB \xE2\x9C\x93"}, {"Tab", "a\tb"}}));
}

// Callback ids must be whole numbers that fit 32 bits, so -1, 1.5 and 4294967296 (one past the
// largest) are refused. The payload may be null but not absent. A header whose value is a number
// refuses the whole record, whereas a header with a bad character only costs the headers.
TEST(MessageRecordTest, InvalidRecordsAreRefusedWithAMessage) {
    for (
        const char* text :
        {"not json", "[1]", R"({"callback":1,"error":2,"payload":1,"__BRIDGE_INVOKE_KEY__":"k"})",
         R"({"cmd":"c","callback":-1,"error":2,"payload":1,"__BRIDGE_INVOKE_KEY__":"k"})",
         R"({"cmd":"c","callback":4294967296,"error":2,"payload":1,"__BRIDGE_INVOKE_KEY__":"k"})",
         R"({"cmd":"c","callback":1.5,"error":2,"payload":1,"__BRIDGE_INVOKE_KEY__":"k"})",
         R"({"cmd":"c","callback":1,"error":2,"payload":1})",
         R"({"cmd":"c","callback":1,"error":2,"__BRIDGE_INVOKE_KEY__":"k"})",
         R"({"cmd":"c","callback":1,"error":2,"payload":1,"options":{"headers":{"a":1}},"__BRIDGE_INVOKE_KEY__":"k"})"}) {
        auto parsed = parse_message_record(text);
        ASSERT_TRUE(std::holds_alternative<std::string>(parsed)) << text;
        EXPECT_FALSE(std::get<std::string>(parsed).empty());
    }
}

TEST(MessageRecordTest, ADeeplyNestedRecordIsRefusedWithTheParsersText) {
    std::string text = R"({"cmd":"plugin:app|version","callback":1,"error":2,"payload":)" +
                       std::string(100'000, '[') + std::string(100'000, ']') +
                       R"(,"__BRIDGE_INVOKE_KEY__":"k"})";
    auto parsed = parse_message_record(text);
    ASSERT_TRUE(std::holds_alternative<std::string>(parsed));
    // The column follows from the limit. The text before the first bracket is 61 characters long,
    // and the outer object is already level 1, so the 128th bracket opens level 129 at column 61 +
    // 128 = 189.
    EXPECT_EQ(std::get<std::string>(parsed),
              "parse error at line 1, column 189: syntax error while parsing value - nesting is "
              "deeper than 128 levels of arrays and objects");
}

// Joins the handler to a real dispatcher with one synchronous command answering a string and one
// asynchronous command answering an object. The channel group is registered with the same pending
// data that is passed to the handler; otherwise a body stored by one could not be found by the
// other.
struct MessageHandlerTest : ::testing::Test {
    MessageHandlerTest() {
        EXPECT_FALSE(rig.store->register_group(
            CommandGroup("app", {{"name",
                                  {Execution::Sync,
                                   [](CommandCall& c) { c.resolver.resolve("ZVK Veltrum"); }}},
                                 {"info",
                                  {Execution::Async,
                                   [](CommandCall& c) {
                                       c.resolver.resolve(Json{{"n", 1}});
                                   }}}}),
            nullptr));
        EXPECT_FALSE(rig.store->register_group(make_channel_group(pending), nullptr));
        rig.policy->granted = {"plugin:app|name", "plugin:app|info"};
    }

    void post(const std::string& text, const std::shared_ptr<fake::FakeWebView>& view) {
        handle_message(text, "https://app.test/app", view, rig.site(), rig.dispatcher, pending);
    }

    // Callback 5 and error 6 are fixed, so the id in an evaluated script tells which outcome the
    // page was given.
    std::string record(const std::string& command, bool blocked,
                       const std::string& key = fake::kTestInvokeKey) {
        Json value = {{"cmd", command},
                      {"callback", 5},
                      {"error", 6},
                      {"payload", Json::object()},
                      {"options", {{"customProtocolIpcBlocked", blocked}}},
                      {"__BRIDGE_INVOKE_KEY__", key}};
        return value.dump();
    }

    fake::BridgeRig rig;
    std::shared_ptr<PendingData> pending =
        std::make_shared<PendingData>([next = 100u]() mutable { return next++; });
};

TEST_F(MessageHandlerTest, AnswersByScriptAndStoresObjectsForTheFetch) {
    post(record("plugin:app|name", false), rig.web_view);
    // The synchronous command has answered by the time the post returns, so the loop need not be
    // run.
    ASSERT_EQ(rig.web_view->evaluated_scripts.size(), 1u);
    EXPECT_EQ(rig.web_view->evaluated_scripts[0], callback_script(5, "\"ZVK Veltrum\""));

    // An object answer from a worker: posted to the main thread, then stored.
    post(record("plugin:app|info", false), rig.web_view);
    // The wait comes first because the worker posts at a time of its own; running the loop earlier
    // could find nothing to run. The script is then evaluated on this thread.
    rig.loop.wait_for_posted();
    rig.loop.run_posted();
    ASSERT_EQ(rig.web_view->evaluated_scripts.size(), 2u);
    EXPECT_EQ(rig.web_view->evaluated_scripts[1], fetch_notify_script(5, 100));

    // The page's fetch finds it once.
    auto first =
        rig.call(std::string(kChannelFetchCommand), nullptr, {{"Bridge-Channel-Id", "100"}});
    EXPECT_EQ(first->data(), R"({"n":1})");
    auto second =
        rig.call(std::string(kChannelFetchCommand), nullptr, {{"Bridge-Channel-Id", "100"}});
    // The first fetch removed the body, so the same id now answers as if it had never existed.
    EXPECT_EQ(fake::answer_text(*second), "data not found");
}

TEST_F(MessageHandlerTest, ARefusalReachesTheErrorCallback) {
    // This command is not among the granted ones. The refusal is an ordinary failure answer and
    // goes to callback 6 as a quoted string.
    post(record("plugin:window|set_title", true), rig.web_view);
    ASSERT_EQ(rig.web_view->evaluated_scripts.size(), 1u);
    EXPECT_EQ(rig.web_view->evaluated_scripts[0],
              callback_script(6, "\"Command plugin:window|set_title not allowed by ACL\""));
}

TEST_F(MessageHandlerTest, AnInvalidRecordIsReportedOnTheConsole) {
    // A text that does not parse yields no callback id, so the console is the only place to report
    // it. Only the start of the script is compared, leaving the parser's wording open.
    post("{", rig.web_view);
    ASSERT_EQ(rig.web_view->evaluated_scripts.size(), 1u);
    EXPECT_EQ(rig.web_view->evaluated_scripts[0].rfind("console.error(\"", 0), 0u);
}

TEST_F(MessageHandlerTest, ATextOverTheMaximumRequestSizeIsReportedAndDropped) {
    std::string text = record("plugin:app|name", true);
    // Trailing spaces leave the JSON valid, so size alone can refuse it. The text is one byte over
    // the maximum of 64 * 1024 * 1024 = 67108864.
    text.resize(kMaxRequestBytes + 1, ' ');
    post(text, rig.web_view);
    ASSERT_EQ(rig.web_view->evaluated_scripts.size(), 1u);
    EXPECT_EQ(rig.web_view->evaluated_scripts[0],
              console_error_script("the request is larger than the maximum of 67108864 bytes "
                                   "(64 MiB)"));
    // No access check took place, so the size is tested before the command is considered.
    EXPECT_EQ(rig.policy->checks.load(), 0);
}

TEST_F(MessageHandlerTest, AWrongKeyOrAGoneWebViewGetsNothing) {
    // A record with the wrong key gets no reply at all, not even a console message, and nothing is
    // posted to the loop either.
    post(record("plugin:app|name", false, fake::kWrongInvokeKey), rig.web_view);
    post(record("plugin:app|name", false), nullptr);
    EXPECT_TRUE(rig.web_view->evaluated_scripts.empty());
    EXPECT_EQ(rig.loop.posted_count(), 0u);
}

TEST(ChannelFetchTest, MissingHeaderAndSecondFetch) {
    fake::BridgeRig rig;
    auto pending = std::make_shared<PendingData>();
    ASSERT_FALSE(rig.store->register_group(make_channel_group(pending), nullptr));
    uint32_t id = pending->store(InvokeAnswer::raw("bytes"), "main");

    struct Case {
        platform::HeaderList headers;
        std::string text;
        InvokeAnswer::Kind kind;
    };
    // The order of the rows matters. The first three fail without touching the stored body, the
    // fourth takes it, and the fifth uses the same id again and finds nothing. An id that is no
    // 32-bit number counts as a missing header, and the lower-case name in the fourth row shows
    // that header names match in either case.
    const Case cases[] = {
        {{}, "missing channel id header", InvokeAnswer::Kind::Failure},
        {{{"Bridge-Channel-Id", "x"}}, "missing channel id header", InvokeAnswer::Kind::Failure},
        {{{"Bridge-Channel-Id", "4294967296"}},
         "missing channel id header",
         InvokeAnswer::Kind::Failure},
        {{{"bridge-channel-id", std::to_string(id)}}, "bytes", InvokeAnswer::Kind::Raw},
        {{{"Bridge-Channel-Id", std::to_string(id)}},
         "data not found",
         InvokeAnswer::Kind::Failure},
    };
    for (const auto& c : cases) {
        auto answer = rig.call(std::string(kChannelFetchCommand), nullptr, c.headers);
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->kind(), c.kind);
        EXPECT_EQ(fake::answer_text(*answer), c.text);
    }
}

// The fetch passes the access gate from anywhere, so the body itself is kept for its web view
// and for the program's own pages.
TEST(ChannelFetchTest, OnlyTheOwnPageOfTheStoringWebViewTakesTheBody) {
    fake::BridgeRig rig;
    // Letting this remote host through the policy makes sure that the refusal below comes from the
    // fetch command itself and not from the access gate.
    rig.policy->remote_hosts = {"frame.test"};
    auto pending = std::make_shared<PendingData>();
    ASSERT_FALSE(rig.store->register_group(make_channel_group(pending), nullptr));
    uint32_t id = pending->store(InvokeAnswer::json_text(R"({"secret":1})"), "main");

    auto fetch = [&](const std::string& origin, const std::string& web_view) {
        auto request = rig.request(std::string(kChannelFetchCommand), nullptr,
                                   {{"Bridge-Channel-Id", std::to_string(id)}});
        request.origin = *url::Url::parse(origin);
        auto site = rig.site();
        site.web_view_label = web_view;
        std::optional<InvokeAnswer> answer;
        rig.dispatcher.dispatch(request, site,
                                [&](InvokeAnswer given) { answer = std::move(given); });
        return answer ? fake::answer_text(*answer) : "(no answer)";
    };
    // A foreign origin and a wrong web view get the same text as an unknown id, so the answer does
    // not reveal that a body is waiting. Neither attempt uses it up, as the size shows.
    EXPECT_EQ(fetch("https://frame.test/", "main"), "data not found");
    EXPECT_EQ(fetch("https://app.test/app", "other"), "data not found");
    EXPECT_EQ(pending->size(), 1u);
    EXPECT_EQ(fetch("https://app.test/app", "main"), R"({"secret":1})");
    EXPECT_EQ(pending->size(), 0u);
}

TEST(PendingDataTest, IdsAreDrawnAgainWhileTakenAndBelongToTheirWebView) {
    // The three stores consume these six draws as 7, then 7 and 9, then 7, 7 and 4294967295. The
    // last store is for another web view and still skips 7, so ids are unique across views.
    std::vector<uint32_t> draws{7, 7, 9, 7, 7, 4294967295u};
    std::size_t next = 0;
    PendingData pending([&] { return draws.at(next++); });
    EXPECT_EQ(pending.store(InvokeAnswer::json_text("1"), "main"), 7u);
    EXPECT_EQ(pending.store(InvokeAnswer::json_text("2"), "main"), 9u);  // 7 is taken
    EXPECT_EQ(pending.store(InvokeAnswer::json_text("3"), "other"), 4294967295u);
    // The source was asked exactly six times; a seventh draw would have thrown from at().
    EXPECT_EQ(next, draws.size());

    // Asking with the wrong label answers nothing and leaves the entry in place, which is why the
    // rightful takes below still succeed.
    EXPECT_FALSE(pending.take(7, "other"));
    EXPECT_FALSE(pending.take(4294967295u, "main"));
    EXPECT_EQ(pending.take(7, "main")->data(), "1");
    EXPECT_FALSE(pending.take(7, "main"));
    EXPECT_EQ(pending.take(4294967295u, "other")->data(), "3");
    // Only the body stored under 9 is left.
    EXPECT_EQ(pending.size(), 1u);

    // The system's source by default: two bodies never share an id.
    PendingData random;
    EXPECT_NE(random.store(InvokeAnswer::json_text("a"), "main"),
              random.store(InvokeAnswer::json_text("b"), "main"));
}

}  // namespace
}  // namespace veltrum::bridge
