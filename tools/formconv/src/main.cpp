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
// The user's files are safe. An OUT that names an open descriptor
// (/dev/stdout, /dev/stderr, /dev/fd/N, /proc/self/fd/N, or a chain of
// symbolic links that reaches one) is written through that descriptor, as
// the shell opened it: `>>` appends, `>` writes from where the descriptor
// stands, a pipe gets the form; the file behind it is never replaced. Any
// other regular OUT (or where none is yet) gets the form in an unnamed file
// in OUT's directory (O_TMPFILE) that takes OUT's permissions and is given a
// name, then renamed over OUT, only once it is complete: a kill, even
// SIGKILL, leaves OUT as it was and nothing beside it. Where the file system
// has no unnamed files a named temporary beside OUT is used and removed on a
// failure or on SIGINT, SIGTERM or SIGHUP. A symbolic link as OUT replaces
// the file it points to, not the link. Descriptors, devices and FIFOs are
// written only once the whole conversion has succeeded.
//
// Input: a binary form may start with a 16-bit resource header (FF 0A 00,
// the resource name, 00, two flag bytes, the stream's 32-bit size), which
// is skipped. A text form in UTF-16 or UTF-32 is refused with a message
// that names its encoding.
//
// Memory: a regular input file is mapped; any other input is read once
// into pages reserved for the largest input accepted (a pipe never doubles
// a buffer), and refused at the first byte over kMaxInputBytes. to-binary
// writes the stream into OUT's unnamed temporary as it makes it (a
// descriptor, device, FIFO or named temporary, or a property after a
// child, has it held whole: about the size of the text) and holds one
// decoded value; to-text prints as it reads and holds one value and some
// kilobytes of text. Peak memory stays below 3x the input plus 64 MB for
// every construct (bench/formconv_constructs.py).
#include "core/Utf.h"
#include "formconv/TextForm.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <sys/mman.h>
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
                         "'-' as IN reads standard input, '-' as OUT writes standard output. An OUT\n"
                         "that names an open descriptor (/dev/stdout, /dev/stderr, /dev/fd/N,\n"
                         "/proc/self/fd/N, or a link to one) is written through it: '>>' appends and\n"
                         "pipes work. Any other OUT is replaced in one step once the form is complete\n"
                         "(a symbolic link's target is replaced); a kill leaves it as it was. A\n"
                         "device or a FIFO is written directly once the conversion has succeeded.\n"
                         "On a failure OUT is left as it was. Inputs larger than 256 MiB are refused.\n"
                         "\n"
                         "to-binary reads UTF-8 text (a UTF-16 or UTF-32 file is refused, named by its\n"
                         "encoding). to-text also reads a stream behind a 16-bit resource header, and\n"
                         "writes the text as the design tools do: texts over 64 characters in pieces\n"
                         "joined by '+', non-ASCII characters and a quote as #n codes, floats with\n"
                         "18 decimals, a child position after a space (TLabel [0]).\n"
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

