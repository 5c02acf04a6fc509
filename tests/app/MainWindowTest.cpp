/*
 * Drives the main window TfmMain directly instead of through folder browsing: show() loads a file
 * into the window's AudioFile and calls ShowFileInfo, and the panes' widgets are then found by
 * object name through MainWindowDriver. Checks cover the widgets' names and parts, the default
 * sizes, the grids' row layout, the empty starting state, the VBR row, the modified marks, command
 * captions and keys, and Fill Tag From File Name. One test forks a child that dies partway through
 * a save, then has the window finish it. FakeDialogs takes the message boxes, so their kinds and
 * texts can be counted.
 */
#include "app/BandGrid.h"
#include "app/Main.h"
#include "mpeg/MPEGaudio.h"
#include "support/FakeDialogs.h"
#include "tags/FileAccess.h"
#include "tags/ID3v2.h"
#include "tests/support/MainWindowDriver.h"
#include "tests/support/TagBytes.h"
#include "tests/support/TestFiles.h"
#include "ui/Band.h"
#include "ui/BandContainer.h"
#include "ui/InspectorGrid.h"
#include "ui/StatusBar.h"
#include "ui/StatusPane.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSplitter>
#include <QStyle>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <algorithm>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace quillon;

namespace {

// The file is the prefix, then CBR frames, resized to size minus the suffix's length with zeros
// added or frames cut, then the suffix, so it is exactly `size` bytes; size must be at least the
// suffix's length.
std::string cbrFile(const TestDir& dir, const char* name, std::int64_t size, Bytes prefix = {},
                    Bytes suffix = {}) {
    Bytes all = concat({prefix, cbrFrames()});
    all.resize(static_cast<std::size_t>(size) - suffix.size(), 0);
    append(all, suffix);
    return dir.createFile(name, all);
}

// FakeDialogs is declared before the window, so it is built before the window and destroyed after
// it.
class MainWindowTest : public ::testing::Test {
protected:
    FakeDialogs dialogs;
    TfmMain window;
    MainWindowDriver ui{window};

