// The whole tag beyond the text fields: album artist, disc, the track as
// written, pictures, lyrics and the list of every other frame, read from the
// files of other taggers and saved so that mutagen reads back what was set.
#include "tags/ID3v2.h"

#include "tests/support/TagBytes.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

using namespace quillon;

using namespace std::string_literals;
using namespace std::string_view_literals;

namespace {

// Joins the file name to the fixtures folder that QUILLON_CORE_FIXTURES names at build time. It
// does not check that the file exists, so a missing fixture only shows up when a test reads or
// loads it.
std::string fixture(const std::string& name) {
    return std::string(QUILLON_CORE_FIXTURES) + "/" + name;
}

// A failed Load is recorded as a non-fatal failure and the tag is returned anyway, so the test
// goes on and its later checks fail as well, instead of stopping here.
TID3v2 loaded(const std::string& path) {
    TID3v2 id3;
    EXPECT_TRUE(id3.Load(path));
    return id3;
}

// What mutagen makes of the file's ID3v2 tag: one line per frame, sorted by
// its key, each frame's text encoding left out (a conversion may change it)
// and a picture's data as hex; "version 2.x" first. Nothing when mutagen is
// missing.
std::optional<std::string> mutagenSees(const std::string& path) {
    // A helper script, three folders above the fixtures, is run first to print the Python command
    // that has mutagen. Its error output is thrown away; only its standard output and exit status
    // count.
    const std::string finder =
        "bash " + std::string(QUILLON_CORE_FIXTURES) + "/../../../tools/mutagen-python.sh";
    std::string python;
    // A nonzero exit of the finder makes the whole answer nullopt, so every caller skips its
    // mutagen checks and keeps only its own.
    if (FILE* pipe = popen((finder + " 2>/dev/null").c_str(), "r")) {
        std::array<char, 256> line{};
        // fgets returns at most 255 characters per call. A longer line arrives in several pieces,
        // and each piece is appended, so the whole output is kept.
        while (std::fgets(line.data(), int(line.size()), pipe))
            python += line.data();
        if (pclose(pipe) != 0)
            return std::nullopt;
    }
    // The trailing newline is stripped so that " -c" and the script can follow the interpreter on
    // the same command line.
    while (!python.empty() && python.back() == '\n')
        python.pop_back();
    // The script loads the tag with mutagen. A file with no ID3 header prints "version none" and
    // exits 0. Otherwise it prints the minor revision, then one line per key in sorted order, so
    // two runs compare line for line. The regex removes the encoding part of each repr, so a frame
    // whose text encoding a save changed still prints the same. mutagen upgrades what it loads to
    // its 2.4 frames by default, which lets views of different revisions be compared.
    const std::string script = R"PY(
import re, sys
from mutagen.id3 import ID3, ID3NoHeaderError
try:
    tag = ID3(sys.argv[1])
except ID3NoHeaderError:
    print("version none")
    sys.exit(0)
print("version 2.%d" % tag.version[1])
for key in sorted(tag.keys()):
    frame = tag[key]
    if frame.FrameID == "APIC":
        print(key, int(frame.type), frame.mime, frame.desc, frame.data.hex())
    else:
        print(key, re.sub(r"encoding=<Encoding\.\w+: \d>, ", "", repr(frame)))
)PY";
    // The script and the path each go inside single quotes. The script holds only double quotes,
    // and the path must hold no single quote, or the shell would split the argument.
    const std::string command = python + " -c '" + script + "' '" + path + "'";
    // This runs through the shell, like the finder. A popen failure, or a nonzero exit such as a
    // Python error, gives nullopt, never partial output.
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return std::nullopt;
    std::string out;
    std::array<char, 4096> chunk{};
    while (std::fgets(chunk.data(), int(chunk.size()), pipe))
        out += chunk.data();
    return pclose(pipe) == 0 ? std::optional<std::string>(out) : std::nullopt;
}

// The lines of what mutagen sees, without those starting with one of `left`.
std::vector<std::string> linesWithout(const std::string& text,
                                      const std::vector<std::string>& left) {
    // The text is split on '\n'. A last line without a newline is still kept, and a trailing
    // newline adds no empty line. Example: "a\nb\n" gives "a" with at moving to 2, then "b" with
    // at moving to 4, which equals the size, so the result is {"a","b"}. Empty text gives an empty
    // vector.
    std::vector<std::string> out;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = text.find('\n', at);
        const std::string line = text.substr(at, end - at);
        at = end == std::string::npos ? text.size() : end + 1;
        bool dropped = false;
        // Matching is by prefix. A trailing space, as in "TPE2 ", matches only that exact key,
        // while "USLT:" drops every USLT key whatever its description and language. An empty list
        // keeps every line.
        for (const std::string& prefix : left)
            dropped = dropped || line.starts_with(prefix);
        if (!dropped)
            out.push_back(line);
    }
    return out;
}

// Copies the bytes as chars so that std::string::find can look for a frame's bytes inside a saved
// file.
std::string asString(const Bytes& bytes) {
    return {bytes.begin(), bytes.end()};
}

// Two lower-case digits per byte, high nibble first, which is the form Python's bytes.hex() prints
// in the script. That lets an expected line be built here and compared as a string.
std::string hex(std::string_view bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    for (const char c : bytes) {
        // The cast to unsigned char keeps a byte of 0x80 or above from becoming negative before
        // the shift, which would index outside kDigits.
        out += kDigits[static_cast<unsigned char>(c) >> 4];
        out += kDigits[static_cast<unsigned char>(c) & 0xF];
    }
    return out;
}

