/*
 * Checks TID3v2 against files built byte by byte. Load reads the header, the declared size and the
 * frames of a tag at the start of a file. The setters trim what they store, Save writes a tag
 * ahead of the audio, and Strip removes the declared extent. Tag bytes come from the support
 * helpers, and each file is written into a TestDir. Most tests walk a table of cases, wrap each in
 * SCOPED_TRACE, and then compare getters or the whole rewritten file with the expected bytes.
 */
#include "tags/ID3v2.h"

#include "tests/support/TagBytes.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

using namespace quillon;

using namespace std::string_view_literals;

namespace {

// Copies the first n bytes of b, so n must be at most b.size(). prefix(id3v2Header(3, 0), 9) keeps
// nine of the ten header bytes.
Bytes prefix(const Bytes& b, std::size_t n) {
    return Bytes(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(n));
}

// Builds a ten-byte header from "ID3", the major version, a zero byte and the flags, then copies
// the four size bytes as given. This lets a test write size bytes with the high bit set.
Bytes rawHeader(std::uint8_t major, Bytes sizeBytes, std::uint8_t flags = 0) {
    return concat({bytesOf("ID3"), Bytes{major, 0, flags}, sizeBytes});
}

// Every text getter must be empty and the track 0. This is used where a header is found but no
// frame is read, or where no tag is found at all.
void expectNoFields(const TID3v2& t) {
    for (const std::string* text :
         {&t.Title(), &t.Artist(), &t.Album(), &t.Year(), &t.Genre(), &t.Comment(), &t.Composer(),
          &t.Encoder(), &t.Copyright(), &t.Language(), &t.URL()})
        EXPECT_EQ(*text, "");
    EXPECT_EQ(t.Track(), 0);
}

using Getter = const std::string& (TID3v2::*)() const;

} // namespace

// The tag's thirteen frames include a TXXX, whose value no checked getter returns. The checks show
// how each value is taken: "3/12" gives track 3, "(17)Rock" keeps the refinement "Rock", COMM
// drops the language and the description before its terminator, and WXXX drops the description
// before the link.
TEST(ID3v2Load, ReadsTheTwelveFramesOfARevision23Tag) {
    const Bytes frames = concat({
        id3v2TextFrame(3, "TIT2", "Title"),
        id3v2TextFrame(3, "TPE1", "Artist"),
        id3v2TextFrame(3, "TALB", "Album"),
        id3v2TextFrame(3, "TRCK", "3/12"),
        id3v2TextFrame(3, "TXXX", "skipped\0value"sv),
        id3v2TextFrame(3, "TYER", "1999"),
        id3v2TextFrame(3, "TCON", "(17)Rock"),
        id3v2TextFrame(3, "COMM", "engDescription\0Comment"sv),
        id3v2TextFrame(3, "TCOM", "Composer"),
        id3v2TextFrame(3, "TENC", "Encoder"),
        id3v2TextFrame(3, "TCOP", "Copyright"),
        id3v2TextFrame(3, "TLAN", "eng"),
        id3v2TextFrame(3, "WXXX", "Site\0http://example.org"sv),
    });
    TestDir dir;
    const Bytes t = id3v2Tag(3, frames, 64);
    // The audio after the tag makes the tag only a prefix of its file.
    const std::string path = dir.createFile("a.mp3", concat({t, audioBytes(500)}));

    TID3v2 id3;
    ASSERT_TRUE(id3.Load(path));
    EXPECT_TRUE(id3.Exists());
    EXPECT_EQ(id3.VersionId(), 3);
    // Size is the whole tag from id3v2Tag, with the header and the 64 extra bytes included.
    EXPECT_EQ(id3.Size(), std::int32_t(t.size()));
    EXPECT_EQ(id3.Title(), "Title");
    EXPECT_EQ(id3.Artist(), "Artist");
    EXPECT_EQ(id3.Album(), "Album");
    EXPECT_EQ(id3.Track(), 3);
    EXPECT_EQ(id3.Year(), "1999");
    EXPECT_EQ(id3.Genre(), "Rock");
    EXPECT_EQ(id3.Comment(), "Comment");
    EXPECT_EQ(id3.Composer(), "Composer");
    EXPECT_EQ(id3.Encoder(), "Encoder");
    EXPECT_EQ(id3.Copyright(), "Copyright");
    EXPECT_EQ(id3.Language(), "eng");
    EXPECT_EQ(id3.URL(), "http://example.org");
}

