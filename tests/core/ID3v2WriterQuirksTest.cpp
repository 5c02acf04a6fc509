// Tags as some writers leave them (an extended header flagged but missing,
// 2.4 frame sizes as plain numbers, compressed frames, iTunes' private
// comments, descriptions without a terminator): they read as other readers
// read them, and an edit changes its field alone and keeps every other frame.
#include "tags/ID3v2.h"

#include "tests/support/TagBytes.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

using namespace quillon;

using namespace std::string_view_literals;

namespace {

// A 2.4 frame whose size is a plain 32-bit number, as iTunes wrote them.
Bytes plainSized24(std::string_view id, std::string_view data) {
    // Lays out a 2.4 frame as its ID, the size as four big-endian bytes with no syncsafe encoding,
    // two zero flag bytes, then the data. A size of 300 becomes 00 00 01 2C, which a syncsafe
    // reading takes as 1 * 128 + 0x2C = 172.
    return concat(
        {bytesOf(id), bigEndian32(std::uint32_t(data.size())), Bytes{0, 0}, bytesOf(data)});
}

// Picture data that is never zero, so that no misread size lands on padding.
std::string pictureData(std::size_t size) {
    // The APIC body starts with the encoding byte 0, the MIME type "image/png" and its terminator,
    // the picture-type byte 3, and an empty, terminated description: 13 bytes before the filler.
    std::string data("\0image/png\0\x03\0"sv);
    // Filler bytes are 1 + (i * 37 % 255), since % binds before +, so they run from 1 to 255 and
    // are never zero. For example, i = 0 gives 1, i = 1 gives 38, and i = 7 gives 259 % 255 + 1 =
    // 5. The loop stops once the string reaches size, so pictureData(300) holds 287 filler bytes.
    for (std::size_t i = 0; data.size() < size; ++i)
        data.push_back(static_cast<char>(1 + i * 37 % 255));
    // A size under 13 still returns the whole 13-byte prefix.
    return data;
}

} // namespace

