// Start-up, closing and shutdown of the window with its settings file, through the real
// window and the bytes of the file.
#include "app/AppDef.h"
#include "app/Main.h"
#include "shell/FileName.h"
#include "support/FakeDialogs.h"
#include "tests/support/MainWindowDriver.h"
#include "ui/BarCombo.h"
#include "ui/BarManager.h"
#include "ui/FormStorage.h"
#include "ui/InspectorGrid.h"
#include "ui/ShellListView.h"
#include "ui/ShellTreeView.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QMenuBar>
#include <QRegularExpression>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QWindow>
#include <functional>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

using namespace quillon;

namespace {

using DriveKind = AppDef::DriveKind;
using Window = std::unique_ptr<TfmMain>;

// Builds a new driver around whatever window the pointer holds at the time of the call, so
// `ui(window)` still finds widgets after `window` is given a new window by a later `start()`. The
// pointer must not be empty, since it is dereferenced.
MainWindowDriver ui(const Window& window) {
    return MainWindowDriver(*window);
}

// The lines of one section, from its name to the next section or blank line.
QByteArray sectionOf(const QByteArray& file, const QByteArray& name) {
    // The header must be followed at once by a newline, and the match is case-sensitive, so
    // "confirmation" and "Confirmation" are different sections here.
    const QByteArray head = "[" + name + "]\n";
    // A section that opens the file is found at 0. Any other must follow a newline, which keeps a
    // key value containing "[name]" from matching.
    qsizetype start = 0;
    if (!file.startsWith(head)) {
        start = file.indexOf("\n" + head);
        if (start < 0)
            return {};
        // Step past the newline so that the result starts at '['. Example: in
        // "[A]\nx=1\n\n[B]\ny=2\n", "\n[B]\n" is found at 8, and the start becomes 9.
        ++start;
    }
    // The section ends at the first blank line after its start. The kept length includes the
    // newline that ends its last line. With no blank line (the last section of the example),
    // mid(-1) returns the rest of the file, "[B]\ny=2\n".
    const qsizetype end = file.indexOf("\n\n", start);
    return file.mid(start, end < 0 ? -1 : end - start + 1);
}

// Each test gets a fresh temporary folder and points the program's paths into it before any window
// exists, so no test reads or writes a real settings file.
class SettingsTest : public ::testing::Test {
protected:
    // The tests clear `boxes`, count and read its entries, read `texts` for each kind, and fill
    // `answers` to reply to questions that closing asks.
    FakeDialogs dialogs;
    QTemporaryDir dir;
    // The settings file path as it was when the fixture was built. Tests that call `initPaths`
    // again either assign it anew or read `AppDef::IniFileName` directly.
    QString ini;

    SettingsTest() {
        // Must run before `IniFileName` is read on the next line, since that path is derived here
        // from the folder given.
        AppDef::initPaths(dir.filePath("quillon"));
        ini = AppDef::IniFileName;
        // Every test starts on an ordinary drive unless it picks another kind.
        useDrive(DriveKind::Ordinary);
    }
    // Puts back an empty probe so the lambda installed by this test does not outlive the fixture.
    ~SettingsTest() override { AppDef::setDriveProbe({}); }

