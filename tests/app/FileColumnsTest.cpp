// The file list's columns from inside the files (tags and stream), chosen on the report's
// header menu, through the real window and files built in the test.
#include "app/Main.h"
#include "support/FakeDialogs.h"
#include "tests/support/MainWindowDriver.h"
#include "tests/support/TagBytes.h"
#include "tests/support/TestFiles.h"
#include "ui/FolderModel.h"
#include "ui/ShellListView.h"
#include "ui/ShellTreeView.h"

#include <gtest/gtest.h>

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QMenu>
#include <QTest>
#include <QTreeView>
#include <memory>

using namespace quillon;

// Lets gtest print a QString in a failed EXPECT_EQ as its quoted text, converted to UTF-8, instead
// of as raw bytes; gtest finds it by the argument's namespace.
static void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace {

// Upper bound in milliseconds for every qWaitFor here; each wait returns as soon as its condition
// holds, so the full time is spent only when a check is going to fail.
constexpr int Patience = 20000; // ms

// 128 kbit/s frames: 16,000 bytes of audio a second.
Bytes audioOfSeconds(int seconds) {
    // Example: 75 seconds asks for 1,200,000 bytes of frames, which the Duration column shows as
    // 00:01:15.
    return cbrFrames(std::size_t(seconds) * 16000);
}

// Builds an ID3v2 tag holding one text frame per pair, in the order given, followed by `seconds`
// of audio; the file gets no ID3v1 tag.
Bytes v2Tagged(std::initializer_list<std::pair<const char*, const char*>> frames, int seconds) {
    Bytes body;
    for (const auto& [id, text] : frames)
        append(body, id3v2TextFrame(3, id, text));
    return concat({id3v2Tag(3, body), audioOfSeconds(seconds)});
}

// Each test gets a fresh folder holding three files and a shown window opened on it. The members
// are built in declaration order and destroyed in reverse, so the fake dialogs exist for the
// window's whole life.
class FileColumnsTest : public ::testing::Test {
protected:
    FakeDialogs dialogs;
    TestDir dir;
    // Held by pointer so restart() can destroy the window and build a new one on the same folder,
    // which is how the kept column choice is checked.
    std::unique_ptr<TfmMain> window;

    void SetUp() override {
        // Three tag layouts: ten.mp3 has ID3v2 only, nine.mp3 ID3v1 only, two.mp3 both. In two.mp3
        // the ID3v2 title Second wins over the ID3v1 title Old, while the artist Mae comes from
        // ID3v1 alone.
        dir.createFile("ten.mp3", v2Tagged({{"TPE1", "Zed"},
                                            {"TIT2", "Tenth"},
                                            {"TALB", "Same"},
                                            {"TRCK", "10/12"},
                                            {"TYER", "1999"},
                                            {"TCON", "Jazz"}},
                                           75));
        // ID3v1 alone; its genre 17 is Rock.
        dir.createFile("nine.mp3", concat({audioOfSeconds(5), id3v1Tag({.title = "Ninth",
                                                                        .artist = "Abe",
                                                                        .album = "Same",
                                                                        .year = "2001",
                                                                        .track = 9,
                                                                        .genre = 17})}));
        // The ID3v2 tag's fields first, the ID3v1 tag's where it has none.
        dir.createFile("two.mp3", concat({v2Tagged({{"TIT2", "Second"}, {"TRCK", "2"}}, 130),
                                          id3v1Tag({.title = "Old", .artist = "Mae"})}));
        // Runs after the files are written, so the list's first fill already sees all three.
        start();
    }

    // The folder is opened through the list's tree, and the wait needs both the list's folder path
    // and its filled state, so rows() never reads a half-filled list.
    void start() {
        window = std::make_unique<TfmMain>();
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        const QString folder = QString::fromStdString(dir.path());
        list()->tree()->openFolder(folder);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return list()->folderPath() == folder && list()->isFilled(); }, Patience));
    }
    // Closes before destroying, so whatever the window does on close runs; the test then expects
    // the columns chosen before to reappear in the new window.
    void restart() {
        window->close();
        window.reset();
        start();
    }

    MainWindowDriver ui() const { return MainWindowDriver(*window); }
    // A new driver is made per call, and the list is found by its object name each time, so these
    // helpers keep working after restart().
    ShellListView* list() const { return ui().find<ShellListView>("ShellList"); }
    // Null when the list's item view is not a QTreeView, as in the icon view.
    QTreeView* report() const { return qobject_cast<QTreeView*>(list()->itemView()); }
    QHeaderView* header() const { return report()->header(); }

    // Linear search of the header's captions; a missing caption records a failure and yields -1.
    int section(const QString& caption) const {
        for (int s = 0; s < header()->count(); ++s) {
            if (header()->model()->headerData(s, Qt::Horizontal).toString() == caption)
                return s;
        }
        ADD_FAILURE() << "no column " << caption.toStdString();
        return -1;
    }
    // A right-click on the header, then a click on the column's item of the menu it opens.
    void toggleColumn(const QString& caption) {
        // Sent synchronously at (10, 5) in the header viewport, with the matching global point, so
        // the menu opens at the header's left edge.
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(10, 5),
                                header()->viewport()->mapToGlobal(QPoint(10, 5)));
        QApplication::sendEvent(header()->viewport(), &event);
        auto* menu = ui().find<QMenu>("FileColumnsMenu");
        // Found by its object name, then the last action whose text equals the caption is clicked
        // at the centre of its geometry.
        ASSERT_TRUE(QTest::qWaitFor([&] { return menu->isVisible(); }, Patience));
        QAction* chosen = nullptr;
        for (QAction* action : menu->actions()) {
            if (action->text() == caption)
                chosen = action;
        }
        ASSERT_NE(chosen, nullptr) << caption.toStdString();
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(chosen).center());
        // This menu closes after one click, unlike View > Columns, so the wait for it to hide ends
        // the toggle.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !menu->isVisible(); }, Patience));
    }
    // Each row's name and the texts of the columns named, in list order.
    QList<QStringList> rows(const QStringList& captions) const {
        // Column 0 is always the file name; with no captions the result is just the names in list
        // order, which is how sort order is read.
        QList<QStringList> result;
        const QAbstractItemModel* model = report()->model();
        for (int row = 0; row < model->rowCount(report()->rootIndex()); ++row) {
            QStringList texts{model->index(row, 0).data().toString()};
            for (const QString& caption : captions)
                texts << model->index(row, section(caption)).data().toString();
            result << texts;
        }
        return result;
    }
    QStringList shownColumns() const {
        QStringList shown;
        // Starts at FolderModel::FirstFileColumn, so the list's own columns before it are never
        // counted, and captions come in section index order.
        for (int s = FolderModel::FirstFileColumn; s < header()->count(); ++s) {
            if (!header()->isSectionHidden(s))
                shown << header()->model()->headerData(s, Qt::Horizontal).toString();
        }
        return shown;
    }
    // Clicks 4 px inside the section's left edge; each click flips the sort order, so callers
    // check the indicator and click again when needed.
    void sortBy(const QString& caption) {
        const int s = section(caption);
        QTest::mouseClick(header()->viewport(), Qt::LeftButton, {},
                          QPoint(header()->sectionViewportPosition(s) + 4, 4));
    }
};

