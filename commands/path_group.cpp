/*
 * Builds the group of path commands as small handlers around one path algebra, picked from the
 * platform's traits when the group is made. A handler reads its arguments through Args, rejects
 * the call when decoding failed, and otherwise answers with what the algebra returns. Only
 * resolve_directory and resolve also ask the system for folders, so those two keep hold of the
 * system object, while the others work on text alone. The number given to resolve_directory is
 * checked by decode_directory before base_directory turns it into a folder.
 */
#include "commands/path_group.h"

#include "base/path_algebra.h"
#include "base/posix_path.h"
#include "base/windows_path.h"
#include "commands/args.h"

namespace veltrum::commands {

namespace {

using bridge::CommandCall;
using bridge::Execution;
using platform::KnownFolder;

// The bounds are the two ends of the enum, 1 and 23. The enumerators between them have no gaps, so
// a range check is enough to accept a number. An enumerator added after Template stays refused
// until kLastDirectory is moved to it.
constexpr int kFirstDirectory = static_cast<int>(BaseDirectory::Audio);
constexpr int kLastDirectory = static_cast<int>(BaseDirectory::Template);

// Spells out the accepted numbers from the same two bounds the check uses, so message and check
// can't drift apart. For 99 the text is "invalid value: 99, expected one of: 1, 2, 3" and so on up
// to 23.
std::string directory_reason(const Json& value) {
    std::string reason = "invalid value: " + bridge::to_json_text(value) + ", expected one of: ";
    for (int number = kFirstDirectory; number <= kLastDirectory; ++number) {
        if (number > kFirstDirectory) {
            reason += ", ";
        }
        reason += std::to_string(number);
    }
    return reason;
}

// Checks the type first and the range second, so a value that is no number gets the type message
// rather than the list of numbers.
Decoded<BaseDirectory> decode_directory(const Json& value) {
    if (!value.is_number()) {
        return DecodeFailure{std::string("type must be number, but is ") + value.type_name()};
    }
    // This has to come before the cast below: static_cast would accept any int, and the result
    // could then match no case in base_directory.
    if (!Args::integer_fits(value, kFirstDirectory, kLastDirectory)) {
        return DecodeFailure{directory_reason(value)};
    }
    return static_cast<BaseDirectory>(value.get<int>());
}

// Any path style other than Windows gets the POSIX algebra.
const path::Algebra& algebra_of(const platform::System& system) {
    return system.traits().path_style == platform::PlatformTraits::PathStyle::Windows
               ? path::windows()
               : path::posix();
}

// `folder` with the application's identifier (and `more`) below it.
std::optional<std::string> app_folder(platform::System& system, KnownFolder folder,
                                      const std::string& identifier,
                                      std::optional<std::string> more = std::nullopt) {
    // Without a base folder there is nothing to build on. Returning nothing here keeps the
    // identifier from being taken for a path of its own.
    auto base = system.known_folder(folder);
    if (!base) {
        return std::nullopt;
    }
    const path::Algebra& algebra = algebra_of(system);
    std::string path = algebra.append(*base, identifier);
    // For AppLog on POSIX, a LocalData folder of /home/u/.local/share and the identifier
    // org.demo.app give /home/u/.local/share/org.demo.app/logs. The other application folders pass
    // no `more` and stop at the identifier.
    return more ? algebra.append(path, *more) : path;
}

}  // namespace

// Maps a directory to one of three sources: a known folder as the system reports it, the
// executable or temp folder, or a known folder extended by app_folder. The switch has no default,
// which lets a compiler warn when a new enumerator is left out.
std::optional<std::string> base_directory(BaseDirectory directory, platform::System& system,
                                          const std::string& identifier) {
    switch (directory) {
        case BaseDirectory::Audio:
            return system.known_folder(KnownFolder::Audio);
        case BaseDirectory::Cache:
            return system.known_folder(KnownFolder::Cache);
        case BaseDirectory::Config:
            return system.known_folder(KnownFolder::Config);
        case BaseDirectory::Data:
            return system.known_folder(KnownFolder::Data);
        case BaseDirectory::LocalData:
            return system.known_folder(KnownFolder::LocalData);
        case BaseDirectory::Document:
            return system.known_folder(KnownFolder::Document);
        case BaseDirectory::Download:
            return system.known_folder(KnownFolder::Download);
        case BaseDirectory::Picture:
            return system.known_folder(KnownFolder::Picture);
        case BaseDirectory::Public:
            return system.known_folder(KnownFolder::Public);
        case BaseDirectory::Video:
            return system.known_folder(KnownFolder::Video);
        // Resource is the folder the program runs from. Executable, further down, is a different
        // place: the known folder the system lists under that name.
        case BaseDirectory::Resource:
            return system.executable_folder();
        case BaseDirectory::Temp:
            return system.temp_folder();
        case BaseDirectory::AppConfig:
            return app_folder(system, KnownFolder::Config, identifier);
        case BaseDirectory::AppData:
            return app_folder(system, KnownFolder::Data, identifier);
        case BaseDirectory::AppLocalData:
            return app_folder(system, KnownFolder::LocalData, identifier);
        case BaseDirectory::AppCache:
            return app_folder(system, KnownFolder::Cache, identifier);
        // The logs go inside the folder that AppLocalData names, so code that empties that folder
        // takes them with it.
        case BaseDirectory::AppLog:
            return app_folder(system, KnownFolder::LocalData, identifier, "logs");
        case BaseDirectory::Desktop:
            return system.known_folder(KnownFolder::Desktop);
        case BaseDirectory::Executable:
            return system.known_folder(KnownFolder::Executable);
        case BaseDirectory::Font:
            return system.known_folder(KnownFolder::Font);
        case BaseDirectory::Home:
            return system.known_folder(KnownFolder::Home);
        case BaseDirectory::Runtime:
            return system.known_folder(KnownFolder::Runtime);
        case BaseDirectory::Template:
            return system.known_folder(KnownFolder::Template);
    }
    // Reached only by a value outside the enum, which decode_directory doesn't let through. The
    // caller sees it like a folder the system lacks.
    return std::nullopt;
}

// `system` is dereferenced right away, so it must not be null. The identifier is copied into the
// handler that needs it, so the caller's string may go once this returns.
bridge::CommandGroup make_path_group(const std::shared_ptr<platform::System>& system,
                                     const std::string& identifier,
                                     std::optional<std::string> script) {
    // The handlers copy this pointer, not the algebra, so the algebra must outlive the group.
    const path::Algebra* algebra = &algebra_of(*system);
    std::map<std::string, bridge::Command, std::less<>> commands;

    // Works in three steps: find the base folder, add the optional path to it, then simplify the
    // whole. A call without `path` gets the simplified base folder.
    commands["resolve_directory"] = {
        Execution::Sync, [system, identifier, algebra](CommandCall& call) {
            Args args(call);
            // Both arguments are read before the one failed() check, and neither value is used
            // until that check has passed.
            auto directory = args.required_with<BaseDirectory>("directory", decode_directory);
            auto path = args.optional<std::string>("path");
            if (args.failed()) {
                return args.reject(call);
            }
            auto base = base_directory(directory, *system, identifier);
            // A valid number can still end here, when the system has no such folder.
            if (!base) {
                return call.resolver.reject(kUnknownPath);
            }
            std::string result = *base;
            if (path) {
                // The program's own folder is never left: ".." and roots become plain names.
                result = directory == BaseDirectory::Resource ? algebra->append_below(result, *path)
                                                              : algebra->append(result, *path);
            }
            call.resolver.resolve(algebra->simplify(std::move(result)));
        }};

    // Resolves the list of paths against the current folder, which is read anew on each call
    // because it can change while the program runs.
    commands["resolve"] = {
        Execution::Sync, [system, algebra](CommandCall& call) {
            Args args(call);
            auto paths = args.required<std::vector<std::string>>("paths");
            if (args.failed()) {
                return args.reject(call);
            }
            auto current = system->current_folder();
            // The system's own error text is put after the fixed prefix, so the page learns the
            // reason as well.
            if (!current.path) {
                return call.resolver.reject(std::string(kCurrentDirFailure) + current.error);
            }
            call.resolver.resolve(algebra->resolve(*current.path, paths));
        }};

    // Unlike resolve, this doesn't ask for the current folder, so it has no failure of its own
    // beyond bad arguments.
    commands["normalize"] = {Execution::Sync, [algebra](CommandCall& call) {
                                 Args args(call);
                                 auto path = args.required<std::string>("path");
                                 if (args.failed()) {
                                     return args.reject(call);
                                 }
                                 call.resolver.resolve(algebra->normalize(path));
                             }};

    commands["join"] = {Execution::Sync, [algebra](CommandCall& call) {
                            Args args(call);
                            auto paths = args.required<std::vector<std::string>>("paths");
                            if (args.failed()) {
                                return args.reject(call);
                            }
                            call.resolver.resolve(algebra->join(paths));
                        }};

    // The three operations that can fail answer their fixed texts.
    auto answer = [](CommandCall& call, std::optional<std::string> result,
                     std::string_view failure) {
        // Only a missing result counts as failure. An empty string is still a result and is
        // resolved as one.
        if (result) {
            call.resolver.resolve(*result);
        } else {
            call.resolver.reject(std::string(failure));
        }
    };

    commands["dirname"] = {Execution::Sync, [algebra, answer](CommandCall& call) {
                               Args args(call);
                               auto path = args.required<std::string>("path");
                               if (args.failed()) {
                                   return args.reject(call);
                               }
                               answer(call, algebra->dirname(path), path::kNoParent);
                           }};

    commands["extname"] = {Execution::Sync, [algebra, answer](CommandCall& call) {
                               Args args(call);
                               auto path = args.required<std::string>("path");
                               if (args.failed()) {
                                   return args.reject(call);
                               }
                               answer(call, algebra->extname(path), path::kNoExtension);
                           }};

    commands["basename"] = {Execution::Sync, [algebra, answer](CommandCall& call) {
                                Args args(call);
                                auto path = args.required<std::string>("path");
                                auto ext = args.optional<std::string>("ext");
                                if (args.failed()) {
                                    return args.reject(call);
                                }
                                // `cut` is a view into the string held by `ext`, so `ext` must
                                // stay alive and unchanged until basename returns. An extension
                                // that was given but is empty arrives as an empty view, not as a
                                // missing one.
                                std::optional<std::string_view> cut;
                                if (ext) {
                                    cut = *ext;
                                }
                                answer(call, algebra->basename(path, cut), path::kNoBasename);
                            }};

    // A relative path is an ordinary answer here: the call resolves with false and is not
    // rejected.
    commands["is_absolute"] = {Execution::Sync, [algebra](CommandCall& call) {
                                   Args args(call);
                                   auto path = args.required<std::string>("path");
                                   if (args.failed()) {
                                       return args.reject(call);
                                   }
                                   call.resolver.resolve(algebra->is_absolute(path));
                               }};

    return bridge::CommandGroup("path", std::move(commands), std::move(script));
}

}  // namespace veltrum::commands
