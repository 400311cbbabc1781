#include "output_file.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <random>

#include "errors.hpp"

namespace falvoret_cli {

namespace {

// ---- Temporary files the signal handlers remove ----
//
// A slot's name is written before the slot is marked used, and the file is
// created only after that, so a handler never sees a half-written name and
// never misses a file the tool made.
constexpr int kSlots = 8;
struct Slot {
    std::atomic<bool> used{false};
    char name[PATH_MAX];
};
Slot g_slots[kSlots];
static_assert(std::atomic<bool>::is_always_lock_free, "the signal handler reads the slots");

int Claim(const std::string& name) {
    if (name.size() >= PATH_MAX) return -1;
    for (int i = 0; i < kSlots; ++i) {
        if (g_slots[i].used.load(std::memory_order_acquire)) continue;
        std::memcpy(g_slots[i].name, name.c_str(), name.size() + 1);
        g_slots[i].used.store(true, std::memory_order_release);
        return i;
    }
    return -1;
}

void Release(int slot) {
    if (slot >= 0) g_slots[slot].used.store(false, std::memory_order_release);
}

void RemoveTemporaries() {
    for (Slot& slot : g_slots) {
        if (slot.used.load(std::memory_order_acquire)) unlink(slot.name);
    }
}

extern "C" void RemoveTemporariesAndExit(int signal) {
    RemoveTemporaries();
    _exit(128 + signal);
}

// The runtime's handler for an exception nothing caught, kept to report it
// once the temporary files are gone.
std::terminate_handler g_terminate = nullptr;

void RemoveTemporariesAndTerminate() {
    RemoveTemporaries();
    if (g_terminate != nullptr) g_terminate();
    std::abort();
}

// ---- Reports ----

CliError WriteFailed(const std::string& path, int error) {
    return CliError(kExitOutputFailed, path + ": cannot write: " + std::strerror(error));
}

std::string DirectoryOf(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Follows symbolic links to the name that is finally written; a name that
// does not exist (or a dangling link's target) is returned as it is.
// `throughProc` tells of a hop through /proc (/dev/stdout, /proc/self/fd/N):
// such a link names an open file, not a place in a directory.
std::string FinalTarget(const std::string& path, bool* throughProc) {
    std::string at = path;
    *throughProc = false;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return at;
        if (char* directory = realpath(DirectoryOf(at).c_str(), nullptr)) {
            if (std::strncmp(directory, "/proc/", 6) == 0) *throughProc = true;
            std::free(directory);
        }
        // /proc reports a made-up size for its links: room for any path.
        std::vector<char> link(std::max<std::size_t>(static_cast<std::size_t>(st.st_size), PATH_MAX) + 1);
        const ssize_t length = readlink(at.c_str(), link.data(), link.size());
        if (length < 0) throw WriteFailed(path, errno);
        if (static_cast<std::size_t>(length) >= link.size()) throw WriteFailed(path, ENAMETOOLONG);
        const std::string target(link.data(), static_cast<std::size_t>(length));
        at = target[0] == '/' ? target : DirectoryOf(at) + "/" + target;
    }
    throw WriteFailed(path, ELOOP);
}

int ConnectSocket(const std::string& target, const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (target.size() >= sizeof address.sun_path) throw WriteFailed(path, ENAMETOOLONG);
    std::memcpy(address.sun_path, target.c_str(), target.size() + 1);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) throw WriteFailed(path, errno);
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        const int error = errno;
        close(fd);
        throw WriteFailed(path, error);
    }
    return fd;
}

// A short hidden name of its own, whatever the target's name: a target
// name of up to the system's 255 bytes still leaves room for it.
std::string TemporaryName() {
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::random_device device;
    std::string name = ".falvoret-";
    for (int i = 0; i < 10; ++i) name += kLetters[device() % (sizeof kLetters - 1)];
    return name;
}

}  // namespace

void InstallSignalCleanup() {
    struct sigaction action {};
    action.sa_handler = RemoveTemporariesAndExit;
    sigemptyset(&action.sa_mask);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) sigaddset(&action.sa_mask, signal);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
        // A signal the shell told us to ignore (a background job's SIGINT)
        // stays ignored.
        struct sigaction before {};
        if (sigaction(signal, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) continue;
        sigaction(signal, &action, nullptr);
    }
    ::signal(SIGXFSZ, SIG_IGN);
    // A fault that ends in std::terminate leaves no temporary file either.
    g_terminate = std::set_terminate(RemoveTemporariesAndTerminate);
}