    void useDrive(DriveKind kind) {
        // The probe ignores the path it is asked about and reports the same kind for every path.
        AppDef::setDriveProbe([kind](const QString&) { return kind; });
    }
    void writeIni(const QByteArray& bytes) {
        // `WriteOnly` truncates, so the whole file is replaced by `bytes`. An ASSERT failure here
        // ends only this helper, not the calling test.
        QFile file(ini);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    QByteArray iniBytes() const {
        QFile file(ini);
        // A missing or unreadable file gives an empty array, so comparisons fail instead of
        // crashing.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    Window start() {
        auto window = std::make_unique<TfmMain>();
        window->show();
        // A window restored as minimised (the ShowCmd=7 case below) is not exposed, so waiting for
        // exposure would only time out.
        if (!window->isMinimized()) {
            EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        }
        return window;
    }
    // Closes the window as the close box does, then ends it as the program does.
    void quit(Window& window) {
        // `close()` goes through the window's close handling: the quit question and the write of
        // the placement.
        window->close();
        // Destroying the window is the program's end. The refused-write test shows that this alone
        // also writes the file.
        window.reset();
    }
    QByteArray screenSuffix() const {
        // Example: a 1920 x 1080 primary screen gives "(1920x1080)". This is appended to NormPos
        // and MinMaxPos to form the per-screen keys.
        const QSize size = QGuiApplication::primaryScreen()->geometry().size();
        return "(" + QByteArray::number(size.width()) + "x" + QByteArray::number(size.height()) +
               ")";
    }
    QByteArray ppi() const {
        // The logical DPI is rounded to a whole number, e.g. 96.0 gives "96", to match the
        // PixelsPerInch key the program writes.
        return QByteArray::number(qRound(QGuiApplication::primaryScreen()->logicalDotsPerInch()));
    }
};

// Fixture folder starts empty: no settings file exists when the window starts.
TEST_F(SettingsTest, FirstRunStartsWithTheDefaultsAndWritesThem) {
    Window window = start();
    for (QAction* on :
         {ui(window).action("bbConfSaveTag"), ui(window).action("bbConfRemoveTag"),
          ui(window).action("bbConfUndoTag"), ui(window).action("bbConfClearTag"),
          ui(window).action("bbConfRenameFile"), ui(window).action("bbConfFillTagFromFile")})
        EXPECT_TRUE(on->isChecked()) << on->objectName().toStdString();
    EXPECT_FALSE(ui(window).action("bbConfQuit")->isChecked());
    // With nothing stored, the window takes its built-in 800 x 600 size.
    EXPECT_EQ(window->size(), QSize(800, 600));
    EXPECT_EQ(ui(window).find<ShellTreeView>("ShellTree")->selectedFolder().parsingPath(),
              QDir::homePath());
    EXPECT_TRUE(ui(window).find<FormStorage>("FormStorage")->isActive());
    EXPECT_EQ(ui(window).find<FormStorage>("FormStorage")->objectName(), "FormStorage");
    // Geometry and panel width are captured before `quit`, since the window is destroyed there.
    const QRect geometry = window->geometry();
    const int inspectorWidth = window->findChild<QWidget*>("pnInspector")->width();
    quit(window);

    const QByteArray file = iniBytes();
    // LastFolder is the fixture folder with a trailing slash. The program's path was given as
    // `dir/quillon`, so that folder is `dir`.
    EXPECT_EQ(sectionOf(file, "General"), "[General]\n"
                                          "LastFolder=" +
                                              dir.path().toLocal8Bit() +
                                              "/\n"
                                              "LastDataFile=\n"
                                              "ShellFolder=" +
                                              QDir::homePath().toLocal8Bit() + "\n");
    EXPECT_EQ(sectionOf(file, "Confirmation"), "[Confirmation]\n"
                                               "ConfSaveTag=1\n"
                                               "ConfRemoveTag=1\n"
                                               "ConfUndoTag=1\n"
                                               "ConfClearTag=1\n"
                                               "ConfRenameFile=1\n"
                                               "ConfFillTagFromFile=1\n"
                                               "ConfQuit=0\n");
    // Positions are stored as left, top, left + width, top + height (not QRect::right()). Example:
    // 40,30 at 700 x 500 is stored as 40,30,740,530.
    const QByteArray norm = QByteArray::number(geometry.left()) + "," +
                            QByteArray::number(geometry.top()) + "," +
                            QByteArray::number(geometry.left() + geometry.width()) + "," +
                            QByteArray::number(geometry.top() + geometry.height());
    // The whole section is compared, so key order matters. Each position key is written twice with
    // the same value: plainly and with this screen's size suffix.
    EXPECT_EQ(sectionOf(file, "main form"), "[main form]\n"
                                            "FormVersion=0\n"
                                            "Flags=0\n"
                                            "ShowCmd=1\n"
                                            "PixelsPerInch=" +
                                                ppi() +
                                                "\n"
                                                "MinMaxPos=-1,-1,-1,-1\n"
                                                "MinMaxPos" +
                                                screenSuffix() +
                                                "=-1,-1,-1,-1\n"
                                                "NormPos=" +
                                                norm +
                                                "\n"
                                                "NormPos" +
                                                screenSuffix() + "=" + norm +
                                                "\n"
                                                "bcFileMask_Text=*.mp?\n"
                                                "pnTree_Width=208\n"
                                                "pnInspector_Width=" +
                                                QByteArray::number(inspectorWidth) +
                                                "\n"
                                                "ShellList_ViewStyle=vsReport\n"
                                                "ShellList_FileFilter=*.mp?\n"
                                                "ShellList_Filtered=True\n");
    // The check looks only for the line inside the section, and prints the whole file on failure.
    EXPECT_TRUE(sectionOf(file, "fmMain.BarManager.Main").contains("\nBarCount=4\n"))
        << file.data();
    EXPECT_FALSE(sectionOf(file, "fmMain.BarManager.Bar3.ItemLink3").isEmpty());
    // `QDir::Hidden` also lists dot files, so this shows that no temporary or backup file is left
    // next to the settings file.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"quillon.ini"});
    EXPECT_EQ(dialogs.boxes.size(), 0u);
}

TEST_F(SettingsTest, ValuesAreReadByTheFileRulesAndWrittenBackPlain) {
    // A 3000-byte value, used to show how long a value may be when written back.
    const QByteArray longValue(3000, 'd');
    // A hand-written file: a comment line, an extra section, lower-case section and key names,
    // hex, signed and unparsable values, non-UTF-8 bytes and an unknown key.
    writeIni("; written by hand\n"
             "[Extra]\n"
             "Name=Bj\xF6rk\n"
             "\n"
             "[confirmation]\n"
             "confsavetag=0x0\n"
             "ConfRemoveTag=abc\n"
             "ConfUndoTag=0X1f\n"
             "ConfClearTag=0\n"
             "ConfRenameFile=-3\n"
             "ConfFillTagFromFile=0x\n"
             "ConfQuit=7\n"
             "Unknown=keep me\n"
             "\n"
             "[General]\n"
             "LastFolder=/somewhere/\xE9t\xE9\n"
             "LastDataFile=" +
             longValue +
             "\n"
             "Custom=1\n");
    Window window = start();
    // Derived from the file. "0x0" and "0" turn a switch off, and "0X1f", "-3" and "7" turn it on,
    // so hex with either prefix case counts. "abc" and a bare "0x" leave the default, which is on.
    // The lower-case "confsavetag" is still matched.
    const struct {
        QAction* item;
        bool checked;
    } expected[] = {
        {ui(window).action("bbConfSaveTag"), false},
        {ui(window).action("bbConfRemoveTag"), true},
        {ui(window).action("bbConfUndoTag"), true},
        {ui(window).action("bbConfClearTag"), false},
        {ui(window).action("bbConfRenameFile"), true},
        {ui(window).action("bbConfFillTagFromFile"), true},
        {ui(window).action("bbConfQuit"), true},
    };
    for (const auto& e : expected)
        EXPECT_EQ(e.item->isChecked(), e.checked) << e.item->objectName().toStdString();
    quit(window); // the quit question is answered Yes

    const QByteArray file = iniBytes();
    // The comment line before the first section is kept at the head of the file.
    EXPECT_TRUE(file.startsWith("; written by hand\n")) << file.data();
    // A section the program does not use is written back with the same bytes.
    EXPECT_EQ(sectionOf(file, "Extra"), "[Extra]\nName=Bj\xF6rk\n");
    // The section keeps its stored lower-case header (sectionOf is case-sensitive) and its stored
    // key spelling. Values are written as 0 or 1, and the unknown key stays at the end.
    EXPECT_EQ(sectionOf(file, "confirmation"), "[confirmation]\n"
                                               "confsavetag=0\n"
                                               "ConfRemoveTag=1\n"
                                               "ConfUndoTag=1\n"
                                               "ConfClearTag=0\n"
                                               "ConfRenameFile=1\n"
                                               "ConfFillTagFromFile=1\n"
                                               "ConfQuit=1\n"
                                               "Unknown=keep me\n");
    // Known keys keep their place and Custom is kept. The 3000-byte LastDataFile comes back as its
    // first 2047 bytes, and ShellFolder, absent before, is added last.
    EXPECT_EQ(sectionOf(file, "General"), "[General]\n"
                                          "LastFolder=/somewhere/\xE9t\xE9\n"
                                          "LastDataFile=" +
                                              longValue.left(2047) +
                                              "\n"
                                              "Custom=1\n"
                                              "ShellFolder=" +
                                              QDir::homePath().toLocal8Bit() + "\n");
}

TEST_F(SettingsTest, QuitQuestionKeepsTheWindowAndTheFileOnNo) {
    writeIni("[Confirmation]\nConfQuit=1\n");
    Window window = start();
    // An ID3v1 edit is marked pending. The only questions expected are the two quit questions.
    window->SetID3v1Modified(true); // pending edits are neither asked about nor saved
    // Both the menu command and the close box are answered No.
    dialogs.answers = {false, false};
    ui(window).action("bbClose")->trigger();
    window->close();
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(dialogs.texts(DialogService::Kind::Confirm),
              QStringList({"Quit the program?", "Quit the program?"}));
    // A refused quit writes nothing: the file is byte for byte what was written.
    EXPECT_EQ(iniBytes(), "[Confirmation]\nConfQuit=1\n");

    // Yes closes, and the placement is written at once.
    ui(window).action("bbClose")->trigger();
    // The two prepared answers are used up, and this third question lets the window close.
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(iniBytes().contains("[main form]\n"));
    window.reset();
    // Three boxes in all: two refused quits and one accepted. Destroying the closed window asks
    // nothing more.
    EXPECT_EQ(dialogs.boxes.size(), 3u);
    EXPECT_TRUE(iniBytes().contains("[Confirmation]\nConfQuit=1\n"));

    // Switched off, closing asks nothing.
    window = start();
    // Unchecking the switch before quitting means the close asks no question, so the count stays
    // at three.
    ui(window).action("bbConfQuit")->setChecked(false);
    quit(window);
    EXPECT_EQ(dialogs.boxes.size(), 3u);
    // The new state of the switch is what gets stored.
    EXPECT_TRUE(iniBytes().contains("ConfQuit=0\n"));
}

TEST_F(SettingsTest, ARefusedWriteGivesOneBoxAndTheProgramEnds) {
    const struct {
        const char* name;
        DriveKind drive;
        bool closeFirst;
    } cases[] = {
        {"closed, placement written first", DriveKind::Ordinary, true},
        {"ended without closing", DriveKind::Ordinary, false},
        {"on a disc, General written first", DriveKind::Optical, true},
    };
    // A folder that is a file refuses the write, for root too.
    QFile blocker(dir.filePath("blocker"));
    // A regular file named "blocker" makes every path under it invalid. Writing to
    // blocker/quillon.ini then fails with a system reason, not a permission check.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.write("x");
    blocker.close();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Boxes are cleared for each case, so that count and texts belong to that case alone.
        dialogs.boxes.clear();
        // Only `AppDef` moves to the blocked path. The fixture's `ini` still names the old file
        // and is not used in this loop.
        AppDef::initPaths(dir.filePath("blocker/quillon"));
        useDrive(c.drive);
        Window window = start();
        // Whether the window is closed first and then destroyed, or only destroyed, one box is
        // expected. The second write attempt adds no box.
        if (c.closeFirst) {
            window->close();
            EXPECT_FALSE(window->isVisible());
        }
        window.reset();
        // The message is the path, a newline, then the system's reason for the failure.
        EXPECT_EQ(dialogs.texts(DialogService::Kind::Error),
                  QStringList{"Unable to write to " + dir.filePath("blocker/quillon.ini") +
                              "\nNot a directory."});
        EXPECT_EQ(dialogs.boxes.size(), 1u);
    }
    if (geteuid() == 0)
        return; // root writes into read-only folders
    SCOPED_TRACE("read-only folder");
    dialogs.boxes.clear();
    AppDef::initPaths(dir.filePath("quillon"));
    // The settings file exists and is readable, so start-up reads it normally.
    writeIni("[General]\nLastFolder=x\n");
    // The folder loses write permission for its owner while the file inside keeps its own. The
    // expectations require that saving still fails and leaves the old bytes.
    ASSERT_TRUE(QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner));
    Window window = start();
    quit(window);
    // Write permission is restored before the checks, so the temporary folder can be removed
    // afterwards.
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_EQ(dialogs.count(DialogService::Kind::Error), 1);
    EXPECT_EQ(iniBytes(), "[General]\nLastFolder=x\n");
}

