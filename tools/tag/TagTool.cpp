#include "tools/tag/TagTool.h"

#include "display/BatchJob.h"
#include "display/NamePattern.h"
#include "display/TagFields.h"
#include "display/TerminalText.h"
#include "mpeg/MPEGaudio.h"
#include "shell/FileName.h"
#include "shell/PathInfo.h"
#include "tags/FileAccess.h"
#include "tags/ID3v1.h"
#include "tags/ID3v2.h"
#include "tags/Journal.h"
#include "tags/TagSnapshot.h"
#include "tags/TagText.h"

#include <QHash>
#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <exception>
#include <fcntl.h>
#include <iostream>
#include <iterator>
#include <limits>
#include <optional>
#include <ostream>
#include <set>
#include <sys/stat.h>
#include <type_traits>
#include <unistd.h>
#include <utility>
#include <vector>

namespace quillon {

namespace tagtool {

namespace {

constexpr std::string_view Usage =
    "usage: quillon-tag [--v1 FIELD=TEXT]... [--v2 FIELD=TEXT]... [--remove-v1] [--remove-v2]\n"
    "                   [--picture PICTURE[:TYPE[:DESCRIPTION]]]... [--remove-pictures]\n"
    "                   [--extract-pictures DIR] [--lyrics FILE|-] [--to-v23|--to-v24]\n"
    "                   [--allow-losses] [--from-name PATTERN] [--rename PATTERN]\n"
    "                   [--number[=START] [--total]] [--to TAGS] [--dry-run] [-r] [--] FILE...\n";

constexpr std::string_view Help =
    "Sets fields of the ID3v1 (--v1) or ID3v2 (--v2) tag of each FILE, or removes a tag.\n"
    "Each file's tag is loaded, the fields named are set over what it holds (an empty\n"
    "TEXT clears the field) and the tag is saved as the window's Save of that pane does.\n"
    "FIELD: title, artist, album, year, track, genre, comment (both tags);\n"
    "       albumartist, disc, composer, encoder, copyright, language, url (ID3v2 only).\n"
    "track: n or n/total (ID3v1 keeps n only), and so is disc; ID3v1 genre: a name of\n"
    "the genre list in any letter case, or a number from 0 to 255. TEXT is UTF-8.\n"
    "--picture adds a JPEG or PNG file to the ID3v2 tag as a picture of TYPE (a number\n"
    "from 0 to 20 or a name such as front, back, artist; front when none) with an\n"
    "optional DESCRIPTION; it replaces a picture of the same type and description.\n"
    "--remove-pictures removes every picture first. --extract-pictures writes each\n"
    "picture the file held to DIR as NAME-TYPE.jpg or .png, never over a file.\n"
    "--lyrics sets the lyrics to the UTF-8 text of FILE, or of standard input for -.\n"
    "--to-v23 and --to-v24 convert the ID3v2 tag to that revision; a file whose tag holds\n"
    "frames that revision cannot is named and left alone, unless --allow-losses.\n"
    "Only files that load as MPEG audio are written. ID3v1 holds 30 characters of\n"
    "Windows-1252 (the year 4): a warning names each field stored otherwise.\n"
    "\n"
    "Many files at once, after the edits above, in the order given:\n"
    "  --from-name PATTERN  sets the fields that each file's name gives by PATTERN\n"
    "  --rename PATTERN     renames each file after its tag (ID3v2, an empty field from\n"
    "                       ID3v1); never replaces a file; names that would collide are\n"
    "                       reported and those files left as they are\n"
    "  --number[=START]     numbers the tracks in the order of the files, from START (1)\n"
    "  --total              with --number, writes n/total, total being the last number\n"
    "  --to TAGS            the tags --from-name and --number write: v1, v2 (the default)\n"
    "                       or v1,v2\n"
    "  --dry-run            prints what each file would get and writes nothing\n"
    "  -r, --recursive      walks the folders given and takes the MPEG audio files in them,\n"
    "                       each once; links out of those folders are not followed\n"
    "PATTERN: text with placeholders, one for each field; %dummy% skips a part of the name:\n"
    "%PLACEHOLDERS%\n"
    "A \"/\" reaches into folder levels: \"%artist%/%album%/%track% - %title%\" is\n"
    "matched against the end of the path. A value ends where the rest of the pattern first\n"
    "matches. In a new name a \"/\" of a value becomes \"-\" and a track has two digits.\n"
    "\n"
    "Each failure names its file; a summary line closes the run.\n"
    "Exit status: 0 when every file succeeded, 1 when any failed, 2 on a usage error.\n";

struct Edit {
    std::string field;
    std::string text;
};

// A picture to add, as given: its file, and what the tag says of it.
struct PictureArg {
    std::string file;
    std::uint8_t type = 3;
    std::string description;
};

// A step over all files, in the order of the arguments.
struct Step {
    enum class Kind { FromName, Rename, Number } kind;
    QString pattern;
    int start = 1;
};

struct Options {
    std::vector<Edit> v1, v2;
    bool removeV1 = false, removeV2 = false;
    std::vector<PictureArg> pictures;
    bool removePictures = false;
    std::optional<std::string> extractTo;
    std::optional<std::string> lyricsFrom; // a file, or "-" for standard input
    int convertTo = 0;                     // 3 or 4; 0 keeps the revision
    bool allowLosses = false;
    std::vector<Step> steps;
    bool total = false;
    TagChoice to;
    bool dryRun = false;
    bool recursive = false;
    std::vector<std::string> files;