TEST(ID3v2Load, TextRulesPerFrame) {
    // One frame per case: its identifier, its raw data with the encoding byte first, the getter
    // that should see it and the value expected there.
    struct Case {
        std::string_view id;
        std::string_view data; // encoding byte included
        // For COMM, three language bytes come first, then a description up to its terminator, then
        // the text; without that terminator the comment is empty. In the UTF-16 case, the
        // description and the text each carry their own byte order mark, and 00 00 ends the
        // description. WXXX has the description but no language.
        Getter field;
        // For TCON, "(17)" and a bare "13" name genres, and the first reference that names one
        // wins, so "(148)(17)" gives "Rock". A reference naming none gives "", but a bare "200"
        // stays as text. Text after the references wins over them and keeps its leading space, as
        // in " Rock", while the ends of the whole text are trimmed, as in "Pop ".
        std::string_view value;
    };
    // Encoding 0 reads Windows-1252, so 0x80 becomes the euro sign. Encoding 1 is UTF-16,
    // little-endian unless FE FF leads, and 3D D8 00 DE pairs into U+1F600. Encoding 2 is
    // big-endian UTF-16 and encoding 3 is UTF-8; bad sequences give U+FFFD. Spaces and control
    // bytes are trimmed from both ends, so "\0  Title \x01\0\0" gives "Title". An unknown first
    // byte such as 'T' stays as data.
    const Case cases[] = {
        {"TIT2", "\0Title"sv, &TID3v2::Title, "Title"},
        {"TIT2", "\0  Title \x01\0\0"sv, &TID3v2::Title, "Title"},
        // A value ends at its first terminator.
        {"TIT2", "\0a\0b"sv, &TID3v2::Title, "a"},
        {"TIT2", "\0Caf\xE9\xA0\x80"sv, &TID3v2::Title, "Caf\u00E9\u00A0\u20AC"},
        {"TIT2", "\x01\xFF\xFEO\0k\0\0\0x\0"sv, &TID3v2::Title, "Ok"},
        {"TIT2", "\x01\xFE\xFF\0O\0k"sv, &TID3v2::Title, "Ok"},
        {"TIT2", "\x01O\0k\0"sv, &TID3v2::Title, "Ok"}, // no byte order mark: little-endian
        {"TIT2", "\x01\xFF\xFE\x3D\xD8\x00\xDE"sv, &TID3v2::Title, "\U0001F600"},
        {"TIT2", "\x01\xFF\xFE\x00\xD8O\0"sv, &TID3v2::Title, "\uFFFDO"}, // lone surrogate
        {"TIT2", "\x01\xFF\xFEO\0k"sv, &TID3v2::Title, "O\uFFFD"},        // odd length
        {"TIT2", "\x02\0O\0k\0\0"sv, &TID3v2::Title, "Ok"},
        {"TIT2",
         "\x03"
         "Caf\xC3\xA9\0x"sv,
         &TID3v2::Title, "Caf\u00E9"},
        {"TIT2",
         "\x03"
         "a\xC3\x28"
         "b"sv,
         &TID3v2::Title, "a\uFFFD(b"},
        // An unknown encoding byte: the whole data as Windows-1252.
        {"TIT2", "\x04Title\0x"sv, &TID3v2::Title, "Title\0x"sv},
        {"TIT2", "Title"sv, &TID3v2::Title, "Title"},
        {"TCON", "\0(17)Rock"sv, &TID3v2::Genre, "Rock"},
        {"TCON", "\0(17)"sv, &TID3v2::Genre, "Rock"},
        {"TCON", "\0(13)"sv, &TID3v2::Genre, "Pop"},
        {"TCON",
         "\0"
         "13"sv,
         &TID3v2::Genre, "Pop"},
        {"TCON", "\0(148)"sv, &TID3v2::Genre, ""},
        {"TCON",
         "\0"
         "200"sv,
         &TID3v2::Genre, "200"},
        // The first reference that names a genre, "(RX)" and "(CR)" included.
        {"TCON", "\0(RX)"sv, &TID3v2::Genre, "Remix"},
        {"TCON", "\0(CR)"sv, &TID3v2::Genre, "Cover"},
        {"TCON", "\0(RX)(17)"sv, &TID3v2::Genre, "Remix"},
        {"TCON", "\0(148)(17)"sv, &TID3v2::Genre, "Rock"},
        // "((" stands for a "(" that begins the refinement, here a reference alone.
        {"TCON", "\0((17)"sv, &TID3v2::Genre, "Rock"},
        {"TCON", "\0(17)((live)"sv, &TID3v2::Genre, "(live)"},
        {"TCON", "\0Rock"sv, &TID3v2::Genre, "Rock"},
        {"TCON", "\0(17) Rock"sv, &TID3v2::Genre, " Rock"},
        {"TCON", "\0(1)(2)Pop "sv, &TID3v2::Genre, "Pop"},
        {"TCON", "\0Rock (live)"sv, &TID3v2::Genre, "Rock (live)"},
        {"TCON", "\0 Jazz \0"sv, &TID3v2::Genre, "Jazz"},
        {"COMM", "\0eng\0Nice"sv, &TID3v2::Comment, "Nice"},
        {"COMM", "\0engA description\0Nice"sv, &TID3v2::Comment, "Nice"},
        {"COMM", "\0eng\0  Nice \x01"sv, &TID3v2::Comment, "Nice"},
        {"COMM", "\0eng\0a\0b"sv, &TID3v2::Comment, "a"},
        // Without a terminator after the description there is no text.
        {"COMM", "\0engNice"sv, &TID3v2::Comment, ""},
        {"COMM",
         "\x01"
         "eng\xFF\xFE"
         "d\0\0\0\xFF\xFEN\0\xE9\0"sv,
         &TID3v2::Comment, "N\u00E9"},
        {"COMM", "\0eng"sv, &TID3v2::Comment, ""},
        {"COMM", "\0"sv, &TID3v2::Comment, ""},
        {"WXXX", "\0\0http://a"sv, &TID3v2::URL, "http://a"},
        {"WXXX", "\0Site\0http://a"sv, &TID3v2::URL, "http://a"},
        {"WXXX", "\0\0 http://a \0"sv, &TID3v2::URL, "http://a"},
        {"WXXX", "\0http://a"sv, &TID3v2::URL, ""},
        {"WXXX", "\x01\xFF\xFEs\0"sv, &TID3v2::URL, ""},
        // The description follows the encoding; the link is Latin-1.
        {"WXXX", "\x01\xFF\xFEs\0\0\0http://\xE9"sv, &TID3v2::URL, "http://\u00E9"},
    };
    TestDir dir;
    for (const Case& c : cases) {
        // substr(1) leaves the encoding byte out of the trace text.
        SCOPED_TRACE(std::string(c.id) + " " + std::string(c.data.substr(1)));
        const std::string path = dir.createFile(
            "a.mp3", concat({id3v2Tag(3, id3v2Frame(3, c.id, c.data)), audioBytes(50)}));
        TID3v2 id3;
        ASSERT_TRUE(id3.Load(path));
        // Calls the case's getter through its member pointer.
        EXPECT_EQ((id3.*c.field)(), c.value);
    }
}

