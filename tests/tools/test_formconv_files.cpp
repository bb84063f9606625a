// formconv and the files around it: each kind of output is written the way
// it must be, every failure is one line with the file, the place and the
// reason, and nothing but the output ever changes.
#include "formconv/TextForm.h"
#include "whole_files.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <pthread.h>
#include <sched.h>
#include <sstream>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string ReadFd(int fd)
{
    std::string out;
    char buffer[4096];
    ssize_t got;
    while ((got = read(fd, buffer, sizeof buffer)) > 0)
        out.append(buffer, static_cast<std::size_t>(got));
    return out;
}

struct RunResult {
    int status = -1;
    std::string out;  // standard output
    std::string err;  // standard error
};

// Runs formconv with exactly these arguments (no shell), in `cwd`, with
// `input` on standard input.
RunResult Formconv(const std::vector<std::string>& arguments, const std::string& cwd = ".",
                   const std::string& input = "")
{
    int in[2], out[2], err[2];
    if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0)
        return {};
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        dup2(err[1], 2);
        for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]})
            close(fd);
        if (chdir(cwd.c_str()) != 0)
            _exit(127);
        std::vector<char*> argv{const_cast<char*>(FORMCONV_PATH)};
        for (const std::string& a : arguments)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(FORMCONV_PATH, argv.data());
        _exit(127);
    }
    close(in[0]);
    close(out[1]);
    close(err[1]);
    std::thread feeder([fd = in[1], &input] {
        // A converter that ends without reading all of its input (it was
        // given a file to read) closes the pipe: the write then fails with
        // EPIPE instead of killing the test with SIGPIPE. Blocked in this
        // thread only, so the converter is started with the default action.
        sigset_t pipeSignal;
        sigemptyset(&pipeSignal);
        sigaddset(&pipeSignal, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
        std::size_t done = 0;
        while (done < input.size()) {
            const ssize_t put = write(fd, input.data() + done, input.size() - done);
            if (put <= 0)
                break;
            done += static_cast<std::size_t>(put);
        }
        close(fd);
    });
    RunResult run;
    std::thread errReader([&run, fd = err[0]] { run.err = ReadFd(fd); });
    run.out = ReadFd(out[0]);
    errReader.join();
    feeder.join();
    close(out[0]);
    close(err[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// Every entry under a directory: its kind, permissions and content (or
// link target), so that a test can see exactly what changed.
std::map<std::string, std::string> Snapshot(const std::string& dir)
{
    std::map<std::string, std::string> entries;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        const std::string path = entry.path().string();
        struct stat st {};
        lstat(path.c_str(), &st);
        std::string state = std::to_string(st.st_mode);
        if (S_ISLNK(st.st_mode))
            state += " -> " + fs::read_symlink(path).string();
        else if (S_ISREG(st.st_mode) && st.st_size > (1 << 20))  // the sparse one
            state += " " + std::to_string(st.st_size) + " " + std::to_string(st.st_mtim.tv_nsec);
        else if (S_ISREG(st.st_mode))
            state += " " + ReadAll(path);
        entries[path] = state;
    }
    return entries;
}

// The paths whose state differs between two snapshots.
std::vector<std::string> Changed(const std::map<std::string, std::string>& before,
                                 const std::map<std::string, std::string>& after)
{
    std::vector<std::string> changed;
    for (const auto& [path, state] : after) {
        const auto it = before.find(path);
        if (it == before.end() || it->second != state)
            changed.push_back(path);
    }
    for (const auto& [path, state] : before)
        if (!after.count(path))
            changed.push_back(path);
    return changed;
}

// A scratch directory removed at the end.
struct ScratchDir {
    std::string path;
    ScratchDir()
    {
        std::string pattern = testing::TempDir() + "formconv-files-XXXXXX";
        if (mkdtemp(pattern.data()))
            path = pattern;
    }
    ~ScratchDir()
    {
        std::error_code ignored;
        fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, ignored);
        for (const auto& entry : fs::recursive_directory_iterator(path, ignored))
            if (entry.is_directory(ignored) && !entry.is_symlink(ignored))
                fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ignored);
        fs::remove_all(path, ignored);
    }
};