// Each case writes its tag before the audio, loads it, checks the title, comment and URL as read,
// applies one edit, saves and compares the whole file. A frame that moves, changes or vanishes
// therefore fails the case.
TEST(ID3v2WriterQuirks, ReadAsOtherReadersAndEditedInPlace) {
    const std::string picture = pictureData(300); // a plain size of 300 reads 172 syncsafe
    // The plain-sized 2.4 cases expect apic4 after the save: the picture's bytes survive, while
    // its header comes out as the builder writes any other 2.4 frame.
    const Bytes apic3 = id3v2Frame(3, "APIC", picture);
    const Bytes apic4 = id3v2Frame(4, "APIC", picture);
    const std::string compressed("\0\0\0\x05xyz"sv); // the decompressed size, then the data
    // before is the whole tag as found, and title, comment and url are what the load must show.
    // after is the tag the save must leave, before savedTag places it in the file.
    struct Case {
        std::string name;
        Bytes before;
        std::string title, comment, url; // shown before the edit
        // This is a plain function pointer, so each edit must be a lambda without captures.
        void (*edit)(TID3v2&);
        Bytes after;
    };
    // The expectations fix these rules. An extended-header flag with no header leaves the frames
    // readable and the saved tag without the flag. A compressed or encrypted frame reads as empty,
    // and the edit replaces it at its own position. A frame of unknown encoding, or one without a
    // description terminator, is kept byte for byte, and the edit appends a new frame instead.
    const Case cases[] = {
        {"2.3 flags an extended header that is not there",
         id3v2Tag(3, concat({id3v2TextFrame(3, "TIT2", "Old"), apic3}), 0, 0x40), "Old", "", "",
         [](TID3v2& t) { t.SetArtist("Band"); },
         id3v2Tag(3, concat({id3v2TextFrame(3, "TIT2", "Old"), apic3,
                             id3v2TextFrame(3, "TPE1", "Band")}))},
        {"2.4 flags an extended header that is not there",
         id3v2Tag(4, concat({id3v2TextFrame(4, "TIT2", "Old"), apic4}), 0, 0x40), "Old", "", "",
         [](TID3v2& t) { t.SetArtist("Band"); },
         id3v2Tag(4, concat({id3v2TextFrame(4, "TIT2", "Old"), apic4,
                             id3v2TextFrame(4, "TPE1", "Band")}))},
        {"2.4 sizes as plain numbers",
         id3v2Tag(4,
                  concat({plainSized24("TIT2", "\0Old"sv), plainSized24("APIC", picture),
                          plainSized24("COMM", "\0eng\0Hi"sv)}),
                  40),
         "Old", "Hi", "", [](TID3v2& t) { t.SetTitle("New"); },
         id3v2Tag(4, concat({id3v2TextFrame(4, "TIT2", "New"), apic4,
                             id3v2TextFrame(4, "COMM", "eng\0Hi"sv)}))},
        {"2.4 sizes as plain numbers, the picture last",
         id3v2Tag(4, concat({plainSized24("TIT2", "\0Old"sv), plainSized24("APIC", picture)})),
         "Old", "", "", [](TID3v2& t) { t.SetTitle("New"); },
         id3v2Tag(4, concat({id3v2TextFrame(4, "TIT2", "New"), apic4}))},
        {"a compressed title",
         id3v2Tag(3, concat({id3v2Frame(3, "TIT2", compressed, 0, 0x80), apic3})), "", "", "",
         [](TID3v2& t) { t.SetTitle("New"); },
         id3v2Tag(3, concat({id3v2TextFrame(3, "TIT2", "New"), apic3}))},
        {"an encrypted title in 2.4",
         id3v2Tag(4, concat({apic4, id3v2Frame(4, "TIT2", "\x01xyz"sv, 0, 0x04)})), "", "", "",
         [](TID3v2& t) { t.SetTitle("New"); },
         id3v2Tag(4, concat({apic4, id3v2TextFrame(4, "TIT2", "New")}))},
        {"a compressed comment", id3v2Tag(3, id3v2Frame(3, "COMM", compressed, 0, 0x80)), "", "",
         "", [](TID3v2& t) { t.SetComment("Neu"); },
         id3v2Tag(3, id3v2TextFrame(3, "COMM", "eng\0Neu"sv))},
        {"an encrypted link", id3v2Tag(3, id3v2Frame(3, "WXXX", "\x01xyz"sv, 0, 0x40)), "", "", "",
         [](TID3v2& t) { t.SetURL("http://n"); },
         id3v2Tag(3, id3v2TextFrame(3, "WXXX", "\0http://n"sv))},
        {"iTunes' private comments alone",
         id3v2Tag(3, concat({id3v2TextFrame(3, "COMM", "engiTunNORM\0 0001"sv),
                             id3v2TextFrame(3, "COMM", "engiTunSMPB\0 0002"sv),
                             id3v2TextFrame(3, "COMM",
                                            "engiTunPGAP\0"
                                            "0"sv)})),
         "", "", "", [](TID3v2& t) { t.SetComment("Mine"); },
         id3v2Tag(3, concat({id3v2TextFrame(3, "COMM", "engiTunNORM\0 0001"sv),
                             id3v2TextFrame(3, "COMM", "engiTunSMPB\0 0002"sv),
                             id3v2TextFrame(3, "COMM",
                                            "engiTunPGAP\0"
                                            "0"sv),
                             id3v2TextFrame(3, "COMM", "eng\0Mine"sv)}))},
        // UTF-16 both ways, with and without a byte order mark, and UTF-8
        // with one; "iTux" is no private description.
        {"private comments in every encoding",
         id3v2Tag(3, concat({id3v2Frame(3, "COMM",
                                        "\x01"
                                        "eng\xFF\xFEi\0T\0u\0n\0N\0\0\0\xFF\xFE"
                                        "1\0"sv),
                             id3v2Frame(3, "COMM",
                                        "\x02"
                                        "eng\0i\0T\0u\0n\0S\0\0\0"
                                        "2"sv),
                             id3v2Frame(3, "COMM",
                                        "\x01"
                                        "eng\xFE\xFF\0i\0T\0u\0n\0\0\0"
                                        "3"sv),
                             id3v2Frame(3, "COMM",
                                        "\x03"
                                        "eng\xEF\xBB\xBFiTunPGAP\0"
                                        "4"sv),
                             id3v2Frame(3, "COMM",
                                        "\x01"
                                        "eng\xFF\xFEi\0T\0u\0x\0\0\0\xFF\xFET\0"
                                        "e\0x\0t\0"sv)})),
         "", "Text", "", [](TID3v2& t) { t.SetComment("New"); },
         id3v2Tag(3, concat({id3v2Frame(3, "COMM",
                                        "\x01"
                                        "eng\xFF\xFEi\0T\0u\0n\0N\0\0\0\xFF\xFE"
                                        "1\0"sv),
                             id3v2Frame(3, "COMM",
                                        "\x02"
                                        "eng\0i\0T\0u\0n\0S\0\0\0"
                                        "2"sv),
                             id3v2Frame(3, "COMM",
                                        "\x01"
                                        "eng\xFE\xFF\0i\0T\0u\0n\0\0\0"
                                        "3"sv),
                             id3v2Frame(3, "COMM",
                                        "\x03"
                                        "eng\xEF\xBB\xBFiTunPGAP\0"
                                        "4"sv),
                             id3v2TextFrame(3, "COMM", "engiTux\0New"sv)}))},
        {"a private comment after a described one",
         id3v2Tag(3, concat({id3v2TextFrame(3, "COMM", "engMine\0Text"sv),
                             id3v2TextFrame(3, "COMM", "engiTunSMPB\0 0002"sv)})),
         "", "Text", "", [](TID3v2& t) { t.SetComment("New"); },
         id3v2Tag(3, concat({id3v2TextFrame(3, "COMM", "engMine\0New"sv),
                             id3v2TextFrame(3, "COMM", "engiTunSMPB\0 0002"sv)}))},
        // An encoding byte above 3 names no encoding: the comment cannot be
        // read, and the edit goes to the one that can.
        {"a comment of an unknown encoding",
         id3v2Tag(3, concat({id3v2Frame(3, "COMM",
                                        "\x04"
                                        "eng\0Bad"sv),
                             id3v2TextFrame(3, "COMM", "engMine\0Good"sv)})),
         "", "Good", "", [](TID3v2& t) { t.SetComment("New"); },
         id3v2Tag(3, concat({id3v2Frame(3, "COMM",
                                        "\x04"
                                        "eng\0Bad"sv),
                             id3v2TextFrame(3, "COMM", "engMine\0New"sv)}))},
        {"a comment without terminator", id3v2Tag(3, id3v2TextFrame(3, "COMM", "engNice")), "", "",
         "", [](TID3v2& t) { t.SetComment("New"); },
         id3v2Tag(3, concat({id3v2TextFrame(3, "COMM", "engNice"),
                             id3v2TextFrame(3, "COMM", "eng\0New"sv)}))},
        {"a link without terminator", id3v2Tag(3, id3v2TextFrame(3, "WXXX", "http://a")), "", "",
         "", [](TID3v2& t) { t.SetURL("http://n"); },
         id3v2Tag(3, concat({id3v2TextFrame(3, "WXXX", "http://a"),
                             id3v2TextFrame(3, "WXXX", "\0http://n"sv)}))},
    };
    // The same 500 audio bytes follow every tag, so the final comparison also checks that the
    // audio was carried over untouched.
    const Bytes body = audioBytes(500);
    TestDir dir;
    // Every case writes to the same a.mp3, and SCOPED_TRACE puts the case name into each failure
    // message.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.createFile("a.mp3", concat({c.before, body}));
        TID3v2 id3;
        // On failure, ASSERT_TRUE returns from the whole test, so a tag that fails to load also
        // stops the remaining cases.
        ASSERT_TRUE(id3.Load(path));
        EXPECT_EQ(id3.Title(), c.title);
        EXPECT_EQ(id3.Comment(), c.comment);
        EXPECT_EQ(id3.URL(), c.url);
        // Comments described "iTun…", in any of the encodings shown, are passed over by Comment().
        // The edit rewrites a described, readable comment in place with its description kept, or
        // appends an undescribed COMM when none exists.
        c.edit(id3);
        ASSERT_TRUE(id3.Save(path));
        // The expected file is savedTag's rendering of c.after, given the old tag size and the
        // audio size, followed by the audio itself.
        EXPECT_EQ(readFile(path), concat({savedTag(c.after, c.before.size(), body.size()), body}));
    }
}