    // The window need not be on screen for its panes to be filled.
    void show(const std::string& path) {
        window.CurrentFile = QString::fromStdString(path);
        ASSERT_TRUE(window.AudioFile->Load(path));
        ASSERT_TRUE(window.AudioFile->Valid());
        window.ShowFileInfo();
    }
    // Rows are given in the grid's declared order, hidden and composite rows included.
    QStringList rowNames(InspectorGrid* grid) {
        QStringList names;
        for (InspectorRow* row : grid->rows())
            names.append(row->name());
        return names;
    }
};

// What the window's parts know each other by, and bar layouts and tests know them by: each
// pane's widgets are found under their names and do their part on the file shown.
TEST_F(MainWindowTest, PaneWidgetsFoundByTheirNamesDoTheirParts) {
    TestDir dir;
    const std::string path =
        cbrFile(dir, "tagged.mp3", 200000, id3v2Tag(3, id3v2TextFrame(3, "TIT2", "Second")),
                id3v1Tag({.title = "First", .track = 7}));
    show(path);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // With these confirmations off, Undo, Save and Remove act at once instead of asking first.
    for (const char* confirmation : {"bbConfSaveTag", "bbConfRemoveTag", "bbConfUndoTag"})
        ui.action(confirmation)->setChecked(false);

    const struct {
        QString tag;
        QString version;
    } panes[] = {{"ID3v1", "v 1.1"}, {"ID3v2", "v 2.3"}};
    for (const auto& pane : panes) {
        SCOPED_TRACE(pane.tag.toStdString());
        QCheckBox* exists = ui.find<QCheckBox>("chExists" + pane.tag);
        StatusPane* modified = ui.find<StatusPane>("sp" + pane.tag + "Modified");
        InspectorGrid* grid = ui.grid("i" + pane.tag);
        InspectorRow* title = ui.row("i" + pane.tag + "_Title");
        EXPECT_TRUE(exists->isChecked());
        EXPECT_EQ(pane.version, ui.find<QLabel>("la" + pane.tag + "Ver")->text());
        // Kept so the Undo below can be shown to bring back the exact earlier text.
        const QString shown = title->text();

        ASSERT_TRUE(grid->beginEdit(title));
        QTest::keyClicks(grid->editor(), "Typed");
        EXPECT_EQ(pane.tag + " Modified", modified->text());
        QTest::mouseClick(ui.find<QToolButton>("bt" + pane.tag + "_Undo"), Qt::LeftButton);
        EXPECT_EQ(shown, title->text());
        EXPECT_EQ("", modified->text());

        ASSERT_TRUE(grid->beginEdit(title));
        QTest::keyClicks(grid->editor(), "Saved");
        QTest::mouseClick(ui.find<QToolButton>("bt" + pane.tag + "_Save"), Qt::LeftButton);
        EXPECT_EQ("", modified->text());
        const Bytes saved = readFile(path);
        // Searches the raw file for the text the grid shows after the save, so it does not depend
        // on what the tag did with the typed text.
        const std::string text = title->text().toStdString();
        EXPECT_NE(std::search(saved.begin(), saved.end(), text.begin(), text.end()), saved.end())
            << text;

        QTest::mouseClick(ui.find<QToolButton>("bt" + pane.tag + "_Remove"), Qt::LeftButton);
        EXPECT_FALSE(exists->isChecked());
    }
    // After both Removes the file has no ID3v2 tag at its start and no 128-byte ID3v1 tag at its
    // end.
    const Bytes stripped = readFile(path);
    EXPECT_NE(std::string(stripped.begin(), stripped.begin() + 3), "ID3");
    EXPECT_NE(std::string(stripped.end() - 128, stripped.end() - 125), "TAG");
}

TEST_F(MainWindowTest, WindowAndPaneSizes) {
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(QSize(800, 600), window.size());
    EXPECT_EQ("Quillon", window.windowTitle().toStdString());
    EXPECT_EQ(208, ui.find<QWidget>("pnTree")->width());
    // The right pane starts wide enough for a typical album to read whole (DesktopLookTest),
    // and never narrower than 240; the list takes the rest.
    const int inspector = ui.find<QWidget>("pnInspector")->width();
    EXPECT_EQ(typicalAlbumWidth(*ui.grid("iID3v2")) +
                  window.style()->pixelMetric(QStyle::PM_ScrollBarExtent),
              inspector);
    EXPECT_GE(inspector, 240);
    // The list takes what is left after the tree, the inspector and two 2 px splitter handles:
    // with an inspector of 260, that is 800 − 208 − 260 − 4 = 328.
    EXPECT_EQ(800 - 208 - inspector - 2 * 2, ui.find<QWidget>("pnList")->width());
    for (Band* band : ui.find<BandContainer>("smMPEG")->bands())
        EXPECT_FALSE(band->isCollapsed()) << band->caption().toStdString();
    EXPECT_EQ(131, ui.find<Band>("smbID3v1")->expandedHeight());
    // Two lines more than it had with twelve fields: album artist with disc, and lyrics.
    EXPECT_EQ(235, ui.find<Band>("smbID3v2")->expandedHeight());
    EXPECT_EQ(246, ui.find<Band>("smbMPEG")->expandedHeight());
    EXPECT_EQ(19, ui.find<StatusBar>("StatusBar")->height());
    // The speed bars fit the pane, so the drag images at their right ends are in view.
    for (QWidget* image : {static_cast<QWidget*>(ui.find<QLabel>("imID3v1")),
                           static_cast<QWidget*>(ui.find<QLabel>("imID3v2"))}) {
        const QPoint right =
            image->mapTo(ui.find<QWidget>("pnInspector"), QPoint(image->width(), 0));
        EXPECT_LE(right.x(), ui.find<QWidget>("pnInspector")->width())
            << image->objectName().toStdString();
        EXPECT_FALSE(image->visibleRegion().isEmpty());
    }
    EXPECT_FALSE(ui.find<QPushButton>("btGlobCancel")->isVisible());
}

TEST_F(MainWindowTest, GridsDeclareTheirRowsInOrder) {
    EXPECT_EQ(
        QStringList({"iID3v1_Title", "iID3v1_Artist", "iID3v1_Album", "iID3v1_Year", "iID3v1_Track",
                     "iID3v1_Comment", "iID3v1_xYG", "iID3v1_xCT", "iID3v1_Genre"}),
        rowNames(ui.grid("iID3v1")));
    EXPECT_EQ(QStringList({"iID3v2_Title", "iID3v2_Artist", "iID3v2_Album", "iID3v2_Year",
                           "iID3v2_Track", "iID3v2_Comment", "iID3v2_xYG", "iID3v2_xCT",
                           "iID3v2_Genre", "iID3v2_Composer", "iID3v2_Encoder", "iID3v2_Copyright",
                           "iID3v2_Language", "iID3v2_URL", "iID3v2_xCC", "iID3v2_AlbumArtist",
                           "iID3v2_Disc", "iID3v2_xAD", "iID3v2_Lyrics"}),
              rowNames(ui.grid("iID3v2")));
    EXPECT_EQ(
        QStringList({"iMpeg_Size", "iMpeg_Version", "iMpeg_SampleRate", "iMpeg_BitRate",
                     "iMpeg_ChannelMode", "iMpeg_CRC", "iMpeg_Original", "iMpeg_Copyrighted",
                     "iMpeg_Duration", "iMpeg_HeaderOffset", "iMpeg_Modified", "iMpeg_Encoder",
                     "iMpeg_Emphasis", "iMpeg_Frames", "iMpeg_VBR", "iMpeg_irBool"}),
        rowNames(ui.grid("iMpeg")));

    // Shown lines: composites hold their members; the VBR row is not part of the layout.
    const QList<InspectorRow*> mpegLines = ui.grid("iMpeg")->shownRows();
    EXPECT_FALSE(mpegLines.contains(ui.row("iMpeg_VBR")));
    EXPECT_EQ(ui.row("iMpeg_irBool"), mpegLines.back());
    const auto& members = ui.row("iMpeg_irBool")->members();
    ASSERT_EQ(3, members.size());
    EXPECT_EQ(ui.row("iMpeg_Copyrighted"), members[0].row);
    EXPECT_EQ(ui.row("iMpeg_Original"), members[1].row);
    EXPECT_EQ(ui.row("iMpeg_CRC"), members[2].row);
    // Album, Yr. and Genre share their line by their texts; the ID3v1 track keeps its width.
    EXPECT_EQ(0, ui.row("iID3v1_xCT")->members()[0].width);
    EXPECT_EQ(18, ui.row("iID3v1_xCT")->members()[1].width);
    EXPECT_EQ(0, ui.row("iID3v2_xYG")->members()[0].width);
    EXPECT_EQ(0, ui.row("iID3v2_xYG")->members()[1].width);
    EXPECT_EQ(28, ui.row("iID3v2_xCC")->members()[1].width);
    EXPECT_EQ(InspectorRow::Kind::Hyperlink, ui.row("iID3v2_URL")->kind());
    EXPECT_EQ(InspectorRow::Kind::Pick, ui.row("iID3v1_Genre")->kind());
    EXPECT_EQ(148, ui.row("iID3v2_Genre")->pickItems().size());
    EXPECT_EQ(" ( c ) ", ui.row("iID3v2_Copyright")->caption().toStdString());
    EXPECT_EQ(1, ui.grid("iID3v1")->tag());
    EXPECT_EQ(2, ui.grid("iID3v2")->tag());
    EXPECT_EQ(94, ui.grid("iID3v1")->dividerPosition());
}

// Saves that a crash interrupted are finished off the GUI thread, the status bar saying so
// meanwhile; a journal set aside is said once the replay is done.
TEST_F(MainWindowTest, FinishesInterruptedSavesInTheBackgroundAndSaysSo) {
    TestDir dir;
    const Bytes before = concat({id3v2Tag(3, id3v2TextFrame(3, "TIT2", "Old"), 40), cbrFrames()});
    const std::string torn = dir.createFile("torn.mp3", before);
    const std::string changed = dir.createFile("changed.mp3", before);
    // Each file gets a save that dies once its journal is synced, so both have a journal to
    // replay.
    for (const std::string& path : {torn, changed}) {
        // A child forked from the window's threads may find a lock held at the fork for good
        // (an allocator's, under a sanitizer): it is given a few seconds, then forked again.
        int status = 0;
        bool ended = false;
        for (int attempt = 0; attempt < 5 && !ended; ++attempt) {
            const pid_t pid = ::fork();
            // In the child the observer kills the process once the journal is synced; _exit is
            // reached only if the save got past that point without the kill.
            if (pid == 0) {
                setWriteStepObserver([](WriteStep step) {
                    if (step == WriteStep::JournalSynced)
                        ::raise(SIGKILL);
                });
                TID3v2 tag;
                tag.SetTitle("New");
                ::_exit(tag.Save(path) ? 0 : 1);
            }
            // Polls the child for up to 200 × 50 ms, ten seconds per attempt, for at most five
            // attempts.
            for (int wait = 0; wait < 200 && !ended; ++wait) {
                ended = ::waitpid(pid, &status, WNOHANG) == pid;
                if (!ended)
                    ::usleep(50'000);
            }
            // A hung child is killed and reaped, and its file is written anew from `before`, so
            // the next attempt starts from the same bytes.
            if (!ended) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, nullptr, 0);
                dir.createFile(path.substr(path.rfind('/') + 1), before);
            }
        }
        ASSERT_TRUE(ended);
        // The child must have died by a signal, not exited, so the save is left part done.
        ASSERT_TRUE(WIFSIGNALED(status));
        // The first byte of the new title written; the other file is changed elsewhere.
        const int fd = ::open(path.c_str(), O_WRONLY);
        // changed.mp3 gets a different byte, so its content no longer matches the journal.
        ASSERT_EQ(::pwrite(fd, path == torn ? "N" : "X", 1, 21), 1);
        ::close(fd);
    }