OutputFile::OutputFile(const std::string& path) : path_(path) {
    if (path == "-") {
        path_ = "<stdout>";
        fd_ = STDOUT_FILENO;
        return;
    }
    struct stat st {};
    const bool exists = stat(path.c_str(), &st) == 0;
    if (!exists && errno != ENOENT) throw WriteFailed(path, errno);
    if (exists && S_ISDIR(st.st_mode)) throw CliError(kExitOutputFailed, path + ": is a directory");
    bool throughProc = false;
    target_ = FinalTarget(path, &throughProc);
    // The kernel follows /proc's links to the open file itself; so does
    // opening the name as given.
    if (throughProc) target_ = path;

    if (exists && S_ISSOCK(st.st_mode)) {
        fd_ = ConnectSocket(target_, path);
        return;
    }
    if (exists && throughProc) {
        // Another name of an open file, most often standard output: added
        // to as the shell's redirection would be, never cut.
        fd_ = open(target_.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NOCTTY);
        if (fd_ < 0) throw WriteFailed(path, errno);
        return;
    }
    // As cp does: a file the user could not write is not theirs to replace,
    // even in a directory they can write.
    if (exists && S_ISREG(st.st_mode) && faccessat(AT_FDCWD, target_.c_str(), W_OK, AT_EACCESS) != 0) {
        throw WriteFailed(path, errno);
    }
    identity_ = {exists, st.st_dev, st.st_ino};
    if (exists && (!S_ISREG(st.st_mode) || st.st_nlink > 1)) {
        OpenInPlace(st);
        return;
    }

    // Replaced: a hidden file beside the target, renamed over it at the end.
    const auto slash = target_.rfind('/');
    const std::string prefix = slash == std::string::npos ? std::string() : target_.substr(0, slash + 1);
    for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
        const std::string name = prefix + TemporaryName();
        slot_ = Claim(name);
        if (slot_ < 0) throw WriteFailed(path, name.size() >= PATH_MAX ? ENAMETOOLONG : EMFILE);
        fd_ = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd_ >= 0) {
            temporary_ = name;
            break;
        }
        const int error = errno;
        Release(slot_);
        slot_ = -1;
        if (error != EEXIST) throw WriteFailed(path, error);
    }
    if (fd_ < 0) throw WriteFailed(path, EEXIST);

    // The mode and the owner of the file it replaces; a new file gets the
    // mode a plain create would give it. A file whose owner or group the
    // user cannot give the new one (another user's, writable to them) is
    // written in place instead, so that it stays that user's.
    mode_t mode = 0;
    if (exists) {
        struct stat made {};
        if (fstat(fd_, &made) != 0) {
            const int error = errno;
            Abandon();
            throw WriteFailed(path, error);
        }
        if ((made.st_uid != st.st_uid || made.st_gid != st.st_gid) && fchown(fd_, st.st_uid, st.st_gid) != 0) {
            const int error = errno;
            Abandon();
            if (error != EPERM) throw WriteFailed(path, error);
            temporary_.clear();
            OpenInPlace(st);
            return;
        }
        mode = st.st_mode & 07777;
    } else {
        const mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    if (fchmod(fd_, mode) != 0) {
        const int error = errno;
        Abandon();
        throw WriteFailed(path, error);
    }
}

OutputFile::~OutputFile() { Abandon(); }

void OutputFile::OpenInPlace(const struct stat& st) {
    // Not truncated yet, so that a run that fails before writing leaves it
    // as it was.
    fd_ = open(target_.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
    if (fd_ < 0) throw WriteFailed(path_, errno);
    regular_ = S_ISREG(st.st_mode);
}

bool OutputFile::Writes(const struct stat& file) const {
    if (fd_ >= 0 && temporary_.empty()) {
        // In place, standard output included: the open file itself.
        struct stat st {};
        return fstat(fd_, &st) == 0 && st.st_dev == file.st_dev && st.st_ino == file.st_ino;
    }
    return identity_.exists && identity_.device == file.st_dev && identity_.inode == file.st_ino;
}

void OutputFile::Abandon() {
    if (fd_ >= 0 && fd_ != STDOUT_FILENO) close(fd_);
    fd_ = -1;
    if (!committed_ && !temporary_.empty()) unlink(temporary_.c_str());
    Release(slot_);
    slot_ = -1;
}

void OutputFile::Reserve(std::size_t size) {
    if (!regular_) return;
    rlimit limit{};
    if (getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY && size > limit.rlim_cur) {
        throw WriteFailed(path_, EFBIG);
    }
    // Claims the blocks without changing the file, so that a full disk is
    // known before the old content is overwritten. Filesystems without it
    // are written as they are.
    if (size > 0 && fallocate(fd_, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(size)) != 0 &&
        (errno == ENOSPC || errno == EDQUOT || errno == EFBIG)) {
        throw WriteFailed(path_, errno);
    }
}

void OutputFile::Write(std::string_view bytes) {
    const char* at = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        const ssize_t done = write(fd_, at, left);
        if (done < 0) {
            if (errno == EINTR) continue;
            throw WriteFailed(path_, errno);
        }
        at += done;
        left -= static_cast<std::size_t>(done);
        written_ += static_cast<unsigned long long>(done);
    }
}

