/*
 * Provides the desktop side of the shell. It lists the children of the virtual Desktop root (Home,
 * an existing Desktop folder, the file system root and the browsable volumes) and lists a folder's
 * children read by bytes, folders first. It also walks to parents, resolves typed names to items
 * and turns typed targets into URLs for a replaceable opener. Clipboard and drag data go through
 * ShellMime, while copies, moves and deletes go through FileOperations parented to the active
 * window. shellServices() returns the instance installed with setShellServices, or a default one
 * when none is installed.
 */
#include "shell/ShellServices.h"

#include "shell/FileName.h"
#include "shell/FileOperations.h"
#include "shell/FileUri.h"
#include "shell/FolderEntries.h"
#include "shell/HomeFolder.h"
#include "shell/ItemProperties.h"
#include "shell/PathInfo.h"
#include "shell/PropertiesDialog.h"
#include "shell/ShellMime.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QMimeData>
#include <QRegularExpression>
#include <QStorageInfo>
#include <algorithm>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillon {

namespace {

ShellServices* g_services = nullptr;

// Only "~" alone and "~/..." are expanded, and "~user" stays as written; for "~/Music", mid(1)
// keeps the slash, giving the home folder followed by "/Music".
QString expandHome(const QString& path) {
    if (path == QLatin1String("~"))
        return homeFolder();
    if (path.startsWith(QLatin1String("~/")))
        return homeFolder() + path.mid(1);
    return path;
}

// The mounted volumes, read again only after the mount table has changed: reading them stats
// every mount point, which costs milliseconds each time the window shows a folder's chain. The
// kernel marks the open mount table with a priority event when a volume comes or goes.
QList<QStorageInfo> mountedVolumes() {
    // The table is opened once per process; when the open fails, table is negative and the list is
    // read again on every call.
    static const int table = ::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
    static QList<QStorageInfo> volumes;
    static bool read = false;
    static std::mutex lock;
    // The mutex guards all four statics, and the caller gets a copy of the list, so later reads
    // never change a list already returned.
    const std::lock_guard<std::mutex> held(lock);
    bool changed = !read || table < 0;
    if (!changed) {
        // A zero timeout means poll only checks for a pending event and never waits.
        pollfd poll{table, POLLPRI, 0};
        changed = ::poll(&poll, 1, 0) != 0; // an event, or an error: read again
    }
    if (changed) {
        volumes = QStorageInfo::mountedVolumes();
        read = true;
    }
    return volumes;
}

// Volumes a user would browse: block devices and network shares, not the kernel's
// pseudo file systems, snaps or single files bound into containers.
bool isBrowsableVolume(const QStorageInfo& volume) {
    // The root is left out because desktopChildren already lists "/" as "File System".
    if (!volume.isValid() || !volume.isReady() || volume.isRoot())
        return false;
    const QString root = volume.rootPath();
    if (!QFileInfo(root).isDir())
        return false;
    // Matching the prefix plus a slash keeps "/devices" from passing for "/dev"; media mounted
    // under /run/media/ are kept although /run is hidden, so "/run/media/disk" passes and
    // "/run/user/1000" does not.
    for (const char* hidden : {"/proc", "/sys", "/dev", "/run", "/snap", "/boot", "/var/lib"}) {
        const QString prefix = QString::fromLatin1(hidden);
        if (root == prefix || root.startsWith(prefix + QLatin1Char('/')))
            if (!root.startsWith(QLatin1String("/run/media/")))
                return false;
    }
    const QByteArray type = volume.fileSystemType();
    static const QList<QByteArray> networkTypes = {"nfs",   "nfs4",       "cifs", "smb3",
                                                   "smbfs", "fuse.sshfs", "9p"};
    // A volume is kept only when it is backed by a /dev/ device or has one of the listed network
    // file system types.
    return volume.device().startsWith("/dev/") || networkTypes.contains(type);
}

// A file URL from the path's bytes: QUrl::fromLocalFile would turn bytes that are not UTF-8
// into U+FFFD.
QUrl fileUrl(const QString& path) {
    return QUrl::fromEncoded(fileUriOf(path));
}

// The path names an entry, links followed.
bool reachable(const QString& path) {
    // stat follows links, so a link whose target is gone counts as unreachable.
    struct stat info {};
    return ::stat(fileNameBytes(path).constData(), &info) == 0;
}

QWidget* dialogParent() {
    // This may be null when no window of the application is active.
    return QApplication::activeWindow();
}

} // namespace