    StatusPane* note = ui.find<StatusPane>("spFileNote");
    window.replayJournalsInBackground();
    // The note is already set when replayJournalsInBackground returns, and it is cleared once the
    // replay ends.
    EXPECT_EQ(note->text(), QString::fromUtf8("finishing saves that were interrupted\u2026"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return note->text().isEmpty(); }, 10000));
    TID3v2 tag;
    ASSERT_TRUE(tag.Load(torn));
    // The torn save is finished, while the file changed elsewhere keeps its byte; its journal is
    // set aside and said in one warning.
    EXPECT_EQ(tag.Title(), "New");
    EXPECT_EQ(readFile(changed)[21], 'X');
    ASSERT_EQ(dialogs.count(DialogService::Kind::Warning), 1);
    EXPECT_TRUE(dialogs.texts(DialogService::Kind::Warning)[0].contains("set-aside"));
    // Removes the set-aside folder under the state folder, so later runs start without it.
    for (const std::string& name : entriesOf(stateFolder() + "/set-aside"))
        ::unlink((stateFolder() + "/set-aside/" + name).c_str());
    ::rmdir((stateFolder() + "/set-aside").c_str());
}

TEST_F(MainWindowTest, StartsEmptyAndReadOnly) {
    for (InspectorGrid* grid : {ui.grid("iID3v1"), ui.grid("iID3v2"), ui.grid("iMpeg")}) {
        for (InspectorRow* row : grid->rows()) {
            EXPECT_TRUE(row->isReadOnly()) << row->name().toStdString();
            const bool check = row->kind() == InspectorRow::Kind::Check;
            // Check rows read "False" when empty, and all other rows read empty text.
            EXPECT_EQ(check ? "False" : "", row->text().toStdString());
        }
    }
    EXPECT_EQ("", ui.find<QLabel>("laID3v1Ver")->text().toStdString());
    EXPECT_EQ("", ui.find<StatusPane>("spID3v1Modified")->text().toStdString());
    EXPECT_FALSE(ui.find<QCheckBox>("chExistsID3v2")->isChecked());
}

