/*
 * Turns ID3v2 frame data into short texts for display: the first non-blank line of lyrics, byte
 * sizes, a one-line summary of a frame that is not shown as a field, and the question asked before
 * converting a tag to another ID3v2 version.
 */
#include "display/FrameTexts.h"

#include "tags/ID3v2.h"

#include <QLocale>
#include <QRegularExpression>
#include <QStringList>

namespace quillon {

namespace {

QString fromUtf8(const std::string& text) {
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// "image/jpeg" gives "JPEG"; a type without a slash stands as it is.
QString imageFormatOf(const std::string& mime) {
    const QString type = fromUtf8(mime).trimmed();
    const qsizetype slash = type.indexOf(QLatin1Char('/'));
    return (slash >= 0 ? type.mid(slash + 1) : type).toUpper();
}

} // namespace

// Splits on CRLF, CR or LF and returns the first line holding non-space text, untrimmed; the
// result is empty when there is no such line.
QString firstLineOf(const std::string& text) {
    // Shown on every click on a file with lyrics: the pattern is compiled once.
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
    for (const QString& line : fromUtf8(text).split(lineBreak)) {
        if (!line.trimmed().isEmpty())
            return line;
    }
    return QString();
}

// Under 1024 the count is exact. Under 1024 KB it is rounded to the nearest KB: 1535 bytes give
// (1535 + 512) / 1024 = 1 KB, and 1536 give 2. Above that it shows one decimal in MB, using the C
// locale so the decimal sign is always a dot.
QString byteSizeText(std::uint64_t bytes) {
    if (bytes < 1024)
        return QStringLiteral("%1 bytes").arg(bytes);
    if (bytes < 1024 * 1024)
        return QStringLiteral("%1 KB").arg((bytes + 512) / 1024);
    return QStringLiteral("%1 MB").arg(
        QLocale::c().toString(double(bytes) / (1024 * 1024), 'f', 1));
}

// The heading is the frame id, with its name in brackets when it has one. A picture reads like
// "picture 600×600 JPEG 48 KB", leaving out the dimensions when the width or height is zero and
// the format when the MIME type is blank.
OtherFrameTexts otherFrameTexts(const TOtherFrame& frame) {
    OtherFrameTexts texts;
    texts.frame = fromUtf8(frame.id);
    if (!frame.name.empty())
        texts.frame += QStringLiteral(" (%1)").arg(fromUtf8(frame.name));
    texts.description = fromUtf8(frame.description);
    switch (frame.kind) {
    case TOtherFrame::Kind::Text:
    case TOtherFrame::Kind::Link:
        texts.value = fromUtf8(frame.text);
        break;
    case TOtherFrame::Kind::Lyrics:
        texts.value = firstLineOf(frame.text);
        break;
    case TOtherFrame::Kind::Picture: {
        QStringList parts{QStringLiteral("picture")};
        if (frame.pixels.width > 0 && frame.pixels.height > 0)
            parts << QStringLiteral("%1×%2").arg(frame.pixels.width).arg(frame.pixels.height);
        if (const QString format = imageFormatOf(frame.mime); !format.isEmpty())
            parts << format;
        parts << byteSizeText(frame.size);
        texts.value = parts.join(QLatin1Char(' '));
        break;
    }
    case TOtherFrame::Kind::Binary:
        texts.value = QStringLiteral("binary ") + byteSizeText(frame.size);
        break;
    }
    return texts;
}

QString conversionQuestion(int major, const QString& file, const std::vector<std::string>& losses) {
    QString text = QStringLiteral("Do you want to convert the ID3v2 tag of \"%1\" to ID3v2.%2?")
                       .arg(file)
                       .arg(major);
    // The frames that would be lost are listed, one per line, only when there are any.
    if (!losses.empty()) {
        text +=
            QStringLiteral("\nID3v2.%1 cannot hold these frames; they will be dropped:").arg(major);
        for (const std::string& loss : losses)
            text += QStringLiteral("\n") + fromUtf8(loss);
    }
    return text;
}

} // namespace quillon