ShellServices::ShellServices()
    : m_opener([](const QUrl& url) { return QDesktopServices::openUrl(url); }) {}

QList<ShellItem> ShellServices::desktopChildren() const {
    // The order is fixed: Home, then the Desktop folder only when it exists, then the root, then
    // volumes in the order the mount table gives them.
    QList<ShellItem> items;
    items << ShellItem::fromPath(homeFolder(), QStringLiteral("Home"));
    const QString desktopFolder = childPath(homeFolder(), QStringLiteral("Desktop"));
    if (isDirectory(desktopFolder))
        items << ShellItem::fromPath(desktopFolder, QStringLiteral("Desktop"));
    items << ShellItem::fromPath(QDir::rootPath(), QStringLiteral("File System"));
    for (const QStorageInfo& volume : mountedVolumes())
        if (isBrowsableVolume(volume))
            items << ShellItem::fromPath(volume.rootPath(), volume.displayName());
    return items;
}

QList<ShellItem> ShellServices::children(const ShellItem& folder, bool foldersOnly) const {
    // The Desktop is handled before the folder check, and an item that is not a folder has no
    // children.
    if (folder.isDesktop())
        return desktopChildren();
    if (!folder.isFolder())
        return {};
    // Read by bytes: Qt's readers skip names that are not UTF-8.
    QList<DirectoryEntry> entries;
    const QString path = folder.parsingPath();
    forEachEntry(
        path,
        [&](const DirectoryEntry& entry) {
            entries << entry;
            return true;
        },
        foldersOnly);
    // Folders first, then by name without regard to case, as QDir sorts them.
    std::sort(entries.begin(), entries.end(), [](const DirectoryEntry& a, const DirectoryEntry& b) {
        if (a.isDir != b.isDir)
            return a.isDir;
        const int order = a.name.compare(b.name, Qt::CaseInsensitive);
        return order != 0 ? order < 0 : a.name < b.name;
    });
    QList<ShellItem> items;
    items.reserve(entries.size());
    for (const DirectoryEntry& entry : entries)
        items << ShellItem::fromPath(childPath(path, entry.name));
    return items;
}

ShellItem ShellServices::parent(const ShellItem& item) const {
    // Null and Desktop items have no parent; the parent of "/" is the Desktop, which closes the
    // chain.
    if (item.isNull() || item.isDesktop())
        return {};
    const QString path = absolutePath(item.parsingPath());
    if (path == QLatin1String("/"))
        return desktop();
    return ShellItem::fromPath(folderOf(path));
}

ShellItem ShellServices::resolve(const QString& parsingName) const {
    // The Desktop name matches in any case. A file: URI is decoded from its bytes, and "~" is
    // expanded. The result must be absolute and must exist with links followed, so " ~/Music "
    // resolves, while "Music" gives a null item.
    const QString name = parsingName.trimmed();
    if (name.compare(ShellItem::DesktopParsingName, Qt::CaseInsensitive) == 0)
        return desktop();
    QString path = name;
    if (name.startsWith(QLatin1String("file:"), Qt::CaseInsensitive))
        path = pathFromFileUri(fileNameBytes(name));
    path = expandHome(path);
    if (!path.startsWith(QLatin1Char('/')) || !reachable(path))
        return {};
    return ShellItem::fromPath(absolutePath(path));
}

void ShellServices::cut(const QStringList& paths) {
    // The true flag marks the data as cut, which paste() turns into a move.
    QGuiApplication::clipboard()->setMimeData(ShellMime::fromPaths(paths, true));
}

void ShellServices::copy(const QStringList& paths) {
    QGuiApplication::clipboard()->setMimeData(ShellMime::fromPaths(paths, false));
}

bool ShellServices::clipboardHasFiles() const {
    return !ShellMime::localPaths(QGuiApplication::clipboard()->mimeData()).isEmpty();
}

bool ShellServices::paste(const QString& folder) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    // Read it all first: the clipboard may change while the copy runs.
    const QStringList paths = ShellMime::localPaths(clipboard->mimeData());
    const bool cut = ShellMime::isCut(clipboard->mimeData());
    if (paths.isEmpty())
        return false;
    FileOperations operations(dialogParent());
    const bool done = operations.transfer(
        paths, folder, cut ? FileOperations::Mode::Move : FileOperations::Mode::Copy);
    // The clipboard is cleared only after a move that succeeded. A failed move can then be pasted
    // again, and a copy stays available for further pastes.
    if (cut && done)
        clipboard->clear(); // the cut items have left their place
    return done;
}

