// formconv as people call it from a shell: outputs that name the shell's
// own descriptors (/dev/stdout, /dev/fd/N, ...) are written through them,
// so `>>` appends, a pipe gets the form and no file behind a descriptor is
// replaced; a kill leaves nothing behind; the files other tools write (a
// 16-bit resource header, UTF-16 and UTF-32 text) are taken or named.
#include "formconv/TextForm.h"
#include "whole_files.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// What one script left behind. The status stays -1 when the shell was ended by a signal, a value
// no expected exit code equals.
struct ShellResult {
    int status = -1;
    std::string out;
    std::string err;
};

// Runs `script` with /bin/sh in `dir`; $F is the converter.
ShellResult Shell(const std::string& dir, const std::string& script)
{
    // The captures go one level above dir, so Entries() on the work directory does not see them.
    // dir has to be absolute, because these redirections are opened after the cd.
    const std::string out = dir + "/../shell.out", err = dir + "/../shell.err";
    // Two shells run: the outer one changes directory and redirects, the inner one gets F in its
    // environment and expands $F itself, since the single quotes keep the outer shell from doing
    // so.
    const std::string command =
        "cd '" + dir + "' && F='" FORMCONV_PATH "' /bin/sh -c '" + script + "' >'" + out + "' 2>'" + err + "'";
    // The script's own quotes are double quotes: single ones delimit it.
    EXPECT_EQ(script.find('\''), std::string::npos);
    const int status = std::system(command.c_str());
    ShellResult r;
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = ReadAll(out);
    r.err = ReadAll(err);
    return r;
}

// Gives each test a new directory holding Unit2 as text and as a binary stream. The expected
// results come from library calls in the test process, so the program is compared with the
// library.
class FormconvShell : public testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = testing::TempDir() + "formconv-shell-XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        dir_ = root_ + "/work";
        fs::create_directory(dir_);
        form_ = ReadAll(APP_DIR "/Unit2.form");
        stream_ = WriteFormStream(ParseTextForm(form_, "Unit2.form"));
        WriteAll(dir_ + "/Unit2.bin", std::string(stream_.begin(), stream_.end()));
        WriteAll(dir_ + "/Unit2.form", form_);
        // text_ is the printer's layout of the form, which is what to-text has to produce; form_
        // is the file as it stands on disk.
        text_ = PrintTextForm(ParseTextForm(form_, "Unit2.form"));
    }
    void TearDown() override { fs::remove_all(root_); }

    std::vector<std::string> Entries() const
    {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir_))
            names.push_back(e.path().filename().string());
        // directory_iterator gives no fixed order. Sorting by bytes puts capitals first, so
        // expected lists name Unit2.bin before app.log.
        std::sort(names.begin(), names.end());
        return names;
    }

    std::string root_, dir_, form_, text_;
    std::vector<std::uint8_t> stream_;
};

// Identifies the file itself rather than its name: writing into a file keeps the number, while a
// new file renamed over the old one has another, as both exist for a moment.
ino_t Inode(const std::string& path)
{
    struct stat st {};
    stat(path.c_str(), &st);
    return st.st_ino;
}

// Each way of naming the shell's descriptor: what the file or pipe behind
// it holds afterwards.
TEST_F(FormconvShell, OutputsNamingADescriptorAreWrittenThroughIt)
{
    struct Case {
        const char* label;
        const char* script;  // leaves its result in app.log
        std::string expected;
    };
    const std::string lines = "line 1\nline 2\n";
    // Where a script appends or groups commands, truncating the file would lose the earlier lines.
    // In the group case header, form and footer share one file offset, and each has to continue
    // where the one before stopped.
    const Case cases[] = {
        {"appending /dev/stdout",
         "printf \"line 1\\nline 2\\n\" > app.log; $F to-text Unit2.bin /dev/stdout >> app.log", lines + text_},
        {"a group's /dev/stdout", "(echo header; $F to-text Unit2.bin /dev/stdout; echo footer) > app.log",
         "header\n" + text_ + "footer\n"},
        {"/dev/stderr", "printf \"line 1\\nline 2\\n\" > app.log; $F to-text Unit2.bin /dev/stderr 2>> app.log",
         lines + text_},
        {"/dev/fd/3", "printf \"line 1\\nline 2\\n\" > app.log; $F to-text Unit2.bin /dev/fd/3 3>> app.log",
         lines + text_},
        {"/proc/self/fd/4", "printf \"old\" > app.log; $F to-text Unit2.bin /proc/self/fd/4 4> app.log", text_},
        {"a link to /dev/stdout",
         "ln -s /dev/stdout out; echo first > app.log; $F to-text Unit2.bin out >> app.log; rm out",
         "first\n" + text_},
        {"a pipe", "$F to-text Unit2.bin /dev/stdout | cat > app.log", text_},
        {"a pipe through /proc/self/fd/1", "$F to-text Unit2.bin /proc/self/fd/1 | wc -c > app.log",
         std::to_string(text_.size()) + "\n"},
        {"to-binary appending", "echo x > app.log; $F to-binary Unit2.form /dev/stdout >> app.log",
         "x\n" + std::string(stream_.begin(), stream_.end())},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        fs::remove(dir_ + "/app.log");
        const ShellResult r = Shell(dir_, c.script);
        // The status is that of the script's last command. In the pipe, group and link cases that
        // is cat, wc, echo or rm, so there a converter failure shows through stderr and app.log
        // instead.
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(ReadAll(dir_ + "/app.log"), c.expected);
        EXPECT_EQ(Entries(), (std::vector<std::string>{"Unit2.bin", "Unit2.form", "app.log"}));
    }
}