TEST_F(MainWindowTest, ShowsAFileWithBothTags) {
    TestDir dir;
    show(cbrFile(dir, "tagged.mp3", 200000, id3v2Tag(3, id3v2TextFrame(3, "TIT2", "Second")),
                 id3v1Tag({.title = "First", .track = 7})));
    EXPECT_TRUE(ui.find<QCheckBox>("chExistsID3v1")->isChecked());
    EXPECT_TRUE(ui.find<QCheckBox>("chExistsID3v2")->isChecked());
    EXPECT_EQ("First", ui.row("iID3v1_Title")->text().toStdString());
    EXPECT_EQ("7", ui.row("iID3v1_Track")->text().toStdString());
    EXPECT_EQ("", ui.row("iID3v1_Genre")->text().toStdString());
    EXPECT_EQ("v 1.1", ui.find<QLabel>("laID3v1Ver")->text().toStdString());
    EXPECT_EQ("Second", ui.row("iID3v2_Title")->text().toStdString());
    EXPECT_EQ("v 2.3", ui.find<QLabel>("laID3v2Ver")->text().toStdString());
    // Two spaces separate the bit rate from its mode.
    EXPECT_EQ("128 kbps  (CBR)", ui.row("iMpeg_BitRate")->text().toStdString());
    EXPECT_FALSE(ui.row("iMpeg_VBR")->isVisible());
    EXPECT_FALSE(ui.row("iID3v1_Title")->isReadOnly());
    EXPECT_TRUE(ui.row("iMpeg_Size")->isReadOnly());
}

