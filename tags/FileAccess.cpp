/*
 * Wraps POSIX descriptors and paths for the tag writer. FileHandle owns one descriptor, retries
 * interrupted opens and closes on destruction. Paths of PATH_MAX or longer are opened through
 * their folders in pieces. Positional reads and writes loop over partial and interrupted calls. A
 * write resolves the user's names once with resolveLinks, opens its target with openWriteTarget
 * through folders without links, then lockWriteTarget locks it and checks that its name still
 * leads to it; each failure records a reason for the calling thread through writeFailed. Steps of
 * a write can be reported to an observer set for tests.
 */
#include "tags/FileAccess.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace quillon {

FileHandle& FileHandle::operator=(FileHandle&& other) noexcept {
    // Self-assignment is skipped because closing first would close the very descriptor about to be
    // taken; the source is left empty.
    if (this != &other) {
        close();
        m_fd = other.release();
    }
    return *this;
}

bool FileHandle::open(const std::string& path, int flags, mode_t mode) {
    // Shorter paths go straight to the kernel. Longer ones are split into the folder, opened piece
    // by piece, and the last name, opened relative to it; the explicit close leaves the handle
    // empty when that fails.
    if (path.size() < PATH_MAX)
        return openAt(AT_FDCWD, path, flags, mode);
    close();
    FolderEntry entry;
    return openFolderOf(AT_FDCWD, path, entry) &&
           openAt(entry.folder.fd(), entry.name, flags, mode);
}

bool FileHandle::openAt(int folder, const std::string& name, int flags, mode_t mode) {
    close();
    do {
        // O_CLOEXEC is added to every open, so no descriptor passes into a program started with
        // exec.
        m_fd = ::openat(folder, name.c_str(), flags | O_CLOEXEC, mode);
    } while (m_fd < 0 && errno == EINTR);
    return m_fd >= 0;
}

namespace {

FileStamp stampFrom(const struct stat& info) {
    // The nanoseconds of the time are kept, so two changes within the same second still give
    // different stamps.
    return {std::uint64_t(info.st_dev), std::uint64_t(info.st_ino), std::int64_t(info.st_size),
            std::int64_t(info.st_mtim.tv_sec), std::int64_t(info.st_mtim.tv_nsec)};
}

} // namespace

bool stampOf(const std::string& path, FileStamp& stamp) {
    struct stat info {};
    // An empty path or a failed stat returns false and leaves the stamp as it was.
    if (path.empty() || ::stat(path.c_str(), &info) != 0)
        return false;
    stamp = stampFrom(info);
    return true;
}

bool FileHandle::openForReading(const std::string& path, std::int64_t* size) {
    FileStamp stamp;
    if (!openForReading(path, stamp))
        return false;
    if (size)
        *size = stamp.size;
    return true;
}