TEST_F(SettingsTest, PlacementIsKeptOnlyWhereTheDriveAllows) {
    // A file made by a run on an ordinary drive: View bar hidden, window moved.
    {
        // This first run uses the fixture's ordinary drive.
        Window window = start();
        ui(window).find<QToolBar>("tbView")->toggleViewAction()->trigger();
        window->setGeometry(40, 30, 700, 500);
        quit(window);
    }
    const QByteArray made = iniBytes();
    const QByteArray storedForm = sectionOf(made, "main form");
    // 40,30 at 700 x 500 is stored as 40,30,740,530.
    ASSERT_TRUE(storedForm.contains("NormPos=40,30,740,530\n")) << made.data();

    const struct {
        const char* name;
        DriveKind drive;
        bool kept;
    } cases[] = {
        {"ordinary", DriveKind::Ordinary, true},
        {"optical disc", DriveKind::Optical, false},
        {"cannot be determined", DriveKind::Unknown, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from the same bytes, written on an ordinary drive.
        writeIni(made);
        useDrive(c.drive);
        Window window = start();
        // Only an ordinary drive lets the placement be restored. An optical or undetermined drive
        // leaves the window at the built-in 800 x 600.
        EXPECT_EQ(ui(window).find<FormStorage>("FormStorage")->isActive(), c.kept);
        EXPECT_EQ(window->geometry() == QRect(40, 30, 700, 500), c.kept);
        EXPECT_EQ(window->size() == QSize(800, 600), !c.kept);
        // The bar layout and the switches come and go on any drive.
        EXPECT_TRUE(ui(window).find<QToolBar>("tbView")->isHidden());
        ui(window).action("bbConfSaveTag")->setChecked(false);
        window->setGeometry(60, 50, 720, 510);
        quit(window);
        const QByteArray file = iniBytes();
        EXPECT_TRUE(sectionOf(file, "Confirmation").contains("\nConfSaveTag=0\n"));
        EXPECT_TRUE(sectionOf(file, "fmMain.BarManager.Bar3").contains("\nVisible=0\n"));
        // The new placement 60,50 at 720 x 510 would be stored as 60,50,780,560. Where placement
        // is not kept, the stored main form section must come back unchanged, byte for byte.
        EXPECT_EQ(sectionOf(file, "main form").contains("\nNormPos=60,50,780,560\n"), c.kept);
        if (!c.kept) {
            EXPECT_EQ(sectionOf(file, "main form"), storedForm);
        }
    }
}

TEST_F(SettingsTest, PlacementIsRememberedPerScreenSize) {
    const QByteArray here = screenSuffix();
    // FormVersion=0 and the current rounded DPI must both be present for a stored placement to be
    // used. Cases without them fall back to the built-in size.
    const QByteArray head = "[main form]\nFormVersion=0\nPixelsPerInch=" + ppi() + "\n";
    // Only the size of this rectangle is compared.
    const QRect centred(QPoint(), QSize(800, 600));
    const struct {
        const char* name;
        QByteArray keys;
        QRect geometry; // null: the built-in 800 x 600
        Qt::WindowStates state;
    } cases[] = {
        {"this screen's key first",
         head + "NormPos=10,20,710,520\nNormPos" + here + "=30,40,750,560\n",
         QRect(30, 40, 720, 520), Qt::WindowNoState},
        {"another screen's key is passed over",
         head + "NormPos(1024x768)=30,40,750,560\nNormPos=10,20,710,520\n", QRect(10, 20, 700, 500),
         Qt::WindowNoState},
        {"other pixels per inch",
         "[main form]\nPixelsPerInch=1\nNormPos=10,20,710,520\n",
         {},
         Qt::WindowNoState},
        {"left not before right", head + "NormPos=710,20,10,520\n", {}, Qt::WindowNoState},
        {"newer form version",
         "[main form]\nFormVersion=-1\nNormPos=10,20,710,520\n",
         {},
         Qt::WindowNoState},
        {"maximised", head + "NormPos=10,20,710,520\nShowCmd=3\n", QRect(), Qt::WindowMaximized},
        {"minimised", head + "NormPos=10,20,710,520\nShowCmd=7\n", QRect(), Qt::WindowMinimized},
    };
    // Cases as written: this screen's key wins over the plain key (30,40,750,560 gives 30,40 at
    // 720 x 520). A key for another screen size is skipped in favour of the plain one. A DPI
    // mismatch, a left edge after the right, and FormVersion -1 each fall back to the default.
    // ShowCmd 3 and 7 restore maximised and minimised.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeIni(c.keys);
        Window window = start();
        EXPECT_EQ(window->windowState(), c.state);
        if (c.state == Qt::WindowNoState) {
            if (c.geometry.isNull()) {
                EXPECT_EQ(window->size(), centred.size());
            } else
                EXPECT_EQ(window->geometry(), c.geometry);
        }
        // Returns the window to its normal state first, so the geometry set next is the normal
        // placement and ShowCmd is stored as 1.
        window->showNormal();
        window->setGeometry(70, 80, 700, 500);
        quit(window);
        const QByteArray form = sectionOf(iniBytes(), "main form");
        // 70,80 at 700 x 500 is stored as 70,80,770,580 under both the plain key and this screen's
        // key.
        EXPECT_TRUE(form.contains("\nNormPos=70,80,770,580\n")) << form.data();
        EXPECT_TRUE(form.contains("\nNormPos" + here + "=70,80,770,580\n")) << form.data();
        EXPECT_TRUE(form.contains("\nShowCmd=1\n"));
        // A key for another screen size that was read is kept in the file.
        if (c.keys.contains("(1024x768)")) {
            EXPECT_TRUE(form.contains("\nNormPos(1024x768)=30,40,750,560\n"));
        }
    }
}