// A 3x2 PNG header and a JPEG cut after its frame header: enough for their
// sizes, and bytes that no text codec would leave alone (zeros, 0xFF).
const std::string kPng = "\x89PNG\r\n\x1A\n\0\0\0\x0DIHDR\0\0\0\x03\0\0\0\x02\x08\x06\0\0\0"s;
// The s suffix applies to the whole joined literal and makes a std::string, so the embedded zero
// bytes are kept. A plain char pointer would end at the first zero.
const std::string kJpeg =
    "\xFF\xD8\xFF\xE0\0\x10JFIF\0\x01\x01\0\0\x01\0\x01\0\0"
    "\xFF\xC0\0\x11\x08\0\x02\0\x05\x03\x01\x22\0\x02\x11\x01\x03\x11\x01\xFF\xD9"s;

// A picture as the list of other frames shows it.
struct Seen {
    // Holds one entry for each TOtherFrame of any kind, not only pictures. Only these four members
    // are copied, so a comparison ignores anything else a frame holds.
    std::string id;
    TOtherFrame::Kind kind;
    std::string description, text;
};

// The entries keep the order OtherFrames gives, so every expected list is written in the order the
// tag lists its frames.
std::vector<Seen> seen(const TID3v2& tag) {
    std::vector<Seen> out;
    for (const TOtherFrame& frame : tag.OtherFrames())
        out.push_back({frame.id, frame.kind, frame.description, frame.text});
    return out;
}

// EXPECT_EQ on vectors of Seen needs this operator. Being in the same anonymous namespace as Seen,
// it is found by argument-dependent lookup.
bool operator==(const Seen& a, const Seen& b) {
    return a.id == b.id && a.kind == b.kind && a.description == b.description && a.text == b.text;
}

// gtest uses this to print a failing Seen. The kind is printed as its number, and the brackets
// make empty descriptions and texts visible.
void PrintTo(const Seen& s, std::ostream* os) {
    *os << s.id << " " << int(s.kind) << " [" << s.description << "] [" << s.text << "]";
}

} // namespace

using Kind = TOtherFrame::Kind;

