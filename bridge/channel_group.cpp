#include "bridge/channel_group.h"

#include "bridge/page_calls.h"
#include "bridge/pending_data.h"

namespace veltrum::bridge {

CommandGroup make_channel_group(std::shared_ptr<PendingData> pending) {
    auto fetch = [pending = std::move(pending)](CommandCall& call) {
        const std::string* header = platform::find_header(call.headers, kChannelIdHeader);
        uint32_t data_id = 0;
        if (!header || !parse_u32(*header, data_id)) {
            call.resolver.reject("missing channel id header");
            return;
        }
        // Only the page of the web view the body was stored for, on an origin of the program's
        // own, may take it; any other fetch finds nothing.
        std::optional<InvokeAnswer> body;
        if (call.origin.kind == Origin::Kind::Local) {
            body = pending->take(data_id, call.site.web_view_label);
        }
        if (!body) {
            call.resolver.reject("data not found");
            return;
        }
        call.resolver.answer(std::move(*body));
    };
    return CommandGroup(std::string(kChannelGroupName), {{"fetch", {Execution::Sync, fetch}}});
}

}  // namespace veltrum::bridge
