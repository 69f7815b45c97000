/*
 * Lets a page listen for events, stop listening and emit events, by turning call payloads into
 * calls on the application's event emitter. Each handler decodes its arguments first, then fetches
 * the emitter; listen and unlisten also need the calling web view alive. A step that fails has
 * already rejected the call, so the handler just returns. On success listen answers with the
 * emitter's result, the others with null.
 */
#include "commands/event_group.h"

#include <string>

#include "bridge/events.h"
#include "commands/args.h"

namespace veltrum::commands {
namespace {

using bridge::EventTarget;

Decoded<std::string> decode_event_name(const Json& value) {
    // Tested before get_ref, which throws on a value of another type; Args calls custom decoders
    // outside its try block, so the exception would leave the handler.
    if (!value.is_string()) {
        return DecodeFailure{std::string("type must be string, but is ") + value.type_name()};
    }
    const auto& name = value.get_ref<const std::string&>();
    if (!bridge::is_valid_event_name(name)) {
        return DecodeFailure{std::string(bridge::kInvalidEventName)};
    }
    return name;
}

Decoded<EventTarget> decode_event_target(const Json& value) {
    auto target = EventTarget::from_json(value);
    // A string in the result is the reason for the failure; Args wraps it into the text that names
    // the argument and the command.
    if (auto* reason = std::get_if<std::string>(&target)) {
        return DecodeFailure{std::move(*reason)};
    }
    return std::get<EventTarget>(std::move(target));
}

// The emitter, or nothing after rejecting the call.
std::shared_ptr<bridge::EventEmitter> emitter_for(bridge::CommandCall& call) {
    // A call without an app is rejected with the same text as an app without an emitter.
    auto events = call.app ? call.app->events() : nullptr;
    if (!events) {
        call.resolver.reject("the event system is not available");
    }
    return events;
}

// The calling web view, on the main thread; nothing after rejecting the call when it is gone.
std::shared_ptr<platform::WebView> caller(bridge::CommandCall& call) {
    // The call holds the web view weakly, so it may be destroyed already, or still exist but be no
    // longer alive. The returned pointer keeps the object in existence until the handler ends.
    auto web_view = call.site.web_view.lock();
    if (!web_view || !web_view->alive()) {
        call.resolver.reject(bridge::kMainThreadUnreachable);
        return nullptr;
    }
    return web_view;
}

void listen(bridge::CommandCall& call) {
    Args args(call);
    // The order of the reads decides which failure the page sees: with both event and handler
    // missing, the text names event.
    auto name = args.required_with<std::string>("event", decode_event_name);
    auto target = args.required_with<EventTarget>("target", decode_event_target);
    auto handler = args.required<uint32_t>("handler");
    if (args.failed()) {
        return args.reject(call);
    }
    auto events = emitter_for(call);
    // caller is asked only when there is an emitter; otherwise one call could be rejected twice.
    auto web_view = events ? caller(call) : nullptr;
    if (!web_view) {
        return;
    }
    call.resolver.resolve(
        events->listen(*web_view, call.site.web_view_label, name, target, handler));
}

void unlisten(bridge::CommandCall& call) {
    Args args(call);
    auto name = args.required_with<std::string>("event", decode_event_name);
    auto id = args.required<uint32_t>("eventId");
    if (args.failed()) {
        return args.reject(call);
    }
    auto events = emitter_for(call);
    auto web_view = events ? caller(call) : nullptr;
    if (!web_view) {
        return;
    }
    // The page does not learn whether the id was known: the answer below is null either way.
    events->unlisten(*web_view, name, id);
    call.resolver.resolve(nullptr);
}

void emit(bridge::CommandCall& call) {
    Args args(call);
    auto name = args.required_with<std::string>("event", decode_event_name);
    // An absent payload and a null one read alike, and both go out as null.
    auto payload = args.optional<Json>("payload");
    if (args.failed()) {
        return args.reject(call);
    }
    if (auto events = emitter_for(call)) {
        events->emit(name, payload.value_or(nullptr));
        call.resolver.resolve(nullptr);
    }
}

void emit_to(bridge::CommandCall& call) {
    Args args(call);
    // Read before the event here, so a call that lacks both is told about target, unlike in
    // listen.
    auto target = args.required_with<EventTarget>("target", decode_event_target);
    auto name = args.required_with<std::string>("event", decode_event_name);
    auto payload = args.optional<Json>("payload");
    if (args.failed()) {
        return args.reject(call);
    }
    if (auto events = emitter_for(call)) {
        events->emit_to(target, name, payload.value_or(nullptr));
        call.resolver.resolve(nullptr);
    }
}

}  // namespace

bridge::CommandGroup make_event_group() {
    // All four run on the main thread: listen and unlisten write into the calling page, and an
    // emit there hands its scripts to the web views without a post.
    std::map<std::string, bridge::Command, std::less<>> commands;
    commands["listen"] = {bridge::Execution::Sync, listen};
    commands["unlisten"] = {bridge::Execution::Sync, unlisten};
    commands["emit"] = {bridge::Execution::Sync, emit};
    commands["emit_to"] = {bridge::Execution::Sync, emit_to};
    return bridge::CommandGroup("event", std::move(commands));
}

}  // namespace veltrum::commands