TEST(ID3v2Load, TrackRule) {
    struct Case {
        std::optional<std::string_view> text; // nothing: no TRCK frame
        std::uint32_t track;
    };
    // The track is the leading number of the trimmed text, up to a '/'. So " 7 \0" gives 7 and
    // "3/x/y" gives 3, while a space before the slash, a sign, a parenthesis or a leading slash
    // gives 0. "$0A" and "0x1F" read as hexadecimal, 10 and 31, and 256 and 300 stay whole.
    const Case cases[] = {
        {"3/12", 3},  {"12", 12},   {"", 0},      {std::nullopt, 0}, {"abc", 0}, {"300", 300},
        {"256", 256}, {"-1", 0},    {"3 /12", 0}, {" 7 \0"sv, 7},    {"7/", 7},  {"/5", 0},
        {"$0A", 10},  {"0x1F", 31}, {"(3)", 0},   {"3/x/y", 3},
    };
    TestDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text ? std::string(*c.text) : "no frame");
        // A title frame is always written, so the tag holds a frame even when there is no TRCK.
        Bytes frames = id3v2TextFrame(3, "TIT2", "Title");
        if (c.text)
            append(frames, id3v2TextFrame(3, "TRCK", *c.text));
        const std::string path = dir.createFile("a.mp3", id3v2Tag(3, frames));
        TID3v2 id3;
        ASSERT_TRUE(id3.Load(path));
        EXPECT_EQ(id3.Track(), c.track);
    }
}

TEST(ID3v2Load, OtherMajorVersionsAreRecognisedButNotRead) {
    TestDir dir;
    // For these majors the header is accepted and its version and extent are reported. The frames,
    // though laid out as in 2.3, give no field.
    for (std::uint8_t major : {0, 1, 5, 255}) {
        SCOPED_TRACE(int(major));
        const Bytes t = id3v2Tag(
            major, concat({id3v2TextFrame(3, "TIT2", "Title"), id3v2TextFrame(3, "TRCK", "4")}),
            20);
        TID3v2 id3;
        ASSERT_TRUE(id3.Load(dir.createFile("a.mp3", concat({t, audioBytes(100)}))));
        EXPECT_TRUE(id3.Exists());
        EXPECT_EQ(id3.VersionId(), major);
        EXPECT_EQ(id3.Size(), std::int32_t(t.size()));
        expectNoFields(id3);
    }
}