// Mounts a small tmpfs for the full and read-only cases, in a mount
// namespace of this process's own so the machine's mounts never see it.
// Empty when this process may not mount (not root, or no namespaces).
std::string MountTmpfs(const std::string& where, const char* options, std::string& whyNot)
{
    static const bool privateMounts = [] {
        return unshare(CLONE_NEWNS) == 0 && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
    }();
    if (!privateMounts) {
        whyNot = std::string("cannot make a private mount namespace: ") + std::strerror(errno);
        return {};
    }
    fs::create_directories(where);
    if (mount("tmpfs", where.c_str(), "tmpfs", 0, options) != 0) {
        whyNot = std::string("cannot mount a tmpfs: ") + std::strerror(errno);
        return {};
    }
    return where;
}

const std::string kForm = "object Form1: TForm1\n  Caption = 'Files'\n  Tag = 7\nend\n";

std::vector<std::uint8_t> Binary(const std::string& text)
{
    return WriteFormStream(ParseTextForm(text, "expected"));
}

std::string BinaryString(const std::string& text)
{
    const std::vector<std::uint8_t> bytes = Binary(text);
    return {bytes.begin(), bytes.end()};
}

// ---- the table of outputs ----------------------------------------------------------------
struct OutputCase {
    const char* name;
    // Prepares `dir` and returns the output argument; may set `skip`.
    std::function<std::string(const std::string& dir, std::string& skip)> setup;
    int status;
    // The one line on stderr, with {dir} for the scratch directory; empty:
    // no message. A trailing '*' matches any rest of the line ("at byte N").
    std::string message;
    // The only paths that may change (relative to dir), and the output's
    // expected content there ("" for none).
    std::vector<std::string> mayChange;
    std::string changedTo;
    std::string input = kForm;
};

std::string Expand(std::string text, const std::string& dir)
{
    for (std::size_t at; (at = text.find("{dir}")) != std::string::npos;)
        text.replace(at, 5, dir);
    return text;
}