TEST_F(MainWindowTest, VbrRowComesAndStaysEmptyAfterAClear) {
    TestDir dir;
    Bytes xing(200, 0);
    // The marker and counts go into a zeroed 200-byte buffer at fixed offsets; the copy below
    // starts at byte 4, so the file's first four bytes are kept.
    std::memcpy(xing.data() + 36, "Xing", 4);
    const std::uint8_t counts[] = {0, 0, 0x03, 0xE8, 0, 0x06, 0x5C, 0xE8}; // 1000, 417000
    std::memcpy(xing.data() + 44, counts, sizeof counts);
    xing[36 + 119] = 78;
    std::string path = cbrFile(dir, "vbr.mp3", 420000);
    Bytes content = readFile(path);
    std::copy(xing.begin() + 4, xing.end(), content.begin() + 4);
    path = dir.createFile("vbr.mp3", content);
    show(path);
    EXPECT_TRUE(ui.row("iMpeg_VBR")->isVisible());
    EXPECT_EQ(ui.row("iMpeg_VBR"), ui.grid("iMpeg")->shownRows().back());
    EXPECT_EQ("Xing : 78", ui.row("iMpeg_VBR")->text().toStdString());

    // Clearing empties the VBR row but leaves it shown; only loading a file without that header
    // hides it again.
    window.ClearFileInfo(true);
    EXPECT_TRUE(ui.row("iMpeg_VBR")->isVisible());
    EXPECT_EQ("", ui.row("iMpeg_VBR")->text().toStdString());
    EXPECT_EQ("False", ui.row("iMpeg_CRC")->text().toStdString());

    show(cbrFile(dir, "cbr.mp3", 100000));
    EXPECT_FALSE(ui.row("iMpeg_VBR")->isVisible());
}

TEST_F(MainWindowTest, FirstKeystrokeMarksThePaneModified) {
    TestDir dir;
    show(cbrFile(dir, "plain.mp3", 100000));
    // The file has no ID3v1 tag, yet its title can still be edited.
    EXPECT_FALSE(ui.find<QCheckBox>("chExistsID3v1")->isChecked());
    EXPECT_FALSE(ui.row("iID3v1_Title")->isReadOnly());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_TRUE(ui.grid("iID3v1")->beginEdit(ui.row("iID3v1_Title")));
    // A single key in one grid marks only that pane modified.
    QTest::keyClick(ui.grid("iID3v1")->editor(), Qt::Key_A);
    EXPECT_TRUE(window.ID3v1Modified());
    EXPECT_FALSE(window.ID3v2Modified());
    EXPECT_EQ("ID3v1 Modified", ui.find<StatusPane>("spID3v1Modified")->text().toStdString());
    EXPECT_EQ("", ui.find<StatusPane>("spID3v2Modified")->text().toStdString());

    // Clearing the grid also clears its modified mark and the status text.
    window.ClearInspector(ui.grid("iID3v1"));
    EXPECT_FALSE(window.ID3v1Modified());
    EXPECT_EQ("", ui.find<StatusPane>("spID3v1Modified")->text().toStdString());
}

TEST_F(MainWindowTest, CommandsCarryTheirCaptionsAndHints) {
    struct Case {
        QAction* action;
        const char* caption;
        const char* hint;
    };
    const Case cases[] = {
        {ui.action("bbUpFolder"), "Up Folder", "Up Folder"},
        {ui.action("bbDelete"), "&Delete", "Delete"},
        {ui.action("bbCut"), "C&ut", "Cut"},
        {ui.action("bbSelectAll"), "Select &All", "Select All"},
        {ui.action("bbConfQuit"), "Quit", "Quit"},
        {ui.action("bbIcon"), "Icon View", "Icon View"},
        {ui.action("bbAbout"), "&About...", "About"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption);
        EXPECT_EQ(c.caption, c.action->text().toStdString());
        // The tooltip must start with the hint; text may follow it.
        EXPECT_EQ(0, c.action->toolTip().indexOf(c.hint));
    }
    const QAction* confirmations[] = {
        ui.action("bbConfSaveTag"),    ui.action("bbConfRemoveTag"),
        ui.action("bbConfUndoTag"),    ui.action("bbConfClearTag"),
        ui.action("bbConfRenameFile"), ui.action("bbConfFillTagFromFile")};
    for (const QAction* a : confirmations)
        EXPECT_TRUE(a->isChecked()) << a->objectName().toStdString();
    // Quit is the only one of these confirmations off by default; Report and Open Data File are
    // hidden.
    EXPECT_FALSE(ui.action("bbConfQuit")->isChecked());
    EXPECT_FALSE(ui.action("bbReport")->isVisible());
    EXPECT_FALSE(ui.action("bbOpenDataFile")->isVisible());
}