TEST(ID3v2Load, SizeBytesAreTakenWholeAndMustFitTheFile) {
    struct Case {
        Bytes sizeBytes;
        std::size_t fileSize;
        std::int32_t extent;
        bool titleRead;
    };
    // Each size byte is weighted by 128 but kept whole, and the ten header bytes are added. So
    // {0,0,2,1} is 2×128+1+10 = 267, {0,0,0,0xFF} is 255+10 = 265, and {0,0,1,0x80} is 128+128+10
    // = 266. An extent of exactly the file, 90+10 = 100, is read. One byte more, or the huge 0x7F
    // and 0xFF sizes, gives Size 0, yet Exists and VersionId still report the header.
    const Case cases[] = {
        {{0, 0, 0x02, 0x01}, 300, 267, true},
        {{0, 0, 0x00, 0xFF}, 300, 265, true},
        {{0, 0, 0x01, 0x80}, 300, 266, true},
        {{0, 0, 0, 0}, 10, 10, false},
        {{0, 0, 0, 90}, 100, 100, true},
        // No frame is read from a tag that does not fit.
        {{0, 0, 0, 91}, 100, 0, false},
        {{0x7F, 0x7F, 0x7F, 0x7F}, 300, 0, false},
        {{0xFF, 0xFF, 0xFF, 0xFF}, 300, 0, false},
    };
    TestDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.extent);
        // resize pads with zeros up to the file size. In the 10-byte case it cuts the frame off,
        // leaving the header alone.
        Bytes content = concat({rawHeader(3, c.sizeBytes), id3v2TextFrame(3, "TIT2", "Title")});
        content.resize(c.fileSize, 0);
        TID3v2 id3;
        ASSERT_TRUE(id3.Load(dir.createFile("a.mp3", content)));
        EXPECT_TRUE(id3.Exists());
        EXPECT_EQ(id3.VersionId(), 3);
        EXPECT_EQ(id3.Size(), c.extent);
        EXPECT_EQ(id3.Title(), c.titleRead ? "Title" : "");
    }
}

TEST(ID3v2Load, FrameWalk) {
    const Bytes title = id3v2TextFrame(3, "TIT2", "Title");
    const Bytes artist = id3v2TextFrame(3, "TPE1", "After");
    // 300 data bytes: the encoding byte and 299 letters.
    const Bytes bigTitle =
        id3v2Frame(3, "TIT2", std::string(1, '\0') + std::string(249, 'a') + std::string(50, 'b'));
    const Bytes longArtist = id3v2Frame(3, "TPE1", std::string(100, 'z'));
    // 301 data bytes: encoding, "eng", the terminator of an empty description, and 296 letters.
    const Bytes bigComment =
        id3v2Frame(3, "COMM", std::string("\0eng\0"sv) + std::string(296, 'x'));
    struct Case {
        std::string name;
        Bytes content; // the whole file
        std::string title, artist, comment;
    };
    // Of two frames for the same field, the later one wins. An unknown identifier is skipped by
    // its size. Zero bytes, or an identifier starting with a lower-case letter or a digit, end the
    // walk, so the artist after them is not read. A frame whose header or data runs past the
    // extent is not read: the extent here ends 5 bytes into the artist frame, 30 bytes into a
    // 110-byte frame, or after 4 header bytes.
    const Case cases[] = {
        {"two titles", id3v2Tag(3, concat({title, artist, id3v2TextFrame(3, "TIT2", "Later")})),
         "Later", "After", ""},
        {"unknown frame skipped",
         id3v2Tag(3, concat({title, id3v2TextFrame(3, "XYZ1", "x"), artist})), "Title", "After",
         ""},
        // Values are read whole.
        {"big frames", id3v2Tag(3, concat({bigTitle, bigComment, artist})),
         std::string(249, 'a') + std::string(50, 'b'), "After", std::string(296, 'x')},
        {"padding inside", id3v2Tag(3, concat({title, Bytes(10, 0), artist})), "Title", "", ""},
        {"lower case identifier",
         id3v2Tag(3, concat({title, id3v2TextFrame(3, "tIT2", "x"), artist})), "Title", "", ""},
        {"digit identifier", id3v2Tag(3, concat({title, id3v2TextFrame(3, "1PE1", "x"), artist})),
         "Title", "", ""},
        {"frame after the extent", concat({id3v2Tag(3, title), artist}), "Title", "", ""},
        {"frame across the extent end",
         concat({id3v2Header(3, std::uint32_t(title.size() + 5)), title, artist}), "Title", "", ""},
        {"truncated frame data",
         concat({id3v2Header(3, std::uint32_t(title.size() + 30)), title, prefix(longArtist, 30)}),
         "Title", "", ""},
        {"truncated frame header",
         concat({id3v2Header(3, std::uint32_t(title.size() + 4)), title, bytesOf("TPE1")}), "Title",
         "", ""},
    };
    TestDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TID3v2 id3;
        ASSERT_TRUE(id3.Load(dir.createFile("a.mp3", c.content)));
        EXPECT_TRUE(id3.Exists());
        EXPECT_EQ(id3.Title(), c.title);
        EXPECT_EQ(id3.Artist(), c.artist);
        EXPECT_EQ(id3.Comment(), c.comment);
    }
}

