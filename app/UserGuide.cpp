/*
 * Finds the user guide by trying three fixed places relative to a program folder, the first
 * existing file winning. The folder to look from lives in a function-local static string; while it
 * is empty, the application's own folder is used.
 */
#include "app/UserGuide.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace quillon {

namespace {

QString& programFolderSet() {
    static QString folder;
    return folder;
}

} // namespace

QString userGuidePath(const QString& programFolder) {
    if (programFolder.isEmpty())
        return QString();
    const QDir folder(programFolder);
    for (const char* place : {"../share/doc/quillon/guide.html",
                              "../../share/doc/quillon/guide.html", "doc/guide.html"}) {
        // Resolved against the folder and cleaned, so ".." steps collapse: from "/usr/bin" the
        // first place gives "/usr/share/doc/quillon/guide.html".
        const QString path = QDir::cleanPath(folder.absoluteFilePath(QString::fromLatin1(place)));
        if (QFileInfo(path).isFile())
            return path;
    }
    return QString();
}

QString userGuideProgramFolder() {
    const QString& set = programFolderSet();
    return set.isEmpty() ? QCoreApplication::applicationDirPath() : set;
}

void setUserGuideProgramFolder(const QString& folder) {
    programFolderSet() = folder;
}

} // namespace quillon