// Each fixture was written by another tagger, in both 2.3 and 2.4. Every field the tag exposes is
// checked against what that tagger set.
TEST(WholeTag, ShowsWhatTaggersWrote) {
    struct Picture {
        int type;
        std::string mime, description;
        PictureSize pixels;
    };
    struct Case {
        const char* file;
        std::string albumArtist, disc, track;
        TLyrics lyrics;
        std::vector<Picture> pictures;
        std::vector<Seen> others;
    };
    // The lists show that a USLT entry carries only the first line of its lyrics as its text,
    // while Lyrics() returns the whole text. The 2.3 mutagen file lists TDAT, TIME, TORY and IPLS
    // where its 2.4 twin lists TDOR, TSOP and TIPL.
    const Case cases[] = {
        {"mutagen-whole-v24.mp3",
         "Альбомный артист",
         "1/2",
         "03/12",
         {"deu", "", "Erste Zeile\nzweite Zeile"},
         {{4, "image/png", "Rückseite", {1, 1}}, {3, "image/jpeg", "Cover", {3, 2}}},
         {{"TDOR", Kind::Text, "", "1987"},
          {"TSOP", Kind::Text, "", "Artist, The"},
          {"POPM", Kind::Binary, "rater@example.org", ""},
          {"TIPL", Kind::Text, "", "producer/Pat/mixer/Max"},
          {"USLT", Kind::Lyrics, "", "Erste Zeile"},
          {"TXXX", Kind::Text, "REPLAYGAIN_TRACK_GAIN", "-6.20 dB"},
          {"APIC", Kind::Picture, "Rückseite", ""},
          {"APIC", Kind::Picture, "Cover", ""}}},
        // The date as TYER, TDAT and TIME.
        {"mutagen-whole-v23.mp3",
         "Альбомный артист",
         "1/2",
         "03/12",
         {"deu", "", "Erste Zeile\nzweite Zeile"},
         {{4, "image/png", "Rückseite", {1, 1}}, {3, "image/jpeg", "Cover", {3, 2}}},
         {{"TDAT", Kind::Text, "", "3112"},
          {"TIME", Kind::Text, "", "2359"},
          {"TORY", Kind::Text, "", "1987"},
          {"POPM", Kind::Binary, "rater@example.org", ""},
          {"IPLS", Kind::Text, "", "producer"},
          {"USLT", Kind::Lyrics, "", "Erste Zeile"},
          {"TXXX", Kind::Text, "REPLAYGAIN_TRACK_GAIN", "-6.20 dB"},
          {"APIC", Kind::Picture, "Rückseite", ""},
          {"APIC", Kind::Picture, "Cover", ""}}},
        {"eyed3-whole-v23.mp3",
         "Album Artist",
         "02/03",
         "04/10",
         {"eng", "", "First line\nsecond line\n"},
         {{3, "image/jpeg", "Front", {3, 2}}},
         {{"APIC", Kind::Picture, "Front", ""},
          {"POPM", Kind::Binary, "rater@example.org", ""},
          {"TXXX", Kind::Text, "MOOD", "calm"},
          {"USLT", Kind::Lyrics, "", "First line"}}},
        {"eyed3-whole-v24.mp3",
         "Album Artist",
         "02/03",
         "04/10",
         {"eng", "", "First line\nsecond line\n"},
         {{3, "image/jpeg", "Front", {3, 2}}},
         {{"APIC", Kind::Picture, "Front", ""},
          {"POPM", Kind::Binary, "rater@example.org", ""},
          {"TXXX", Kind::Text, "MOOD", "calm"},
          {"USLT", Kind::Lyrics, "", "First line"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const TID3v2 tag = loaded(fixture(c.file));
        EXPECT_EQ(tag.AlbumArtist(), c.albumArtist);
        EXPECT_EQ(tag.Disc(), c.disc);
        EXPECT_EQ(tag.TrackText(), c.track);
        EXPECT_EQ(tag.Lyrics(), c.lyrics);
        // An ASSERT inside the loop ends the whole test, skipping the cases after it. Stopping
        // here keeps the index below from reading past the end of Pictures().
        ASSERT_EQ(tag.Pictures().size(), c.pictures.size());
        for (std::size_t i = 0; i < c.pictures.size(); ++i) {
            const TPicture& p = tag.Pictures()[i];
            EXPECT_EQ(p.type, c.pictures[i].type);
            EXPECT_EQ(p.mime, c.pictures[i].mime);
            EXPECT_EQ(p.description, c.pictures[i].description);
            // Pixel sizes are checked through pictureSizeOf, so this also tests that each
            // picture's data was read whole.
            EXPECT_EQ(pictureSizeOf(p.data), c.pictures[i].pixels);
        }
        EXPECT_EQ(seen(tag), c.others);
    }
}

TEST(WholeTag, TrackTextIsAsWrittenUntilTrackOrTotalChange) {
    struct Case {
        const char* set; // for SetTrackText; null: unchanged
        std::uint32_t track, total;
        std::string shown;
    };
    // The rules these cases trace: with no change, the text read ("03/12") is shown. Setting
    // "3/12" parses to the same 3 and 12, so "03/12" stays as written. Setting "4/12" changes the
    // track, so the text given is shown. "7" gives a total of 0. Text that does not parse, such as
    // "x/5" or " 9 / 10" with its spaces, gives 0, 0 and an empty text.
    const Case cases[] = {
        {nullptr, 3, 12, "03/12"}, {"3/12", 3, 12, "03/12"}, {"4/12", 4, 12, "4/12"},
        {"7", 7, 0, "7"},          {"x/5", 0, 0, ""},        {" 9 / 10", 0, 0, ""},
        {"9/10", 9, 10, "9/10"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.set ? c.set : "unchanged");
        // Each case loads the fixture anew, so an earlier SetTrackText never carries over into a
        // later case.
        TID3v2 tag = loaded(fixture("mutagen-whole-v24.mp3"));
        if (c.set)
            tag.SetTrackText(c.set);
        EXPECT_EQ(tag.Track(), c.track);
        EXPECT_EQ(tag.TrackTotal(), c.total);
        EXPECT_EQ(tag.TrackText(), c.shown);
    }
}

TEST(WholeTag, NewFieldsAndLyricsAreSavedAndEveryOtherFrameIsKept) {
    TestDir dir;
    for (const char* file : {"mutagen-whole-v23.mp3", "mutagen-whole-v24.mp3"}) {
        SCOPED_TRACE(file);
        // The same name is reused, so each fixture overwrites the copy the previous iteration
        // saved.
        const std::string path = dir.createFile("song.mp3", readFile(fixture(file)));
        // mutagen's view is taken before the edit so the frames the edit should not touch can be
        // compared afterwards.
        const std::optional<std::string> before = mutagenSees(path);
        TID3v2 tag = loaded(path);
        tag.SetAlbumArtist("Новый");
        tag.SetDisc("2/2");
        tag.SetTrackText("5/9");
        tag.SetLyrics({"eng", "", "Neu\nzwei"});
        ASSERT_TRUE(tag.Save(path));

        const TID3v2 after = loaded(path);
        EXPECT_EQ(after.VersionId(), tag.VersionId());
        EXPECT_EQ(after.AlbumArtist(), "Новый");
        EXPECT_EQ(after.Disc(), "2/2");
        EXPECT_EQ(after.TrackText(), "5/9");
        EXPECT_EQ(after.Lyrics(), (TLyrics{"eng", "", "Neu\nzwei"}));
        // Pictures are compared with the tag that was saved, because none of the setters above
        // should change them.
        EXPECT_EQ(after.Pictures(), tag.Pictures());

        if (!before)
            continue; // mutagen is missing
        const std::optional<std::string> now = mutagenSees(path);
        ASSERT_TRUE(now.has_value());
        // The trailing space keeps "TPE2 " from matching other keys. "USLT:" covers the key
        // mutagen builds as USLT, its description and its language, shown as "USLT::eng" below.
        const std::vector<std::string> edited = {"TPE2 ", "TPOS ", "TRCK ", "USLT:"};
        // Apart from the four edited frames, every line mutagen prints, the version line included,
        // must be the same as before the save.
        EXPECT_EQ(linesWithout(*now, edited), linesWithout(*before, edited));
        const std::vector<std::string> lines = linesWithout(*now, {});
        // These are reprs with the encoding removed by the script. The doubled backslash is there
        // because repr writes a newline as \n.
        for (const std::string_view expected :
             {"TPE2 TPE2(text=['Новый'])", "TPOS TPOS(text=['2/2'])", "TRCK TRCK(text=['5/9'])",
              "USLT::eng USLT(lang='eng', desc='', text='Neu\\nzwei')"})
            EXPECT_NE(std::find(lines.begin(), lines.end(), expected), lines.end()) << expected;
    }
}

TEST(WholeTag, PicturesSetBySaveAreReadByMutagenByteForByte) {
    // One picture has a description outside Latin-1 and one has an empty description. The data is
    // kPng and kJpeg, whose zeros and 0xFF bytes a text conversion would change.
    const std::vector<TPicture> pictures = {
        {3, "image/jpeg", "Ωmega", kJpeg},
        {4, "image/png", "", kPng},
    };
    struct Case {
        const char* name;
        Bytes file;
        int savedAs;
    };
    // A file with no tag, or with a 2.2 tag, is saved as 2.3. 2.3 and 2.4 files keep their
    // revision.
    const Case cases[] = {
        {"no tag", cbrFrames(), 3},
        {"2.2 with a picture",
         concat({id3v2Tag(2, concat({id3v2Frame(2, "TT2", "\0Title"sv),
                                     id3v2Frame(2, "PIC", "\0JPG\x03old\0\xFF\xD8"sv)})),
                 cbrFrames()}),
         3},
        {"mutagen 2.3", readFile(fixture("mutagen-whole-v23.mp3")), 3},
        {"mutagen 2.4", readFile(fixture("mutagen-whole-v24.mp3")), 4},
    };
    TestDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.createFile("song.mp3", c.file);
        const std::optional<std::string> before = mutagenSees(path);
        TID3v2 tag = loaded(path);
        // The title is kept so the check below can show that replacing the pictures and saving
        // leaves it unchanged. For the file with no tag, it is whatever Load gives.
        const std::string title = tag.Title();
        tag.SetPictures(pictures);
        ASSERT_TRUE(tag.Save(path));

        const TID3v2 after = loaded(path);
        EXPECT_EQ(after.VersionId(), c.savedAs);
        EXPECT_EQ(after.Pictures(), pictures);
        EXPECT_EQ(after.Title(), title);

        if (!before)
            continue;
        const std::optional<std::string> now = mutagenSees(path);
        ASSERT_TRUE(now.has_value());
        // "version " is left out because the 2.2 case changes revision. All APIC lines are left
        // out because they are checked one by one below.
        const std::vector<std::string> left = {"version ", "APIC:"};
        EXPECT_EQ(linesWithout(*now, left), linesWithout(*before, left));
        const std::vector<std::string> lines = linesWithout(*now, {});
        // A key is "APIC:" followed by the description. For the empty description, the line
        // becomes "APIC:", then a space, then 4, then "image/png", then the empty description
        // between two spaces, then the hex of the data.
        for (const std::string& expected :
             {"APIC: 4 image/png  " + hex(kPng), "APIC:Ωmega 3 image/jpeg Ωmega " + hex(kJpeg)})
            EXPECT_NE(std::find(lines.begin(), lines.end(), expected), lines.end()) << expected;
    }
}

// An edit of the pictures writes the pictures it adds; every picture it
// keeps keeps its frame's bytes (an empty MIME type, a UTF-16 description
// that Latin-1 could hold).
TEST(WholeTag, PicturesAnEditKeepsKeepTheirBytes) {
    // This picture is added in the first and third cases. It is written with the same bytes as the
    // jpeg frame, so the first case expects that frame twice.
    const TPicture added = {3, "image/jpeg", "", kJpeg};
    struct Case {
        const char* name;
        int major;
        Bytes frames;
        // The new list from the one read.
        std::vector<TPicture> (*edit)(std::vector<TPicture>, const TPicture&);
        Bytes after;
    };
    const Bytes noMime = id3v2Frame(3, "APIC", "\0\0\x03\0"s + kPng);
    const Bytes wide = id3v2Frame(3, "APIC", "\x01image/png\0\x04\xFF\xFE\0\0"s + kPng);
    const Bytes jpeg = id3v2Frame(3, "APIC", "\0image/jpeg\0\x03\0"s + kJpeg);
    const Bytes wide24 = id3v2Frame(4, "APIC",
                                    "\x01image/png\0\x04\xFF\xFE"
                                    "a\0\0\0"s +
                                        kPng);
    // "after" is the exact frame list expected in the saved tag. Kept frames appear with the bytes
    // they were read with, and only the added picture is written anew.
    const Case cases[] = {
        {"a picture added after one of no MIME type", 3, concat({noMime, jpeg}),
         [](std::vector<TPicture> p, const TPicture& a) {
             p.push_back(a);
             return p;
         },
         concat({noMime, jpeg, jpeg})},
        {"a picture removed", 3, concat({wide, jpeg}),
         [](std::vector<TPicture> p, const TPicture&) {
             // Removes the last picture, the jpeg, so the UTF-16 frame that stays must come out
             // byte for byte as it was.
             p.pop_back();
             return p;
         },
         wide},
        {"a picture added before a 2.4 one", 4, wide24,
         [](std::vector<TPicture> p, const TPicture& a) {
             // Inserted at the front, so the new 2.4 frame must come before the kept one in the
             // saved tag.
             p.insert(p.begin(), a);
             return p;
         },
         concat({id3v2Frame(4, "APIC", "\0image/jpeg\0\x03\0"s + kJpeg), wide24})},
    };
    const Bytes body = cbrFrames();
    TestDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes before = id3v2Tag(c.major, c.frames);
        const std::string path = dir.createFile("song.mp3", concat({before, body}));
        TID3v2 tag = loaded(path);
        tag.SetPictures(c.edit(tag.Pictures(), added));
        ASSERT_TRUE(tag.Save(path));
        // The whole file is compared byte for byte. Any re-encoding of a kept frame, or a change
        // in the audio after the tag, fails this check.
        EXPECT_EQ(readFile(path),
                  concat({savedTag(id3v2Tag(c.major, c.after), before.size(), body.size()), body}));
    }
}

TEST(WholeTag, BrokenFramesGiveDefinedAnswers) {
    struct Case {
        const char* name;
        Bytes frames; // of a 2.3 tag
        std::size_t pictures;
        std::vector<Seen> others;
        // After a save that sets one picture: the frames that are no picture
        // Load gave stay.
        std::size_t othersAfterSave;
        TLyrics lyrics = {};
    };
    // The "lyrics and a rating" case shows Lyrics() keeping the whole text with its CRLF, while
    // the listed USLT entry carries only "one". Every other case expects empty lyrics.
    const Case cases[] = {
        {"a picture cut in its MIME type",
         id3v2Frame(3, "APIC", "\0image/png"sv),
         0,
         {{"APIC", Kind::Binary, "", ""}},
         2},
        {"a picture whose description has no end",
         id3v2Frame(3, "APIC", "\x01image/png\0\x03\xFF\xFEO\0"sv),
         0,
         {{"APIC", Kind::Binary, "", ""}},
         2},
        {"a picture of no bytes",
         id3v2Frame(3, "APIC", "\0image/png\0\x03\0"sv),
         1,
         {{"APIC", Kind::Picture, "", ""}},
         1},
        {"a compressed picture",
         id3v2Frame(3, "APIC", "\0\0\0\x10xyz"sv, 0, 0x80),
         0,
         {{"APIC", Kind::Binary, "", ""}},
         2},
        {"a size past the tag's end",
         concat(
             {id3v2Frame(3, "TXXX", "\0A\0b"sv),
              concat({bytesOf("APIC"), bigEndian32(0x7FFFFFFF), Bytes{0, 0}, bytesOf("\0x"sv)})}),
         0,
         {{"TXXX", Kind::Text, "A", "b"}},
         2},
        {"lyrics without the end of their description",
         id3v2Frame(3, "USLT",
                    "\x01"
                    "eng\xFF\xFEL\0"sv),
         0,
         {{"USLT", Kind::Binary, "", ""}},
         2},
        {"empty frames",
         concat({id3v2Frame(3, "POPM", ""sv), id3v2Frame(3, "TXXX", ""sv),
                 id3v2Frame(3, "WOAR", ""sv), id3v2Frame(3, "XYZ1", ""sv)}),
         0,
         {{"POPM", Kind::Binary, "", ""},
          {"TXXX", Kind::Binary, "", ""},
          {"WOAR", Kind::Link, "", ""},
          {"XYZ1", Kind::Binary, "", ""}},
         5},
        {"lyrics and a rating",
         concat({id3v2Frame(3, "USLT", "\0deuverse\0one\r\ntwo"sv),
                 id3v2Frame(3, "POPM", "me@x\0\xFF\0\0\0\x01"sv)}),
         0,
         {{"USLT", Kind::Lyrics, "verse", "one"}, {"POPM", Kind::Binary, "me@x", ""}},
         3,
         {"deu", "verse", "one\r\ntwo"}},
    };
    TestDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes file = concat({id3v2Tag(3, c.frames, 16), cbrFrames()});
        const std::string path = dir.createFile("song.mp3", file);
        TID3v2 tag = loaded(path);
        EXPECT_EQ(tag.Pictures().size(), c.pictures);
        EXPECT_EQ(seen(tag), c.others);
        EXPECT_EQ(tag.Lyrics(), c.lyrics);

        // A new picture replaces the ones read and keeps the others.
        tag.SetPictures({{3, "image/png", "", kPng}});
        ASSERT_TRUE(tag.Save(path));
        const TID3v2 after = loaded(path);
        // Without this, back() on an empty vector would be undefined. A failing case ends the test
        // here.
        ASSERT_FALSE(after.Pictures().empty());
        EXPECT_EQ(after.Pictures().back().data, kPng);
        EXPECT_EQ(after.OtherFrames().size(), c.othersAfterSave);
    }
}