// Tags of several megabytes: their frames are found and their fields read
// wherever they lie, across whatever reads the walk makes.
TEST(ID3v2Load, TagsOfManyMegabytes) {
    constexpr std::size_t MB = 1 << 20;
    // Picture data that is never zero, so that no misread size lands on padding.
    auto picture = [](std::size_t size) {
        // The frame's leading fields come first, then filler bytes until size is reached.
        std::string data("\0image/png\0\x03\0"sv);
        for (std::size_t i = 0; data.size() < size; ++i)
            data.push_back(static_cast<char>(1 + i * 37 % 255));
        return data;
    };
    // Frames made by `frame(i)` for i = 0, 1... until they hold `size` bytes.
    auto framesUpTo = [](std::size_t size, auto frame) {
        Bytes out;
        // Whole frames are appended, so the result can pass size by up to one frame.
        for (std::size_t i = 0; out.size() < size; ++i) {
            const Bytes one = frame(i);
            out.insert(out.end(), one.begin(), one.end());
        }
        return out;
    };
    // Private comments of every length from 1 to 97, so that the reads end in
    // every part of one.
    const Bytes privateComments = framesUpTo(6 * MB, [](std::size_t i) {
        // Each frame is 10 header bytes plus 13 bytes of encoding, language, description and
        // terminator, plus 1 to 97 letters: 24 to 120 bytes.
        return id3v2Frame(3, "COMM",
                          std::string("\0engiTunNORM\0"sv) + std::string(1 + i % 97, 'n'));
    });
    std::size_t last = 0;
    // last ends as the index of the final pair, whose title and link the case expects.
    const Bytes manyTitles = framesUpTo(3 * MB, [&last](std::size_t i) {
        last = i;
        return concat({id3v2TextFrame(3, "TIT2", "T" + std::to_string(i)),
                       id3v2Frame(3, "WXXX", std::string("\0\0http://a/"sv) + std::to_string(i))});
    });
    // A 2.4 tag as iTunes wrote them, sizes as plain numbers: only a reading
    // that checks the padding up to its far end picks them.
    auto plainSized24 = [](std::string_view id, std::string_view data) {
        // Identifier, then the size as a plain big-endian 32-bit number, then two zero flag bytes,
        // then the data.
        return concat(
            {bytesOf(id), bigEndian32(std::uint32_t(data.size())), Bytes{0, 0}, bytesOf(data)});
    };
    // Each picture frame is 10 + 300 bytes.
    const Bytes plainPictures =
        framesUpTo(4 * MB, [&](std::size_t) { return plainSized24("APIC", picture(300)); });

    struct Case {
        std::string name;
        Bytes tag;
        std::string title, artist, comment, url;
    };
    // In the PRIV case, the size bytes 00 40 00 06 read plainly give 0x400006 = 4 MB + 6, which
    // covers exactly "owner\0" and the zeros, so the artist follows. Read as syncsafe they give
    // 64×16384 + 6 = 1 MB + 6. The 2.2 case uses three-letter identifiers.
    const Case cases[] = {
        {"a picture of megabytes between the fields",
         id3v2Tag(
             3,
             concat({id3v2TextFrame(3, "TIT2", "Title"), id3v2Frame(3, "APIC", picture(5 * MB)),
                     id3v2TextFrame(3, "TPE1", "Artist"),
                     id3v2Frame(3, "COMM", "\0eng\0Comment"sv)}),
             3 * MB),
         "Title", "Artist", "Comment", ""},
        {"a title larger than the rest of the tag",
         id3v2Tag(3, concat({id3v2TextFrame(3, "TIT2", std::string(3 * MB, 'a')),
                             id3v2TextFrame(3, "TPE1", "Artist")})),
         std::string(3 * MB, 'a'), "Artist", "", ""},
        {"megabytes of private comments, then a described one",
         id3v2Tag(3, concat({privateComments, id3v2TextFrame(3, "TPE1", "Artist"),
                             id3v2Frame(3, "COMM", "\0engd\0Comment"sv)})),
         "", "Artist", "Comment", ""},
        {"the last of many titles and links",
         id3v2Tag(3, concat({manyTitles, id3v2Frame(3, "WXXX", "\0no terminator"sv)}), 100),
         "T" + std::to_string(last), "", "", "http://a/" + std::to_string(last)},
        {"a 2.4 tag of plain sizes and megabytes of padding",
         id3v2Tag(4,
                  concat({plainSized24("TIT2", "\0Title"sv), plainPictures,
                          plainSized24("TPE1", "\0Artist"sv)}),
                  3 * MB),
         "Title", "Artist", "", ""},
        // Read with syncsafe sizes, the private frame ends 3 MB before the
        // artist, in what looks like padding up to it.
        {"a 2.4 tag whose plain sizes alone lead past megabytes of zeros",
         id3v2Tag(4, concat({bytesOf("PRIV"), Bytes{0, 0x40, 0, 6, 0, 0}, bytesOf("owner\0"sv),
                             Bytes(4 * MB, 0), id3v2TextFrame(4, "TPE1", "Artist")})),
         "", "Artist", "", ""},
        {"a 2.2 tag with a picture of megabytes",
         id3v2Tag(2, concat({id3v2TextFrame(2, "TT2", "Title"),
                             id3v2Frame(2, "PIC", std::string("\0PNG\x03\0"sv) + picture(4 * MB)),
                             id3v2TextFrame(2, "TP1", "Artist"),
                             id3v2Frame(2, "COM", "\0eng\0Comment"sv)})),
         "Title", "Artist", "Comment", ""},
    };
    TestDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TID3v2 id3;
        // cbrFrames() follows as audio, so Size must still equal the tag alone.
        ASSERT_TRUE(id3.Load(dir.createFile("a.mp3", concat({c.tag, cbrFrames()}))));
        EXPECT_EQ(id3.Size(), std::int32_t(c.tag.size()));
        EXPECT_EQ(id3.Title(), c.title);
        EXPECT_EQ(id3.Artist(), c.artist);
        EXPECT_EQ(id3.Comment(), c.comment);
        // In the links case the final WXXX has no terminator, and the URL expected is still the
        // last link before it.
        EXPECT_EQ(id3.URL(), c.url);
    }
}