    // Whether the ID3v2 tag is changed, and so saved.
    bool changesV2() const {
        return !v2.empty() || !pictures.empty() || removePictures || lyricsFrom || convertTo != 0;
    }
    // The edits of each file that come before the steps over all files.
    bool plainEdits() const {
        return !v1.empty() || changesV2() || removeV1 || removeV2 || extractTo;
    }
};

// What the options read before any file is touched.
struct Inputs {
    std::vector<TPicture> pictures;
    std::optional<std::string> lyrics;
};

// The picture types' short names, for TYPE and the names of extracted pictures.
// clang-format off
constexpr std::array<std::string_view, 21> PictureTypeNames = {
    "other", "icon", "other-icon", "front", "back", "leaflet", "media", "lead-artist", "artist",
    "conductor", "band", "composer", "lyricist", "recording-location", "during-recording",
    "during-performance", "screen-capture", "fish", "illustration", "band-logo", "publisher-logo",
};
// clang-format on

std::optional<std::uint8_t> pictureType(std::string_view text) {
    for (std::size_t i = 0; i < PictureTypeNames.size(); ++i) {
        if (text == PictureTypeNames[i] || text == std::to_string(i))
            return static_cast<std::uint8_t>(i);
    }
    return std::nullopt;
}

// FILE[:TYPE[:DESCRIPTION]]: the file's name ends at the first colon that a type follows,
// so that a name may hold colons.
PictureArg pictureArg(const std::string& arg) {
    for (std::size_t colon = arg.find(':'); colon != std::string::npos;
         colon = arg.find(':', colon + 1)) {
        const std::size_t end = arg.find(':', colon + 1);
        const auto type = pictureType(std::string_view(arg).substr(
            colon + 1, end == std::string::npos ? std::string::npos : end - colon - 1));
        if (type)
            return {arg.substr(0, colon), *type,
                    end == std::string::npos ? std::string() : arg.substr(end + 1)};
    }
    return {arg, 3, {}};
}

// The MIME type of the image formats a picture frame is read as by every player.
std::string_view imageMime(std::string_view data) {
    if (data.starts_with("\xFF\xD8\xFF"))
        return "image/jpeg";
    if (data.starts_with("\x89PNG\r\n\x1A\n"))
        return "image/png";
    return {};
}

std::string_view extensionOf(const TPicture& picture) {
    const std::string_view sniffed = imageMime(picture.data);
    const std::string_view mime = sniffed.empty() ? std::string_view(picture.mime) : sniffed;
    if (mime == "image/jpeg" || mime == "image/jpg")
        return "jpg";
    if (mime == "image/png")
        return "png";
    if (mime == "image/gif")
        return "gif";
    if (mime == "image/bmp")
        return "bmp";
    if (mime == "image/webp")
        return "webp";
    return "bin";
}

// Why a write failed, for the message.
std::string reason() {
    const std::string why = lastWriteError();
    return why.empty() ? "the file could not be written" : why;
}

// errno's text as part of a message: "permission denied".
std::string errnoText(int error) {
    if (error == ENOENT)
        return "no such file";
    std::string text = std::strerror(error);
    if (!text.empty())
        text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
    return text;
}

// Why the window would not load the file as MPEG audio.
std::string whyNotMpegAudio(const std::string& path, bool loaded) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0)
        return errnoText(errno);
    if (S_ISDIR(st.st_mode))
        return "is a folder";
    if (!S_ISREG(st.st_mode))
        return "not a regular file";
    if (st.st_size == 0)
        return "the file is empty";
    if (!loaded) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            return errnoText(errno);
        ::close(fd);
        if (st.st_size > std::numeric_limits<std::int32_t>::max())
            return "2 GiB or larger, not handled";
    }
    return "not an MPEG audio file";
}

// The whole content of a file the options name; an empty string on success, else why not.
std::string readWhole(int fd, std::string& data) {
    char block[65536];
    for (;;) {
        const ssize_t got = ::read(fd, block, sizeof block);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return errnoText(errno);
        if (got == 0)
            return {};
        data.append(block, static_cast<std::size_t>(got));
    }
}

std::string readFileNamed(const std::string& path, std::string& data) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return errnoText(errno);
    struct stat st;
    std::string error;
    if (::fstat(fd, &st) != 0)
        error = errnoText(errno);
    else if (S_ISDIR(st.st_mode))
        error = "is a folder";
    else
        error = readWhole(fd, data);
    ::close(fd);
    return error;
}