// A placement stored on a larger screen, or at a smaller scale, is fitted into the screen's
// available area, frame and all: moved in first, made smaller only where it is larger than the
// area. One that fits is taken as stored.
TEST_F(SettingsTest, AStoredPlacementIsFittedIntoTheScreen) {
    // The available geometry excludes areas the desktop reserves, such as panels, so it can be
    // smaller than the full screen.
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const int w = area.width(), h = area.height();
    QMargins m;
    {
        // A first window is started only to learn the frame margins the platform adds. It is
        // destroyed when the block ends.
        const Window window = start();
        m = window->windowHandle()->frameMargins();
    }
    // Smaller than the area, larger than the window can be made.
    const QSize size = area.size() - QSize(40, 40);
    // The window's size including its frame, which is what the expected frame rectangles use.
    const QSize outer = size.grownBy(m);
    // Expected results: a placement that fits keeps its frame around the stored rectangle; one
    // larger than the area in both directions is clamped to the whole area. Wider only: the width
    // is cut to the area and the left edge moved to it, while the top keeps its stored value less
    // the top margin. Off an edge: the window is moved back inside with its size unchanged.
    const struct {
        const char* name;
        QRect stored; // the window without its frame, as stored
        QRect frame;  // where the window goes, frame and all
    } cases[] = {
        {"fits", QRect(area.topLeft() + QPoint(20, 20), size),
         QRect(area.topLeft() + QPoint(20, 20), size).marginsAdded(m)},
        {"fills the area exactly", area.marginsRemoved(m), area},
        {"twice as large", QRect(area.topLeft() + QPoint(w / 4, h / 4), 2 * area.size()), area},
        {"wider only", QRect(area.topLeft() + QPoint(10, 20), QSize(w + 300, size.height())),
         QRect(area.left(), area.top() + 20 - m.top(), w, outer.height())},
        {"past the right and bottom edges", QRect(area.topLeft() + QPoint(w / 2, h / 2), size),
         QRect(area.topLeft() + QPoint(w - outer.width(), h - outer.height()), outer)},
        {"before the left and top edges", QRect(area.topLeft() - QPoint(w, h), size),
         QRect(area.topLeft(), outer)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QRect r = c.stored;
        // NormPos is written as left, top, left + width, top + height, the same form the program
        // stores.
        writeIni("[main form]\nFormVersion=0\nPixelsPerInch=" + ppi() +
                 "\nNormPos=" + QByteArray::number(r.left()) + "," + QByteArray::number(r.top()) +
                 "," + QByteArray::number(r.left() + r.width()) + "," +
                 QByteArray::number(r.top() + r.height()) + "\n");
        Window window = start();
        // Compared with frame geometry, because fitting applies to the window frame and all.
        EXPECT_EQ(window->frameGeometry(), c.frame);
        window.reset();
    }
}

TEST_F(SettingsTest, WidgetPropertiesComeBackByName) {
    // Stored values with surrounding spaces, an enum name in capitals and "false" in lower case.
    writeIni("[main form]\n"
             "bcFileMask_Text=  *.mp3  \n"
             "pnTree_Width=150\n"
             "pnInspector_Width=300\n"
             "ShellList_ViewStyle=VSICON\n"
             "ShellList_FileFilter= *.mp3\n"
             "ShellList_Filtered=false\n");
    Window window = start();
    // Surrounding spaces are trimmed from the stored text.
    EXPECT_EQ(ui(window).find<BarCombo>("bcFileMask")->editText(), "*.mp3");
    // The tree panel's width is polled for up to five seconds rather than read once, because it
    // may not have its stored value as soon as the window is exposed.
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return ui(window).find<QWidget>("pnTree")->width() == 150; }, 5000))
        << ui(window).find<QWidget>("pnTree")->width();
    EXPECT_EQ(ui(window).find<QWidget>("pnInspector")->width(), 300);
    // "VSICON" is matched regardless of case and gives view style 0.
    EXPECT_EQ(ui(window).find<ShellListView>("ShellList")->viewStyle(), 0);
    EXPECT_EQ(ui(window).find<ShellListView>("ShellList")->fileMask(), "*.mp3");
    EXPECT_FALSE(ui(window).find<ShellListView>("ShellList")->isMasked());
    quit(window);
    const QByteArray form = sectionOf(iniBytes(), "main form");
    // Every value is written back in its canonical spelling: trimmed text, "vsIcon" and "False".
    for (const char* line : {"\nbcFileMask_Text=*.mp3\n", "\npnTree_Width=150\n",
                             "\npnInspector_Width=300\n", "\nShellList_ViewStyle=vsIcon\n",
                             "\nShellList_FileFilter=*.mp3\n", "\nShellList_Filtered=False\n"})
        EXPECT_TRUE(form.contains(line)) << line << form.data();

    // Names that match nothing leave the properties as built.
    writeIni(
        "[main form]\nShellList_ViewStyle=vsBogus\nShellList_Filtered=maybe\npnTree_Width=x\n");
    // Unmatched names leave the built values: view style 3 (stored as "vsReport" on a first run),
    // filtering on, and a tree width of 208.
    window = start();
    EXPECT_EQ(ui(window).find<ShellListView>("ShellList")->viewStyle(), 3);
    EXPECT_TRUE(ui(window).find<ShellListView>("ShellList")->isMasked());
    EXPECT_EQ(ui(window).find<QWidget>("pnTree")->width(), 208);
    quit(window);
}