TEST(ID3v2Load, NeedsTenReadableBytes) {
    struct Case {
        Bytes content;
        bool loaded, exists;
    };
    // An empty or nine-byte file fails. A lower-case "id3" or plain audio loads but has no tag. A
    // lone header gives a tag of Size 10 with no frames.
    const Case cases[] = {
        {{}, false, false},
        {prefix(id3v2Header(3, 0), 9), false, false},
        {concat({bytesOf("id3"), Bytes{3, 0, 0, 0, 0, 0, 0}, audioBytes(20)}), true, false},
        {audioBytes(2000), true, false},
        {id3v2Header(3, 0), true, true},
    };
    TestDir dir;
    const std::string tagged =
        dir.createFile("tagged.mp3", id3v2Tag(3, id3v2TextFrame(3, "TIT2", "Old")));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.content.size());
        TID3v2 id3;
        // Loading a tagged file first fills the fields, so the checks show that the second Load
        // clears them whether it fails or not.
        ASSERT_TRUE(id3.Load(tagged));
        EXPECT_EQ(id3.Load(dir.createFile("a.mp3", c.content)), c.loaded);
        EXPECT_EQ(id3.Exists(), c.exists);
        EXPECT_EQ(id3.VersionId(), c.exists ? 3 : 0);
        EXPECT_EQ(id3.Size(), c.exists ? 10 : 0);
        expectNoFields(id3);
    }
    TID3v2 id3;
    // Load fails for a file that does not exist.
    EXPECT_FALSE(id3.Load(dir.file("missing.mp3")));
}

TEST(ID3v2Setters, TrimBothEnds) {
    using Setter = void (TID3v2::*)(std::string_view);
    const std::pair<Setter, Getter> fields[] = {
        {&TID3v2::SetTitle, &TID3v2::Title},
        {&TID3v2::SetArtist, &TID3v2::Artist},
        {&TID3v2::SetAlbum, &TID3v2::Album},
        {&TID3v2::SetYear, &TID3v2::Year},
        {&TID3v2::SetGenre, &TID3v2::Genre},
        {&TID3v2::SetComment, &TID3v2::Comment},
        {&TID3v2::SetComposer, &TID3v2::Composer},
        {&TID3v2::SetEncoder, &TID3v2::Encoder},
        {&TID3v2::SetCopyright, &TID3v2::Copyright},
        {&TID3v2::SetLanguage, &TID3v2::Language},
        {&TID3v2::SetURL, &TID3v2::URL},
    };
    const std::string longText(300, 'q');
    // Spaces and control bytes, zero included, go from both ends while an inner zero stays, so
    // "\0\x01x\0y\x1F\n" becomes "x\0y". The no-break space and U+00FF are kept, blank text
    // becomes empty, and 300 characters are kept whole.
    const std::pair<std::string, std::string> texts[] = {
        {"  a b  ", "a b"},
        {std::string("\0\x01x\0y\x1F\n"sv), std::string("x\0y"sv)},
        {"\u00A0x\u00FF", "\u00A0x\u00FF"},
        {" \t ", ""},
        {longText, longText},
    };
    for (const auto& [set, get] : fields) {
        for (const auto& [text, stored] : texts) {
            SCOPED_TRACE(text);
            TID3v2 id3;
            (id3.*set)(text);
            EXPECT_EQ((id3.*get)(), stored);
        }
    }
}