bool ShellServices::deleteItems(const QStringList& paths, bool permanent) {
    return FileOperations(dialogParent()).remove(paths, permanent);
}

PropertiesDialog* ShellServices::showProperties(const QStringList& paths) {
    const ItemProperties properties = collectProperties(paths);
    // When nothing could be collected, no dialog is made and the caller gets nullptr.
    if (properties.itemCount() == 0)
        return nullptr;
    auto* dialog = new PropertiesDialog(properties, dialogParent());
    // The dialog deletes itself when closed, so a pointer kept by the caller is dangling after
    // that.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->show();
    return dialog;
}

bool ShellServices::open(const QString& target) {
    const QUrl url = urlForTarget(target);
    // False for an unusable target, a missing opener, or an opener that reports failure.
    return url.isValid() && m_opener && m_opener(url);
}

QUrl ShellServices::urlForTarget(const QString& target) {
    const QString text = target.trimmed();
    if (text.isEmpty())
        return {};
    if (text.startsWith(QLatin1Char('/')) || text.startsWith(QLatin1Char('~')))
        return fileUrl(QDir::cleanPath(expandHome(text)));
    if (text.startsWith(QLatin1String("www."), Qt::CaseInsensitive))
        return QUrl(QStringLiteral("http://") + text);
    // Two letters at least, so that nothing like a drive letter passes for a scheme.
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]+:"));
    // "C:notes" has a single letter before the colon, so it is not taken as a scheme and falls
    // through to the later checks.
    if (scheme.match(text).hasMatch())
        return QUrl(text);
    static const QRegularExpression mail(QStringLiteral("^[^\\s@]+@[^\\s@]+$"));
    // A text with one "@", no spaces and no colon before it, such as "name@host", gets "mailto:"
    // put before it.
    if (mail.match(text).hasMatch())
        return QUrl(QStringLiteral("mailto:") + text);
    if (reachable(text))
        return fileUrl(absolutePath(text));
    return {};
}

QStringList ShellServices::droppedPaths(const QMimeData* data) const {
    return ShellMime::localPaths(data);
}

Qt::KeyboardModifiers ShellServices::keyboardModifiers() const {
    return QGuiApplication::queryKeyboardModifiers();
}

Qt::DropAction ShellServices::dropAction(Qt::KeyboardModifiers modifiers) {
    // Shift moves; every other combination, Ctrl included, copies.
    return modifiers.testFlag(Qt::ShiftModifier) ? Qt::MoveAction : Qt::CopyAction;
}

QMimeData* ShellServices::dragData(const QStringList& paths) const {
    // The data is made new for each call and is not kept here, so whoever receives it must own it.
    // The text form lists one path per line for drop targets that take only text.
    auto* data = new QMimeData;
    data->setData(QString::fromLatin1(ShellMime::UriListFormat), ShellMime::uriList(paths));
    data->setText(paths.join(QLatin1Char('\n')));
    return data;
}

Qt::DropAction ShellServices::dropOnFolder(const QMimeData* data, const QString& folder,
                                           Qt::KeyboardModifiers modifiers) {
    const QStringList paths = droppedPaths(data);
    // Nothing is transferred unless there are local paths and the target is an existing folder.
    if (paths.isEmpty() || !isDirectory(folder))
        return Qt::IgnoreAction;
    const Qt::DropAction action = dropAction(modifiers);
    FileOperations operations(dialogParent());
    const bool done = operations.transfer(paths, folder,
                                          action == Qt::MoveAction ? FileOperations::Mode::Move
                                                                   : FileOperations::Mode::Copy);
    // The caller learns which action was performed, or IgnoreAction when the transfer failed.
    return done ? action : Qt::IgnoreAction;
}

ShellServices& shellServices() {
    // The default instance is built on the first call even when another is installed. Installing
    // nullptr brings it back. An installed instance is not owned here and must outlive its use.
    static ShellServices desktopShell;
    return g_services ? *g_services : desktopShell;
}

void setShellServices(ShellServices* services) {
    g_services = services;
}

} // namespace quillon