TEST_F(SettingsTest, MovedAndHiddenBarsComeBackAfterARestart) {
    // An unrelated section comes first. A section for a bar numbered 9, which the first test's
    // BarCount=4 suggests does not exist, carries a stale key.
    writeIni("[Other]\nA=1\n\n[fmMain.BarManager.Bar9]\nRow=0\nStale=1\n");
    int cut = -1;
    {
        Window window = start();
        // Moves the Edit bar to the bottom dock area.
        window->addToolBar(Qt::BottomToolBarArea, ui(window).find<QToolBar>("tbEdit"));
        ui(window).find<QToolBar>("tbView")->toggleViewAction()->trigger();
        // Finds the position of the Cut command among the Edit bar's links. If there are several,
        // the last match is kept.
        for (int i = 0; i < ui(window)
                                .find<BarManager>("BarManager")
                                ->linkCount(ui(window).find<QToolBar>("tbEdit"));
             ++i) {
            if (ui(window)
                    .find<BarManager>("BarManager")
                    ->link(ui(window).find<QToolBar>("tbEdit"), i)
                    .itemName == "bbCut")
                cut = i;
        }
        ASSERT_GE(cut, 0);
        // Hides only that one link. The rest of the Edit bar stays visible.
        ui(window)
            .find<BarManager>("BarManager")
            ->setLinkVisible(ui(window).find<QToolBar>("tbEdit"), cut, false);
        quit(window);
    }
    const QByteArray file = iniBytes();
    // The unrelated section stays at the head of the file.
    EXPECT_TRUE(file.startsWith("[Other]\nA=1\n"));
    // The stale bar section is dropped when the bar layout is written again.
    EXPECT_FALSE(file.contains("fmMain.BarManager.Bar9")) << file.data();

    Window window = start();
    EXPECT_EQ(window->toolBarArea(ui(window).find<QToolBar>("tbEdit")), Qt::BottomToolBarArea);
    EXPECT_TRUE(ui(window).find<QToolBar>("tbView")->isHidden());
    EXPECT_TRUE(ui(window).find<QToolBar>("tbFile")->isVisible());
    // The hidden link is restored both in the manager's record and on the action it shows.
    EXPECT_FALSE(ui(window)
                     .find<BarManager>("BarManager")
                     ->link(ui(window).find<QToolBar>("tbEdit"), cut)
                     .visible);
    EXPECT_FALSE(ui(window)
                     .find<BarManager>("BarManager")
                     ->linkAction(ui(window).find<QToolBar>("tbEdit"), cut)
                     ->isVisible());
    quit(window);
}