TEST(ID3v2Save, WritesTheFramesInTableOrder) {
    TestDir dir;
    // The file holds audio and no tag, so Save puts the tag in front.
    const Bytes body = audioBytes(300);
    const std::string path = dir.createFile("a.mp3", body);
    TID3v2 id3;
    // The setters run in the reverse of the written order, so the order checked below comes from
    // Save.
    id3.SetURL("http://q");
    id3.SetLanguage("eng");
    id3.SetCopyright("Cp");
    id3.SetEncoder("En");
    id3.SetComposer("Co");
    id3.SetComment("Hi");
    id3.SetGenre("Rock");
    id3.SetYear("1999");
    id3.SetTrack(7);
    id3.SetAlbum("Al");
    id3.SetArtist("Ar");
    id3.SetTitle("T");
    ASSERT_TRUE(id3.Save(path));

    // 38 value bytes + 12 x 11 = 170, with 1024 of padding 1194 = 9 x 128 + 42.
    const Bytes expected = concat({
        bytesOf("ID3"),
        Bytes{3, 0, 0, 0, 0, 0x09, 0x2A},
        id3v2TextFrame(3, "TIT2", "T"),
        id3v2TextFrame(3, "TPE1", "Ar"),
        id3v2TextFrame(3, "TALB", "Al"),
        id3v2TextFrame(3, "TRCK", "7"),
        id3v2TextFrame(3, "TYER", "1999"),
        id3v2TextFrame(3, "TCON", "Rock"),
        id3v2TextFrame(3, "COMM", "eng\0Hi"sv),
        id3v2TextFrame(3, "TCOM", "Co"),
        id3v2TextFrame(3, "TENC", "En"),
        id3v2TextFrame(3, "TCOP", "Cp"),
        id3v2TextFrame(3, "TLAN", "eng"),
        id3v2TextFrame(3, "WXXX", "\0http://q"sv),
        Bytes(rebuildPadding(body.size()), 0),
        body,
    });
    // COMM holds "eng", the terminator of an empty description and the text; WXXX holds an empty
    // description's terminator before the link.
    EXPECT_EQ(readFile(path), expected);

    TID3v2 loaded;
    ASSERT_TRUE(loaded.Load(path));
    EXPECT_EQ(loaded.VersionId(), 3);
    // 1204 is the 1194 declared plus the ten header bytes.
    EXPECT_EQ(loaded.Size(), 1204);
    EXPECT_EQ(loaded.Title(), "T");
    EXPECT_EQ(loaded.Track(), 7);
    EXPECT_EQ(loaded.Genre(), "Rock");
    EXPECT_EQ(loaded.Comment(), "Hi");
    EXPECT_EQ(loaded.Language(), "eng");
    EXPECT_EQ(loaded.URL(), "http://q");
}

TEST(ID3v2Save, SizeIsWrittenInSevenBitGroups) {
    struct Case {
        std::size_t titleLength;
        // The body is length + 1035 bytes, written as seven bits per byte. A 1-byte title gives
        // 1036 = 8×128 + 12, and a 189-byte one gives 1224 = 9×128 + 0x48. The last two carry into
        // 128² and 128³.
        Bytes sizeBytes;
    };
    // A frame of the title takes 11 bytes more than it, and 1024 bytes of padding follow.
    const Case cases[] = {
        {1, {0, 0, 8, 12}},
        {117, {0, 0, 9, 0}},
        {189, {0, 0, 9, 0x48}},
        {16384 - 1035, {0, 1, 0, 0}},
        {(1u << 21) - 1035, {1, 0, 0, 0}},
    };
    TestDir dir;
    const Bytes body = audioBytes(100);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.titleLength);
        const std::string path = dir.createFile("a.mp3", body);
        const std::string title(c.titleLength, 't');
        TID3v2 id3;
        id3.SetTitle(title);
        ASSERT_TRUE(id3.Save(path));
        EXPECT_EQ(readFile(path), concat({bytesOf("ID3"), Bytes{3, 0, 0}, c.sizeBytes,
                                          id3v2TextFrame(3, "TIT2", title),
                                          Bytes(rebuildPadding(body.size()), 0), body}));
    }
}

TEST(ID3v2Save, TrackIsWrittenInDecimal) {
    TestDir dir;
    // 255 and 1000 come back whole, so the track is decimal text with no one-byte limit.
    for (int track : {1, 10, 255, 1000}) {
        SCOPED_TRACE(track);
        const std::string path = dir.createFile("a.mp3", audioBytes(20));
        TID3v2 id3;
        id3.SetTrack(std::uint32_t(track));
        ASSERT_TRUE(id3.Save(path));
        EXPECT_EQ(readFile(path),
                  concat({id3v2Tag(3, id3v2TextFrame(3, "TRCK", std::to_string(track)),
                                   rebuildPadding(20)),
                          audioBytes(20)}));
        TID3v2 loaded;
        ASSERT_TRUE(loaded.Load(path));
        EXPECT_EQ(loaded.Track(), std::uint32_t(track));
    }
}

TEST(ID3v2Save, EmptyFieldsGiveATagOfPaddingAlone) {
    TestDir dir;
    const Bytes body = audioBytes(64);
    const std::string path = dir.createFile("a.mp3", body);
    ASSERT_TRUE(TID3v2().Save(path));
    // Size bytes 0, 0, 8, 0 make 8×128 = 1024, the padding alone.
    EXPECT_EQ(readFile(path),
              concat({bytesOf("ID3"), Bytes{3, 0, 0, 0, 0, 8, 0}, Bytes(1024, 0), body}));

    TID3v2 loaded;
    ASSERT_TRUE(loaded.Load(path));
    EXPECT_TRUE(loaded.Exists());
    EXPECT_EQ(loaded.VersionId(), 3);
    // 1034 is the padding plus the ten header bytes.
    EXPECT_EQ(loaded.Size(), 1034);
    expectNoFields(loaded);
}