TEST(FormconvFiles, EachOutputIsWrittenItsWayAndNothingElseChanges)
{
    const std::string binary = BinaryString(kForm);
    std::string big = "object Big: TBig\n  Data = {";
    big.append(64 * 1024, 'A');
    big += "}\nend\n";
    umask(022);

    const OutputCase cases[] = {
        {"new regular file",
         [](const std::string&, std::string&) { return std::string("out.bin"); },
         0,
         "",
         {"out.bin"},
         binary},
        {"existing file keeps its permissions",
         [](const std::string& dir, std::string&) {
             WriteAll(dir + "/out.bin", "old");
             chmod((dir + "/out.bin").c_str(), 0640);
             return std::string("out.bin");
         },
         0,
         "",
         {"out.bin"},
         binary},
        {"symbolic link writes its target",
         [](const std::string& dir, std::string&) {
             WriteAll(dir + "/target.bin", "old");
             fs::create_symlink("target.bin", dir + "/link.bin");
             return std::string("link.bin");
         },
         0,
         "",
         {"target.bin"},
         binary},
        {"dangling symbolic link creates its target",
         [](const std::string& dir, std::string&) {
             fs::create_symlink("made.bin", dir + "/link.bin");
             return std::string("link.bin");
         },
         0,
         "",
         {"made.bin"},
         binary},
        {"an existing .tmp beside the output is not touched",
         [](const std::string& dir, std::string&) {
             WriteAll(dir + "/victim", "keep");
             fs::create_symlink("victim", dir + "/out.bin.tmp");
             WriteAll(dir + "/.tmp", "keep");
             return std::string("out.bin");
         },
         0,
         "",
         {"out.bin"},
         binary},
        {"the output is a directory",
         [](const std::string& dir, std::string&) {
             fs::create_directory(dir + "/sub");
             return dir + "/sub";
         },
         1,
         "formconv: cannot write '{dir}/sub': Is a directory",
         {},
         ""},
        {"the output's directory is missing",
         [](const std::string& dir, std::string&) { return dir + "/missing/out.bin"; },
         1,
         "formconv: cannot write '{dir}/missing/out.bin': cannot create a file in the directory '{dir}/missing': "
         "No such "
         "file or directory",
         {},
         ""},
        {"an empty output name",
         [](const std::string& dir, std::string&) {
             WriteAll(dir + "/.tmp", "keep");
             return std::string();
         },
         2,
         "formconv: the output file name is empty",
         {},
         ""},
        {"a bad input leaves the output as it was",
         [](const std::string& dir, std::string&) {
             WriteAll(dir + "/out.bin", "old");
             return std::string("out.bin");
         },
         1,
         "in.form:2:8: expected '=' after property name",
         {},
         "",
         "object A: TA\n  Left 0\nend\n"},
        {"read-only directory",
         [](const std::string& dir, std::string& skip) {
             fs::create_directory(dir + "/ro");
             WriteAll(dir + "/ro/out.bin", "old");
             if (geteuid() != 0) {
                 chmod((dir + "/ro").c_str(), 0555);
                 return std::string("ro/out.bin");
             }
             // Root writes into a directory whatever its mode says: a
             // read-only mount is what stops it.
             std::string why;
             const std::string mounted = MountTmpfs(dir + "/ro", "size=64k", why);
             if (mounted.empty()) {
                 skip = "as root a read-only directory needs a read-only mount, and " + why;
                 return std::string();
             }
             WriteAll(mounted + "/out.bin", "old");
             mount(nullptr, mounted.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr);
             return std::string("ro/out.bin");
         },
         1,
         "formconv: cannot write 'ro/out.bin': *",
         {},
         ""},
        {"full file system",
         [](const std::string& dir, std::string& skip) {
             std::string why;
             const std::string mounted = MountTmpfs(dir + "/full", "size=16k", why);
             if (mounted.empty()) {
                 skip = why + "; /dev/full stands in for it";
                 return std::string();
             }
             WriteAll(mounted + "/out.bin", "old");
             return std::string("full/out.bin");
         },
         1,
         "formconv: cannot write 'full/out.bin' at byte *: No space left on device",
         {},
         "",
         big},
    };

    for (const OutputCase& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir scratch;
        ASSERT_FALSE(scratch.path.empty());
        const std::string dir = scratch.path;
        WriteAll(dir + "/in.form", c.input);
        std::string skip;
        const std::string output = c.setup(dir, skip);
        if (!skip.empty()) {
            std::cout << "[  SKIPPED ] " << c.name << ": " << skip << '\n';
            continue;
        }
        const auto before = Snapshot(dir);
        const RunResult run = Formconv({"to-binary", "in.form", output}, dir);
        EXPECT_EQ(run.status, c.status);
        const std::string expected = Expand(c.message, dir);
        if (expected.empty()) {
            EXPECT_EQ(run.err, "");
        } else if (expected.find('*') != std::string::npos) {
            const std::string head = expected.substr(0, expected.find('*'));
            const std::string tail = expected.substr(expected.find('*') + 1);
            EXPECT_TRUE(run.err.starts_with(head) && run.err.ends_with(tail + "\n") &&
                        std::count(run.err.begin(), run.err.end(), '\n') == 1)
                << run.err;
        } else {
            EXPECT_EQ(run.err, expected + "\n");
        }
        std::vector<std::string> allowed;
        for (const std::string& path : c.mayChange)
            allowed.push_back(dir + "/" + path);
        EXPECT_EQ(Changed(before, Snapshot(dir)), allowed);
        for (const std::string& path : allowed)
            EXPECT_EQ(ReadAll(path), c.changedTo);
        // The new file's permissions: the old file's, or what creating it gives.
        if (c.name == std::string("existing file keeps its permissions")) {
            EXPECT_EQ(fs::status(dir + "/out.bin").permissions(), fs::perms(0640));
        } else if (c.name == std::string("new regular file")) {
            EXPECT_EQ(fs::status(dir + "/out.bin").permissions(), fs::perms(0644));
        }
        for (const char* mountPoint : {"/ro", "/full"})
            umount2((dir + mountPoint).c_str(), MNT_DETACH);  // fails harmlessly where nothing is mounted
    }
}