TEST_F(SettingsTest, AFolderThatIsGoneIsReportedOnceAndStartUpGoesOn) {
    // A ShellFolder that was never created, followed by a switch, to show that reading goes on
    // past the bad folder.
    writeIni("[General]\nShellFolder=" + dir.filePath("gone").toLocal8Bit() +
             "\n[Confirmation]\nConfSaveTag=0\n");
    Window window = start();
    // The error box may come after `start()` returns, so it is polled for up to five seconds.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !dialogs.boxes.empty(); }, 5000));
    EXPECT_EQ(dialogs.texts(DialogService::Kind::Error),
              QStringList{"Invalid folder.\n\"" + dir.filePath("gone") +
                          "\": No such file or directory."});
    // Settings after the bad folder were still applied, the genre lists were filled and the tag
    // rows were set up as with no file loaded. Start-up did not stop at the error.
    EXPECT_FALSE(ui(window).action("bbConfSaveTag")->isChecked());
    EXPECT_EQ(ui(window).row("iID3v1_Genre")->pickItems().size(), 148);
    EXPECT_EQ(ui(window).row("iID3v2_Genre")->pickItems().size(), 148);
    EXPECT_TRUE(ui(window).row("iID3v1_Title")->isReadOnly());
    EXPECT_TRUE(ui(window).find<ShellTreeView>("ShellTree")->selectedFolder().isNull());
    quit(window);
    // One box in all: quitting adds no second report of the same folder.
    EXPECT_EQ(dialogs.boxes.size(), 1u);
    // With no folder selected the stored one stays.
    EXPECT_TRUE(sectionOf(iniBytes(), "General")
                    .contains("\nShellFolder=" + dir.filePath("gone").toLocal8Bit() + "\n"));
}

TEST_F(SettingsTest, HugeCountsInTheFileLoadAtOnce) {
    int cut = -1;
    {
        // This first run produces a real bar layout with a moved bar and a hidden link.
        Window window = start();
        window->addToolBar(Qt::BottomToolBarArea, ui(window).find<QToolBar>("tbEdit"));
        for (int i = 0; i < ui(window)
                                .find<BarManager>("BarManager")
                                ->linkCount(ui(window).find<QToolBar>("tbEdit"));
             ++i) {
            if (ui(window)
                    .find<BarManager>("BarManager")
                    ->link(ui(window).find<QToolBar>("tbEdit"), i)
                    .itemName == "bbCut")
                cut = i;
        }
        ASSERT_GE(cut, 0);
        ui(window)
            .find<BarManager>("BarManager")
            ->setLinkVisible(ui(window).find<QToolBar>("tbEdit"), cut, false);
        quit(window);
    }
    QByteArray file = iniBytes();
    // The count of both keys is taken before replacing, so the replacement can be checked to have
    // caught every one.
    const qsizetype counts = file.count("\nItemLinkCount=") + file.count("\nBarCount=");
    ASSERT_GT(counts, 2);
    // With MultilineOption, ^ and $ match at each line, so only whole "Key=digits" lines change.
    // 2147483647 is the largest 32-bit int.
    const QRegularExpression count(QStringLiteral("^(ItemLinkCount|BarCount)=\\d+$"),
                                   QRegularExpression::MultilineOption);
    // Latin-1 maps each byte to one character and back, so every other byte of the file survives
    // the round trip.
    file = QString::fromLatin1(file).replace(count, QStringLiteral("\\1=2147483647")).toLatin1();
    ASSERT_EQ(file.count("=2147483647\n"), counts);
    writeIni(file);

    // Before the mend this start-up ran for hours: finishing at all is the check.
    Window window = start();
    // Even with every count at the int maximum, the stored layout loads: the bar position, the
    // hidden link and the visible File bar all come back.
    EXPECT_EQ(window->toolBarArea(ui(window).find<QToolBar>("tbEdit")), Qt::BottomToolBarArea);
    EXPECT_FALSE(ui(window)
                     .find<BarManager>("BarManager")
                     ->link(ui(window).find<QToolBar>("tbEdit"), cut)
                     .visible);
    EXPECT_TRUE(ui(window).find<QToolBar>("tbFile")->isVisible());
    quit(window);
    // The huge counts cause no dialog at start-up or at quit.
    EXPECT_TRUE(dialogs.boxes.empty());
}

