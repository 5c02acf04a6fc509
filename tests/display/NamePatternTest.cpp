// Patterns both ways: names into fields, fields into names, with folder levels, characters a
// pattern engine built on regular expressions would trip over, and names that do not match.
#include "display/NamePattern.h"

#include "shell/FileName.h"

#include <gtest/gtest.h>

#include <csignal>
#include <optional>
#include <sys/wait.h>
#include <unistd.h>

using namespace quillon;

namespace {

QString q(const char* text) {
    return QString::fromUtf8(text);
}

// A path with raw bytes, as the folder model hands it over.
QString rawPath(const char* bytes) {
    return fileNameFromBytes(QByteArray(bytes));
}

std::string shown(const std::optional<PatternValues>& values) {
    if (!values)
        return "no match";
    std::string text;
    for (auto it = values->begin(); it != values->end(); ++it)
        text += it.key().toStdString() + "=[" + it.value().toStdString() + "] ";
    return text;
}

// Runs `check` in a child process that an alarm ends after `seconds`: true when it returned true
// in time. A match that went back without limit would otherwise hold the test for hours.
template <class Check> bool finishesWithin(unsigned seconds, Check check) {
    const pid_t child = ::fork();
    if (child == 0) {
        ::alarm(seconds);
        ::_exit(check() ? 0 : 1);
    }
    int status = 0;
    return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

} // namespace

TEST(NamePattern, NamesGiveFields) {
    struct Case {
        const char* pattern;
        QString path;
        std::optional<PatternValues> values;
        bool roundTrips = true; // the values name the file as it is named
    };
    const PatternValues ab{{"artist", "A"}, {"title", "B"}};
    const Case cases[] = {
        {"%artist% - %title%", q("/m/A - B.mp3"), ab},
        // The first separator ends the artist; the title takes the rest.
        {"%artist% - %title%", q("/m/A - B - C.mp3"),
         PatternValues{{"artist", "A"}, {"title", "B - C"}}},
        {"%artist% - %title%", q("/m/Jean-Luc - Le-Titre.mp3"),
         PatternValues{{"artist", "Jean-Luc"}, {"title", "Le-Titre"}}},
        {"%artist% - %title%", q("/m/A-B.mp3"), std::nullopt},
        {"%artist% - %title%", q("/m/A - B.live.mp3"),
         PatternValues{{"artist", "A"}, {"title", "B.live"}}},
        {"%artist% - %title%", q("/m/A - B"), ab},
        {"%artist% - %title%", q(" - B.mp3"), PatternValues{{"artist", ""}, {"title", "B"}}},
        // Nothing in a name is special: brackets, dots, stars, dollars, backslashes, percent.
        {"%track%. %title%", q("/m/01. Intro (live) [2001] *$^\\.mp3"),
         PatternValues{{"track", "01"}, {"title", q("Intro (live) [2001] *$^\\")}}},
        {"(%year%) %album% [%genre%]", q("/m/(1999) Best Of [Rock].mp3"),
         PatternValues{{"year", "1999"}, {"album", "Best Of"}, {"genre", "Rock"}}},
        {"100% %title%", q("/m/100% Pure.mp3"), PatternValues{{"title", "Pure"}}},
        {"%artist% – %title%", q("/m/Björk – Jóga.mp3"),
         PatternValues{{"artist", q("Björk")}, {"title", q("Jóga")}}},
        {"%ARTIST% - %Title%", q("/m/A - B.mp3"), ab},
        // %dummy% takes its part and keeps it nowhere.
        {"%dummy% - %artist% - %title%", q("/m/CD1 - A - B.mp3"), ab, false},
        // Folder levels are matched against the path's end, one level each.
        {"%artist%/%album%/%track% - %title%", q("/music/Nina/Best Of/03 - Song.mp3"),
         PatternValues{
             {"artist", "Nina"}, {"album", "Best Of"}, {"track", "03"}, {"title", "Song"}}},
        {"%artist%/%title%", q("Nina/Song.mp3"),
         PatternValues{{"artist", "Nina"}, {"title", "Song"}}},
        {"%artist%/%album%/%title%", q("Album/Song.mp3"), std::nullopt},
        {"%artist%/%album%/%title%", q("/Album/Song.mp3"), std::nullopt},
        // A value never reaches over a folder level.
        {"%artist% - %title%", q("/m/A - B/C.mp3"), std::nullopt},
        // A field named twice takes the same text both times.
        {"%artist%/%artist% - %title%", q("/m/A/A - B.mp3"), ab},
        {"%artist%/%artist% - %title%", q("/m/X/A - B.mp3"), std::nullopt},
        // A name that is not UTF-8 is read in Windows-1252.
        {"%artist% - %title%", rawPath("/m/Caf\xe9 - X.mp3"),
         PatternValues{{"artist", q("Café")}, {"title", "X"}}, false},
        // A value ends at the first place the rest can match from, not merely where the next
        // separator stands.
        {"%artist%-%album%-%title%", q("/m/a-b-c-d.mp3"),
         PatternValues{{"artist", "a"}, {"album", "b"}, {"title", "c-d"}}},
        {"%artist% - %title%!", q("/m/A - B - C!.mp3"),
         PatternValues{{"artist", "A"}, {"title", "B - C"}}},
        {"%artist% - %title%!", q("/m/A - B - C.mp3"), std::nullopt},
        // A field named twice may need a longer first value to meet itself again.
        {"%artist%-%artist%", q("/m/a-b-a-b.mp3"), PatternValues{{"artist", "a-b"}}, false},
        {"%artist%-%title%-%artist%", q("/m/x-y-z-x-y.mp3"),
         PatternValues{{"artist", "x-y"}, {"title", "z"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.pattern) + " on " + c.path.toStdString());
        const NamePattern pattern(q(c.pattern));
        ASSERT_TRUE(pattern.isValid()) << pattern.error().toStdString();
        const std::optional<PatternValues> values = pattern.match(c.path);
        EXPECT_EQ(shown(values), shown(c.values));
        if (values && c.roundTrips) {
            EXPECT_EQ(pattern.nameFor(*values, c.path), c.path);
        }
    }
}

// A name that leaves a pattern many ways to split it is matched in time that grows with the
// name's length times the pattern's parts: a pattern that fails at its very end after six or
// twelve placeholders, each of which could end at any separator, once took minutes or more.
TEST(NamePattern, ManyWaysToSplitANameStayCheap) {
    struct Case {
        const char* what;
        QString pattern;
        QString name;
    };
    QString six, twelve;
    for (int i = 0; i < 12; ++i) {
        const QString placeholder = QLatin1Char('%') + NamePattern::placeholders()[i] + "%-";
        twelve += placeholder;
        if (i < 6)
            six += placeholder;
    }
    // A file's name is cut to 260 characters before it is matched; a folder's is not.
    const QString dashes(1000, '-');
    const Case cases[] = {
        {"6 placeholders, 121 characters", six + "!", "/m/" + QString(121, '-') + ".mp3"},
        {"12 placeholders, 1000 characters", twelve + "!/%url%", "/m/" + dashes + "/x.mp3"},
        {"two levels of many placeholders", twelve + "/" + six + "!",
         "/m/" + dashes + "/" + dashes + ".mp3"},
        // A field named six times must meet itself each time: no length of it fits.
        {"one field six times", "%artist%-%artist%-%artist%-%artist%-%artist%-%artist%!/%url%",
         "/m/" + dashes + "!/x.mp3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const NamePattern pattern(c.pattern);
        ASSERT_TRUE(pattern.isValid()) << pattern.error().toStdString();
        EXPECT_TRUE(finishesWithin(10, [&] { return !pattern.match(c.name).has_value(); }));
    }
    // A field named again after many others may leave too many ways to try: the match gives up
    // in bounded time and says why.
    const NamePattern repeated(twelve + "%artist%!/%url%");
    EXPECT_TRUE(finishesWithin(10, [&] {
        QString why;
        return !repeated.match("/m/" + dashes + "x!/y.mp3", &why) &&
               why == "the pattern is too complex for this name";
    }));
    // The same patterns still match where they can, quickly too.
    QString name = "/m/";
    for (int i = 0; i < 12; ++i)
        name += QString::number(i) + "-";
    const std::optional<PatternValues> values = NamePattern(twelve + "!").match(name + "!.mp3");
    ASSERT_TRUE(values.has_value());
    EXPECT_EQ(values->value(NamePattern::placeholders()[0]), "0");
    EXPECT_EQ(values->value(NamePattern::placeholders()[11]), "11");
}

TEST(NamePattern, FieldsGiveNames) {
    struct Case {
        const char* pattern;
        PatternValues values;
        QString oldPath;
        QString newPath;
    };
    const PatternValues ab{{"artist", "A"}, {"title", "B"}};
    const Case cases[] = {
        {"%artist% - %title%", ab, q("/m/x.mp3"), q("/m/A - B.mp3")},
        {"%artist% - %title%", ab, q("/m/x"), q("/m/A - B")},
        {"%artist% - %title%", ab, q("/m/x.y.MP3"), q("/m/A - B.MP3")},
        {"%artist% - %title%", ab, q("x.mp3"), q("A - B.mp3")},
        {"%artist% - %title%", ab, q("/x.mp3"), q("/A - B.mp3")},
        // A "/" in a value would make a folder: it becomes "-", as Rename File has it.
        {"%artist% - %title%", PatternValues{{"artist", "AC/DC"}, {"title", "T.N.T."}},
         q("/m/x.mp3"), q("/m/AC-DC - T.N.T..mp3")},
        {"%artist% – %title%", PatternValues{{"artist", q("Björk")}, {"title", q("Jóga *?[]")}},
         q("/m/x.mp3"), q("/m/Björk – Jóga *?[].mp3")},
        // Missing values and %dummy% give nothing.
        {"%dummy%:%artist% (%album%)", ab, q("/m/x.mp3"), q("/m/:A ().mp3")},
        // Levels are made from the folder that many levels above the file.
        {"%artist%/%album%/%track% - %title%",
         PatternValues{{"artist", "Nina"}, {"album", "Best"}, {"track", "03"}, {"title", "Song"}},
         q("/music/old/folder/x.mp3"), q("/music/Nina/Best/03 - Song.mp3")},
        {"%artist%/%title%", ab, q("old/x.mp3"), q("A/B.mp3")},
        {"%artist%/%title%", ab, q("x.mp3"), QString()},
        // A value never starts a name with "." (hidden, or the folder itself).
        {"%title%", PatternValues{{"title", "."}}, q("/m/x.mp3"), q("/m/_.mp3")},
        {"%title%", PatternValues{{"title", ".."}}, q("/m/x.mp3"), q("/m/_..mp3")},
        {"%artist% - %title%", PatternValues{{"artist", ".hidden"}, {"title", ".B"}}, q("/m/x.mp3"),
         q("/m/_hidden - .B.mp3")},
        {"%album%/%title%", PatternValues{{"album", "..."}, {"title", ".t"}}, q("/m/a/x.mp3"),
         q("/m/_../_t.mp3")},
        // Where the old name holds raw bytes, "\xE9" in a value stands for the byte again.
        {"%title%", PatternValues{{"title", q("Caf\\xE9")}}, rawPath("/m/\xe9.mp3"),
         rawPath("/m/Caf\xe9.mp3")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.pattern) + " for " + c.oldPath.toStdString());
        const NamePattern pattern(q(c.pattern));
        ASSERT_TRUE(pattern.isValid()) << pattern.error().toStdString();
        EXPECT_EQ(fileNameBytes(pattern.nameFor(c.values, c.oldPath)), fileNameBytes(c.newPath));
    }
}

TEST(NamePattern, RefusesPatternsItCannotUse) {
    struct Case {
        const char* pattern;
        const char* error;
    };
    const Case cases[] = {
        {"", "the pattern is empty"},
        {"%artist%%title%", "%title% follows another placeholder with nothing between"},
        {"%artist% - %nosuch%", "unknown placeholder %nosuch%"},
        {"%artist%//%title%", "the pattern has an empty folder level"},
        {"/%title%", "the pattern has an empty folder level"},
        {"%title%/", "the pattern has an empty folder level"},
        {"Track 1", "the pattern has no placeholder"},
        {"%dummy% - x", "the pattern has no placeholder"},
        // A placeholder left open is refused with its place, not taken as text that no name
        // matches; counted over the whole pattern, folder levels included.
        {"%artist - %title%", "%artist at character 1 lacks its closing %"},
        {"%artist% - %Title", "%Title at character 12 lacks its closing %"},
        {"%album%/%track - %title%", "%track at character 9 lacks its closing %"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        const NamePattern pattern(q(c.pattern));
        EXPECT_FALSE(pattern.isValid());
        EXPECT_EQ(pattern.error(), q(c.error));
        EXPECT_EQ(pattern.match(q("/m/A - B.mp3")), std::nullopt);
    }
}

// Every field of either tag has its placeholder, so a field added to the list is one too.
TEST(NamePattern, EveryFieldIsAPlaceholder) {
    const QStringList names = NamePattern::placeholders();
    for (const char* key : {"title", "artist", "album", "year", "track", "genre", "comment",
                            "composer", "copyright", "encoder", "language", "url", "dummy"})
        EXPECT_TRUE(names.contains(q(key))) << key;
    const NamePattern pattern(q("%artist%/%album%/%dummy% %track% - %title% %artist%"));
    EXPECT_EQ(pattern.fields(), (QStringList{"artist", "album", "track", "title"}));
    EXPECT_EQ(pattern.folderLevels(), 2);
}