// Standard output, a FIFO and a device are written, not replaced; a
// failing device reports the device and the reason.
TEST(FormconvFiles, StandardOutputFifoAndDevicesAreWrittenDirectly)
{
    ScratchDir scratch;
    const std::string dir = scratch.path;
    WriteAll(dir + "/in.form", kForm);
    const std::string binary = BinaryString(kForm);

    const RunResult toStdout = Formconv({"to-binary", "in.form", "-"}, dir);
    EXPECT_EQ(toStdout.status, 0);
    EXPECT_EQ(toStdout.out, binary);

    const RunResult fromStdin = Formconv({"to-text", "-", "-"}, dir, binary);
    EXPECT_EQ(fromStdin.status, 0);
    EXPECT_EQ(fromStdin.out, kForm);

    // A bad input writes nothing to standard output, even in to-text where
    // the text is made as the stream is read.
    const std::string unprintable =
        binary.substr(0, binary.size() - 2) + std::string("\x01X\x0F\0\0\xC0\x7F\0\0", 9);
    const RunResult halfway = Formconv({"to-text", "-", "-"}, dir, unprintable);
    EXPECT_EQ(halfway.status, 1);
    EXPECT_EQ(halfway.out, "");

    const std::string fifo = dir + "/pipe";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    std::string received;
    std::thread reader([&] {
        const int fd = open(fifo.c_str(), O_RDONLY);
        received = ReadFd(fd);
        close(fd);
    });
    const RunResult toFifo = Formconv({"to-binary", "in.form", "pipe"}, dir);
    reader.join();
    EXPECT_EQ(toFifo.status, 0);
    EXPECT_EQ(received, binary);
    struct stat st {};
    ASSERT_EQ(lstat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));

    for (const char* mode : {"to-binary", "to-text"}) {
        const RunResult full = Formconv(
            {mode, std::string(mode) == std::string("to-binary") ? "in.form" : "-", "/dev/full"}, dir, binary);
        EXPECT_EQ(full.status, 1);
        EXPECT_EQ(full.err, "formconv: cannot write '/dev/full' at byte 0: No space left on device\n");
    }
    ASSERT_EQ(lstat("/dev/full", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
}

// ---- messages -------------------------------------------------------------------------------
TEST(FormconvFiles, EveryFailureIsOneLineWithFilePlaceAndReason)
{
    ScratchDir scratch;
    const std::string dir = scratch.path;
    const std::string binary = BinaryString(kForm);
    const std::string odd = "odd\x1b[31m\nname";  // ESC and a newline
    WriteAll(dir + "/bad.form", "object A: TA\n  Left 0\nend\n");
    WriteAll(dir + "/" + odd, "object A: TA\n  Left 0\nend\n");
    WriteAll(dir + "/cr.form", "object A: TA\r  Top = 1\r  Left 0\rend\r");
    WriteAll(dir + "/crlf.form", "object A: TA\r\n  Top = 1\r\n  Left 0\r\nend\r\n");
    WriteAll(dir + "/form.bin", binary);
    WriteAll(dir + "/form.form", kForm);
    WriteAll(dir + "/cut.bin", binary.substr(0, binary.size() - 3));
    fs::create_directory(dir + "/folder");
    // Larger than a form may be; sparse, so it costs no disk.
    WriteAll(dir + "/huge.form", "");
    ASSERT_EQ(truncate((dir + "/huge.form").c_str(), off_t{300} << 20), 0);

    struct Case {
        std::vector<std::string> arguments;
        int status;
        std::string message;
    };
    const Case cases[] = {
        {{"to-binary", "bad.form", "x"}, 1, "bad.form:2:8: expected '=' after property name"},
        {{"to-binary", "cr.form", "x"}, 1, "cr.form:3:8: expected '=' after property name"},
        {{"to-binary", "crlf.form", "x"}, 1, "crlf.form:3:8: expected '=' after property name"},
        {{"to-binary", odd, "x"}, 1, "odd#27[31m#10name:2:8: expected '=' after property name"},
        {{"to-binary", "missing.form", "x"}, 1, "formconv: cannot read 'missing.form': No such file or directory"},
        {{"to-text", odd + ".bin", "x"},
         1,
         "formconv: cannot read 'odd#27[31m#10name.bin': No such file or directory"},
        {{"to-binary", "form.form", odd + "/x"},
         1,
         "formconv: cannot write 'odd#27[31m#10name/x': Not a directory"},
        {{"to-binary", "folder", "x"}, 1, "formconv: cannot read 'folder': Is a directory"},
        {{"to-binary", "form.bin", "x"},
         1,
         "form.bin:1:1: this is a binary form stream, not a text form; 'formconv to-text' converts it"},
        {{"to-text", "form.form", "x"},
         1,
         "form.form at byte 0: this is a text form, not a binary form stream; 'formconv to-binary' converts it"},
        {{"to-text", "cut.bin", "x"},
         1,
         "cut.bin at byte 37: Form1: property 'Tag': unexpected end of stream reading an Int8"},
        {{"to-binary", "huge.form", "x"},
         1,
         "formconv: 'huge.form' is larger than 256 MiB, the most a form may be"},
        {{"to-binary", "form.form"},
         2,
         "usage: formconv to-binary IN.form OUT.bin\n       formconv to-text IN.bin OUT.form"},
        {{"to-bin", "form.form", "x"}, 2, "formconv: unknown mode 'to-bin'; use to-binary or to-text"},
        {{"to-binary", "", "x"}, 2, "formconv: the input file name is empty"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments[1]);
        const auto before = Snapshot(dir);
        const RunResult run = Formconv(c.arguments, dir);
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.err, c.message + "\n");
        EXPECT_EQ(Changed(before, Snapshot(dir)), std::vector<std::string>{});
    }

    const RunResult help = Formconv({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("Exit status: 0 converted, 1 the conversion failed"), std::string::npos) << help.out;
    EXPECT_NE(help.out.find("2 wrong command line"), std::string::npos) << help.out;
}

// A property after a child object is stored with the others, where the
// stream keeps properties: the text's order does not change the bytes.
TEST(FormconvFiles, PropertyAfterAChildIsWrittenWithTheOthers)
{
    const std::string ordered = "object A: TA\n  Left = 1\n  Top = 2\n  object B: TB\n    X = (1 2)\n  end\nend\n";
    const std::string late = "object A: TA\n  Left = 1\n  object B: TB\n    X = (1 2)\n  end\n  Top = 2\nend\n";
    std::vector<std::uint8_t> streamed;
    FormStreamWriter writer(streamed);
    ReadTextForm(late, "late.form", writer);
    EXPECT_EQ(streamed, Binary(ordered));
    EXPECT_EQ(WriteFormStream(ParseTextForm(late, "late.form")), Binary(ordered));
}

// to-binary hands a long stream to OUT's unnamed temporary as it makes it
// and takes it back when a property after a child needs room before it;
// through a descriptor it holds the stream whole. Every way gives the
// bytes the tree writes.
TEST(FormconvFiles, LongStreamsComeOutWholeEveryWay)
{
    ScratchDir scratch;
    const std::string dir = scratch.path;
    std::string items;  // some megabytes of stream
    for (int i = 0; i < 1500000; ++i)
        items += i % 7 == 0 ? "300 " : "1 ";
    const std::string text = "object A: TA\n  Left = 1\n  object B: TB\n    Items = (" + items +
                             ")\n    Caption = '" + std::string(3000000, 'x') + "'\n  end\n";
    const struct {
        const char* name;
        std::string form;
    } cases[] = {
        {"in order", text + "end\n"},
        {"a property after the long child", text + "  Top = 2\n  object C: TC\n  end\nend\n"},
        {"a property after a child inside the long child",
         "object A: TA\n  object B: TB\n    object C: TC\n    end\n    Items = (" + items + ")\nend\nend\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteAll(dir + "/in.form", c.form);
        const std::string expected = BinaryString(c.form);
        ASSERT_GT(expected.size(), std::size_t{3} << 20);
        const RunResult file = Formconv({"to-binary", "in.form", "out.bin"}, dir);
        EXPECT_EQ(file.status, 0) << file.err;
        EXPECT_TRUE(ReadAll(dir + "/out.bin") == expected);
        const RunResult piped = Formconv({"to-binary", "in.form", "-"}, dir);
        EXPECT_EQ(piped.status, 0) << piped.err;
        EXPECT_TRUE(piped.out == expected);
    }
}

}  // namespace
