// formconv: converts a form between the text and the binary format.
//
//   formconv to-binary IN.form OUT.bin
//   formconv to-text IN.bin OUT.form
//   formconv --help
//
// `-` as IN reads standard input, `-` as OUT writes standard output.
//
// Exit status: 0 converted; 1 the conversion failed (a fault in IN, an input
// larger than kMaxInputBytes, or a read or write error); 2 the command line
// is wrong. A failure prints one line to stderr naming the file, the place
// in it (line:column in a text form, the byte offset in a binary stream or
// in a read or write) and the reason.
//
// The user's files are safe: a regular OUT is replaced in one step by a
// rename from a temporary file with a unique name beside it that has OUT's
// permissions, so OUT is either the old file or the whole new one; a
// symbolic link as OUT replaces the file it points to, not the link. A
// device, a FIFO or standard output is written directly, and only once the
// whole conversion has succeeded. On a failure nothing but such a direct
// output has been touched and no temporary file is left, also when
// SIGINT, SIGTERM or SIGHUP ends the conversion.
//
// Memory: the input is held whole, once; to-binary holds the binary stream
// it makes (at most a few times the input), to-text prints as it reads and
// holds a few kilobytes of text. Inputs above kMaxInputBytes are refused
// before they are read.
#include "core/Utf.h"
#include "formconv/TextForm.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <new>
#include <span>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

constexpr std::size_t kMaxInputBytes = std::size_t{256} << 20;  // 256 MiB; forms are kilobytes

enum ExitStatus { kConverted = 0, kFailed = 1, kUsage = 2 };

const char kUsageText[] = "usage: formconv to-binary IN.form OUT.bin\n"
                          "       formconv to-text IN.bin OUT.form\n";

const char kHelpText[] = "Converts a form between the text and the binary format.\n"
                         "\n"
                         "  to-binary IN OUT   reads the text form IN and writes its binary stream to OUT\n"
                         "  to-text IN OUT     reads the binary stream IN and writes its text form to OUT\n"
                         "\n"
                         "'-' as IN reads standard input, '-' as OUT writes standard output. A\n"
                         "regular OUT is replaced in one step (a symbolic link's target is replaced);\n"
                         "a device or a FIFO is written directly once the conversion has succeeded.\n"
                         "On a failure OUT is left as it was. Inputs larger than 256 MiB are refused.\n"
                         "\n"
                         "Exit status: 0 converted, 1 the conversion failed (one line on stderr names\n"
                         "the file, the place in it and the reason), 2 wrong command line.\n";

// A failure whose message is complete: printed as it stands.
struct Failure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

std::string Quoted(const std::string& name)
{
    return "'" + name + "'";
}

[[noreturn]] void FailIo(const std::string& what, const std::string& name, int error, std::size_t at = SIZE_MAX)
{
    std::string message = "formconv: cannot " + what + " " + Quoted(name);
    if (at != SIZE_MAX)
        message += " at byte " + std::to_string(at);
    throw Failure(message + ": " + std::strerror(error));
}

// ---- input ------------------------------------------------------------------------
std::string ReadInput(const std::string& path, const std::string& label)
{
    const bool standardInput = path == "-";
    const int fd = standardInput ? STDIN_FILENO : open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        FailIo("read", label, errno);
    struct Closer {
        int fd;
        bool own;
        ~Closer()
        {
            if (own)
                close(fd);
        }
    } closer{fd, !standardInput};

    struct stat st {};
    if (fstat(fd, &st) != 0)
        FailIo("read", label, errno);
    if (S_ISDIR(st.st_mode))
        FailIo("read", label, EISDIR);
    const auto tooLarge = [&label] {
        return Failure("formconv: " + Quoted(label) + " is larger than " + std::to_string(kMaxInputBytes >> 20) +
                       " MiB, the most a form may be");
    };
    if (S_ISREG(st.st_mode) && static_cast<std::uint64_t>(st.st_size) > kMaxInputBytes)
        throw tooLarge();

    // A regular file is read into a buffer of its size (one byte more shows
    // that it grew); a pipe's buffer doubles as it fills.
    std::string bytes;
    std::size_t size = 0;
    for (;;) {
        if (size == bytes.size()) {
            if (size > kMaxInputBytes)
                throw tooLarge();
            const std::size_t first =
                S_ISREG(st.st_mode) ? static_cast<std::size_t>(st.st_size) + 1 : std::size_t{64} * 1024;
            bytes.resize(size == 0 ? first : std::min(2 * size, kMaxInputBytes + 1));
        }
        const ssize_t got = read(fd, bytes.data() + size, bytes.size() - size);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            FailIo("read", label, errno, size);
        }
        if (got == 0)
            break;
        size += static_cast<std::size_t>(got);
    }
    if (size > kMaxInputBytes)
        throw tooLarge();
    bytes.resize(size);  // no shrink_to_fit: it would copy the whole input
    return bytes;
}