bool FileHandle::openForReading(const std::string& path, FileStamp& stamp) {
    // O_NONBLOCK keeps the open of a FIFO from waiting for a writer; fstat then refuses anything
    // that is not a regular file. The stamp describes the file actually opened, not whatever the
    // path names later.
    if (!open(path, O_RDONLY | O_NONBLOCK))
        return false;
    struct stat st;
    if (::fstat(m_fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close();
        return false;
    }
    stamp = stampFrom(st);
    return true;
}

int FileHandle::release() {
    const int fd = m_fd;
    m_fd = -1;
    return fd;
}

bool FileHandle::close() {
    if (m_fd < 0)
        return true;
    // release empties the handle before close, so it is empty even when close fails; EINTR counts
    // as success because Linux frees the descriptor even then.
    const int result = ::close(release());
    return result == 0 || errno == EINTR;
}

namespace {

// Opens a folder by a path of any length: in pieces shorter than PATH_MAX, cut
// at slashes, each opened relative to the one before.
bool openFolder(int base, const std::string& path, FileHandle& folder) {
    // O_PATH opens the folder without asking for read permission on it.
    constexpr int kFlags = O_PATH | O_DIRECTORY;
    if (path.size() < PATH_MAX)
        return folder.openAt(base, path, kFlags);
    FileHandle step;
    int from = base;
    std::size_t at = 0;
    // An absolute path starts from a handle on "/", a relative one from base.
    if (path[0] == '/') {
        if (!step.openAt(AT_FDCWD, "/", kFlags))
            return false;
        from = step.fd();
    }
    for (;;) {
        while (at < path.size() && path[at] == '/')
            ++at;
        if (at == path.size())
            break;
        std::size_t end = path.size();
        // With a PATH_MAX of 4096, a piece ends at the last slash at or before at+4095, so each
        // piece is shorter than PATH_MAX. A single component that long has no such slash and fails
        // with ENAMETOOLONG.
        if (end - at >= PATH_MAX) {
            end = path.rfind('/', at + PATH_MAX - 1);
            if (end == std::string::npos || end <= at) {
                errno = ENAMETOOLONG;
                return false;
            }
        }
        FileHandle next;
        // The next folder is opened relative to the current step before that step is replaced,
        // because the move-assignment below closes the old handle.
        if (!next.openAt(from, path.substr(at, end - at), kFlags))
            return false;
        step = std::move(next);
        from = step.fd();
        at = end;
    }
    if (!step.isOpen())
        return folder.openAt(base, ".", kFlags);
    folder = std::move(step);
    return true;
}

} // namespace

bool openFolderOf(int base, const std::string& path, FolderEntry& entry) {
    const auto slash = path.rfind('/');
    // "/a/b/c.txt" gives folder "/a/b/" and name "c.txt", and "c.txt" alone gives folder ".";
    // "/a/b/" has an empty name and fails with EISDIR, and an empty path fails with ENOENT.
    entry.name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (entry.name.empty()) {
        errno = path.empty() ? ENOENT : EISDIR;
        return false;
    }
    return openFolder(base, slash == std::string::npos ? "." : path.substr(0, slash + 1),
                      entry.folder);
}

// A negative offset returns -1 before any call is made.
std::int64_t readAt(int fd, void* buffer, std::size_t count, std::int64_t offset) {
    if (offset < 0)
        return -1;
    auto* out = static_cast<unsigned char*>(buffer);
    std::size_t done = 0;
    while (done < count) {
        const ssize_t n = ::pread(fd, out + done, count - done, static_cast<off_t>(offset + done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        // At the end of the file the count so far is returned: 100 bytes asked at offset 950 of a
        // 1000-byte file give 50.
        if (n == 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    return static_cast<std::int64_t>(done);
}

bool readExactAt(int fd, void* buffer, std::size_t count, std::int64_t offset) {
    // A short read at the end of the file counts as a failure here.
    return readAt(fd, buffer, count, offset) == static_cast<std::int64_t>(count);
}

bool writeAllAt(int fd, const void* buffer, std::size_t count, std::int64_t offset) {
    if (offset < 0)
        return false;
    const auto* in = static_cast<const unsigned char*>(buffer);
    std::size_t done = 0;
    while (done < count) {
        const ssize_t n = ::pwrite(fd, in + done, count - done, static_cast<off_t>(offset + done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        // A write that takes no bytes ends with failure, so the loop cannot turn forever.
        if (n == 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

namespace {
WriteStepObserver g_writeStepObserver = nullptr;
}

void setWriteStepObserver(WriteStepObserver observer) {
    g_writeStepObserver = observer;
}

void reachWriteStep(WriteStep step) {
    if (g_writeStepObserver)
        g_writeStepObserver(step);
}

bool lockForWriting(int fd) {
    int result;
    do {
        // LOCK_NB makes a held lock fail at once instead of waiting. EWOULDBLOCK gets its own
        // reason, and any other error is recorded as the text of errno.
        result = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result == 0)
        return true;
    return writeFailed(errno == EWOULDBLOCK ? "another program is writing the file" : "");
}

namespace {
// Each thread keeps its own last error, so writes on different threads do not overwrite each
// other's reason.
thread_local std::string g_lastWriteError;
}

std::string lastWriteError() {
    return g_lastWriteError;
}

void setWriteError(std::string reason) {
    // errno is read here, so this must run before any other call can change it.
    if (reason.empty())
        reason = errno == ENOENT ? "the file is missing" : std::strerror(errno);
    g_lastWriteError = std::move(reason);
}

void clearWriteError() {
    g_lastWriteError.clear();
}

bool writeFailed(std::string reason) {
    setWriteError(std::move(reason));
    return false;
}

// This takes the same lock as lockForWriting but records no reason on failure.
bool lockAtOnce(int fd) {
    int result;
    do {
        result = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    return result == 0;
}

bool isNameOf(int folder, const std::string& name, int fd) {
    struct stat opened, named;
    // The name is not followed, so a link there has an inode of its own, differs from the open
    // file and gives false.
    return ::fstat(fd, &opened) == 0 &&
           ::fstatat(folder, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
           named.st_dev == opened.st_dev && named.st_ino == opened.st_ino;
}

namespace {

// A link that the program follows on its user's behalf: one of the user's own, or of root,
// whom every user trusts already. Another user's link could be swapped in at any moment by
// that user, to lead the program's writes into a file of its user's.
bool isTrustedLink(const struct stat& st) {
    // The owner checked is the link's own owner, taken by fstatat without following it.
    return st.st_uid == ::geteuid() || st.st_uid == 0;
}

} // namespace

std::string resolveLinks(const std::string& path) {
    // Walks the name one component at a time through folder handles, as the kernel would, but
    // follows a link only when it is trusted, reading it through its folder.
    constexpr int kFlags = O_PATH | O_DIRECTORY | O_NOFOLLOW;
    constexpr int kMostLinks = 40;
    if (path.empty())
        return path;
    std::vector<std::string> rest; // the components still to walk, the next one last
    // Components are pushed last first, so the first one ends up at the back: "a//b/c" gives
    // ["c","b","a"], and the empty piece between the two slashes is dropped.
    auto push = [&rest](const std::string& text) {
        std::size_t end = text.size();
        while (end > 0) {
            const std::size_t slash = text.rfind('/', end - 1);
            const std::size_t begin = slash == std::string::npos ? 0 : slash + 1;
            if (end > begin)
                rest.push_back(text.substr(begin, end - begin));
            if (slash == std::string::npos)
                break;
            end = slash;
        }
    };
    push(path);
    FileHandle folder;
    if (!folder.openAt(AT_FDCWD, path[0] == '/' ? "/" : ".", kFlags))
        return path;
    std::string name; // the last component, once reached
    int links = 0;
    while (!rest.empty()) {
        std::string part = std::move(rest.back());
        rest.pop_back();
        // "." is skipped, while ".." is opened like any folder and the kernel takes it to the
        // parent.
        if (part == ".")
            continue;
        struct stat st;
        if (::fstatat(folder.fd(), part.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            // Only the last component may be missing; it names a file still to be created.
            if (!rest.empty())
                return path;
            name = part; // a file still to come, named as it stands
            break;
        }
        if (S_ISLNK(st.st_mode)) {
            // A link of another user, or more than 40 links in all, leaves the path as the user
            // gave it.
            if (!isTrustedLink(st) || ++links > kMostLinks)
                return path;
            std::string target(PATH_MAX, '\0');
            const ssize_t n = ::readlinkat(folder.fd(), part.c_str(), target.data(), target.size());
            // A result that fills the buffer may be cut short, so it is refused like an error.
            if (n <= 0 || std::size_t(n) == target.size())
                return path;
            target.resize(std::size_t(n));
            // An absolute target starts again from "/", and a relative one goes on from the link's
            // folder. Its components go on top of the rest: with "m" linking to "/data/music" in
            // "/home/u/m/x", the rest becomes ["x","music","data"].
            if (target[0] == '/' && !folder.openAt(AT_FDCWD, "/", kFlags))
                return path;
            push(target);
            continue;
        }
        // A file in the middle of the path cannot be walked through, so the path stays as given.
        if (!S_ISDIR(st.st_mode)) {
            if (!rest.empty())
                return path;
            name = part;
            break;
        }
        FileHandle next;
        if (!next.openAt(folder.fd(), part, kFlags))
            return path;
        folder = std::move(next);
    }
    // When no link was met, the path is returned exactly as given, without normalizing it.
    if (links == 0)
        return path;
    // The folder reached names itself through the process's view of its open files.
    std::string where(PATH_MAX, '\0');
    const std::string self = "/proc/self/fd/" + std::to_string(folder.fd());
    const ssize_t n = ::readlink(self.c_str(), where.data(), where.size());
    // The name of a folder in /proc/self/fd must be absolute; anything else, or a name that fills
    // the buffer, is refused.
    if (n <= 0 || std::size_t(n) == where.size() || where[0] != '/')
        return path;
    where.resize(std::size_t(n));
    if (name.empty())
        return where;
    // The root is joined without a second slash, giving "/name" and not "//name".
    return where == "/" ? where + name : where + "/" + name;
}

bool openFolderWithoutLinks(const std::string& path, FolderEntry& entry) {
    constexpr int kFlags = O_PATH | O_DIRECTORY | O_NOFOLLOW;
    const auto slash = path.rfind('/');
    entry.name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (entry.name.empty()) {
        errno = path.empty() ? ENOENT : EISDIR;
        return false;
    }
    FileHandle step;
    if (!step.openAt(AT_FDCWD, path[0] == '/' ? "/" : ".", kFlags))
        return false;
    std::size_t at = 0;
    // Only the components before the last slash are walked: for "/a/b/c" these are "a" and "b",
    // after an empty first piece that is skipped.
    const std::size_t end = slash == std::string::npos ? 0 : slash;
    while (at < end) {
        std::size_t next = path.find('/', at);
        if (next == std::string::npos || next > end)
            next = end;
        const std::string part = path.substr(at, next - at);
        at = next + 1;
        if (part.empty() || part == ".")
            continue;
        FileHandle folder;
        if (!folder.openAt(step.fd(), part, kFlags)) {
            // O_NOFOLLOW with O_PATH opens a link itself, which O_DIRECTORY then refuses.
            struct stat st;
            // The ENOTDIR that a link gives here is turned into ELOOP, so openWriteTarget can
            // report a link instead of a folder error.
            if (errno == ENOTDIR &&
                ::fstatat(step.fd(), part.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                S_ISLNK(st.st_mode))
                errno = ELOOP;
            return false;
        }
        step = std::move(folder);
    }
    entry.folder = std::move(step);
    return true;
}

namespace {

// A file whose mode lets nobody write it was marked read-only by its user: root, whom no
// permission check stops, leaves it alone too.
bool isMarkedReadOnly(const struct stat& st) {
    return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

// Why a file that cannot be written is refused: read-only as its user marked it, or for
// another reason that errno gives.
bool refusedWrite(int folder, const std::string& name) {
    struct stat st;
    // errno is saved because fstatat may overwrite it before the reason is recorded.
    const int error = errno;
    if (error == EACCES && ::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        isMarkedReadOnly(st))
        return writeFailed(kReadOnly);
    errno = error;
    return writeFailed();
}

} // namespace

bool openWriteTarget(const std::string& path, int flags, const FileStamp* checked,
                     WriteTarget& target) {
    if (!openFolderWithoutLinks(path, target.at))
        return writeFailed(errno == ELOOP ? "the path leads through a symbolic link" : "");
    const int folder = target.at.folder.fd();
    // O_NOFOLLOW makes a link in the last place fail with ELOOP, and O_NONBLOCK keeps a FIFO from
    // holding up the open.
    if (!target.file.openAt(folder, target.at.name, flags | O_NOFOLLOW | O_NONBLOCK))
        return errno == ELOOP ? writeFailed("the file is a symbolic link")
                              : refusedWrite(folder, target.at.name);
    if (::fstat(target.file.fd(), &target.info) != 0)
        return writeFailed();
    if (!S_ISREG(target.info.st_mode)) {
        target.file.close();
        // A folder is recorded with the text of EISDIR; any other file type gets its own sentence.
        errno = EISDIR;
        return writeFailed(S_ISDIR(target.info.st_mode) ? "" : "this is not a regular file");
    }
    // Only device and inode are compared, so the same file with new content still passes.
    if (checked && (std::uint64_t(target.info.st_dev) != checked->device ||
                    std::uint64_t(target.info.st_ino) != checked->inode)) {
        target.file.close();
        return writeFailed(kFileChanged);
    }
    if (isMarkedReadOnly(target.info)) {
        target.file.close();
        return writeFailed(kReadOnly);
    }
    // A rebuild only reads the old file; the new one takes its name only where the user may
    // write the old one.
    if (flags == O_RDONLY &&
        ::faccessat(folder, target.at.name.c_str(), W_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW) != 0) {
        target.file.close();
        return writeFailed();
    }
    return true;
}

bool lockWriteTarget(WriteTarget& target) {
    // The lock comes first, and the name is checked after it: a writer that held the lock may have
    // put a new file under the name before the lock was won, and then kFileChanged is recorded.
    if (!lockForWriting(target.file.fd()))
        return false;
    reachWriteStep(WriteStep::Locked);
    return isNameOf(target.at.folder.fd(), target.at.name, target.file.fd()) ||
           writeFailed(kFileChanged);
}

} // namespace quillon