TEST_F(SettingsTest, OnlyARegularFileIsReadAsTheSettingsFile) {
    const struct {
        const char* what;
        std::function<bool(const QString&)> make;
        // Checked with lstat, so a symbolic link is reported as a link, not as what it points to.
        mode_t type; // what stays in the file's place
        const char* reason;
    } cases[] = {
        {"FIFO", [](const QString& path) { return ::mkfifo(QFile::encodeName(path), 0600) == 0; },
         S_IFIFO, "Not a regular file."},
        {"endless device",
         [](const QString& path) { return QFile::link(QStringLiteral("/dev/zero"), path); },
         S_IFLNK, "Not a regular file."},
        {"folder", [](const QString& path) { return QDir().mkdir(path); }, S_IFDIR,
         "Is a directory."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        dialogs.boxes.clear();
        // Each case has its own folder, so the special file of one case does not affect the next.
        QTemporaryDir place;
        AppDef::initPaths(place.filePath("quillon"));
        // The fixture's `ini` names the old path, so the current `AppDef::IniFileName` is used
        // throughout this loop.
        ASSERT_TRUE(c.make(AppDef::IniFileName));
        Window window = start();
        // The special file is not read as settings: the shell folder is the home folder, as on a
        // first run.
        EXPECT_EQ(ui(window).find<ShellTreeView>("ShellTree")->selectedFolder().parsingPath(),
                  QDir::homePath());
        quit(window);
        // Exactly one error, at quit: the write is refused with the path and the system's reason.
        ASSERT_EQ(dialogs.texts(DialogService::Kind::Error).size(), 1);
        EXPECT_EQ(dialogs.texts(DialogService::Kind::Error).front(),
                  "Unable to write to " + AppDef::IniFileName + "\n" + c.reason);
        struct stat info {};
        // The special file is still in place and of its own type. The write did not replace it
        // with a regular file.
        ASSERT_EQ(::lstat(QFile::encodeName(AppDef::IniFileName), &info), 0);
        EXPECT_EQ(info.st_mode & S_IFMT, c.type);
    }
}

} // namespace

// Installed for everyone, the program's folder is closed to its users: with no settings file
// there, the settings live in the user's configuration folder, without any error box.
TEST_F(SettingsTest, SettingsGoToTheConfigFolderWhenTheProgramsFolderIsClosed) {
    QTemporaryDir config;
    ASSERT_TRUE(QFile::setPermissions(config.path(), QFile::Permissions(0x7777)));
    // The config folder is set only while `initPaths` runs. Removing the variable afterwards shows
    // that the path was fixed at that moment.
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    const QString program = dir.filePath("opt/quillon");
    // The program's parent folder can be read and entered by its owner and others, but not
    // written, so no settings file can be created there.
    ASSERT_TRUE(QDir().mkpath(dir.filePath("opt")));
    ASSERT_TRUE(QFile::setPermissions(dir.filePath("opt"), QFile::ReadOwner | QFile::ExeOwner |
                                                               QFile::ReadOther | QFile::ExeOther));
    // Root writes anywhere: look as another user would.
    const bool root = ::geteuid() == 0;
    // The effective user changes only for the path choice and is restored at once. Returning to 0
    // works because the real user is still root.
    if (root) {
        ASSERT_EQ(::seteuid(65534), 0);
    }
    AppDef::initPaths(program);
    if (root) {
        ASSERT_EQ(::seteuid(0), 0);
    }
    qunsetenv("XDG_CONFIG_HOME");
    // `ini` is pointed at the expected config path, so `writeIni` and `iniBytes` use that file
    // from here on.
    ini = config.filePath("quillon/quillon.ini");
    EXPECT_EQ(AppDef::IniFileName, ini);
    writeIni("[Confirmation]\nConfQuit=0\n");
    {
        Window window = start();
        EXPECT_FALSE(ui(window).action("bbConfQuit")->isChecked());
        quit(window);
    }
    EXPECT_TRUE(dialogs.boxes.empty());
    EXPECT_TRUE(sectionOf(iniBytes(), "Confirmation").contains("ConfQuit=0\n"));
    // Nothing was created in the program's folder.
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("opt/quillon.ini")));
}