// A 2.4 tag whose sizes are syncsafe is never read with plain sizes, even
// where a plain reading would also fit.
TEST(ID3v2WriterQuirks, SyncsafeSizesStayTheFirstReading) {
    // 0x01 0x00 is 128 syncsafe and 256 plain: both land on a frame.
    const Bytes frames = concat({id3v2Frame(4, "TIT2", "\0" + std::string(127, 'a')),
                                 id3v2TextFrame(4, "TPE1", "Band"),
                                 id3v2Frame(4, "TXXX", "\0" + std::string(96, 'b'))});
    // TIT2 carries the encoding byte plus 127 'a's, which is the 128 bytes of data behind the size
    // bytes 0x01 0x00. The 300 bytes of padding follow the TXXX frame.
    TestDir dir;
    const std::string path =
        dir.createFile("a.mp3", concat({id3v2Tag(4, frames, 300), audioBytes(40)}));
    TID3v2 id3;
    ASSERT_TRUE(id3.Load(path));
    // A title of exactly 127 'a's, with "Band" as the artist, shows the TIT2 size was taken as
    // 128; a 256-byte reading could not end the title there.
    EXPECT_EQ(id3.Title(), std::string(127, 'a'));
    EXPECT_EQ(id3.Artist(), "Band");
}

// mutagen and most writers store an empty UTF-16 description as its byte
// order mark alone: such a comment or lyrics frame is the plain one, and an
// edit goes to it, not to a described one; TXXX, WXXX and APIC read the
// description as empty too.
TEST(ID3v2WriterQuirks, ADescriptionOfOnlyAByteOrderMarkIsEmpty) {
    // This comment and these lyrics are described "ID3v1 Comment" in encoding 0, and they must
    // stay described frames, apart from the BOM-only ones.
    const std::string_view described = "\0engID3v1 Comment\0Old"sv;
    struct Case {
        std::string name;
        std::string_view plain; // the content of a COMM and a USLT of no description
    };
    // In each content, the encoding byte and "eng" take four bytes, and the description (a byte
    // order mark with its terminator) takes the next four: FF FE 00 00, FE FF 00 00, or EF BB BF
    // 00 for UTF-8. The text "M" follows.
    const Case cases[] = {
        {"UTF-16, little-endian mark", "\x01"
                                       "eng\xFF\xFE\0\0\xFF\xFEM\0"sv},
        {"UTF-16, big-endian mark", "\x01"
                                    "eng\xFE\xFF\0\0\xFE\xFF\0M"sv},
        {"UTF-16BE with a mark", "\x02"
                                 "eng\xFE\xFF\0\0\0M"sv},
        {"UTF-8 with a mark", "\x03"
                              "eng\xEF\xBB\xBF\0M"sv},
    };
    const Bytes body = audioBytes(300);
    TestDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The other frames reuse slices of the plain content: substr(0, 1) is the encoding byte,
        // substr(4, 4) is the BOM-only description with its terminator, and substr(4) is that
        // description followed by the text. TXXX therefore holds the value "M" under an empty
        // description.
        const Bytes others =
            concat({id3v2Frame(3, "TXXX",
                               std::string(c.plain.substr(0, 1)) + std::string(c.plain.substr(4))),
                    id3v2Frame(3, "WXXX",
                               std::string(c.plain.substr(0, 1)) +
                                   std::string(c.plain.substr(4, 4)) + "http://a"),
                    id3v2Frame(3, "APIC",
                               std::string(c.plain.substr(0, 1)) + "image/png\0\x03" +
                                   std::string(c.plain.substr(4, 4)) + "\x89PNG")});
        // The BOM-only COMM and USLT come first in the tag, ahead of the described pair.
        const Bytes before =
            id3v2Tag(3, concat({id3v2Frame(3, "COMM", c.plain), id3v2Frame(3, "USLT", c.plain),
                                id3v2Frame(3, "COMM", described), id3v2Frame(3, "USLT", described),
                                others}));
        const std::string path = dir.createFile("a.mp3", concat({before, body}));
        TID3v2 id3;
        ASSERT_TRUE(id3.Load(path));
        EXPECT_EQ(id3.Comment(), "M");
        // The lyrics come from the BOM-only USLT, with an empty description, not from the
        // described one.
        EXPECT_EQ(id3.Lyrics(), (TLyrics{"eng", "", "M"}));
        EXPECT_EQ(id3.URL(), "http://a");
        std::vector<std::string> descriptions;
        // Each frame is listed as its ID and its description in brackets.
        for (const TOtherFrame& frame : id3.OtherFrames())
            descriptions.push_back(frame.id + " [" + frame.description + "]");
        // The list keeps tag order, the plain COMM and the WXXX are absent from it, and the plain
        // USLT still appears with an empty description.
        EXPECT_EQ(descriptions,
                  (std::vector<std::string>{"USLT []", "COMM [ID3v1 Comment]",
                                            "USLT [ID3v1 Comment]", "TXXX []", "APIC []"}));

        // SetLyrics is given the language and empty description of the plain USLT, so both edits
        // must land on the BOM-only frames rather than the described ones.
        id3.SetComment("New");
        id3.SetLyrics({"eng", "", "Neu"});
        ASSERT_TRUE(id3.Save(path));
        // Only the two BOM-only frames change, each rewritten by id3v2TextFrame with an empty
        // description. The described pair and the TXXX, WXXX and APIC frames must come back byte
        // for byte, in their order.
        const Bytes after = id3v2Tag(
            3, concat({id3v2TextFrame(3, "COMM", "eng\0New"sv),
                       id3v2TextFrame(3, "USLT", "eng\0Neu"sv), id3v2Frame(3, "COMM", described),
                       id3v2Frame(3, "USLT", described), others}));
        EXPECT_EQ(readFile(path), concat({savedTag(after, before.size(), body.size()), body}));
    }
}