TEST(ID3v2Save, ReplacesTheOldExtent) {
    const Bytes body = audioBytes(700);
    const Bytes bigDeclared =
        concat({id3v2Header(3, 5000), id3v2TextFrame(3, "TIT2", "Old"), audioBytes(40)});
    const Bytes newTitle = id3v2TextFrame(3, "TIT2", "New");
    struct Case {
        std::string name;
        Bytes content;
        Bytes expected;
    };
    // A 2.3 or 2.4 tag keeps its major version, the other frame and its padding length, with only
    // the title replaced. With no tag, a 2.2 tag, or a size beyond the file, a 2.3 tag padded by
    // rebuildPadding goes in front. In that last case every old byte stays behind it.
    const Case cases[] = {
        {"no tag", body, concat({id3v2Tag(3, newTitle, rebuildPadding(body.size())), body})},
        {"revision 2.3 with padding",
         concat(
             {id3v2Tag(
                  3, concat({id3v2TextFrame(3, "TIT2", "Old"), id3v2TextFrame(3, "TPE1", "Band")}),
                  200),
              body}),
         concat({id3v2Tag(3, concat({newTitle, id3v2TextFrame(3, "TPE1", "Band")}), 200), body})},
        {"revision 2.2", concat({id3v2Tag(2, bytesOf("TT2\0\0\x04\0Old"sv)), body}),
         concat({id3v2Tag(3, newTitle, rebuildPadding(body.size())), body})},
        {"revision 2.4", concat({id3v2Tag(4, id3v2TextFrame(3, "TIT2", "Old"), 30), body}),
         concat({id3v2Tag(4, newTitle, 30), body})},
        {"tag only", id3v2Tag(3, id3v2TextFrame(3, "TIT2", "Old")), id3v2Tag(3, newTitle)},
        // A size that does not fit: the whole file stays behind the new tag.
        {"declared size beyond the file", bigDeclared,
         concat({id3v2Tag(3, newTitle, rebuildPadding(bigDeclared.size())), bigDeclared})},
    };
    TestDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.createFile("a.mp3", c.content);
        TID3v2 id3;
        id3.SetTitle("New");
        ASSERT_TRUE(id3.Save(path));
        EXPECT_EQ(readFile(path), c.expected);
        // No file ending in '~' is left beside the target.
        EXPECT_FALSE(fileExists(path + "~"));
    }
}

TEST(ID3v2Strip, RemovesTheDeclaredExtent) {
    const Bytes body = audioBytes(700);
    const Bytes bigDeclared =
        concat({id3v2Header(3, 5000), id3v2TextFrame(3, "TIT2", "Old"), audioBytes(40)});
    struct Case {
        std::string name;
        Bytes content;
        Bytes left;
    };
    // Strip drops the header and its declared size, even when that size is 0. It leaves a file
    // whose declared size runs past its end untouched, yet still returns true.
    const Case cases[] = {
        {"revision 2.3", concat({id3v2Tag(3, id3v2TextFrame(3, "TIT2", "Old"), 100), body}), body},
        {"revision 2.4", concat({id3v2Tag(4, id3v2TextFrame(3, "TIT2", "Old"), 30), body}), body},
        {"header only", concat({id3v2Header(3, 0), body}), body},
        {"declared size beyond the file", bigDeclared, bigDeclared},
    };
    TestDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.createFile("a.mp3", c.content);
        ASSERT_TRUE(TID3v2().Strip(path));
        EXPECT_EQ(readFile(path), c.left);
        EXPECT_FALSE(fileExists(path + "~"));
    }
}

TEST(ID3v2, SaveAndStripFailOnShortOrMissingFiles) {
    TestDir dir;
    // Empty and nine-byte files cannot hold a header: Save and Strip return false and leave their
    // bytes unchanged.
    for (const Bytes& content : {Bytes{}, prefix(id3v2Header(3, 0), 9)}) {
        SCOPED_TRACE(content.size());
        const std::string path = dir.createFile("a.mp3", content);
        TID3v2 id3;
        id3.SetTitle("New");
        EXPECT_FALSE(id3.Save(path));
        EXPECT_FALSE(id3.Strip(path));
        EXPECT_EQ(readFile(path), content);
        EXPECT_FALSE(fileExists(path + "~"));
    }
    const std::string missing = dir.file("missing.mp3");
    TID3v2 id3;
    id3.SetTitle("New");
    EXPECT_FALSE(id3.Save(missing));
    EXPECT_FALSE(id3.Strip(missing));
    // Neither call creates the missing file or a '~' file.
    EXPECT_FALSE(fileExists(missing));
    EXPECT_FALSE(fileExists(missing + "~"));
}
