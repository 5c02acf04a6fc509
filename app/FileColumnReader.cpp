/*
 * Reads the values a file shows in the list's columns and converts a set of columns to and from
 * text. readFileColumns fills the folder first, then loads the file. Each wanted tag column comes
 * from ID3v2, falling back to ID3v1 when that value is empty, and bit rate and duration are added
 * only for a valid stream. Numeric columns also get a sort number.
 */
#include "app/FileColumnReader.h"

#include "display/DisplayTexts.h"
#include "display/TagFields.h"
#include "mpeg/MPEGaudio.h"
#include "shell/FileName.h"

#include <QStringList>
#include <cmath>

namespace quillon {

namespace {

// The tag field each tag column shows; empty for the stream's columns and the folder.
constexpr std::string_view FieldKeys[FileColumnCount] = {"artist",  "title", "album", "albumartist",
                                                         "track",   "disc",  "year",  "genre",
                                                         "comment", "",      "",      ""};

// The whole number the text starts with ("2026-05-01" sorts as 2026); -1 when there is none.
qint64 leadingNumber(const QString& text) {
    // Stops taking digits once the value passes 100,000,000,000, which keeps it far inside the
    // qint64 range; "12abc" gives 12, and "abc" gives -1.
    qint64 number = -1;
    for (const QChar c : text) {
        if (!c.isDigit() || number > 100'000'000'000LL)
            break;
        number = (number < 0 ? 0 : number * 10) + c.digitValue();
    }
    return number;
}

template <class Tag>
QString fieldText(const std::vector<TagField<Tag>>& fields, const Tag& tag, std::string_view key) {
    // A key the tag does not list gives empty text, so the caller falls back to the other tag or
    // leaves the column empty.
    const TagField<Tag>* field = findField(fields, key);
    return field ? tagTextToDisplay(field->get(tag)) : QString();
}

} // namespace

FileColumnValues readFileColumns(const QString& path, FileColumnSet wanted) {
    FileColumnValues values;
    // The folder the file is in, as the list's folder is shown, whether or not the file loads.
    if (const auto folder = size_t(FileColumn::Folder); wanted & columnBit(int(folder)))
        values.text[folder] = displayFileName(path.left(path.lastIndexOf(QLatin1Char('/'))));
    TMPEGaudio audio; // its Load reads the tags and at most three blocks of the stream
    // A file that fails to load keeps only the folder, and every other column stays at its
    // default.
    if (!audio.Load(fileNameBytes(path).toStdString()))
        return values;
    const TID3v2& v2 = audio.ID3v2Tag();
    const TID3v1& v1 = audio.ID3v1Tag();
    for (int column = 0; column < FileColumnCount; ++column) {
        const std::string_view key = FieldKeys[column];
        if (!(wanted & columnBit(column)) || key.empty())
            continue;
        // ID3v2 wins; ID3v1 is read only when ID3v2 is absent or has an empty value for this key.
        QString text = v2.Exists() ? fieldText(ID3v2Fields(), v2, key) : QString();
        if (text.isEmpty() && v1.Exists())
            text = fieldText(ID3v1Fields(), v1, key);
        if (FileColumns[size_t(column)].numeric)
            values.number[size_t(column)] = leadingNumber(text);
        values.text[size_t(column)] = std::move(text);
    }
    // Tag columns may be filled even when the stream is not valid; only bit rate and duration need
    // a valid one.
    if (!audio.Valid())
        return values;
    const auto bitRate = size_t(FileColumn::BitRate);
    if (wanted & columnBit(int(bitRate))) {
        values.number[bitRate] = audio.BitRate();
        values.text[bitRate] = QString::number(audio.BitRate()) + QStringLiteral(" kbps");
    }
    const auto duration = size_t(FileColumn::Duration);
    if (wanted & columnBit(int(duration))) {
        // Duration is truncated to whole seconds, so 245.9 seconds sorts and shows as 245.
        const auto seconds = static_cast<qint64>(std::trunc(audio.Duration()));
        values.number[duration] = seconds;
        values.text[duration] = SecondsToTimeText(seconds);
    }
    return values;
}

// Writes the keys in column order, joined by commas with no spaces; fileColumnsFromText reads this
// back.
QString fileColumnsText(FileColumnSet columns) {
    QStringList names;
    for (int column = 0; column < FileColumnCount; ++column) {
        const std::string_view key = FileColumns[size_t(column)].key;
        if (columns & columnBit(column))
            names << QString::fromLatin1(key.data(), qsizetype(key.size()));
    }
    return names.join(QLatin1Char(','));
}

// Names are trimmed and compared without case; empty parts are skipped, and a name matching no key
// adds nothing.
FileColumnSet fileColumnsFromText(const QString& text) {
    FileColumnSet columns = 0;
    for (const QString& name : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        for (int column = 0; column < FileColumnCount; ++column) {
            const std::string_view key = FileColumns[size_t(column)].key;
            if (name.trimmed().compare(QLatin1String(key.data(), qsizetype(key.size())),
                                       Qt::CaseInsensitive) == 0)
                columns |= columnBit(column);
        }
    }
    return columns;
}

} // namespace quillon