TEST(PictureInfo, SizeComesFromTheHeadersOfEachFormat) {
    struct Case {
        const char* name;
        std::string data;
        PictureSize size;
    };
    // Every shape that cannot give a size, such as a cut header, a zero width, text or no bytes,
    // reports {0, 0} and never a partial size.
    const Case cases[] = {
        {"PNG", kPng, {3, 2}},
        {"JPEG after an APP0 segment", kJpeg, {5, 2}},
        {"JPEG cut in its frame header", kJpeg.substr(0, 26), {0, 0}},
        {"GIF", "GIF89a\x20\x01\x10\0"s, {288, 16}},
        {"BMP top-down",
         "BM"s + std::string(12, '\0') + "\x28\0\0\0\x07\0\0\0\xFE\xFF\xFF\xFF"s,
         {7, 2}},
        {"WebP lossy", "RIFF\0\0\0\0WEBPVP8 \0\0\0\0\0\0\0\x9D\x01\x2A\x40\x01\xF0\0"s, {320, 240}},
        {"WebP lossless", "RIFF\0\0\0\0WEBPVP8L\0\0\0\0\x2F\x3F\xC0\x03\0\0\0\0\0\0"s, {64, 16}},
        {"WebP extended", "RIFF\0\0\0\0WEBPVP8X\0\0\0\0\0\0\0\0\x63\0\0\x31\0\0"s, {100, 50}},
        {"a PNG of zero width", "\x89PNG\r\n\x1A\n\0\0\0\x0DIHDR\0\0\0\0\0\0\0\x02"s, {0, 0}},
        {"text", "not a picture", {0, 0}},
        {"nothing", "", {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(pictureSizeOf(c.data), c.size);
    }
    // Type numbers above 20 or below 0 are named "Other". An unknown frame id gets an empty name.
    EXPECT_EQ(pictureTypeName(3), "Front cover");
    EXPECT_EQ(pictureTypeName(20), "Publisher logotype");
    EXPECT_EQ(pictureTypeName(21), "Other");
    EXPECT_EQ(pictureTypeName(-1), "Other");
    EXPECT_EQ(frameName("TPE2"), "Album artist");
    EXPECT_EQ(frameName("PIC"), "Attached picture");
    EXPECT_EQ(frameName("ZZZZ"), "");
}

TEST(WholeTag, ARevisionRoundTripKeepsWhatMutagenSees) {
    struct Case {
        const char* file;
        // The revision the tag is converted to. "back" is the revision it was read as.
        int there;
        std::string yearThere;
        std::vector<std::string> idsThere;  // the mapped frames among the other frames
        std::vector<std::string> lost = {}; // the ids of frames 2.3 has not
    };
    // Converting from 2.3 joins TYER, TDAT and TIME into one year with date and time. Converting
    // from 2.4 to 2.3 splits it again and loses TSOP. A file with no date gives an empty year.
    const Case cases[] = {
        {"mutagen-whole-v23.mp3", 4, "1999-12-31T23:59", {"TDOR", "TIPL"}},
        {"mutagen-whole-v24.mp3", 3, "1999", {"TDAT", "TIME", "TORY", "IPLS"}, {"TSOP"}},
        {"eyed3-whole-v23.mp3", 4, "", {}},
    };
    TestDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = dir.createFile("song.mp3", readFile(fixture(c.file)));
        const std::optional<std::string> before = mutagenSees(path);
        TID3v2 tag = loaded(path);
        const int back = tag.VersionId();
        const std::string year = tag.Year();
        const std::vector<TPicture> pictures = tag.Pictures();
        std::vector<std::string> losses;
        for (const std::string& id : c.lost)
            losses.push_back(id + ": no counterpart in 2.3, dropped");
        // Only the frames 2.3 lacks are named. Converting to the revision already held must name
        // nothing.
        EXPECT_EQ(tag.ConversionLosses(c.there), losses);
        EXPECT_EQ(tag.ConversionLosses(back), std::vector<std::string>{});
        tag.ConvertTo(c.there);
        ASSERT_TRUE(tag.Save(path));

        TID3v2 there = loaded(path);
        EXPECT_EQ(there.VersionId(), c.there);
        EXPECT_EQ(there.Year(), c.yearThere);
        EXPECT_EQ(there.Pictures(), pictures);
        std::vector<std::string> ids;
        for (const TOtherFrame& frame : there.OtherFrames()) {
            // The search is for the id as a substring of this list, so only these mapped date and
            // people frames are gathered, in the order the tag lists them.
            if (std::string_view("TDOR TIPL TDAT TIME TORY IPLS TYER TDRC").find(frame.id) !=
                std::string_view::npos)
                ids.push_back(frame.id);
        }
        EXPECT_EQ(ids, c.idsThere);
        // This is taken between the two saves. The check below compares it with the view of the
        // original file.
        const std::optional<std::string> seenThere = mutagenSees(path);
        there.ConvertTo(back);
        ASSERT_TRUE(there.Save(path));

        const TID3v2 again = loaded(path);
        EXPECT_EQ(again.VersionId(), back);
        EXPECT_EQ(again.Year(), year);
        EXPECT_EQ(again.Pictures(), pictures);
        if (!before)
            continue;
        // mutagen gives a 2.3 time seconds of its own.
        std::vector<std::string> left = {"version ", "TDRC "};
        for (const std::string& id : c.lost)
            left.push_back(id + " ");
        // The view after the conversion must equal the original apart from the version line, TDRC
        // and the frames the conversion drops.
        EXPECT_EQ(linesWithout(*seenThere, left), linesWithout(*before, left));
        // Back again, it holds what it held but the frames lost.
        const std::optional<std::string> seenAgain = mutagenSees(path);
        ASSERT_TRUE(seenAgain.has_value());
        std::vector<std::string> lostLines;
        for (const std::string& id : c.lost)
            lostLines.push_back(id + " ");
        // Back in its own revision, every line, version included, must be as before, except the
        // lines of the frames lost on the way.
        EXPECT_EQ(linesWithout(*seenAgain, {}), linesWithout(*before, lostLines));
    }
}

TEST(WholeTag, ConversionNamesWhatItDrops) {
    struct Case {
        const char* name;
        Bytes tag;
        int to;
        std::vector<std::string> losses;
        std::vector<Seen> others; // after the conversion
        std::string year = {};
        // This is found anywhere in the saved file. An empty string is always found at position 0,
        // so cases that leave it empty skip that check.
        std::string frames = {}; // bytes the converted tag holds
    };
    // Losses are listed in the order ConversionLosses gives them. In the second case, TDRC
    // "2001-02-03T04:05:06" becomes TYER 2001, TDAT "0302" (day 03, month 02) and TIME "0405",
    // losing the seconds. For several dates, the year 2001 is the first value of the second TDRC,
    // and the "2003" frame is dropped. For TIPL and IPLS, TMCL's pairs come before TIPL's in the
    // one IPLS.
    const Case cases[] = {
        {"2.3 frames 2.4 has not",
         id3v2Tag(3, concat({id3v2TextFrame(3, "TRDA", "4th"), id3v2TextFrame(3, "TSIZ", "99"),
                             id3v2TextFrame(3, "TYER", "2001"), id3v2Frame(3, "TXXX", "\0a\0b"sv),
                             id3v2Frame(3, "PRIV", "\0\0\0\x04xyz"sv, 0, 0x80),
                             id3v2Frame(3, "RVAD", "\0\x10"sv)})),
         4,
         {"TRDA: no counterpart in 2.4, dropped", "TSIZ: no counterpart in 2.4, dropped",
          "PRIV: compressed or encrypted, dropped"},
         {{"TXXX", Kind::Text, "a", "b"}, {"RVAD", Kind::Binary, "", ""}},
         "2001",
         asString(concat({id3v2Frame(4, "TDRC",
                                     "\0"
                                     "2001"sv),
                          id3v2Frame(4, "TXXX", "\0a\0b"sv)}))},
        {"a 2.4 time to the second",
         id3v2Tag(
             4, concat({id3v2TextFrame(4, "TDRC", "2001-02-03T04:05:06"),
                        id3v2Frame(4, "TIT1", "\x03\xC3\x9F"sv), id3v2Frame(4, "TPE1", "\0A\0B"sv),
                        id3v2Frame(4, "TXXX", "\x03\xCE\xA9\0\xCE\xA9"sv)})),
         3,
         {"TDRC: seconds, dropped"},
         {{"TDAT", Kind::Text, "", "0302"},
          {"TIME", Kind::Text, "", "0405"},
          {"TIT1", Kind::Text, "", "\xC3\x9F"},
          {"TXXX", Kind::Text, "\xCE\xA9", "\xCE\xA9"}},
         "2001",
         // UTF-8 becomes UTF-16, or Latin-1 where that holds the text.
         asString(concat({id3v2Frame(3, "TIT1", "\0\xDF"sv), id3v2Frame(3, "TPE1", "\0A/B"sv),
                          id3v2Frame(3, "TXXX", "\x01\xFF\xFE\xA9\x03\0\0\xFF\xFE\xA9\x03"sv)}))},
        // Never two frames of one id: the frame the other revision's one
        // becomes wins, and the frame it would double is named.
        {"TORY and TDOR in 2.3",
         id3v2Tag(3,
                  concat({id3v2TextFrame(3, "TORY", "1987"), id3v2TextFrame(3, "TDOR", "1988")})),
         4,
         {"TDOR: replaced by the year of TORY"},
         {{"TDOR", Kind::Text, "", "1987"}}},
        {"a compressed TORY and TDOR in 2.3",
         id3v2Tag(3, concat({id3v2Frame(3, "TORY", "\0\0\0\x05xyz"sv, 0, 0x80),
                             id3v2TextFrame(3, "TDOR", "1988")})),
         4,
         {"TORY: compressed or encrypted, dropped"},
         {{"TDOR", Kind::Text, "", "1988"}}},
        {"IPLS and TIPL in 2.3",
         id3v2Tag(3, concat({id3v2TextFrame(3, "TIPL", "mixer\0Max"sv),
                             id3v2TextFrame(3, "IPLS", "producer\0Pat"sv)})),
         4,
         {"TIPL: replaced by the people of IPLS"},
         {{"TIPL", Kind::Text, "", "producer/Pat"}}},
        {"TDOR and TORY in 2.4",
         id3v2Tag(4,
                  concat({id3v2TextFrame(4, "TORY", "1988"), id3v2TextFrame(4, "TDOR", "1987")})),
         3,
         {"TORY: replaced by the year of TDOR"},
         {{"TORY", Kind::Text, "", "1987"}}},
        {"TIPL and IPLS in 2.4",
         id3v2Tag(4, concat({id3v2TextFrame(4, "IPLS", "mixer\0Max"sv),
                             id3v2TextFrame(4, "TMCL", "piano\0Ann"sv),
                             id3v2TextFrame(4, "TIPL", "producer\0Pat"sv)})),
         3,
         {"IPLS: replaced by the people of TIPL and TMCL"},
         {{"IPLS", Kind::Text, "", "piano"}},
         "",
         asString(id3v2TextFrame(3, "IPLS", "piano\0Ann\0producer\0Pat"sv))},
        // A day and month of zeros is no date.
        {"TDAT of zeros",
         id3v2Tag(3, concat({id3v2TextFrame(3, "TYER", "1999"), id3v2TextFrame(3, "TDAT", "0000"),
                             id3v2TextFrame(3, "TIME", "1200")})),
         4,
         {"TDAT: no day and month of a year, dropped", "TIME: no time of a day, dropped"},
         {},
         "1999",
         asString(id3v2TextFrame(4, "TDRC", "1999"))},
        {"TDAT of the 31st of April",
         id3v2Tag(3,
                  concat({id3v2TextFrame(3, "TYER", "1999"), id3v2TextFrame(3, "TDAT", "3104")})),
         4,
         {"TDAT: no day and month of a year, dropped"},
         {},
         "1999",
         asString(id3v2TextFrame(4, "TDRC", "1999"))},
        {"a 2.4 date of zeros",
         id3v2Tag(4, id3v2TextFrame(4, "TDRC", "1999-00-00")),
         3,
         {"TDRC: no day and month of a year, dropped"},
         {},
         "1999",
         asString(id3v2TextFrame(3, "TYER", "1999"))},
        // 2.3 keeps the first of several values.
        {"several dates",
         id3v2Tag(4, concat({id3v2TextFrame(4, "TDRC", "2003"), id3v2TextFrame(4, "TDRC",
                                                                               "2001\0"
                                                                               "2002"sv)})),
         3,
         {"TDRC: the date of another TDRC, dropped", "TDRC: only the first of its dates kept"},
         {},
         "2001",
         asString(id3v2TextFrame(3, "TYER", "2001"))},
        {"2.4 frames 2.3 has not",
         id3v2Tag(4, concat({id3v2TextFrame(4, "TSOA", "LP"), id3v2TextFrame(4, "TSOP", "Band"),
                             id3v2TextFrame(4, "TSOT", "Song"), id3v2TextFrame(4, "TMOO", "calm"),
                             id3v2TextFrame(4, "TPRO", "2001 Me"),
                             id3v2TextFrame(4, "TSST", "Part"), id3v2TextFrame(4, "TDRL", "2002"),
                             id3v2Frame(4, "RVA2", "track\0\x01\0\0\0"sv),
                             id3v2TextFrame(4, "TIT1", "Group")})),
         3,
         {"TSOA: no counterpart in 2.3, dropped", "TSOP: no counterpart in 2.3, dropped",
          "TSOT: no counterpart in 2.3, dropped", "TMOO: no counterpart in 2.3, dropped",
          "TPRO: no counterpart in 2.3, dropped", "TSST: no counterpart in 2.3, dropped",
          "TDRL: no counterpart in 2.3, dropped", "RVA2: no counterpart in 2.3, dropped"},
         {{"TIT1", Kind::Text, "", "Group"}}},
        {"a 2.2 frame 2.3 has not",
         id3v2Tag(2, concat({id3v2Frame(2, "CRM", "x"sv), id3v2Frame(2, "TYE",
                                                                     "\0"
                                                                     "1990"sv)})),
         4,
         {"CRM: no counterpart in 2.3, dropped"},
         {},
         "1990"},
    };
    TestDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.createFile("song.mp3", concat({c.tag, cbrFrames()}));
        TID3v2 tag = loaded(path);
        EXPECT_EQ(tag.ConversionLosses(c.to), c.losses);
        tag.ConvertTo(c.to);
        ASSERT_TRUE(tag.Save(path));
        const TID3v2 after = loaded(path);
        EXPECT_EQ(after.VersionId(), c.to);
        EXPECT_EQ(seen(after), c.others);
        EXPECT_EQ(after.Year(), c.year);
        // In the second case, 2.4's two artist values become "A/B" in 2.3, and Artist() must give
        // the same text before and after.
        EXPECT_EQ(after.Artist(), tag.Artist()); // several texts of 2.4 joined for 2.3
        EXPECT_NE(asString(readFile(path)).find(c.frames), std::string::npos);
    }
}