// Large buffers are touched from end to end: pages of 2 MB cost one fault
// where pages of 4 kB cost 512 (a fault is most of what first touching a
// page costs). Only a hint: where the kernel has none, nothing changes.
void AdviseHugePages(void* start, std::size_t size)
{
    constexpr std::uintptr_t kHuge = std::uintptr_t{2} << 20;
    const auto begin = (reinterpret_cast<std::uintptr_t>(start) + kHuge - 1) & ~(kHuge - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(start) + size) & ~(kHuge - 1);
    if (end > begin)
        madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

// ---- input ------------------------------------------------------------------------
// A mapped input that shrinks while it is converted makes reading its lost
// pages raise SIGBUS: the conversion stops with this message (made before,
// as a handler may not make it) and leaves no file behind.
std::string gCutShortMessage;
extern "C" void InputCutShort(int);

// The input's bytes: a regular file mapped (its pages are the page cache's
// own, neither zeroed nor copied), anything else read into pages reserved
// once for the largest input accepted: a pipe or a device never doubles a
// buffer while it is read, and pages never written cost no memory.
class Input {
public:
    Input() = default;
    Input(const Input&) = delete;
    Input& operator=(const Input&) = delete;
    ~Input()
    {
        if (data_ != nullptr)
            munmap(data_, reserved_);
    }

    // The regular file `fd` of `bytes` bytes (more than 0), mapped with
    // all its pages: false where it cannot be.
    bool Map(int fd, std::size_t bytes)
    {
        void* area = mmap(nullptr, bytes, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
        if (area == MAP_FAILED)
            return false;
        data_ = static_cast<char*>(area);
        reserved_ = size = bytes;
        return true;
    }

    void Unmap()
    {
        munmap(data_, reserved_);
        data_ = nullptr;
        reserved_ = size = 0;
    }

    // `populate`: the pages are all written soon (a regular file of known
    // size), so they are made in one go rather than on each first touch.
    void Reserve(std::size_t bytes, bool populate)
    {
        reserved_ = std::max<std::size_t>(bytes, 1);
        void* area =
            mmap(nullptr, reserved_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (area == MAP_FAILED)
            throw std::bad_alloc();
        data_ = static_cast<char*>(area);
        AdviseHugePages(data_, reserved_);
        if (populate)
            madvise(data_, reserved_, MADV_POPULATE_WRITE);
    }

    void Grow(std::size_t bytes)
    {
        void* area = mremap(data_, reserved_, bytes, MREMAP_MAYMOVE);
        if (area == MAP_FAILED)
            throw std::bad_alloc();
        data_ = static_cast<char*>(area);
        reserved_ = bytes;
    }

    char* data() const { return data_; }
    std::size_t reserved() const { return reserved_; }
    std::string_view View() const { return {data_, size}; }
    std::span<const std::uint8_t> Bytes() const { return {reinterpret_cast<const std::uint8_t*>(data_), size}; }

    std::size_t size = 0;

private:
    char* data_ = nullptr;
    std::size_t reserved_ = 0;
};

void ReadInput(const std::string& path, const std::string& label, Input& in)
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

    // A regular file is mapped, unless it grew since its size was taken
    // (a byte at its end); a file that shrinks while it is converted stops
    // the conversion (InputCutShort).
    if (S_ISREG(st.st_mode) && st.st_size > 0 && in.Map(fd, static_cast<std::size_t>(st.st_size))) {
        char beyond;
        if (pread(fd, &beyond, 1, st.st_size) == 0) {
            gCutShortMessage = utf::EscapeForMessage("formconv: cannot read " + Quoted(label) +
                                                     ": it was cut short while it was converted") +
                               "\n";
            std::signal(SIGBUS, InputCutShort);
            return;
        }
        in.Unmap();
    }
    // Otherwise a regular file gets its size and one byte more (that byte
    // shows that it grew); anything else the limit and one byte, so that the
    // read stops at the first byte over the limit.
    in.Reserve(S_ISREG(st.st_mode) ? static_cast<std::size_t>(st.st_size) + 1 : kMaxInputBytes + 1,
               S_ISREG(st.st_mode));
    for (;;) {
        if (in.size == in.reserved()) {
            if (in.size > kMaxInputBytes)
                throw tooLarge();
            in.Grow(kMaxInputBytes + 1);  // a regular file that grew while it was read
        }
        const ssize_t got = read(fd, in.data() + in.size, std::min<std::size_t>(in.reserved() - in.size, 1 << 20));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            FailIo("read", label, errno, in.size);
        }
        if (got == 0)
            break;
        in.size += static_cast<std::size_t>(got);
        if (in.size > kMaxInputBytes)
            throw tooLarge();
    }
}

// ---- output -----------------------------------------------------------------------
// A name for a temporary of the moment, for the signal handler: an
// interrupted conversion leaves no file behind either. An unnamed temporary
// (O_TMPFILE) has a name only between giving the complete file a name and
// renaming it over an OUT that exists; where OUT does not, the complete
// file is given OUT's name at once.
char gTemporary[4096];

extern "C" void RemoveTemporaryAndDie(int signal)
{
    if (gTemporary[0] != '\0')
        unlink(gTemporary);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

extern "C" void InputCutShort(int)
{
    const ssize_t ignored = write(STDERR_FILENO, gCutShortMessage.data(), gCutShortMessage.size());
    (void)ignored;
    if (gTemporary[0] != '\0')
        unlink(gTemporary);
    _exit(kFailed);
}

void ForgetTemporary()
{
    gTemporary[0] = '\0';
}

// The descriptor that a name such as /dev/stdout, /dev/fd/3 or
// /proc/self/fd/3 stands for (open or not), or -1. The shell opened it for the user
// (`> file`, `>> file`, a pipe): writing through it is what the user asked.
int NamedDescriptor(const std::string& path)
{
    std::string_view p(path);
    int fd = -1;
    if (p == "/dev/stdout")
        fd = STDOUT_FILENO;
    else if (p == "/dev/stderr")
        fd = STDERR_FILENO;
    else if (p == "/dev/stdin")
        fd = STDIN_FILENO;
    else {
        const std::string self = "/proc/" + std::to_string(getpid()) + "/fd/";
        for (std::string_view prefix : {std::string_view("/dev/fd/"), std::string_view("/proc/self/fd/"),
                                        std::string_view("/proc/thread-self/fd/"), std::string_view(self)}) {
            if (!p.starts_with(prefix))
                continue;
            const std::string_view number = p.substr(prefix.size());
            int value = 0;
            const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
            if (error == std::errc() && end == number.data() + number.size() && !number.empty())
                fd = value;
            break;
        }
    }
    return fd;
}

// The converted form's way to OUT: an unnamed temporary file in OUT's
// directory that gets OUT's name only when it is complete (or a named
// temporary renamed over OUT where the file system has no unnamed ones), or
// the descriptor OUT names, or OUT itself when it is a device or a FIFO.
// Nothing is committed until Commit(); destroyed before that, it leaves no
// file behind.
class Output {
public:
    Output(const std::string& path, const std::string& label) : label_(label)
    {
        if (path == "-") {
            UseDescriptor(STDOUT_FILENO);
            return;
        }
        target_ = ResolveLinks(path);
        if (descriptor_ >= 0)
            return;
        struct stat st {};
        const bool exists = stat(target_.c_str(), &st) == 0;
        existed_ = exists;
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
        directory_ = slash == std::string::npos ? "." : slash == 0 ? "/" : target_.substr(0, slash);
        base_ = slash == std::string::npos ? target_ : target_.substr(slash + 1);
        // Read and write: to-binary may need back what it wrote (TakeBack).
        fd_ = open(directory_.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
        if (fd_ < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL || errno == ENOENT)) {
            // No unnamed files here: a named one, removed again on a failure
            // or a signal (not after SIGKILL).
            temporary_ =
                (slash == std::string::npos ? "" : target_.substr(0, slash + 1)) + "." + base_ + ".XXXXXX";
            if (temporary_.size() >= sizeof gTemporary)
                FailIo("write", label_, ENAMETOOLONG);
            fd_ = mkostemp(temporary_.data(), O_CLOEXEC);
            if (fd_ < 0)
                temporary_.clear();
            else
                std::memcpy(gTemporary, temporary_.c_str(), temporary_.size() + 1);
        }
        if (fd_ < 0)
            FailDirectory(errno);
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
        if (fchmod(fd_, mode) != 0)
            FailIo("write", label_, errno);
    }

    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;

    ~Output()
    {
        if (fd_ >= 0 && fd_ != descriptor_)
            close(fd_);
        if (!temporary_.empty())
            unlink(temporary_.c_str());
        ForgetTemporary();
    }

    // A descriptor, a device or a FIFO: written as it goes, so only a
    // conversion that has succeeded may start writing.
    bool Direct() const { return direct_; }

    // An unnamed temporary: what is written shows nowhere before Commit,
    // even after a kill.
    bool Unnamed() const { return fd_ >= 0 && !direct_ && temporary_.empty(); }

    // Everything written so far, read back from an unnamed temporary,
    // which is emptied: the writing starts again.
    std::vector<std::uint8_t> TakeBack()
    {
        std::vector<std::uint8_t> bytes(written_);
        for (std::size_t at = 0; at < bytes.size();) {
            const ssize_t got = pread(fd_, bytes.data() + at, bytes.size() - at, static_cast<off_t>(at));
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                Fail(got < 0 ? errno : EIO);
            at += static_cast<std::size_t>(got);
        }
        if (ftruncate(fd_, 0) != 0 || lseek(fd_, 0, SEEK_SET) != 0)
            Fail(errno);
        written_ = 0;
        writebackFrom_ = 0;
        return bytes;
    }

    void Write(std::string_view bytes)
    {
        Open();
        while (!bytes.empty()) {
            // A long value (a text or binary data written from the input's
            // own pages) in pieces, the writeback of one going on while
            // the next is copied.
            const ssize_t put = write(fd_, bytes.data(), std::min(bytes.size(), kWritebackBytes));
            if (put < 0) {
                if (errno == EINTR)
                    continue;
                Fail(errno);
            }
            written_ += static_cast<std::size_t>(put);
            bytes.remove_prefix(static_cast<std::size_t>(put));
            StartWriteback();
        }
    }

    void Commit()
    {
        Open();
        if (descriptor_ >= 0)
            return;  // the user's descriptor stays open; the shell closes it
        if (direct_) {
            // A device may report a failed write only when it is closed.
            if (close(std::exchange(fd_, -1)) != 0)
                Fail(errno);
            return;
        }
        if (fsync(fd_) != 0)
            Fail(errno);
        if (temporary_.empty())
            LinkUnnamed();
        if (close(std::exchange(fd_, -1)) != 0)
            Fail(errno);
        if (linkedAsTarget_)
            return;
        if (rename(temporary_.c_str(), target_.c_str()) != 0)
            FailIo("replace", label_, errno);
        temporary_.clear();
        ForgetTemporary();
    }

private:
    // The temporary's pages go to the disk while the conversion goes on,
    // a few megabytes at a time, so that Commit's fsync waits only for the
    // last of them rather than for the whole file. Only started here (no
    // wait); an error in it is the fsync's to report.
    static constexpr std::size_t kWritebackBytes = std::size_t{8} << 20;
    void StartWriteback()
    {
        if (direct_ || descriptor_ >= 0 || written_ - writebackFrom_ < kWritebackBytes)
            return;
        (void)sync_file_range(fd_, static_cast<off_t>(writebackFrom_),
                              static_cast<off_t>(written_ - writebackFrom_), SYNC_FILE_RANGE_WRITE);
        writebackFrom_ = written_;
    }

    void UseDescriptor(int fd)
    {
        const int flags = fcntl(fd, F_GETFL);
        if (flags < 0)
            FailIo("write", label_, errno);
        if ((flags & O_ACCMODE) == O_RDONLY)
            throw Failure("formconv: cannot write " + Quoted(label_) + ": descriptor " + std::to_string(fd) +
                          " is open for reading only");
        descriptor_ = fd_ = fd;
        direct_ = true;
    }

    // The complete unnamed file gets a name beside OUT, then replaces OUT
    // in one rename: OUT is the old file or the whole new one throughout.
    void LinkUnnamed()
    {
        const std::string from = "/proc/self/fd/" + std::to_string(fd_);
        const std::string prefix =
            (directory_ == "." && target_.find('/') == std::string::npos ? "" : directory_ + "/");
        for (unsigned attempt = 0;; ++attempt) {
            char suffix[32];
            std::snprintf(suffix, sizeof suffix, ".%d.%u", static_cast<int>(getpid()), attempt);
            std::string name = prefix + "." + base_ + suffix;
            if (name.size() >= sizeof gTemporary)
                FailIo("write", label_, ENAMETOOLONG);
            // Where OUT does not exist yet the file takes its name at once.
            const std::string& at = attempt == 0 && !existed_ ? target_ : name;
            int linked = linkat(AT_FDCWD, from.c_str(), AT_FDCWD, at.c_str(), AT_SYMLINK_FOLLOW);
            if (linked != 0 && errno == ENOENT)  // no /proc
                linked = linkat(fd_, "", AT_FDCWD, at.c_str(), AT_EMPTY_PATH);
            if (linked == 0 && &at == &target_) {
                linkedAsTarget_ = true;
                return;
            }
            if (linked == 0) {
                // Named only for the rename: a signal now removes it again.
                std::memcpy(gTemporary, name.c_str(), name.size() + 1);
                temporary_ = std::move(name);
                return;
            }
            const int error = errno;
            if (error != EEXIST || attempt > 100)
                FailDirectory(error);
        }
    }

    [[noreturn]] void FailDirectory(int error)
    {
        throw Failure("formconv: cannot write " + Quoted(label_) + ": cannot create a file in the directory " +
                      Quoted(directory_) + ": " + std::strerror(error));
    }

    void Open()
    {
        if (fd_ >= 0)
            return;
        fd_ = open(target_.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
        if (fd_ < 0)
            FailIo("write", label_, errno);
    }

    [[noreturn]] void Fail(int error) { FailIo("write", label_, error, written_); }

    // The file a chain of symbolic links ends at (it need not exist yet);
    // a link in the chain that names an open descriptor makes the output
    // that descriptor.
    std::string ResolveLinks(std::string path)
    {
        for (int hops = 0; hops < 40; ++hops) {
            if (const int fd = NamedDescriptor(path); fd >= 0) {
                if (fcntl(fd, F_GETFD) < 0)
                    throw Failure("formconv: cannot write " + Quoted(label_) + ": descriptor " +
                                  std::to_string(fd) + " is not open");
                UseDescriptor(fd);
                return path;
            }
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
    std::string directory_;
    std::string base_;
    std::string temporary_;  // the named temporary, once there is one
    int fd_ = -1;
    int descriptor_ = -1;          // the user's descriptor that OUT names
    bool existed_ = false;         // OUT was there when the conversion began
    bool linkedAsTarget_ = false;  // the unnamed file was given OUT's name itself
    bool direct_ = false;
    std::size_t written_ = 0;
    std::size_t writebackFrom_ = 0;  // written_ when StartWriteback last started some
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

// A text form in UTF-16 or UTF-32, told by its byte-order mark or by the
// zero bytes around the first ASCII characters: its encoding's name, or
// nothing.
const char* WideEncoding(std::string_view b)
{
    const auto at = [&b](std::size_t i) { return i < b.size() ? static_cast<unsigned char>(b[i]) : 0x100u; };
    if (b.starts_with(std::string_view("\xFF\xFE\0\0", 4)))
        return "UTF-32LE";
    if (b.starts_with(std::string_view("\0\0\xFE\xFF", 4)))
        return "UTF-32BE";
    if (b.starts_with("\xFF\xFE"))
        return "UTF-16LE";
    if (b.starts_with("\xFE\xFF"))
        return "UTF-16BE";
    const auto ascii = [](unsigned c) { return c >= 0x09 && c < 0x80; };
    if (b.size() >= 8) {
        if (ascii(at(0)) && at(1) == 0 && at(2) == 0 && at(3) == 0 && ascii(at(4)))
            return "UTF-32LE";
        if (at(0) == 0 && at(1) == 0 && at(2) == 0 && ascii(at(3)))
            return "UTF-32BE";
        if (ascii(at(0)) && at(1) == 0 && ascii(at(2)) && at(3) == 0)
            return "UTF-16LE";
        if (at(0) == 0 && ascii(at(1)) && at(2) == 0 && ascii(at(3)))
            return "UTF-16BE";
    }
    return nullptr;
}

[[noreturn]] void FailWideText(const std::string& label, const char* encoding)
{
    throw Failure(label + " at byte 0: this text is " + encoding +
                  "; formconv reads text forms in UTF-8 (iconv -f " + encoding + " -t UTF-8 converts it)");
}

// A binary form as a 16-bit resource file stores it: type FF 0A 00 (an
// ordinal, RCDATA), the name as a zero-ended string or as FF and an ordinal,
// two flag bytes, the 32-bit size of the stream, then the stream.
struct ResourceHeader {
    std::size_t length = 0;  // bytes before the stream
    std::string name;
};

std::optional<ResourceHeader> ReadResourceHeader(std::span<const std::uint8_t> b, const std::string& label)
{
    if (b.size() < 3 || b[0] != 0xFF || b[1] != 0x0A || b[2] != 0x00)
        return std::nullopt;
    const auto damaged = [&label](const std::string& why) {
        return Failure(label + ": the 16-bit resource header in front of the form stream is damaged: " + why);
    };
    ResourceHeader header;
    std::size_t at = 3;
    if (at < b.size() && b[at] == 0xFF) {
        if (at + 3 > b.size())
            throw damaged("the file ends inside the resource's ordinal");
        header.name = "#" + std::to_string(b[at + 1] | b[at + 2] << 8);
        at += 3;
    } else {
        while (at < b.size() && b[at] != 0)
            header.name += static_cast<char>(b[at++]);
        if (at == b.size())
            throw damaged("the resource name has no end");
        ++at;
    }
    if (at + 6 > b.size())
        throw damaged("the file ends inside the header");
    const std::uint32_t size =
        b[at + 2] | b[at + 3] << 8 | b[at + 4] << 16 | static_cast<std::uint32_t>(b[at + 5]) << 24;
    at += 6;
    if (size != b.size() - at)
        throw damaged("it gives the stream " + std::to_string(size) + " bytes, the file holds " +
                      std::to_string(b.size() - at) + " after it");
    header.length = at;
    return header;
}

// to-binary's stream goes into OUT's unnamed temporary as it is made, so
// that it is never held whole. Any other way to OUT (a descriptor, a
// device, a FIFO, a named temporary) or an OUT that cannot be written
// refuses it: the stream is then held whole and written once the text has
// been read, and a fault in OUT is reported only then, as before.
class UnnamedOutputSink : public FormStreamSink {
public:
    UnnamedOutputSink(const std::string& path, const std::string& label) : path_(path), label_(label) {}

    bool Write(std::span<const std::uint8_t> bytes) override
    {
        if (!tried_) {
            tried_ = true;
            try {
                auto out = std::make_unique<Output>(path_, label_);
                if (out->Unnamed())
                    out_ = std::move(out);
            } catch (const Failure&) {
            }
        }
        if (!out_)
            return false;
        out_->Write({reinterpret_cast<const char*>(bytes.data()), bytes.size()});
        return true;
    }

    std::vector<std::uint8_t> TakeBack() override { return out_->TakeBack(); }

    // The output that took the stream's start, or null.
    Output* Taken() const { return out_.get(); }

private:
    std::string path_;
    std::string label_;
    bool tried_ = false;
    std::unique_ptr<Output> out_;
};

void ToBinary(const std::string& input, const std::string& inLabel, const std::string& output,
              const std::string& outLabel)
{
    Input in;
    ReadInput(input, inLabel, in);
    const std::string_view text = in.View();
    if (IsBinaryStream(text) ||
        (text.starts_with("\xFF\x0A") && text.substr(0, 300).find("TPF0") != std::string_view::npos))
        throw Failure(inLabel +
                      ":1:1: this is a binary form stream, not a text form; 'formconv to-text' converts it");
    if (const char* encoding = WideEncoding(text))
        FailWideText(inLabel, encoding);
    // The stream is rarely longer than its text; pages reserved and never
    // written cost no memory, and growing would hold two copies at once.
    std::vector<std::uint8_t> bytes;
    bytes.reserve(text.size() + 4096);
    AdviseHugePages(bytes.data(), bytes.capacity());
    UnnamedOutputSink sink(output, outLabel);
    {
        FormStreamWriter writer(bytes);
        writer.HandOn(&sink);
        ReadTextForm(text, inLabel, writer);
    }
    const std::string_view rest(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (Output* streamed = sink.Taken()) {
        streamed->Write(rest);
        streamed->Commit();
        return;
    }
    Output out(output, outLabel);
    out.Write(rest);
    out.Commit();
}

void ToText(const std::string& input, const std::string& inLabel, const std::string& output,
            const std::string& outLabel)
{
    Input in;
    ReadInput(input, inLabel, in);
    std::span<const std::uint8_t> stream = in.Bytes();
    const std::optional<ResourceHeader> header = ReadResourceHeader(stream, inLabel);
    if (!header && !IsBinaryStream(in.View())) {
        if (const char* encoding = WideEncoding(in.View()))
            throw Failure(inLabel + " at byte 0: this is a text form in " + encoding +
                          ", not a binary form stream; 'formconv to-binary' reads text forms (in UTF-8)");
        if (LooksLikeTextForm(in.View()))
            throw Failure(inLabel +
                          " at byte 0: this is a text form, not a binary form stream; 'formconv to-binary' "
                          "converts it");
    }
    std::string label = inLabel;
    if (header) {
        stream = stream.subspan(header->length);
        label = inLabel + " (the stream of resource '" + header->name + "' after its " +
                std::to_string(header->length) + "-byte 16-bit resource header; offsets count from the stream)";
    }
    Output out(output, outLabel);
    // A direct output cannot be taken back: print once to find any fault
    // before the first byte goes out.
    if (out.Direct())
        PrintTextForm(stream, label, [](std::string_view) {});
    PrintTextForm(stream, label, [&out](std::string_view piece) { out.Write(piece); });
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