// The batch commands of the Tags menu have keys, shown beside them in the menu: none of them a
// key the platform gives an editor or a file manager (undo, find, new...) or one that desktops
// take for themselves, and each runs its command.
TEST_F(MainWindowTest, BatchCommandsHaveKeysOfTheirOwn) {
    window.show();
    // The window is made active so the key sequences sent below reach the window's shortcuts.
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QList<QKeySequence> taken;
    // Collects the platform's bindings for every standard key from HelpContents through Cancel,
    // which vary by platform.
    for (int key = QKeySequence::HelpContents; key <= QKeySequence::Cancel; ++key)
        taken += QKeySequence::keyBindings(QKeySequence::StandardKey(key));
    // The undo and redo of the editors, their delete-line, a desktop's terminal, lock and
    // desktop keys, and the keys a file manager gives New Folder and Open.
    for (const char* key : {"Ctrl+Z", "Ctrl+Shift+Z", "Ctrl+Y", "Ctrl+U", "Ctrl+K", "Ctrl+T",
                            "Ctrl+Alt+T", "Ctrl+Alt+L", "Ctrl+Alt+D", "Ctrl+Alt+Del",
                            "Ctrl+Shift+N", "Ctrl+N", "Ctrl+O", "Ctrl+W", "Ctrl+H", "Ctrl+L"})
        taken << QKeySequence(QString::fromLatin1(key));
    const QMenu* tags = ui.find<QMenu>("bbTags");
    for (const char* name :
         {"bbTagsFromFileNames", "bbRenameFilesFromTags", "bbNumberTracks", "bbUndoLastBatch"}) {
        SCOPED_TRACE(name);
        QAction* action = ui.action(name);
        ASSERT_FALSE(action->shortcut().isEmpty());
        EXPECT_FALSE(taken.contains(action->shortcut()))
            << action->shortcut().toString().toStdString();
        EXPECT_TRUE(tags->actions().contains(action));
        if (!action->isEnabled())
            continue; // Undo Last Batch, until a batch has run
        // With nothing selected the command says so: the key reached it.
        dialogs.boxes.clear();
        // With nothing selected, each enabled command answers its key with the same warning, which
        // shows the key reached it.
        QTest::keySequence(&window, action->shortcut());
        EXPECT_EQ(dialogs.texts(DialogService::Kind::Warning),
                  QStringList{"Select one or more files in the list first."});
    }
}

// Fill Tag From File Name takes "Artist - Title" only; for any other name the status bar says
// why nothing was filled.
TEST_F(MainWindowTest, FillFromFileNameSaysWhyNothingWasFilled) {
    TestDir dir;
    show(cbrFile(dir, "Track 01.mp3", 4000));
    // Neither fill changes the tag or asks for a confirmation, even though the fill confirmation
    // is on by default.
    for (const char* command : {"bbFillFromFileID3v1", "bbFillFromFileID3v2"}) {
        SCOPED_TRACE(command);
        ui.action(command)->trigger();
        EXPECT_EQ(ui.find<StatusPane>("spFileNote")->text(),
                  "Nothing filled: \"Track 01.mp3\" has no \" - \" between an artist and a title");
        EXPECT_FALSE(window.ID3v1Modified());
        EXPECT_EQ(dialogs.count(DialogService::Kind::Confirm), 0);
    }
    // Showing another file clears the earlier note.
    show(cbrFile(dir, "Art - Name.mp3", 4000));
    EXPECT_EQ(ui.find<StatusPane>("spFileNote")->text(), "");
    ui.action("bbFillFromFileID3v1")->trigger();
    // The name is split at " - " and the extension is dropped, filling Art as artist and Name as
    // title.
    EXPECT_EQ(ui.row("iID3v1_Artist")->text(), "Art");
    EXPECT_EQ(ui.row("iID3v1_Title")->text(), "Name");
    EXPECT_EQ(ui.find<StatusPane>("spFileNote")->text(), "");
}

} // namespace