// The file behind a descriptor keeps its inode, and a failed conversion
// adds nothing to it.
TEST_F(FormconvShell, FileBehindADescriptorIsNeverReplaced)
{
    WriteAll(dir_ + "/app.log", "line 1\nline 2\n");
    const ino_t before = Inode(dir_ + "/app.log");
    ShellResult r = Shell(dir_, "$F to-text Unit2.bin /dev/stdout >> app.log");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(Inode(dir_ + "/app.log"), before);

    // The stream stops after its signature and the class name (length 6, TForm1), before the
    // object's name, so reading fails partway.
    WriteAll(dir_ + "/broken.bin", "TPF0\x06TForm1");
    WriteAll(dir_ + "/app.log", "line 1\nline 2\n");
    r = Shell(dir_, "$F to-text broken.bin /dev/stdout >> app.log");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("broken.bin"), std::string::npos) << r.err;
    EXPECT_EQ(ReadAll(dir_ + "/app.log"), "line 1\nline 2\n");
    EXPECT_EQ(Inode(dir_ + "/app.log"), before);
}

TEST_F(FormconvShell, DescriptorsThatCannotTakeTheFormAreRefused)
{
    struct Case {
        const char* script;
        const char* message;
    };
    // Descriptor 9 is opened by no redirection in the script, and the input redirection opens
    // descriptor 0 for reading only. The second case has a real file behind it, whose content must
    // survive the refusal.
    const Case cases[] = {
        {"$F to-text Unit2.bin /dev/fd/9", "formconv: cannot write '/dev/fd/9': descriptor 9 is not open\n"},
        {"$F to-text Unit2.bin /dev/stdin < Unit2.form",
         "formconv: cannot write '/dev/stdin': descriptor 0 is open for reading only\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        const ShellResult r = Shell(dir_, c.script);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, c.message);
        EXPECT_EQ(ReadAll(dir_ + "/Unit2.form"), form_);
        EXPECT_EQ(Entries(), (std::vector<std::string>{"Unit2.bin", "Unit2.form"}));
    }
}

// kill -9 at several moments of a conversion of a large form: the output is
// the old file or the whole new one, and no other file appears.
TEST_F(FormconvShell, KillLeavesNoPartialFile)
{
    std::string big = "object Form1: TForm1\n  Items = (";
    // Each value adds 6 characters, so the text is about 18 MB, which makes room for a kill to
    // land inside the conversion.
    for (int i = 0; i < 3000000; ++i)
        big += " 12345";
    big += ")\nend\n";
    WriteAll(dir_ + "/big.form", big);
    WriteAll(dir_ + "/out.bin", "old");
    // out.bin is not reset between rounds: once a conversion has finished, later rounds start from
    // the new file, and both contents stay acceptable.
    for (int delay_ms : {5, 40, 120, 250}) {
        SCOPED_TRACE(delay_ms);
        const pid_t pid = fork();
        if (pid == 0) {
            const std::string in = dir_ + "/big.form", out = dir_ + "/out.bin";
            execl(FORMCONV_PATH, FORMCONV_PATH, "to-binary", in.c_str(), out.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
        // A converter that has already finished remains a zombie until waitpid, so the signal does
        // nothing. Waiting comes before looking at the directory, or the dying process could still
        // be changing it.
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_EQ(Entries(), (std::vector<std::string>{"Unit2.bin", "Unit2.form", "big.form", "out.bin"}));
        const std::string out = ReadAll(dir_ + "/out.bin");
        if (out != "old") {
            const auto whole = WriteFormStream(ParseTextForm(big, "big.form"));
            EXPECT_EQ(out, std::string(whole.begin(), whole.end()));
        }
    }
}

// Resource files of 16-bit tools put a header before the stream.
std::string ResourceHeader(const std::string& name, std::uint32_t size)
{
    std::string h = "\xFF\x0A";
    h += '\0';
    h += name;
    h += '\0';
    h += std::string("\x30\x10", 2);
    // Little-endian size: 5 becomes 05 00 00 00. With the name TFORM2 the header is 3 + 6 + 1 + 2
    // + 4 = 16 bytes, the length the damaged-stream case expects in its message.
    for (int i = 0; i < 4; ++i)
        h += static_cast<char>(size >> (8 * i) & 0xFF);
    return h;
}

TEST_F(FormconvShell, ResourceHeaderIsSkipped)
{
    const std::string stream(stream_.begin(), stream_.end());
    struct Case {
        const char* label;
        std::string file;
        int status;
        std::string message;  // a part of the one line on stderr
    };
    // The explicit length 9 keeps the zero inside the unfinished header and stops after TFORM2.
    // The damaged stream keeps its first 30 bytes and its full size, so the header's size is right
    // and the error comes from the stream behind it.
    const Case cases[] = {
        {"named resource", ResourceHeader("TFORM2", static_cast<std::uint32_t>(stream.size())) + stream, 0, ""},
        {"size that does not match", ResourceHeader("TFORM2", 5) + stream, 1,
         "the 16-bit resource header in front of the form stream is damaged: it gives the stream 5 bytes"},
        {"name without its end", std::string("\xFF\x0A\0TFORM2", 9), 1, "the resource name has no end"},
        {"damaged stream behind it",
         ResourceHeader("TFORM2", static_cast<std::uint32_t>(stream.size())) + stream.substr(0, 30) +
             std::string(stream.size() - 30, '\x7F'),
         1, "after its 16-byte 16-bit resource header"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        WriteAll(dir_ + "/res.bin", c.file);
        const ShellResult r = Shell(dir_, "$F to-text res.bin -");
        EXPECT_EQ(r.status, c.status) << r.err;
        if (c.status == 0) {
            EXPECT_EQ(r.out, text_);
        } else {
            EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
            EXPECT_EQ(r.out, "");
        }
    }
}

// Widens each byte with a zero byte, which is right only for ASCII input: A becomes 41 00 in
// little-endian order and 00 41 in big-endian.
std::string Utf16(const std::string& ascii, bool big, bool mark)
{
    std::string out = mark ? (big ? "\xFE\xFF" : "\xFF\xFE") : "";
    for (char c : ascii) {
        out += big ? std::string(1, '\0') + c : std::string(1, c) + '\0';
    }
    return out;
}

TEST_F(FormconvShell, WideTextFormsAreNamedByTheirEncoding)
{
    // The UTF-32LE mark FF FE 00 00 begins with the UTF-16LE mark, so a reader that stops after
    // two bytes would name the wrong encoding.
    std::string utf32le = "\xFF\xFE";
    utf32le += std::string(2, '\0');
    for (char c : form_)
        utf32le += std::string(1, c) + std::string(3, '\0');
    // The third file has no mark, so its encoding has to be recognised from the zero bytes between
    // the characters.
    const struct {
        std::string file;
        const char* encoding;
    } cases[] = {
        {Utf16(form_, false, true), "UTF-16LE"},
        {Utf16(form_, true, true), "UTF-16BE"},
        {Utf16(form_, false, false), "UTF-16LE"},
        {utf32le, "UTF-32LE"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.encoding);
        WriteAll(dir_ + "/wide.form", c.file);
        ShellResult r = Shell(dir_, "$F to-binary wide.form out.bin");
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, std::string("wide.form at byte 0: this text is ") + c.encoding +
                             "; formconv reads text forms in UTF-8 (iconv -f " + c.encoding +
                             " -t UTF-8 converts it)\n");
        r = Shell(dir_, "$F to-text wide.form out.form");
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find(std::string("this is a text form in ") + c.encoding), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(dir_ + "/out.bin") || fs::exists(dir_ + "/out.form"));
    }
}

// A directory the user cannot write is named as the reason (run as another
// user where the tests run as root, for whom permissions do not count).
TEST_F(FormconvShell, DirectoryThatCannotBeWrittenIsNamed)
{
    fs::create_directory(dir_ + "/ro");
    // mkdtemp makes the directory for its owner only; another user needs access to root_ and dir_
    // to reach the files at all.
    fs::permissions(root_, fs::perms::all);
    fs::permissions(dir_, fs::perms::all);
    chmod((dir_ + "/Unit2.bin").c_str(), 0644);
    chmod((dir_ + "/ro").c_str(), 0555);
    // Only the converter changes user. The shells stay root and can still write the capture files
    // in root_.
    const std::string as = geteuid() == 0 ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : "";
    if (!as.empty() && std::system("setpriv --reuid=65534 --regid=65534 --clear-groups true") != 0)
        GTEST_SKIP() << "setpriv cannot change the user here";
    const ShellResult r = Shell(dir_, as + "$F to-text Unit2.bin ro/out.form");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "formconv: cannot write 'ro/out.form': cannot create a file in the directory 'ro': "
                     "Permission denied\n");
    EXPECT_TRUE(fs::is_empty(dir_ + "/ro"));
}

}  // namespace