void OutputFile::Commit() {
    if (committed_) return;
    if (temporary_.empty()) {
        if (regular_ && ftruncate(fd_, static_cast<off_t>(written_)) != 0) throw WriteFailed(path_, errno);
        // FIFOs, terminals and sockets cannot be synced; only files are.
        if (regular_ && fsync(fd_) != 0) throw WriteFailed(path_, errno);
        committed_ = true;
        return;
    }
    if (fsync(fd_) != 0) throw WriteFailed(path_, errno);
    const int fd = fd_;
    fd_ = -1;
    if (close(fd) != 0) throw WriteFailed(path_, errno);
    if (std::rename(temporary_.c_str(), target_.c_str()) != 0) throw WriteFailed(path_, errno);
    committed_ = true;
    Release(slot_);
    slot_ = -1;
}

bool SameOutput(const std::string& a, const std::string& b) {
    if (a == "-" || b == "-") return a == b;
    struct stat sa {}, sb {};
    const bool ea = stat(a.c_str(), &sa) == 0, eb = stat(b.c_str(), &sb) == 0;
    if (ea || eb) return ea && eb && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    // Neither exists yet: the same name in the same directory.
    const auto place = [](const std::string& path) {
        bool throughProc = false;
        const std::string target = FinalTarget(path, &throughProc);
        const auto slash = target.rfind('/');
        const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
        char* directory = realpath(DirectoryOf(target).c_str(), nullptr);
        const std::string where = directory ? directory : DirectoryOf(target);
        std::free(directory);
        return where + "/" + base;
    };
    return place(a) == place(b);
}

void RefuseInputAsOutput(const std::string& input, const std::vector<const OutputFile*>& outputs) {
    struct stat in {};
    const bool known = input == "-" ? fstat(STDIN_FILENO, &in) == 0 : stat(input.c_str(), &in) == 0;
    // Only files and FIFOs are read back: a terminal or a socket is both
    // ends of a conversation, and a device such as /dev/null keeps nothing.
    if (!known || !(S_ISREG(in.st_mode) || S_ISFIFO(in.st_mode))) return;
    for (const OutputFile* output : outputs) {
        if (output->Writes(in)) {
            throw UsageError((input == "-" ? std::string("<stdin>") : input) + ": the input is also the output " +
                             output->Path() + ", which would overwrite it or read back its own answers");
        }
    }
}

void WriteFileWhole(const std::string& path, std::string_view bytes) {
    OutputFile file(path);
    WriteAll({{&file, bytes}});
}

namespace {

void Produce(const PendingOutput& output, ByteSink& sink) {
    if (output.produce) {
        output.produce(sink);
    } else {
        sink.Put(output.bytes);
    }
}

}  // namespace

void WriteAll(const std::vector<PendingOutput>& outputs) {
    for (const PendingOutput& output : outputs) {
        if (!output.file->InPlace()) Produce(output, *output.file);
    }
    for (const PendingOutput& output : outputs) {
        if (!output.file->InPlace()) continue;
        std::size_t size = output.bytes.size();
        if (output.produce && output.file->ChecksRoom()) {
            ByteCounter counter;
            output.produce(counter);
            size = counter.Count();
        }
        output.file->Reserve(size);
    }
    for (const PendingOutput& output : outputs) {
        if (output.file->InPlace()) Produce(output, *output.file);
    }
    // In-place targets first: their commit (cut to length) can still fail,
    // and then nothing has been renamed yet.
    for (const PendingOutput& output : outputs) {
        if (output.file->InPlace()) output.file->Commit();
    }
    for (const PendingOutput& output : outputs) {
        if (!output.file->InPlace()) output.file->Commit();
    }
}

}  // namespace falvoret_cli