// ---- output -----------------------------------------------------------------------
// The temporary file of the moment, for the signal handler: an interrupted
// conversion leaves no file behind either.
char gTemporary[4096];

extern "C" void RemoveTemporaryAndDie(int signal)
{
    if (gTemporary[0] != '\0')
        unlink(gTemporary);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

void ForgetTemporary()
{
    gTemporary[0] = '\0';
}

// The converted form's way to OUT: a temporary file renamed over a regular
// file (or where none is yet), or OUT itself when it is standard output, a
// device or a FIFO. Nothing is committed until Commit(); destroyed before
// that, it removes its temporary file.
class Output {
public:
    Output(const std::string& path, const std::string& label) : label_(label)
    {
        if (path == "-") {
            fd_ = STDOUT_FILENO;
            direct_ = true;
            return;
        }
        target_ = ResolveLinks(path);
        struct stat st {};
        const bool exists = stat(target_.c_str(), &st) == 0;
        if (!exists && errno != ENOENT)
            FailIo("write", label_, errno);
        if (exists && S_ISDIR(st.st_mode))
            FailIo("write", label_, EISDIR);
        if (exists && !S_ISREG(st.st_mode)) {
            direct_ = true;  // opened by Open(), when there is something to write
            return;
        }
        if (exists && faccessat(AT_FDCWD, target_.c_str(), W_OK, AT_EACCESS) != 0)
            FailIo("write", label_, errno);

        const std::size_t slash = target_.rfind('/');
        const std::string directory = slash == std::string::npos ? "" : target_.substr(0, slash + 1);
        const std::string base = slash == std::string::npos ? target_ : target_.substr(slash + 1);
        temporary_ = directory + "." + base + ".XXXXXX";
        if (temporary_.size() >= sizeof gTemporary)
            FailIo("write", label_, ENAMETOOLONG);
        fd_ = mkostemp(temporary_.data(), O_CLOEXEC);
        if (fd_ < 0) {
            const int error = errno;
            temporary_.clear();
            FailIo("write", label_, error);
        }
        std::memcpy(gTemporary, temporary_.c_str(), temporary_.size() + 1);
        // The new file takes the old one's permissions and owner, or what
        // creating it would have given it.
        mode_t mode;
        if (exists) {
            mode = st.st_mode & 07777;
            if (fchown(fd_, st.st_uid, st.st_gid) != 0)
                mode &= 0777;  // no set-id bits for a file that changed hands
        } else {
            const mode_t mask = umask(0);
            umask(mask);
            mode = 0666 & ~mask;
        }
        if (fchmod(fd_, mode) != 0) {
            const int error = errno;
            close(std::exchange(fd_, -1));
            unlink(temporary_.c_str());
            temporary_.clear();
            ForgetTemporary();
            FailIo("write", label_, error);
        }
    }

    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;

    ~Output()
    {
        if (fd_ >= 0 && fd_ != STDOUT_FILENO)
            close(fd_);
        if (!temporary_.empty())
            unlink(temporary_.c_str());
        ForgetTemporary();
    }

    // Standard output, a device or a FIFO: written as it goes, so only a
    // conversion that has succeeded may start writing.
    bool Direct() const { return direct_; }

    void Write(std::string_view bytes)
    {
        Open();
        while (!bytes.empty()) {
            const ssize_t put = write(fd_, bytes.data(), bytes.size());
            if (put < 0) {
                if (errno == EINTR)
                    continue;
                Fail(errno);
            }
            written_ += static_cast<std::size_t>(put);
            bytes.remove_prefix(static_cast<std::size_t>(put));
        }
    }

    void Commit()
    {
        Open();
        if (temporary_.empty()) {
            // A device may report a failed write only when it is flushed.
            if (fd_ != STDOUT_FILENO && close(std::exchange(fd_, -1)) != 0)
                Fail(errno);
            return;
        }
        if (fsync(fd_) != 0)
            Fail(errno);
        if (close(std::exchange(fd_, -1)) != 0)
            Fail(errno);
        if (rename(temporary_.c_str(), target_.c_str()) != 0)
            FailIo("replace", label_, errno);
        temporary_.clear();
        ForgetTemporary();
    }

private:
    void Open()
    {
        if (fd_ >= 0)
            return;
        fd_ = open(target_.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
        if (fd_ < 0)
            FailIo("write", label_, errno);
    }

    [[noreturn]] void Fail(int error) { FailIo("write", label_, error, written_); }

    // The file a chain of symbolic links ends at (it need not exist yet).
    std::string ResolveLinks(std::string path)
    {
        for (int hops = 0; hops < 40; ++hops) {
            struct stat st {};
            if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
                return path;
            std::string link(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 4096) + 1, '\0');
            const ssize_t length = readlink(path.c_str(), link.data(), link.size());
            if (length < 0)
                FailIo("write", label_, errno);
            link.resize(static_cast<std::size_t>(length));
            const std::size_t slash = path.rfind('/');
            path = link.starts_with('/') || slash == std::string::npos ? link : path.substr(0, slash + 1) + link;
        }
        FailIo("write", label_, ELOOP);
    }

    std::string label_;
    std::string target_;
    std::string temporary_;
    int fd_ = -1;
    bool direct_ = false;
    std::size_t written_ = 0;
};

// ---- the two conversions -------------------------------------------------------------
bool IsBinaryStream(std::string_view bytes)
{
    return bytes.starts_with("TPF0");
}

// Text that opens like a text form: an optional byte-order mark, white
// space, then one of the object keywords.
bool LooksLikeTextForm(std::string_view bytes)
{
    if (bytes.starts_with("\xEF\xBB\xBF"))
        bytes.remove_prefix(3);
    const std::size_t start = bytes.find_first_not_of(" \t\r\n");
    if (start == std::string_view::npos)
        return false;
    bytes.remove_prefix(start);
    for (std::string_view keyword : {"object", "inherited", "inline"}) {
        if (bytes.size() > keyword.size() && (bytes[keyword.size()] == ' ' || bytes[keyword.size()] == '\t')) {
            bool same = true;
            for (std::size_t i = 0; i < keyword.size(); ++i)
                same = same && (bytes[i] | 0x20) == keyword[i];
            if (same)
                return true;
        }
    }
    return false;
}

void ToBinary(const std::string& input, const std::string& inLabel, const std::string& output,
              const std::string& outLabel)
{
    const std::string text = ReadInput(input, inLabel);
    if (IsBinaryStream(text))
        throw Failure(inLabel +
                      ":1:1: this is a binary form stream, not a text form; 'formconv to-text' converts it");
    // The stream is rarely longer than its text; pages reserved and never
    // written cost no memory, and growing would hold two copies at once.
    std::vector<std::uint8_t> bytes;
    bytes.reserve(text.size() + 4096);
    FormStreamWriter writer(bytes);
    ReadTextForm(text, inLabel, writer);
    Output out(output, outLabel);
    out.Write({reinterpret_cast<const char*>(bytes.data()), bytes.size()});
    out.Commit();
}

void ToText(const std::string& input, const std::string& inLabel, const std::string& output,
            const std::string& outLabel)
{
    const std::string bytes = ReadInput(input, inLabel);
    if (!IsBinaryStream(bytes) && LooksLikeTextForm(bytes))
        throw Failure(inLabel + " at byte 0: this is a text form, not a binary form stream; 'formconv to-binary' "
                                "converts it");
    const std::span<const std::uint8_t> stream(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    Output out(output, outLabel);
    // A direct output cannot be taken back: print once to find any fault
    // before the first byte goes out.
    if (out.Direct())
        PrintTextForm(stream, inLabel, [](std::string_view) {});
    PrintTextForm(stream, inLabel, [&out](std::string_view piece) { out.Write(piece); });
    out.Commit();
}

// One line, whatever bytes the names and the input put into it.
int Report(const std::string& message, int status)
{
    std::cerr << utf::EscapeForMessage(message) << '\n';
    return status;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::cout << kUsageText << '\n' << kHelpText;
        return kConverted;
    }
    if (argc != 4) {
        std::cerr << kUsageText;
        return kUsage;
    }
    const std::string mode = argv[1], input = argv[2], output = argv[3];
    for (int signal : {SIGINT, SIGTERM, SIGHUP})
        std::signal(signal, RemoveTemporaryAndDie);
    if (mode != "to-binary" && mode != "to-text")
        return Report("formconv: unknown mode '" + mode + "'; use to-binary or to-text", kUsage);
    if (input.empty() || output.empty())
        return Report(std::string("formconv: the ") + (input.empty() ? "input" : "output") + " file name is empty",
                      kUsage);
    const std::string inLabel = input == "-" ? "<stdin>" : input;
    const std::string outLabel = output == "-" ? "<stdout>" : output;
    try {
        if (mode == "to-binary")
            ToBinary(input, inLabel, output, outLabel);
        else
            ToText(input, inLabel, output, outLabel);
    } catch (const Failure& e) {
        return Report(e.what(), kFailed);
    } catch (const Exception& e) {
        return Report(e.what(), kFailed);
    } catch (const std::bad_alloc&) {
        return Report("formconv: out of memory converting '" + inLabel + "'", kFailed);
    } catch (const std::exception& e) {
        return Report("formconv: " + inLabel + ": " + e.what(), kFailed);
    }
    return kConverted;
}
