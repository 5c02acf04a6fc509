#include "shell/PathInfo.h"

#include "shell/FileName.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillon {

PathInfo pathInfo(const QString& path, bool followLinks) {
    PathInfo info;
    const QByteArray bytes = fileNameBytes(path);
    struct stat st {};
    if (::lstat(bytes.constData(), &st) != 0)
        return info;
    info.exists = true;
    info.isSymLink = S_ISLNK(st.st_mode);
    if (info.isSymLink && followLinks) {
        struct stat target {};
        if (::stat(bytes.constData(), &target) == 0)
            st = target;
    }
    info.isDir = S_ISDIR(st.st_mode);
    info.isFile = S_ISREG(st.st_mode);
    info.mode = st.st_mode;
    info.size = st.st_size;
    info.modified = st.st_mtim;
    info.device = st.st_dev;
    info.inode = st.st_ino;
    info.owner = st.st_uid;
    return info;
}

bool pathExists(const QString& path) {
    return pathInfo(path, false).exists;
}

bool isDirectory(const QString& path) {
    return pathInfo(path, true).isDir;
}

namespace {

std::atomic<int> g_renameFault{0}, g_linkFault{0};

int renameNoReplace(const char* source, const char* target) {
    if (const int fault = g_renameFault.load()) {
        errno = fault;
        return -1;
    }
    return ::renameat2(AT_FDCWD, source, AT_FDCWD, target, RENAME_NOREPLACE);
}

int hardLink(const char* source, const char* target) {
    if (const int fault = g_linkFault.load()) {
        errno = fault;
        return -1;
    }
    return ::link(source, target);
}

// The file system refuses the call itself rather than this move: FAT through FUSE answers
// both RENAME_NOREPLACE and link() with EPERM, others with EINVAL, ENOSYS or EOPNOTSUPP.
bool unsupported(int error) {
    return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP || error == EPERM;
}

// Where neither call is supported: the target's name is checked and the file renamed while
// this process holds the folder's lock, which every move of ours to that folder takes. A
// program that does not take it can still create the name between the check and the rename
// and lose that file to ours; no call these file systems offer closes that gap.
int checkAndRename(const QByteArray& source, const QByteArray& target) {
    const qsizetype slash = target.lastIndexOf('/');
    const QByteArray folderPath =
        slash < 0 ? QByteArray(".") : target.left(std::max<qsizetype>(slash, 1));
    const QByteArray name = target.mid(slash + 1);
    const int folder = ::open(folderPath.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
        return errno;
    // A file system without locks still gets the check.
    while (::flock(folder, LOCK_EX) != 0 && errno == EINTR) {
    }
    int error = 0;
    struct stat st {};
    if (::fstatat(folder, name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0)
        error = EEXIST;
    else if (errno != ENOENT)
        error = errno;
    else if (::renameat(AT_FDCWD, source.constData(), folder, name.constData()) != 0)
        error = errno;
    ::close(folder); // lets the lock go
    return error;
}

} // namespace

void setMoveFaults(int renameError, int linkError) {
    g_renameFault = renameError;
    g_linkFault = linkError;
}

int moveWithoutReplacing(const QString& from, const QString& to) {
    const QByteArray source = fileNameBytes(from);
    const QByteArray target = fileNameBytes(to);
    // A NUL would cut the path short of the one the user agreed to.
    if (source.contains('\0') || target.contains('\0'))
        return EINVAL;
    if (renameNoReplace(source.constData(), target.constData()) == 0)
        return 0;
    if (!unsupported(errno))
        return errno;
    // A hard link never replaces an existing name; the old name is then let go.
    if (hardLink(source.constData(), target.constData()) == 0) {
        if (::unlink(source.constData()) != 0) {
            const int code = errno;
            ::unlink(target.constData());
            return code;
        }
        return 0;
    }
    if (!unsupported(errno))
        return errno;
    return checkAndRename(source, target);
}

} // namespace quillon