// Reads the pictures and the lyrics the options name; an empty string on success, else the
// message. Done once, before any file is touched.
std::string readInputs(const Options& options, std::istream& in, Inputs& inputs) {
    for (const PictureArg& arg : options.pictures) {
        TPicture picture;
        picture.type = arg.type;
        picture.description = arg.description;
        const std::string name = shownName(arg.file);
        if (const std::string error = readFileNamed(arg.file, picture.data); !error.empty()) {
            // "cover.jpg:frnt" names no file: when "cover.jpg" is one, "frnt" was meant as a
            // type, and the message says so rather than that there is no such file.
            for (std::size_t colon = arg.file.find(':'); colon != std::string::npos;
                 colon = arg.file.find(':', colon + 1)) {
                std::string unused;
                if (!readFileNamed(arg.file.substr(0, colon), unused).empty())
                    continue;
                const std::size_t end = arg.file.find(':', colon + 1);
                const std::string type = arg.file.substr(
                    colon + 1, end == std::string::npos ? std::string::npos : end - colon - 1);
                return shownName(arg.file.substr(0, colon)) + ": unknown picture type \"" +
                       terminalText(type) + "\"";
            }
            return name + ": " + error;
        }
        picture.mime = imageMime(picture.data);
        if (picture.mime.empty())
            return name + ": not a JPEG or PNG picture";
        if (!isValidUtf8(picture.description))
            return name + ": the description is not UTF-8 text";
        inputs.pictures.push_back(std::move(picture));
    }
    if (options.lyricsFrom) {
        std::string text;
        const std::string& from = *options.lyricsFrom;
        if (from == "-") {
            text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            if (in.bad())
                return "standard input: cannot be read";
        } else if (const std::string error = readFileNamed(from, text); !error.empty()) {
            return shownName(from) + ": " + error;
        }
        if (!isValidUtf8(text))
            return "lyrics: " + (from == "-" ? std::string("standard input") : shownName(from)) +
                   " is not UTF-8 text";
        // A text file's last line end is no part of the lyrics.
        if (text.ends_with('\n'))
            text.pop_back();
        if (text.ends_with('\r'))
            text.pop_back();
        inputs.lyrics = std::move(text);
    }
    if (options.extractTo) {
        struct stat st;
        const std::string name = shownName(*options.extractTo);
        if (::stat(options.extractTo->c_str(), &st) != 0)
            return name + ": " + (errno == ENOENT ? "no such folder" : errnoText(errno));
        if (!S_ISDIR(st.st_mode))
            return name + ": not a folder";
    }
    return {};
}

// Writes each picture of the tag into the folder under a name no file has yet, and prints
// each name; an empty string on success, else why not.
std::string extractPictures(const std::string& path, const TID3v2& tag, const std::string& folder,
                            std::ostream& out) {
    std::string stem = path.substr(path.rfind('/') + 1);
    if (const auto dot = stem.rfind('.'); dot != std::string::npos && dot > 0)
        stem.erase(dot);
    const std::string base = folder + (folder.ends_with('/') ? "" : "/") + stem + "-";
    for (const TPicture& picture : tag.Pictures()) {
        const std::string_view type =
            picture.type < PictureTypeNames.size() ? PictureTypeNames[picture.type] : "other";
        const std::string extension = "." + std::string(extensionOf(picture));
        std::string name;
        int fd = -1;
        for (int n = 1; fd < 0; ++n) {
            name = base + std::string(type) + (n > 1 ? "-" + std::to_string(n) : "") + extension;
            fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd < 0 && errno != EEXIST)
                return "cannot write " + shownName(name) + ": " + errnoText(errno);
        }
        std::size_t written = 0;
        int error = 0;
        while (written < picture.data.size() && error == 0) {
            const ssize_t put =
                ::write(fd, picture.data.data() + written, picture.data.size() - written);
            if (put < 0 && errno != EINTR)
                error = errno;
            else if (put > 0)
                written += static_cast<std::size_t>(put);
        }
        if (::close(fd) != 0 && error == 0)
            error = errno;
        if (error != 0) {
            ::unlink(name.c_str());
            return "cannot write " + shownName(name) + ": " + errnoText(error);
        }
        out << shownName(name) << '\n';
    }
    return {};
}

// The pictures after the options' changes: each given picture replaces one of the same type
// and description, or comes last.
std::vector<TPicture> picturesAfter(const TID3v2& tag, const Options& options,
                                    const Inputs& inputs) {
    std::vector<TPicture> pictures;
    if (!options.removePictures)
        pictures = tag.Pictures();
    for (const TPicture& picture : inputs.pictures) {
        const auto same = std::find_if(pictures.begin(), pictures.end(), [&](const TPicture& p) {
            return p.type == picture.type && p.description == picture.description;
        });
        if (same != pictures.end())
            *same = picture;
        else
            pictures.push_back(picture);
    }
    return pictures;
}

// The frames a conversion to revision `major` would drop: "TSIZ (no counterpart in 2.4), ...";
// empty when it keeps everything or the tag is already of that revision.
std::string conversionLosses(const TID3v2& tag, int major) {
    if (!tag.Exists() || tag.VersionId() == major)
        return {};
    std::string losses;
    for (std::string loss : tag.ConversionLosses(major)) {
        // "TSIZ: no counterpart in 2.4"
        if (const auto colon = loss.find(": "); colon != std::string::npos)
            loss = loss.substr(0, colon) + " (" + loss.substr(colon + 2) + ")";
        losses += (losses.empty() ? "" : ", ") + loss;
    }
    return losses;
}

template <class Tag>
bool parseEdit(const std::string& arg, const std::vector<TagField<Tag>>& fields,
               std::vector<Edit>& edits, std::string& error) {
    const auto equals = arg.find('=');
    if (equals == std::string::npos) {
        error = "expected FIELD=TEXT, got \"" + shownName(arg) + "\"";
        return false;
    }
    Edit edit{arg.substr(0, equals), arg.substr(equals + 1)};
    const TagField<Tag>* field = findField(fields, edit.field);
    if (!field || field->key != edit.field) {
        error = "unknown field \"" + shownName(edit.field) + "\"";
        return false;
    }
    edits.push_back(std::move(edit));
    return true;
}

// The first edit that its field does not accept, as a message; empty when
// every edit is taken. Checked once, before any file is touched.
template <class Tag>
std::string refusal(std::string_view tagName, const std::vector<TagField<Tag>>& fields,
                    const std::vector<Edit>& edits) {
    for (const Edit& edit : edits) {
        const TagField<Tag>& field = *findField(fields, edit.field);
        const std::string refused =
            std::string(tagName) + " " + edit.field + ": \"" + shownName(edit.text) + "\" is not ";
        // Tags hold UTF-8 text as such or converted; other bytes have no meaning there.
        if (!isValidUtf8(edit.text))
            return refused + "UTF-8 text";
        Tag scratch;
        if (!field.set(scratch, edit.text))
            return refused + std::string(field.accepts);
    }
    return {};
}

