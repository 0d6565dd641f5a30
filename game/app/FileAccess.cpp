// Bounded reads of regular files, confined to their folders, and clean-up after interrupted writes.
#include "app/FileAccess.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// An interrupted write younger than this may still be in progress in another process.
const time_t kInterruptedWriteAge = 60;

// Owns one file descriptor and closes it when the scope ends, on each early return too. A negative
// value, as a failed open gives, may be held and is not closed. Copying is deleted because two
// owners would close the same number twice.
struct Descriptor
{
    explicit Descriptor(int fd) : fd(fd) {}
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int fd;
};

std::string ErrorText(const char* what, int error)
{
    return std::string(what) + " (" + std::strerror(error) + ")";
}

// The absolute path with every link resolved; empty when it cannot be resolved.
std::string Resolve(const std::string& path)
{
    // With a null buffer realpath allocates the result itself, so it has to go back through free.
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
    return resolved ? std::string(resolved.get()) : std::string();
}

// The path of what an open descriptor refers to, as the kernel resolved it.
std::string DescriptorPath(int fd)
{
    char buffer[PATH_MAX + 1];
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    // readlink writes no terminating zero, so the text is built from the returned length.
    const ssize_t n = ::readlink(link.c_str(), buffer, PATH_MAX);
    return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
}

// "maps/a.cfg" gives "maps", "/a.cfg" gives "/" and a bare "a.cfg" gives ".", so the result can be
// opened as a directory.
std::string FolderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Examines the descriptor rather than the path, so the file checked is the file read. `out`
// changes only on success; a refusal leaves the caller's text as it was.
std::string ReadOpened(int fd, size_t maxBytes, std::string& out)
{
    struct stat info;
    if (::fstat(fd, &info) != 0)
        return ErrorText("cannot be examined", errno);
    if (!S_ISREG(info.st_mode))
        return "is not a regular file";
    if (static_cast<unsigned long long>(info.st_size) > maxBytes)
        return "is larger than " + std::to_string(maxBytes) + " bytes";
    std::string text(static_cast<size_t>(info.st_size), '\0');
    size_t done = 0;
    // A file that grows while it is read is read up to one byte past the cap, then refused.
    for (;;)
    {
        // A full buffer does not prove the end of the file, so it grows and reads again. A
        // 100-byte file under a large cap fills 100 bytes, grows to 65636, and the next read
        // returns 0. With a cap of 10 the buffer stops at 11, and filling that eleventh byte means
        // refusal.
        if (done == text.size())
        {
            if (text.size() > maxBytes)
                return "is larger than " + std::to_string(maxBytes) + " bytes";
            text.resize(std::min(maxBytes + 1, text.size() + 65536));
            if (done == text.size())
                break;
        }
        const ssize_t n = ::read(fd, &text[done], text.size() - done);
        // A signal that interrupts the read before any data arrives is no failure; the same read
        // is repeated.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return ErrorText("cannot be read", errno);
        if (n == 0)
            break;
        done += static_cast<size_t>(n);
    }
    if (done > maxBytes)
        return "is larger than " + std::to_string(maxBytes) + " bytes";
    // Cuts the unused tail, left by the last growth or by a file that shrank while it was read.
    text.resize(done);
    out.swap(text);
    return std::string();
}

// O_NONBLOCK lets the open of a FIFO without a writer return at once, O_NOCTTY keeps a terminal
// from becoming the controlling one, and O_CLOEXEC keeps the descriptor out of executed programs.
int OpenForReading(const std::string& path)
{
    return ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
}

// The 7 is the dot plus six characters: "user.cfg.a1B2c3" has 15, 8 of them the base "user.cfg".
bool IsInterruptedWrite(const std::string& name, const std::string& base)
{
    if (name.size() != base.size() + 7 || name.compare(0, base.size(), base) != 0 || name[base.size()] != '.')
        return false;
    for (size_t i = base.size() + 1; i < name.size(); ++i)
    {
        const char c = name[i];
        if (!(c >= 'a' && c <= 'z') && !(c >= 'A' && c <= 'Z') && !(c >= '0' && c <= '9'))
            return false;
    }
    return true;
}

// Uses lstat, so a link fails the regular-file test, and files of another user are left alone. A
// modification time in the future gives a negative age and also keeps the file.
bool RemoveIfStale(const std::string& path)
{
    struct stat info;
    if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid())
        return false;
    if (std::time(nullptr) - info.st_mtime < kInterruptedWriteAge)
        return false;
    return ::unlink(path.c_str()) == 0;
}

// Removes the stale temporaries of the folder whose names are a base accepted by `accepts` plus ".XXXXXX".
template <typename Accept> int RemoveMatching(const std::string& folder, Accept accepts)
{
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return 0;
    int removed = 0;
    while (const dirent* entry = ::readdir(dir))
    {
        const std::string name = entry->d_name;
        // Keeps the subtraction below from wrapping round and rules out an empty base.
        if (name.size() <= 7)
            continue;
        const std::string base = name.substr(0, name.size() - 7);
        if (accepts(base) && IsInterruptedWrite(name, base) && RemoveIfStale(folder + "/" + name))
            ++removed;
    }
    ::closedir(dir);
    return removed;
}
}

std::string ReadRegularFile(const std::string& path, size_t maxBytes, std::string& out)
{
    Descriptor file(OpenForReading(path));
    if (file.fd < 0)
        return ErrorText("cannot be opened", errno);
    return ReadOpened(file.fd, maxBytes, out);
}

// Joins folder and name without a separator, so a folder that is not empty must bring its own
// trailing slash. The file is opened first and then located through its descriptor, so a link
// changed in between cannot alter the answer.
std::string ReadFileInFolder(const std::string& folder, const std::string& name, size_t maxBytes, std::string& out)
{
    const std::string path = folder + name;
    Descriptor file(OpenForReading(path));
    if (file.fd < 0)
        return ErrorText("cannot be opened", errno);
    const std::string root = Resolve(folder.empty() ? "." : folder);
    const std::string opened = DescriptorPath(file.fd);
    if (root.empty() || opened.empty())
        return "cannot be located";
    // The closing slash makes the prefix end at a folder boundary: without it "/data/maps" would
    // also accept "/data/maps2/a".
    const std::string inside = root == "/" ? root : root + "/";
    if (opened.compare(0, inside.size(), inside) != 0)
        return "leads outside its folder";
    return ReadOpened(file.fd, maxBytes, out);
}

bool IsRegularFile(const std::string& path)
{
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool PathExists(const std::string& path)
{
    struct stat info;
    return ::lstat(path.c_str(), &info) == 0;
}

int RemoveInterruptedWrites(const std::string& path)
{
    const std::string folder = FolderOf(path);
    const size_t slash = path.rfind('/');
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    // A path that ends in a slash names no file, so nothing is removed.
    if (base.empty())
        return 0;
    return RemoveMatching(folder, [&base](const std::string& candidate) { return candidate == base; });
}

int RemoveInterruptedWritesInFolder(const std::string& folder, const std::string& suffix)
{
    const std::string dir = folder.empty() ? "." : folder;
    return RemoveMatching(dir, [&suffix](const std::string& base) {
        // The base must be longer than the suffix: for ".map", "a.map.Xy12Zz" qualifies but
        // ".map.Xy12Zz" does not.
        return base.size() > suffix.size() && base.compare(base.size() - suffix.size(), suffix.size(), suffix) == 0;
    });
}