TEST_F(FileColumnsTest, ChosenColumnsShowTheTagsSortAsNumbersAndStayAfterARestart) {
    // No file column is shown until one is chosen.
    EXPECT_EQ(shownColumns(), QStringList());
    const QStringList all = {"Artist", "Title", "Album",    "Track",
                             "Year",   "Genre", "Bit rate", "Duration"};
    for (const QString& caption : all)
        toggleColumn(caption);
    // Captions come back in the order they were chosen here, which is also the sections' order.
    EXPECT_EQ(shownColumns(), all);
    // Durations follow audioOfSeconds: 5 s is 00:00:05, 75 s is 00:01:15, and 130 s is 00:02:10.
    // Fields a file lacks, such as two.mp3's album, show as empty text.
    const QList<QStringList> expected = {
        {"nine.mp3", "Abe", "Ninth", "Same", "9", "2001", "Rock", "128 kbps", "00:00:05"},
        {"ten.mp3", "Zed", "Tenth", "Same", "10/12", "1999", "Jazz", "128 kbps", "00:01:15"},
        {"two.mp3", "Mae", "Second", "", "2", "", "", "128 kbps", "00:02:10"},
    };
    // Polls until every row matches; on timeout the lambda, called at once, prints the rows as
    // read then, one per line with | between fields.
    ASSERT_TRUE(QTest::qWaitFor([&] { return rows(all) == expected; }, Patience)) << [&] {
        QStringList lines;
        for (const QStringList& row : rows(all))
            lines << row.join('|');
        return lines.join('\n').toStdString();
    }();

    // Track sorts as numbers: 2, 9, then 10/12, where text order would put 10/12 first. Year puts
    // two.mp3, which has no year, before 1999 and 2001. Duration runs 5, 75 and 130 seconds;
    // Artist runs Abe, Mae, Zed.
    const struct {
        const char* column;
        QStringList order; // files without the field come first
    } sorts[] = {
        {"Track", {"two.mp3", "nine.mp3", "ten.mp3"}},
        {"Year", {"two.mp3", "ten.mp3", "nine.mp3"}},
        {"Duration", {"nine.mp3", "ten.mp3", "two.mp3"}},
        {"Artist", {"nine.mp3", "two.mp3", "ten.mp3"}},
    };
    for (const auto& sort : sorts) {
        SCOPED_TRACE(sort.column);
        sortBy(sort.column);
        // One click may leave the order descending, depending on the column's earlier state, so a
        // second click makes it ascending.
        if (header()->sortIndicatorOrder() != Qt::AscendingOrder)
            sortBy(sort.column);
        QStringList order;
        for (const QStringList& row : rows({}))
            order << row.first();
        EXPECT_EQ(order, sort.order);
    }

    // Turns off four of the eight columns before the restart, leaving Artist, Title, Track and
    // Duration.
    for (const char* caption : {"Album", "Year", "Genre", "Bit rate"})
        toggleColumn(caption);
    restart();
    EXPECT_EQ(shownColumns(), (QStringList{"Artist", "Title", "Track", "Duration"}));
    const QStringList kept = {"Title", "Track"};
    // QList::value gives empty text instead of failing while rows are still missing, so the wait
    // simply polls until the third row's title reads Second.
    EXPECT_TRUE(QTest::qWaitFor([&] { return rows(kept).value(2).value(1) == "Second"; }, Patience))
        << rows(kept).value(2).join('|').toStdString();
}