// Says which ID3v1 fields will hold other text than given; the save goes on.
void warnOfID3v1Changes(std::ostream& err, const std::string& path, const std::vector<Edit>& edits,
                        const TID3v1& tag) {
    for (const Edit& edit : edits) {
        const TagField<TID3v1>& field = *findField(ID3v1Fields(), edit.field);
        if (const auto stored = id3v1StoredAs(field, edit.text, tag.Track()))
            err << "quillon-tag: " << shownName(path) << ": warning: ID3v1 " << edit.field
                << " will be stored as \"" << terminalText(*stored) << "\"\n";
    }
}

// A file the edits write: the name the user gave, for messages, and that name with its links
// resolved, which every write takes, with the identity of the file checked as MPEG audio. A
// write goes to that file or to none.
struct Target {
    std::string shown;
    std::string path;
    FileStamp checked;
};

// Sets the fields over the tag the file's analysis loaded and saves it; an empty string on
// success, else why it failed.
template <class Tag>
std::string applyEdits(const Target& file, Tag& tag, const std::vector<TagField<Tag>>& fields,
                       const std::vector<Edit>& edits, std::ostream& err) {
    for (const Edit& edit : edits) {
        if (!findField(fields, edit.field)->set(tag, edit.text))
            return kRangeCheckError;
    }
    if constexpr (std::is_same_v<Tag, TID3v1>)
        warnOfID3v1Changes(err, file.shown, edits, tag);
    if (!tag.Save(file.path, &file.checked))
        return "cannot write the tag: " + reason();
    return {};
}

template <class Tag> std::string removeTag(const Target& file, const Tag& tag) {
    if (!tag.Exists())
        return {};
    if (!tag.Strip(file.path, &file.checked))
        return "cannot remove the tag: " + reason();
    return {};
}

// Parses the arguments; nothing when they are not usable, with the reason.
std::optional<Options> parse(const std::vector<std::string>& args, std::string& error, bool& help,
                             bool& version) {
    Options options;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            options.files.push_back(arg);
        } else if (arg == "--") {
            optionsEnded = true;
        } else if (arg == "--help" || arg == "-h") {
            help = true;
            return options;
        } else if (arg == "--version") {
            version = true;
            return options;
        } else if (arg == "--v1" || arg == "--v2") {
            if (i + 1 == args.size()) {
                error = arg + " needs FIELD=TEXT";
                return std::nullopt;
            }
            const std::string& edit = args[++i];
            const bool ok = arg == "--v1" ? parseEdit(edit, ID3v1Fields(), options.v1, error)
                                          : parseEdit(edit, ID3v2Fields(), options.v2, error);
            if (!ok)
                return std::nullopt;
        } else if (arg == "--remove-v1") {
            options.removeV1 = true;
        } else if (arg == "--remove-v2") {
            options.removeV2 = true;
        } else if (arg == "--remove-pictures") {
            options.removePictures = true;
        } else if (arg == "--to-v23" || arg == "--to-v24") {
            const int major = arg == "--to-v23" ? 3 : 4;
            if (options.convertTo != 0 && options.convertTo != major) {
                error = "--to-v23 and --to-v24 cannot be given together";
                return std::nullopt;
            }
            options.convertTo = major;
        } else if (arg == "--allow-losses") {
            options.allowLosses = true;
        } else if (arg == "--picture" || arg == "--extract-pictures" || arg == "--lyrics") {
            if (i + 1 == args.size() || args[i + 1].empty()) {
                error = arg + (arg == "--extract-pictures" ? " needs a folder" : " needs a file");
                return std::nullopt;
            }
            const std::string& value = args[++i];
            if (arg == "--picture")
                options.pictures.push_back(pictureArg(value));
            else if (arg == "--lyrics")
                options.lyricsFrom = value;
            else
                options.extractTo = value;
        } else if (arg == "--from-name" || arg == "--rename" || arg.starts_with("--from-name=") ||
                   arg.starts_with("--rename=")) {
            const bool rename = arg.starts_with("--rename");
            const std::string name = rename ? "--rename" : "--from-name";
            std::string text;
            if (arg.size() > name.size()) {
                text = arg.substr(name.size() + 1);
            } else if (i + 1 == args.size()) {
                error = name + " needs a PATTERN";
                return std::nullopt;
            } else {
                text = args[++i];
            }
            const NamePattern pattern(pathFromNative(text));
            if (!pattern.isValid()) {
                error = name + ": " + pattern.error().toStdString();
                return std::nullopt;
            }
            options.steps.push_back(
                {rename ? Step::Kind::Rename : Step::Kind::FromName, pattern.text(), 1});
        } else if (arg == "--number" || arg.starts_with("--number=")) {
            Step step{Step::Kind::Number, {}, 1};
            if (arg != "--number") {
                const std::string start = arg.substr(9);
                bool ok = !start.empty() && start.size() <= 9 &&
                          std::all_of(start.begin(), start.end(),
                                      [](char c) { return c >= '0' && c <= '9'; });
                step.start = ok ? std::stoi(start) : 0;
                if (!ok || step.start < 1) {
                    error = "--number takes a START of 1 or more";
                    return std::nullopt;
                }
            }
            options.steps.push_back(step);
        } else if (arg == "--total") {
            options.total = true;
        } else if (arg == "--to" || arg.starts_with("--to=")) {
            std::string tags;
            if (arg != "--to")
                tags = arg.substr(5);
            else if (i + 1 < args.size())
                tags = args[++i];
            if (tags != "v1" && tags != "v2" && tags != "v1,v2" && tags != "v2,v1") {
                error = "--to takes v1, v2 or v1,v2";
                return std::nullopt;
            }
            options.to = {tags.find("v1") != std::string::npos,
                          tags.find("v2") != std::string::npos};
        } else if (arg == "--dry-run") {
            options.dryRun = true;
        } else if (arg == "-r" || arg == "--recursive") {
            options.recursive = true;
        } else {
            error = "unknown option " + shownName(arg);
            return std::nullopt;
        }
    }
    if ((options.removeV1 && !options.v1.empty()) || (options.removeV2 && options.changesV2())) {
        error = "a tag cannot be both edited and removed";
        return std::nullopt;
    }
    if (options.allowLosses && options.convertTo == 0) {
        error = "--allow-losses needs --to-v23 or --to-v24";
        return std::nullopt;
    }
    const bool numbers =
        std::any_of(options.steps.begin(), options.steps.end(),
                    [](const Step& step) { return step.kind == Step::Kind::Number; });
    if (options.total && !numbers) {
        error = "--total goes with --number";
        return std::nullopt;
    }
    if (!options.plainEdits() && options.steps.empty()) {
        error = "nothing to do";
        return std::nullopt;
    }
    if (options.files.empty()) {
        error = "no file given";
        return std::nullopt;
    }
    return options;
}