TEST(WholeTag, ATagOfMoreFramesThanListedKeepsThoseAfterThem) {
    Bytes frames;
    // 5000 frames, more than the 4096 the list of other frames holds, with the APIC after all of
    // them.
    for (int i = 0; i < 5000; ++i)
        append(frames, id3v2Frame(3, "PRIV", "o\0x"sv));
    const Bytes late = id3v2Frame(3, "APIC", "\0image/png\0\x03\0"s + kPng);
    append(frames, late);
    TestDir dir;
    const std::string path = dir.createFile("song.mp3", concat({id3v2Tag(3, frames), cbrFrames()}));
    TID3v2 tag = loaded(path);
    // The list stops at 4096 frames. The APIC lies past that point, so it is not read as a picture
    // either.
    EXPECT_EQ(tag.OtherFrames().size(), 4096u);
    EXPECT_EQ(tag.Pictures(), std::vector<TPicture>{});

    tag.SetPictures({{3, "image/jpeg", "", kJpeg}});
    ASSERT_TRUE(tag.Save(path));
    const std::string saved = asString(readFile(path));
    // The frames after the listed ones are still written back with their bytes, next to the new
    // picture.
    EXPECT_NE(saved.find(asString(late)), std::string::npos);
    EXPECT_NE(saved.find(kJpeg), std::string::npos);
}