// A shell folder whose name is not UTF-8 (Latin-1) is opened and written back by its exact
// bytes; one that is gone is reported as the user sees its name, and stays in the file.
TEST_F(SettingsTest, ALatinOneShellFolderComesBackByItsBytes) {
    // `encodeName` gives the path in the local 8-bit encoding, so raw bytes can be appended to it.
    const QByteArray base = QFile::encodeName(dir.path());
    // The folder is made from raw bytes, so its name on disk is exactly those bytes, which are not
    // valid UTF-8.
    ASSERT_EQ(::mkdir((base + "/D\xefsc").constData(), 0755), 0);
    const struct {
        QByteArray folder;
        bool exists;
    } cases[] = {{base + "/D\xefsc", true}, {base + "/G\xf6ne", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder.toStdString());
        dialogs.boxes.clear();
        writeIni("[General]\nShellFolder=" + c.folder + "\n");
        Window window = start();
        if (c.exists) {
            // The selected folder's path, turned back into bytes, must equal the stored bytes
            // exactly.
            EXPECT_EQ(
                fileNameBytes(
                    ui(window).find<ShellTreeView>("ShellTree")->selectedFolder().parsingPath()),
                c.folder);
        } else {
            EXPECT_TRUE(QTest::qWaitFor([&] { return !dialogs.boxes.empty(); }, 5000));
            // For the missing folder, the byte that is not valid UTF-8 appears in the message as a
            // backslash escape of its hex value.
            EXPECT_EQ(dialogs.texts(DialogService::Kind::Error),
                      QStringList{"Invalid folder.\n\"" + dir.path() +
                                  "/G\\xF6ne\": No such file or directory."});
        }
        quit(window);
        // Both cases write ShellFolder back with its exact stored bytes, the missing folder
        // included.
        EXPECT_TRUE(sectionOf(iniBytes(), "General").contains("\nShellFolder=" + c.folder + "\n"))
            << iniBytes().toStdString();
    }
    ::rmdir((base + "/D\xefsc").constData());
}

// The Help menu as a version with About alone stored it shows the commands added since; stored
// since, with a command the user took away, it stays as the user left it.
TEST_F(SettingsTest, AMenuStoredBeforeItsNewCommandsShowsThem) {
    // A bar layout with no bars, a Help menu holding only About, and no KnownItems section.
    const QByteArray main = "[fmMain.BarManager.Main]\nLargeIcons=0\nMenuAnimations=0\n"
                            "ShowHint=1\nShowShortCutInHint=1\nBarCount=0\n\n"
                            "[fmMain.BarManager.SubItem_bbHelp]\nItemLinkCount=1\n\n"
                            "[fmMain.BarManager.SubItem_bbHelp.ItemLink0]\nItemName=bbAbout\n"
                            "BeginGroup=0\nUserDefine=0\n\n";
    // Without KnownItems, the Help and Keyboard Shortcuts commands appear in the menu. When
    // KnownItems lists them, their absence is taken as the user's choice and only About is shown.
    const struct {
        const char* what;
        QByteArray extra;
        QStringList items;
    } cases[] = {
        {"stored before", {}, {"Quillon &Help", "&Keyboard Shortcuts", "&About..."}},
        {"taken away since",
         "[fmMain.BarManager.KnownItems]\nNames=bbAbout,bbHelpGuide,bbKeyboardShortcuts\n\n",
         {"&About..."}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeIni(main + c.extra);
        Window window = start();
        QStringList items;
        // Only visible, non-separator actions are compared. Texts keep their & mnemonics.
        for (const QAction* action : ui(window).find<QMenu>("bbHelp")->actions()) {
            if (action->isVisible() && !action->isSeparator())
                items << action->text();
        }
        EXPECT_EQ(items, c.items);
        quit(window);
        // The layout stored now records what this version knows.
        EXPECT_TRUE(sectionOf(iniBytes(), "fmMain.BarManager.KnownItems").contains("bbHelpGuide"))
            << iniBytes().toStdString();
    }
}

// The menu bar's layout as a version without the Tags menu stored it, with Help moved before
// View; stored since, with the Tags menu taken off the bar by the user.
TEST_F(SettingsTest, AMenuBarStoredBeforeTheTagsMenuShowsItAfterEdit) {
    // The main menu bar as stored: one docked bar with four links.
    const QByteArray main = "[fmMain.BarManager.Main]\nLargeIcons=0\nMenuAnimations=0\n"
                            "ShowHint=1\nShowShortCutInHint=1\nBarCount=4\n\n"
                            "[fmMain.BarManager.Bar0]\nCaption=Main Menu\nDockedDockingStyle=2\n"
                            "DockedLeft=0\nDockedTop=0\nOneOnRow=1\nRow=0\nFloatLeft=0\n"
                            "FloatTop=0\nFloatClientWidth=0\nFloatClientHeight=0\n"
                            "DockingStyle=2\nVisible=1\nItemLinkCount=4\n\n";
    QByteArray links;
    const char* const items[] = {"bbFile", "bbEdit", "bbHelp", "bbView"};
    // Builds ItemLink0 to ItemLink3 in the stored order: File, Edit, Help, View.
    for (int i = 0; i < 4; ++i)
        links += "[fmMain.BarManager.Bar0.ItemLink" + QByteArray::number(i) +
                 "]\nItemName=" + items[i] + "\nBeginGroup=0\nUserDefine=0\nVisible=1\n\n";
    // With no SubItem_bbTags section, Tags is put right after Edit. A SubItem_bbTags section
    // present with zero links is enough for Tags to stay off the bar.
    const struct {
        const char* what;
        QByteArray extra;
        QStringList menus;
    } cases[] = {
        {"stored before", {}, {"&File", "&Edit", "&Tags", "&Help", "&View"}},
        {"taken off since",
         "[fmMain.BarManager.SubItem_bbTags]\nItemLinkCount=0\n\n",
         {"&File", "&Edit", "&Help", "&View"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeIni(main + links + c.extra);
        Window window = start();
        QStringList menus;
        // Only visible menu-bar actions count, so a menu left off the bar does not appear in the
        // list.
        for (const QAction* action : window->menuBar()->actions()) {
            if (action->isVisible())
                menus << action->text();
        }
        EXPECT_EQ(menus, c.menus);
        quit(window);
    }
}