// The help with the placeholders filled in.
std::string helpText() {
    std::string names;
    std::size_t line = 0;
    for (const QString& name : NamePattern::placeholders()) {
        const std::string placeholder = "%" + name.toStdString() + "%";
        if (line + placeholder.size() + 1 > 78) {
            names += '\n';
            line = 0;
        }
        names += (line == 0 ? "  " : " ") + placeholder;
        line += placeholder.size() + (line == 0 ? 2 : 1);
    }
    std::string help(Help);
    const std::string mark = "%PLACEHOLDERS%";
    help.replace(help.find(mark), mark.size(), names);
    return help;
}

bool isMpegAudio(const std::string& path) {
    TMPEGaudio audio;
    return audio.Load(path) && audio.Valid();
}

// What -r takes: the files under the folders given, each once, and nothing but regular files.
class FolderWalk {
public:
    explicit FolderWalk(const std::vector<std::string>& folders) {
        for (const std::string& folder : folders) {
            if (char* real = ::realpath(folder.c_str(), nullptr)) {
                std::string root(real);
                std::free(real);
                m_roots.push_back(root == "/" ? root : root + "/");
            }
        }
    }

    // The MPEG audio files under `folder`, by name at each level; links to folders are not
    // followed, so that a walk never comes back to where it was.
    void walk(const std::string& folder) {
        const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) {
            m_found.push_back({folder, "cannot read the folder: " + errnoText(errno)});
            return;
        }
        walkFolder(fd, folder);
    }

    // A file given by name, taken as it is.
    void add(const std::string& file) { m_found.push_back({file, {}, 0, 0, false, true}); }

    // The files given and found, in the order of the arguments and the walk. A file the walk
    // meets twice, by a link or under a second hard link, is the same file (the same device and
    // inode): it is taken once, under a name of its own folder rather than a link's where it
    // has one.
    void takeInto(std::vector<std::string>& files, std::vector<std::string>& problems) const {
        std::set<std::pair<dev_t, ino_t>> named, taken;
        for (const Found& found : m_found) {
            if (found.problem.empty() && !found.given && !found.viaLink)
                named.insert({found.device, found.inode});
        }
        for (const Found& found : m_found) {
            if (found.problem.empty() && !found.given) {
                const std::pair<dev_t, ino_t> id{found.device, found.inode};
                if ((found.viaLink && named.count(id)) || !taken.insert(id).second)
                    continue;
            }
            files.push_back(found.path);
            problems.push_back(found.problem);
        }
    }

