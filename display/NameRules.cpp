/*
 * Converts between file names and tag text in both directions: it splits a path into base name and
 * extension, reads a name's raw bytes as tag text, turns tag text back into one path part, and
 * checks whether a part can name a file. renamedPath chains the return direction:
 * namePartOfTagText, then visibleName, then extensionOf.
 */
#include "display/NameRules.h"

#include "shell/FileName.h"
#include "tags/TagText.h"

#include <algorithm>

namespace quillon {

namespace {

constexpr int kMaxBaseName = 260;
constexpr int kMaxNameBytes = 255;

} // namespace

QString baseNameOf(const QString& path) {
    // The name is cut to 260 characters before its last dot is looked for: "a/Song.x.mp3" gives
    // "Song.x", a name with no dot stays whole, and ".cfg" gives an empty name.
    QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1).left(kMaxBaseName);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot >= 0)
        name.truncate(dot);
    return name;
}

QString extensionOf(const QString& path) {
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    // Comparing with the last slash keeps a dot in a folder's name from counting, so "dir.v/file"
    // has no extension; with no slash, slash is -1 and any dot counts.
    return dot > slash ? path.mid(dot) : QString();
}

QString tagTextOfName(const QString& name) {
    // Names without raw bytes are already tag text and come back unchanged.
    if (!hasRawBytes(name))
        return name;
    return QString::fromStdString(windows1252ToUtf8(fileNameBytes(name).toStdString()));
}

QString namePartOfTagText(const QString& text, const QString& oldName) {
    QString name = fileNameFromDisplay(text, oldName);
    name.replace(QLatin1Char('/'), QLatin1Char('-'));
    return name;
}

// The folder part runs up to the last "/", the extension from the last "." after it.
QString renamedPath(const QString& path, const QString& baseName) {
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return path.left(slash + 1) + visibleName(namePartOfTagText(baseName, fileNameOf(path))) +
           extensionOf(path);
}

QString visibleName(QString name) {
    if (name.startsWith(QLatin1Char('.')))
        name[0] = QLatin1Char('_');
    return name;
}

QString whyNotAName(const QString& name) {
    if (name.isEmpty())
        return QStringLiteral("the name would be empty");
    if (std::all_of(name.begin(), name.end(), [](QChar c) { return c == QLatin1Char('.'); }))
        return QStringLiteral("\"%1\" names a folder, not a file").arg(name);
    if (name.contains(QChar(0)))
        return QStringLiteral("a name cannot hold a NUL character");
    // The limit is counted in the name's bytes, not its characters.
    if (fileNameBytes(name).size() > kMaxNameBytes)
        return QStringLiteral("the name would be longer than %1 bytes").arg(kMaxNameBytes);
    return {};
}

} // namespace quillon
