#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "base/posix_path.h"
#include "base/windows_path.h"

namespace veltrum::path {
namespace {

// One operation with its arguments and the answer, or nothing where the operation fails (the
// command then answers the operation's fixed text).
struct Case {
    std::string op;
    std::vector<std::string> args;  // for "resolve" the first one is the current folder
    std::optional<std::string> expected;
    std::optional<std::string> ext = std::nullopt;  // basename only
};

std::optional<std::string> run(const Algebra& algebra, const Case& c) {
    const std::vector<std::string>& a = c.args;
    if (c.op == "normalize") {
        return algebra.normalize(a.at(0));
    }
    if (c.op == "join") {
        return algebra.join(a);
    }
    if (c.op == "resolve") {
        return algebra.resolve(a.at(0), std::span(a).subspan(1));
    }
    if (c.op == "append") {
        return algebra.append(a.at(0), a.at(1));
    }
    if (c.op == "below") {
        return algebra.append_below(a.at(0), a.at(1));
    }
    if (c.op == "dirname") {
        return algebra.dirname(a.at(0));
    }
    if (c.op == "extname") {
        return algebra.extname(a.at(0));
    }
    if (c.op == "basename") {
        return algebra.basename(a.at(0), c.ext);
    }
    if (c.op == "is_absolute") {
        return algebra.is_absolute(a.at(0)) ? "true" : "false";
    }
    if (c.op == "simplify") {
        return algebra.simplify(a.at(0));
    }
    ADD_FAILURE() << "unknown operation " << c.op;
    return std::nullopt;
}

std::string describe(const Case& c) {
    std::string text = c.op + "(";
    for (const auto& arg : c.args) {
        text += "\"" + arg + "\" ";
    }
    if (c.ext) {
        text += "ext \"" + *c.ext + "\"";
    }
    return text + ")";
}

void check_table(const Algebra& algebra, const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        EXPECT_EQ(run(algebra, c), c.expected) << describe(c);
    }
}

const std::nullopt_t fails = std::nullopt;

TEST(PosixPath, AnswersEveryOperationAsTheTableSays) {
    check_table(
        posix(),
        {
            // join: pieces get a separator, the whole is normalized without becoming absolute.
            {"join", {"a", "b/", "../c"}, "a/c"},
            {"join", {}, "."},
            {"join", {"/a", "/b"}, "/a/b"},
            {"join", {"/", "x"}, "/x"},
            {"join", {"a", ".."}, "."},
            {"join", {"..", "..", "a"}, "a"},
            {"join", {"", "a"}, "a"},  // an empty piece adds nothing, not a root
            {"join", {"", ""}, "."},
            {"join", {"a\\b", "c"}, "a\\b/c"},  // "\" is part of a name here
            {"join", {"/a/b", "../../.."}, "/"},
            // resolve: starts from the current folder; an absolute piece starts over.
            {"resolve", {"/home/u", "/a", "/b"}, "/b"},
            {"resolve", {"/home/u", "/a", "..", ".."}, "/"},
            {"resolve", {"/home/u"}, "/home/u"},
            {"resolve", {"/home/u", "x", "./y/../z"}, "/home/u/x/z"},
            {"resolve", {"/home/u", "../../../.."}, "/"},
            // normalize keeps a trailing separator and answers "." and ".." themselves.
            {"normalize", {"a/./b/../c/"}, "a/c/"},
            {"normalize", {"/"}, "/"},
            {"normalize", {"./a"}, "a"},
            {"normalize", {"."}, "."},
            {"normalize", {".."}, ".."},
            {"normalize", {"../a"}, "a"},
            {"normalize", {"//a//b//"}, "/a/b/"},
            {"normalize", {"/.."}, "/"},
            {"normalize", {"a/.."}, ""},
            {"normalize", {""}, ""},
            {"normalize", {"C:\\x\\..\\y"}, "C:\\x\\..\\y"},
            // dirname: the text before the last part, prefix and root kept.
            {"dirname", {"/a/b.txt"}, "/a"},
            {"dirname", {"a"}, ""},
            {"dirname", {"/"}, fails},
            {"dirname", {""}, fails},
            {"dirname", {"/a"}, "/"},
            {"dirname", {"a/b/"}, "a"},
            {"dirname", {"a//b"}, "a"},
            {"dirname", {"./a"}, "."},
            {"dirname", {"a/./b"}, "a"},
            {"dirname", {"../a"}, ".."},
            // extname: after the last dot that does not start the name.
            {"extname", {"archive.tar.gz"}, "gz"},
            {"extname", {"a."}, ""},
            {"extname", {".profile"}, fails},
            {"extname", {"a/.."}, fails},
            {"extname", {"a/b"}, fails},
            {"extname", {"/"}, fails},
            {"extname", {"x.d/"}, "d"},
            {"extname", {".a.b"}, "b"},
            // basename: the last part, ext cut by plain text comparison.
            {"basename", {"/a/b.txt"}, "b", ".txt"},
            {"basename", {"/a/b.txt"}, "b.", "txt"},
            {"basename", {"/a/b.txt"}, "b.txt", ".md"},
            {"basename", {"/a/b.txt"}, "b.txt"},
            {"basename", {"a/b/"}, "b"},
            {"basename", {"a/.."}, fails},
            {"basename", {"/"}, fails},
            {"basename", {""}, fails},
            {"basename", {"a\\b"}, "a\\b"},
            // is_absolute: a leading "/" and nothing else.
            {"is_absolute", {"/x"}, "true"},
            {"is_absolute", {"//x"}, "true"},
            {"is_absolute", {"x"}, "false"},
            {"is_absolute", {""}, "false"},
            {"is_absolute", {"C:\\x"}, "false"},
            {"is_absolute", {"\\x"}, "false"},
            // append: the joining rule of resolve_directory.
            {"append", {"/base", "x/y"}, "/base/x/y"},
            {"append", {"/base/", "x"}, "/base/x"},
            {"append", {"/base", "/etc"}, "/etc"},
            {"append", {"/base", "../x"}, "/base/../x"},
            // below: the rebuild that keeps a path inside the program's own folder.
            {"below", {"/opt/v", "../x"}, "/opt/v/_up_/x"},
            {"below", {"/opt/v", "/etc/passwd"}, "/opt/v/_root_/etc/passwd"},
            {"below", {"/opt/v", "./a/./b"}, "/opt/v/a/b"},
            {"below", {"/opt/v", "a/../../b"}, "/opt/v/a/_up_/_up_/b"},
            {"simplify", {"\\\\?\\C:\\a"}, "\\\\?\\C:\\a"},
        });
}

TEST(WindowsPath, AnswersEveryOperationAsTheTableSays) {
    check_table(
        windows(),
        {
            {"join", {"a", "b/", "../c"}, "a\\c"},
            {"join", {}, "."},
            {"join", {"C:\\", "x"}, "C:\\x"},
            {"join", {"/a", "/b"}, "\\a\\b"},  // a later rooted piece does not start over
            {"join", {"", "a"}, "a"},
            {"join", {"C:", "x"}, "C:\\x"},  // every piece gets its separator
            {"join", {"\\\\?\\C:\\a", "b"}, "C:\\a\\b"},
            {"resolve", {"C:\\cwd", "C:\\a", "D:\\b"}, "D:\\b"},
            {"resolve", {"C:\\cwd", "C:\\a", "..", ".."}, "C:\\"},
            {"resolve", {"C:\\cwd", "\\x"}, "C:\\x"},  // a rooted piece keeps the drive
            {"resolve", {"C:\\cwd", "a/b"}, "C:\\cwd\\a\\b"},
            {"resolve", {"C:\\cwd", "\\\\srv\\share\\x", ".."}, "\\\\srv\\share\\"},
            {"resolve", {"C:\\cwd", "\\\\srv\\share", "x"}, "\\\\srv\\share\\x"},
            {"resolve", {"C:\\cwd"}, "C:\\cwd"},
            {"resolve", {"\\\\?\\C:\\cwd", "x"}, "C:\\cwd\\x"},
            {"normalize", {"a/./b/../c/"}, "a\\c\\"},
            {"normalize", {"C:\\"}, "C:\\"},
            {"normalize", {"./a"}, "a"},
            {"normalize", {"."}, "."},
            {"normalize", {"../a"}, "a"},
            {"normalize", {"C:a\\..\\b"}, "C:b"},  // stays relative to the drive
            {"normalize", {"C:a"}, "C:a"},
            {"normalize", {"C:\\.."}, "C:\\"},
            {"normalize", {"\\\\srv\\share\\a\\..\\.."}, "\\\\srv\\share\\"},
            {"normalize", {"\\\\?\\C:\\a\\.\\b"}, "C:\\a\\b"},
            {"dirname", {"C:\\a\\b.txt"}, "C:\\a"},
            {"dirname", {"a"}, ""},
            {"dirname", {"C:\\"}, fails},
            {"dirname", {"\\"}, fails},
            {"dirname", {"C:"}, fails},
            {"dirname", {""}, fails},
            {"dirname", {"C:/a/b"}, "C:/a"},  // the text as written, not rebuilt
            {"dirname", {"C:\\a"}, "C:\\"},
            {"dirname", {"C:a"}, "C:"},
            {"dirname", {"\\\\srv\\share\\a"}, "\\\\srv\\share\\"},
            {"dirname", {"\\\\srv\\share"}, fails},
            {"dirname", {"\\\\?\\C:\\a\\b"}, "C:\\a"},
            {"extname", {"archive.tar.gz"}, "gz"},
            {"extname", {"a."}, ""},
            {"extname", {".profile"}, fails},
            {"extname", {"C:\\a.b\\c"}, fails},
            {"basename", {"C:\\a\\b.txt"}, "b", ".txt"},
            {"basename", {"C:\\a\\b.txt"}, "b.", "txt"},
            {"basename", {"C:\\a\\b.txt"}, "b.txt", ".md"},
            {"basename", {"a/b/"}, "b"},
            {"basename", {"C:\\"}, fails},
            {"basename", {"C:\\a\\.."}, fails},
            {"basename", {"\\\\?\\C:\\a/b"}, "a/b"},  // "/" is a name character after \\?\.
            {"is_absolute", {"C:\\x"}, "true"},
            {"is_absolute", {"C:/x"}, "true"},
            {"is_absolute", {"\\\\server\\share\\x"}, "true"},
            {"is_absolute", {"\\\\?\\C:\\x"}, "true"},
            {"is_absolute", {"\\\\.\\COM1"}, "true"},
            {"is_absolute", {"\\x"}, "false"},
            {"is_absolute", {"C:x"}, "false"},
            {"is_absolute", {"x"}, "false"},
            {"append", {"C:\\base", "D:\\x"}, "D:\\x"},
            {"append", {"C:\\base", "D:x"}, "D:x"},
            {"append", {"C:\\base", "\\x"}, "C:\\x"},
            {"append", {"C:\\base", "x"}, "C:\\base\\x"},
            {"append", {"C:\\base\\", "x"}, "C:\\base\\x"},
            {"append", {"\\\\srv\\share\\base", "/x"}, "\\\\srv\\share/x"},
            {"below", {"C:\\prog", "../x"}, "C:\\prog\\_up_\\x"},
            {"below", {"C:\\prog", "D:\\x\\.\\y"}, "C:\\prog\\_root_\\x\\y"},
            {"below", {"C:\\prog", "\\\\srv\\share\\x"}, "C:\\prog\\_root_\\x"},
            {"below", {"C:\\prog", "./D:x"}, "C:\\prog\\D:x"},  // not read as a drive here
            // The verbatim form is dropped only where the plain form names the same file.
            {"simplify", {"\\\\?\\C:\\a\\b"}, "C:\\a\\b"},
            {"simplify", {"\\\\?\\C:\\"}, "C:\\"},
            {"simplify", {"\\\\?\\C:"}, "\\\\?\\C:"},
            {"simplify", {"\\\\?\\C:\\a\\..\\b"}, "\\\\?\\C:\\a\\..\\b"},
            {"simplify", {"\\\\?\\C:\\a.\\b"}, "\\\\?\\C:\\a.\\b"},
            {"simplify", {"\\\\?\\C:\\a \\b"}, "\\\\?\\C:\\a \\b"},
            {"simplify", {"\\\\?\\C:\\nul"}, "\\\\?\\C:\\nul"},
            {"simplify", {"\\\\?\\C:\\Com1.txt"}, "\\\\?\\C:\\Com1.txt"},
            {"simplify", {"\\\\?\\C:\\a/b"}, "\\\\?\\C:\\a/b"},
            {"simplify", {"\\\\?\\C:\\a:b"}, "\\\\?\\C:\\a:b"},
            {"simplify", {"\\\\?\\C:\\a\tb"}, "\\\\?\\C:\\a\tb"},
            {"simplify",
             {"\\\\?\\C:\\" + std::string(256, 'x')},
             "\\\\?\\C:\\" + std::string(256, 'x')},
            {"simplify", {"\\\\?\\C:\\" + std::string(255, 'x')}, "C:\\" + std::string(255, 'x')},
            {"simplify", {"\\\\?\\UNC\\srv\\share\\a"}, "\\\\?\\UNC\\srv\\share\\a"},
            {"simplify", {"C:\\a\\..\\b"}, "C:\\a\\..\\b"},
        });
}

TEST(PathAlgebras, ReplaceInvalidUtf8InNamesTheyAnswer) {
    const std::string bad = "a\xff";
    for (const Algebra* algebra : {&posix(), &windows()}) {
        std::string sep(1, algebra->separator());
        // normalize skips a part that is not UTF-8; join does the same after joining.
        EXPECT_EQ(algebra->normalize("x" + sep + bad + sep + "y"), "x" + sep + "y");
        EXPECT_EQ(algebra->join(std::vector<std::string>{"x", bad}), "x");
        EXPECT_EQ(algebra->basename(bad, std::nullopt), "a\xEF\xBF\xBD");
        EXPECT_EQ(algebra->extname("b." + std::string("\xC0")), std::nullopt);
    }
    // A verbatim UNC prefix is kept as written and then made valid.
    EXPECT_EQ(windows().normalize("\\\\srv\xff\\share\\a"), "\\\\srv\xEF\xBF\xBD\\share\\a");
}

TEST(PathAlgebras, HandleLongPathsInLinearTime) {
    // A megabyte of tiny pieces: appending must not copy the growing text for each one.
    std::vector<std::string> pieces(200000, "ab");
    pieces.push_back("..");
    for (const Algebra* algebra : {&posix(), &windows()}) {
        std::string sep(1, algebra->separator());
        std::string resolved = algebra->resolve(sep, pieces);
        EXPECT_EQ(resolved.size(), 1 + 199999 * 3 - 1);
        std::string long_path(1 << 20, 'a');
        long_path[1000] = '\0';
        EXPECT_EQ(algebra->normalize(long_path), long_path);
        EXPECT_EQ(algebra->dirname(long_path), "");
    }
}

}  // namespace
}  // namespace veltrum::path