private:
    struct Found {
        std::string path;
        std::string problem; // the folder could not be read
        dev_t device = 0;
        ino_t inode = 0;
        bool viaLink = false;
        bool given = false; // named by an argument, not found by the walk
    };

    static std::string childOf(const std::string& folder, const std::string& name) {
        return folder.ends_with('/') ? folder + name : folder + "/" + name;
    }

    bool isInsideRoots(const std::string& path) const {
        return std::any_of(m_roots.begin(), m_roots.end(),
                           [&](const std::string& root) { return path.starts_with(root); });
    }

    // Walks the open folder `fd` (closing it), named `folder` in the files' paths.
    void walkFolder(int fd, const std::string& folder) {
        DIR* dir = ::fdopendir(fd);
        if (!dir) {
            const int error = errno;
            ::close(fd);
            m_found.push_back({folder, "cannot read the folder: " + errnoText(error)});
            return;
        }
        std::vector<std::string> names;
        errno = 0;
        while (const dirent* entry = ::readdir(dir)) {
            const std::string_view name = entry->d_name;
            if (name != "." && name != "..")
                names.emplace_back(name);
        }
        if (errno != 0) {
            const int error = errno;
            ::closedir(dir);
            m_found.push_back({folder, "cannot read the folder: " + errnoText(error)});
            return;
        }
        std::sort(names.begin(), names.end());
        for (const std::string& name : names)
            visit(::dirfd(dir), folder, name);
        ::closedir(dir);
    }

    // Looks at an entry without opening it, and opens only a folder or a regular file: never a
    // device, a FIFO or a socket, whose mere opening may act (a watchdog arms, a FIFO blocks).
    void visit(int folderFd, const std::string& folder, const std::string& name) {
        const std::string path = childOf(folder, name);
        struct stat st;
        if (::fstatat(folderFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            return;
        if (S_ISDIR(st.st_mode)) {
            const int fd =
                ::openat(folderFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            struct stat opened;
            if (fd >= 0 && ::fstat(fd, &opened) == 0 && sameFile(st, opened))
                walkFolder(fd, path);
            else if (fd >= 0)
                ::close(fd);
        } else if (S_ISREG(st.st_mode)) {
            FileHandle file;
            if (file.openAt(folderFd, name, O_RDONLY | O_NONBLOCK | O_NOFOLLOW))
                takeIfMpegAudio(file, st, path, false);
        } else if (S_ISLNK(st.st_mode)) {
            // A link is followed on purpose, to a regular file inside the folders given.
            char* real = ::realpath(path.c_str(), nullptr);
            if (!real)
                return;
            const std::string target(real);
            std::free(real);
            struct stat targetStat;
            FileHandle file;
            if (isInsideRoots(target) && ::lstat(target.c_str(), &targetStat) == 0 &&
                S_ISREG(targetStat.st_mode) &&
                file.open(target, O_RDONLY | O_NONBLOCK | O_NOFOLLOW))
                takeIfMpegAudio(file, targetStat, path, true);
        }
    }

    static bool sameFile(const struct stat& a, const struct stat& b) {
        return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
    }

    // Takes the file opened as `file` when it is still the regular file `checked` and loads as
    // MPEG audio. The analysis reads it through /proc/self/fd, which leads to the open file
    // whatever its name leads to now. Where that cannot be opened, it reads it by its name and
    // the file is kept only when the name still led to the one checked; a FIFO put in its place
    // in the meantime would be opened then, without blocking.
    void takeIfMpegAudio(const FileHandle& file, const struct stat& checked,
                         const std::string& path, bool viaLink) {
        struct stat opened;
        if (::fstat(file.fd(), &opened) != 0 || !S_ISREG(opened.st_mode) ||
            !sameFile(checked, opened))
            return;
        TMPEGaudio audio;
        if (!audio.Load("/proc/self/fd/" + std::to_string(file.fd())) && !audio.Load(path))
            return;
        if (!audio.Valid() || audio.fileStamp().device != std::uint64_t(opened.st_dev) ||
            audio.fileStamp().inode != std::uint64_t(opened.st_ino))
            return;
        m_found.push_back({path, {}, opened.st_dev, opened.st_ino, viaLink});
    }

    std::vector<std::string> m_roots; // the real paths of the folders given, each ending in "/"
    std::vector<Found> m_found;
};

// The files the arguments give, in their order: with -r, a folder gives the MPEG audio files
// under it; anything else is taken as it is.
void takeFiles(const Options& options, std::vector<std::string>& files,
               std::vector<std::string>& problems) {
    std::vector<std::string> folders;
    for (const std::string& file : options.files) {
        if (options.recursive && isDirectory(pathFromNative(file)))
            folders.push_back(file);
    }
    FolderWalk walk(folders);
    for (const std::string& file : options.files) {
        if (options.recursive && isDirectory(pathFromNative(file)))
            walk.walk(file);
        else
            walk.add(file);
    }
    walk.takeInto(files, problems);
}

// What one file would get, for --dry-run: "ID3v2 artist="A", title="B"".
std::string describeValues(const char* tag, const std::optional<PatternValues>& values) {
    if (!values || values->isEmpty())
        return {};
    std::string text = std::string(tag);
    const char* separator = " ";
    for (auto it = values->begin(); it != values->end(); ++it) {
        text += separator + it.key().toStdString() + "=\"" +
                terminalText(it.value().toStdString()) + "\"";
        separator = ", ";
    }
    return text;
}

std::string describeEdit(const FileEdit& edit) {
    if (edit.newPath)
        return " -> " + shownName(nativePath(*edit.newPath));
    std::string text = describeValues("ID3v1", edit.id3v1);
    const std::string v2 = describeValues("ID3v2", edit.id3v2);
    if (!text.empty() && !v2.empty())
        text += "; ";
    return ": " + text + v2;
}

// Plans and runs one step over the files that have not failed so far; a renamed file goes on
// under its new name.
void runStep(const Step& step, const Options& options, std::vector<std::string>& files,
             std::vector<std::string>& problems, PendingFields& pending, std::ostream& out) {
    QStringList paths;
    QHash<QString, std::size_t> indexOf;
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (!problems[i].empty())
            continue;
        const QString path = pathFromNative(files[i]);
        paths.append(path);
        indexOf.insert(path, i);
    }
    const NamePattern pattern(step.pattern);
    BatchPlan plan;
    switch (step.kind) {
    case Step::Kind::FromName:
        plan = planTagsFromNames(paths, pattern, options.to);
        break;
    case Step::Kind::Rename:
        plan = planRenameFromTags(paths, pattern, {true, true}, &pending);
        break;
    case Step::Kind::Number:
        plan = planNumbering(paths, step.start, options.total, options.to);
        break;
    }
    for (const FileFailure& skipped : plan.skipped)
        problems[indexOf.value(skipped.path)] = skipped.reason.toStdString();
    if (options.dryRun) {
        for (const FileEdit& edit : plan.edits) {
            const std::size_t i = indexOf.value(edit.path);
            if (!edit.newPath && !isMpegAudio(files[i])) {
                problems[i] = whyNotMpegAudio(files[i], false);
                continue;
            }
            out << shownName(files[i]) << describeEdit(edit) << '\n';
            // What later steps would see: the fields set, the file under its new name.
            for (const auto& values : {edit.id3v1, edit.id3v2}) {
                if (values)
                    pending[edit.path].insert(*values);
            }
            if (edit.newPath) {
                files[i] = nativePath(*edit.newPath);
                pending.insert(*edit.newPath, pending.take(edit.path));
            }
        }
        return;
    }
    const std::atomic_bool never{false};
    // Never cancelled: all files in one group, whose saves share their syncs.
    const BatchResult result = BatchJob(int(plan.edits.size())).run(plan.edits, never);
    for (const FileFailure& failure : result.failed)
        problems[indexOf.value(failure.path)] = failure.reason.toStdString();
    for (const FileEdit& edit : plan.edits) {
        const std::size_t i = indexOf.value(edit.path);
        if (edit.newPath && problems[i].empty())
            files[i] = nativePath(*edit.newPath);
    }
}

} // namespace

