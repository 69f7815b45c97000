/*
 * Implements commands that keep raw pixel bytes under a resource id and hand the bytes or the size
 * back later. Creating an image stores it in the calling web view's table and answers the new id;
 * both reading commands go through one shared look-up, which has already rejected the call when it
 * answers null, so they simply stop then. Bytes leave as JSON text written by hand rather than as
 * a JSON value.
 */
#include "commands/image_group.h"

#include "commands/args.h"

namespace veltrum::commands {

namespace {

using bridge::CommandCall;
using bridge::Execution;

// The image under the call's `rid` in the calling web view's table, or null after the call was
// rejected.
std::shared_ptr<Image> image_for(CommandCall& call) {
    Args args(call);
    auto rid = args.required<ResourceId>("rid");
    if (args.failed()) {
        args.reject(call);
        return nullptr;
    }
    // Null here means that the call has been settled already, so this path must not reject it a
    // second time.
    auto tables = tables_for(call);
    if (!tables) {
        return nullptr;
    }
    auto image = tables->web_view(call.site.web_view_label)->get<Image>(rid);
    if (!image) {
        call.resolver.reject(invalid_rid_text(rid));
    }
    return image;
}

}  // namespace

std::string byte_array_json(const std::string& bytes) {
    std::string text;
    // A byte takes at most three digits and a comma, and the brackets take two more, so the text
    // cannot outgrow this: 2 bytes reserve 10 characters and "[255,255]" needs 9.
    text.reserve(bytes.size() * 4 + 2);
    text += '[';
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i > 0) {
            text += ',';
        }
        // The cast keeps bytes from 0x80 up within 128 to 255; where char is signed, 0xFF would
        // come out as -1.
        text += std::to_string(static_cast<unsigned char>(bytes[i]));
    }
    text += ']';
    return text;
}

bridge::CommandGroup make_image_group() {
    std::map<std::string, bridge::Command, std::less<>> commands;
    commands["new"] = {Execution::Sync, [](CommandCall& call) {
                           Args args(call);
                           auto rgba = args.required_with<std::string>("rgba", decode_byte_array);
                           auto width = args.required<uint32_t>("width");
                           auto height = args.required<uint32_t>("height");
                           if (args.failed()) {
                               return args.reject(call);
                           }
                           auto tables = tables_for(call);
                           if (!tables) {
                               return;
                           }
                           auto image = std::make_shared<Image>(std::move(rgba), width, height);
                           ResourceId rid =
                               tables->web_view(call.site.web_view_label)->add(std::move(image));
                           call.resolver.resolve(rid);
                       }};
    commands["rgba"] = {Execution::Sync, [](CommandCall& call) {
                            if (auto image = image_for(call)) {
                                call.resolver.resolve_json_text(byte_array_json(image->rgba()));
                            }
                        }};
    commands["size"] = {Execution::Sync, [](CommandCall& call) {
                            if (auto image = image_for(call)) {
                                Json size = Json::object();
                                size["width"] = image->width();
                                size["height"] = image->height();
                                call.resolver.resolve(size);
                            }
                        }};
    commands["from_bytes"] = {
        Execution::Sync, [](CommandCall& call) { call.resolver.reject(kFromBytesUnsupported); }};
    commands["from_path"] = {Execution::Sync,
                             [](CommandCall& call) { call.resolver.reject(kFromPathUnsupported); }};
    return bridge::CommandGroup("image", std::move(commands));
}

}  // namespace veltrum::commands