// View > Columns offers the same columns as the header's menu, Album Artist, Disc, Comment and
// Folder among them, and a column chosen there is read from the files as the others are.
TEST_F(FileColumnsTest, ViewMenuOffersTheColumnsAndShowsTheOneChosen) {
    // The COMM body is the encoding byte 0, the language "eng", an empty description ended by a
    // NUL, then the text: 1 + 3 + 1 + 9 = 14 bytes, passed as a length because the NULs would end
    // a C string.
    const Bytes body =
        concat({id3v2TextFrame(3, "TIT2", "Eleventh"), id3v2TextFrame(3, "TPE2", "Various"),
                id3v2TextFrame(3, "TPOS", "2/3"),
                id3v2Frame(3, "COMM", std::string("\0eng\0Live take", 14))});
    dir.createFile("eleven.mp3", concat({id3v2Tag(3, body), audioOfSeconds(3)}));
    dir.createFile("old.mp3",
                   concat({audioOfSeconds(3), id3v1Tag({.title = "Old", .comment = "From tape"})}));
    // The two new files appear only after a refresh, so the wait is for five items, not three.
    list()->refresh();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return list()->isFilled() && list()->itemCount() == 5; }, Patience));

    auto* view = ui().find<QMenu>("bbView");
    auto* columns = ui().find<QMenu>("bbColumns");
    // Columns is a submenu of View; here it is popped up on its own instead of being reached
    // through View.
    EXPECT_TRUE(view->actions().contains(columns->menuAction()));
    columns->popup(window->mapToGlobal(QPoint(20, 20)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return columns->isVisible(); }, Patience));
    QStringList captions;
    for (const QAction* action : columns->actions())
        captions << action->text();
    EXPECT_EQ(captions,
              (QStringList{"Artist", "Title", "Album", "Album Artist", "Track", "Disc", "Year",
                           "Genre", "Comment", "Bit rate", "Duration", "Folder"}));
    // The same QAction objects back both menus, so a switch flipped in one shows as flipped in the
    // other.
    EXPECT_EQ(columns->actions(), list()->fileColumnActions());
    // The menu stays open while its switches are flipped.
    for (const char* caption : {"Album Artist", "Disc", "Comment", "Folder"}) {
        SCOPED_TRACE(caption);
        // indexOf gives -1 for a missing caption, and value(-1) gives null, which the assertion
        // after it catches.
        QAction* chosen = columns->actions().value(int(captions.indexOf(caption)));
        ASSERT_TRUE(chosen);
        QTest::mouseClick(columns, Qt::LeftButton, {}, columns->actionGeometry(chosen).center());
        EXPECT_TRUE(chosen->isChecked());
    }
    columns->close();
    EXPECT_EQ(shownColumns(), (QStringList{"Album Artist", "Disc", "Comment", "Folder"}));
    const QString folder = QString::fromStdString(dir.path());
    const QStringList shown = {"Album Artist", "Disc", "Comment", "Folder"};
    // Only eleven.mp3 has Album Artist and Disc; old.mp3's comment comes from its ID3v1 tag, and
    // every row's Folder is the test folder's path.
    const QList<QStringList> expected = {
        {"eleven.mp3", "Various", "2/3", "Live take", folder},
        {"nine.mp3", "", "", "", folder},
        {"old.mp3", "", "", "From tape", folder},
        {"ten.mp3", "", "", "", folder},
        {"two.mp3", "", "", "", folder},
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return rows(shown) == expected; }, Patience)) << [&] {
        QStringList lines;
        for (const QStringList& row : rows(shown))
            lines << row.join('|');
        return lines.join('\n').toStdString();
    }();
    // The disc sorts by its number, as the track does.
    sortBy("Disc");
    // Descending order puts eleven.mp3, the only file with a disc, first; ascending would put the
    // files without one first.
    if (header()->sortIndicatorOrder() != Qt::DescendingOrder)
        sortBy("Disc");
    EXPECT_EQ(rows({}).value(0).value(0), "eleven.mp3");
}

} // namespace