int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    return run(args, out, err, std::cin);
}

int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
        std::istream& in) {
    std::string error;
    bool help = false, version = false;
    const std::optional<Options> options = parse(args, error, help, version);
    if (help) {
        out << Usage << helpText();
        return 0;
    }
    if (version) {
        out << "quillon-tag " << QUILLON_VERSION << '\n';
        return 0;
    }
    if (!options) {
        err << "quillon-tag: " << error << '\n' << Usage;
        return 2;
    }

    std::string refused = refusal("ID3v1", ID3v1Fields(), options->v1);
    if (refused.empty())
        refused = refusal("ID3v2", ID3v2Fields(), options->v2);
    Inputs inputs;
    if (refused.empty())
        refused = readInputs(*options, in, inputs);
    if (!refused.empty()) {
        err << "quillon-tag: " << refused << '\n';
        return 1;
    }

    std::vector<std::string> files;
    std::vector<std::string> problems;
    takeFiles(*options, files, problems);
    // Saves of these files interrupted earlier are finished or set aside first;
    // journals of other files are left alone, whatever drive they are on.
    if (!options->dryRun) {
        for (const std::string& message : replayJournals(files))
            err << "quillon-tag: " << shownName(message) << '\n';
    }
    const std::size_t count = files.size();
    PendingFields pending; // for --dry-run: what the steps before would have set
    // What a conversion does to each file, for the summary.
    enum class Conversion : std::uint8_t { None, Converted, Already };
    std::vector<Conversion> conversions(count, Conversion::None);
    auto noteConversion = [&](std::size_t i, const TID3v2& tag) {
        if (options->convertTo != 0 && tag.Exists())
            conversions[i] =
                tag.VersionId() == options->convertTo ? Conversion::Already : Conversion::Converted;
    };

    if (options->plainEdits() && options->dryRun) {
        for (std::size_t i = 0; i < count; ++i) {
            if (!problems[i].empty())
                continue;
            TMPEGaudio audio;
            const bool loaded = audio.Load(files[i]);
            if (!loaded || !audio.Valid()) {
                problems[i] = whyNotMpegAudio(files[i], loaded);
                continue;
            }
            std::string text;
            auto add = [&](const std::string& part) {
                text += (text.empty() ? ": " : "; ") + part;
            };
            auto valuesOf = [](const std::vector<Edit>& edits) {
                PatternValues values;
                for (const Edit& edit : edits)
                    values.insert(QString::fromStdString(edit.field),
                                  QString::fromStdString(edit.text));
                return std::optional(values);
            };
            if (options->extractTo)
                add("extract pictures to " + shownName(*options->extractTo));
            if (options->removeV1)
                add("remove ID3v1");
            if (options->removeV2)
                add("remove ID3v2");
            if (!options->v1.empty())
                add(describeValues("ID3v1", valuesOf(options->v1)));
            if (!options->v2.empty())
                add(describeValues("ID3v2", valuesOf(options->v2)));
            if (options->removePictures)
                add("remove pictures");
            for (const PictureArg& picture : options->pictures)
                add("add picture " + shownName(picture.file));
            if (inputs.lyrics)
                add("set lyrics");
            if (options->convertTo != 0)
                add("convert to ID3v2." + std::to_string(options->convertTo));
            noteConversion(i, audio.ID3v2Tag());
            for (const auto* edits : {&options->v1, &options->v2})
                pending[pathFromNative(files[i])].insert(*valuesOf(*edits));
            out << shownName(files[i]) << text << '\n';
        }
    } else if (options->plainEdits()) {
        // The ID3v1 tags of all files, then their ID3v2 tags: the writes in place of each
        // round go under one journal, synced once. Between the rounds a file keeps only what
        // its second round needs (its identity and its old ID3v1 bytes), never its tag with
        // the pictures, so that memory does not grow with the number of files. The first
        // failure ends that file, and a file is written whole or not at all: when its ID3v2
        // tag cannot be written, its ID3v1 tag is put back.
        std::vector<Target> targets(count);
        std::vector<std::optional<std::string>> oldID3v1(count); // set once ID3v1 is written
        auto round = [&](auto&& edit) {
            WriteBatch batch;
            std::vector<std::size_t> saved;
            for (std::size_t i = 0; i < count; ++i) {
                if (problems[i].empty()) {
                    problems[i] = edit(i);
                    saved.push_back(i);
                }
            }
            std::size_t next = 0;
            for (const WriteBatch::Result& result : batch.commit()) {
                // Results come in the order of the saves, which is the files' order.
                while (next < saved.size() && targets[saved[next]].path != result.fileName)
                    ++next;
                if (next < saved.size() && !result.error.empty())
                    problems[saved[next]] = "cannot write the tag: " + result.error;
            }
        };
        round([&](std::size_t i) {
            Target& file = targets[i];
            file.shown = files[i];
            file.path = resolveLinks(files[i]);
            TMPEGaudio audio;
            const bool loaded = audio.Load(file.path);
            if (!loaded || !audio.Valid())
                return whyNotMpegAudio(files[i], loaded);
            file.checked = audio.fileStamp();
            // A conversion that would drop frames leaves the whole file alone.
            if (options->convertTo != 0 && !options->allowLosses) {
                const std::string losses = conversionLosses(audio.ID3v2Tag(), options->convertTo);
                if (!losses.empty())
                    return "not converted: ID3v2." + std::to_string(options->convertTo) +
                           " would drop " + losses + "; --allow-losses converts it anyway";
            }
            std::string problem;
            if (options->extractTo)
                problem = extractPictures(files[i], audio.ID3v2Tag(), *options->extractTo, out);
            if (problem.empty() && (options->removeV1 || !options->v1.empty())) {
                TagSnapshot before;
                if (!readTagSnapshot(file.path, before, nullptr, false))
                    return "cannot read the file: " + errnoText(errno);
                oldID3v1[i] = before.id3v1;
            }
            if (problem.empty() && options->removeV1)
                problem = removeTag(file, audio.ID3v1Tag());
            if (problem.empty() && !options->v1.empty())
                problem = applyEdits(file, audio.ID3v1Tag(), ID3v1Fields(), options->v1, err);
            return problem;
        });
        if (options->removeV2 || options->changesV2()) {
            std::vector<bool> firstRoundDone(count);
            for (std::size_t i = 0; i < count; ++i)
                firstRoundDone[i] = problems[i].empty();
            round([&](std::size_t i) {
                const Target& file = targets[i];
                TMPEGaudio audio;
                if (!audio.Load(file.path) || !audio.Valid())
                    return whyNotMpegAudio(files[i], false);
                if (options->removeV2)
                    return removeTag(file, audio.ID3v2Tag());
                TID3v2& tag = audio.ID3v2Tag();
                const bool converts =
                    options->convertTo != 0 && tag.VersionId() != options->convertTo;
                noteConversion(i, tag);
                // A conversion alone of a file without a tag has nothing to convert.
                if (!tag.Exists() && options->v2.empty() && inputs.pictures.empty() &&
                    (!inputs.lyrics || inputs.lyrics->empty()))
                    return std::string();
                if (!converts && options->v2.empty() && inputs.pictures.empty() &&
                    !options->removePictures && !inputs.lyrics)
                    return std::string();
                if (!inputs.pictures.empty() || options->removePictures)
                    tag.SetPictures(picturesAfter(tag, *options, inputs));
                if (inputs.lyrics) {
                    TLyrics lyrics = tag.Lyrics();
                    lyrics.text = *inputs.lyrics;
                    tag.SetLyrics(std::move(lyrics));
                }
                if (converts) {
                    if (const std::string losses = conversionLosses(tag, options->convertTo);
                        !losses.empty())
                        err << "quillon-tag: " << shownName(files[i])
                            << ": warning: converted to ID3v2." << options->convertTo
                            << ", dropping " << terminalText(losses) << "\n";
                    tag.ConvertTo(options->convertTo);
                }
                return applyEdits(file, tag, ID3v2Fields(), options->v2, err);
            });
            for (std::size_t i = 0; i < count; ++i) {
                if (problems[i].empty() || !firstRoundDone[i] || !oldID3v1[i])
                    continue;
                // Whole or not at all: the ID3v1 tag written in the first round goes back.
                if (restoreID3v1(targets[i].path, *oldID3v1[i], &targets[i].checked))
                    problems[i] += "; its ID3v1 tag was put back as it was";
                else
                    problems[i] += "; its ID3v1 tag could not be put back: " + reason();
            }
        }
    }
    for (const Step& step : options->steps)
        runStep(step, *options, files, problems, pending, out);

    std::size_t failed = 0;
    for (std::size_t i = 0; i < count; ++i) {
        if (!problems[i].empty()) {
            err << "quillon-tag: " << shownName(files[i]) << ": " << problems[i] << '\n';
            ++failed;
        }
    }
    for (const std::string& message : takeJournalReports())
        err << "quillon-tag: " << shownName(message) << '\n';
    out << (count - failed) << (options->dryRun ? " to write, " : " written, ") << failed
        << " failed";
    if (options->convertTo != 0) {
        // Files already of that revision apart from those converted: "22 converted, 9 already
        // 2.4"; a file without an ID3v2 tag is neither.
        std::size_t converted = 0, already = 0;
        for (std::size_t i = 0; i < count; ++i) {
            if (problems[i].empty()) {
                converted += conversions[i] == Conversion::Converted;
                already += conversions[i] == Conversion::Already;
            }
        }
        out << "; " << converted << (options->dryRun ? " to convert, " : " converted, ") << already
            << " already 2." << options->convertTo;
    }
    out << '\n';
    return failed != 0 ? 1 : 0;
}

} // namespace tagtool

} // namespace quillon
