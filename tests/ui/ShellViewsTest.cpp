// The folder tree, file list and drive combo through their widgets, on temporary folders of
// the real file system.
#include "shell/ShellError.h"
#include "shell/ShellServices.h"
#include "ui/ShellComboBox.h"
#include "ui/ShellListView.h"
#include "ui/ShellTreeModel.h"
#include "ui/ShellTreeView.h"

#include "../support/FakeDialogs.h"

#include "shell/FileName.h"
#include "ui/FolderModel.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QHeaderView>
#include <QLineEdit>
#include <QListView>
#include <QMimeData>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTreeView>
#include <QVBoxLayout>
#include <atomic>
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

using namespace quillon;

// Readable failures.
void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace {

// Every qWaitFor in the file uses this timeout, so a broken expectation fails after 20 seconds
// rather than hanging. The large-folder test waits six times as long (120 s), and the blocking
// column reader in the last test stops waiting after this long even if it is never released.
constexpr int Patience = 20000; // ms; CI machines are slow, sanitizers slower
using TesterMode = QAbstractItemModelTester::FailureReportingMode;

// A temporary folder with helpers to fill it.
class TestDir {
public:
    // Each fixture and each local TestDir gets its own fresh folder, so tests never see one
    // another's files.
    QString path() const { return m_dir.path(); }
    // The name may hold subfolders, such as "x/y/z", and is joined onto the temporary folder.
    QString filePath(const QString& name) const { return m_dir.filePath(name); }

    // Each file gets the one byte "x", so it is never empty. A failed open is only recorded as a
    // non-fatal failure, and the full path is returned anyway.
    QString createFile(const QString& name) const {
        QFile file(filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly)) << name.toStdString();
        file.write("x");
        return file.fileName();
    }
    // mkpath makes every missing parent, so "a/b/c" or "closed/inner" needs one call. The path is
    // returned whether or not the folder was made.
    QString createDir(const QString& name) const {
        EXPECT_TRUE(QDir(path()).mkpath(name)) << name.toStdString();
        return filePath(name);
    }

private:
    // QTemporaryDir deletes the folder and everything in it when TestDir is destroyed.
    QTemporaryDir m_dir;
};

// The sort ignores letter case, so "song.MP2" and "song.mp3" order the same way on both sides of a
// comparison, whatever order the list shows them in.
QStringList sorted(QStringList list) {
    list.sort(Qt::CaseInsensitive);
    return list;
}

// Records the key and drag events that reach the widget it watches, and eats some keys.
class EventRecorder : public QObject {
public:
    // Holds the kind of each key or drag event seen, in the order they arrived.
    QList<QEvent::Type> types;
    // Holds drag positions in the coordinates of the object that was filtered, so a test can check
    // how they were mapped from the inner viewport.
    QList<QPoint> dragPositions;
    // Key codes in this list are swallowed. Other keys are recorded and then passed on.
    QList<int> eatenKeys;

protected:
    // Returning true stops the event before it reaches the watched widget. Only key events whose
    // key is in eatenKeys are stopped. Drag enter and move events are always recorded and passed
    // on. Every other event is passed on and not recorded.
    bool eventFilter(QObject*, QEvent* event) override {
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
            types << event->type();
            return eatenKeys.contains(static_cast<QKeyEvent*>(event)->key());
        case QEvent::DragEnter:
        case QEvent::DragMove:
            types << event->type();
            dragPositions << static_cast<QDropEvent*>(event)->position().toPoint();
            return false;
        default:
            return false;
        }
    }
};

// The fixture builds one window holding the combo, tree and list, wired together the way the
// application uses them. It shows that window before each test, so clicks and item rectangles are
// real.
class ShellViewsTest : public ::testing::Test {
public:
    // The three views are created without a parent. The layout reparents them to m_window, which
    // owns them and deletes them. The connection is made before any folder is listed, so even the
    // first folder's model gets a tester.
    void SetUp() override {
        auto* layout = new QVBoxLayout(&m_window);
        m_combo = new ShellComboBox;
        m_tree = new ShellTreeView;
        m_list = new ShellListView;
        // Each folder's model is held to the rules of Qt's item models as the list lists it. (The
        // tree's would be walked ten folders deep from the file system's root on every check.)
        QObject::connect(m_list, &ShellListView::folderChanged, &m_window, [this] {
            // view() is read each time the signal fires because the inner view can be replaced
            // when the view style changes. If the model is not a FolderModel, no tester is
            // attached. The tester is a child of the model, so it is deleted together with that
            // model.
            if (auto* files = qobject_cast<FolderModel*>(view()->model()))
                new QAbstractItemModelTester(files, TesterMode::Fatal, files);
        });
        layout->addWidget(m_combo);
        layout->addWidget(m_tree);
        layout->addWidget(m_list);
        // Linking the list to the tree is what makes the list follow tree->openFolder in list().
        // Linking the combo to the list makes the combo track the folder the list shows.
        m_list->setTree(m_tree);
        m_combo->setList(m_list);
        // Every test starts with this mask in force. The first test shows how it treats names:
        // "song.mp3", "song.MP2" and "song.mp" pass, while "song.mpeg" and "song.mp3.bak" do not.
        // Folders are never hidden by the mask.
        m_list->setFileMask("*.mp?");
        m_list->setMasked(true);
        m_window.resize(500, 700);
        m_window.show();
        m_window.activateWindow();
        // A fatal failure in SetUp makes gtest skip the test body, so no test runs against a
        // window that was never shown.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_window));
    }

    // Lists a folder through the tree and waits until it has been read whole.
    void list(const QString& path) {
        // Both conditions are needed. Right after the call, isFilled can still be true for the
        // folder listed before, so the path must also match.
        m_tree->openFolder(path);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return m_list->folderPath() == path && m_list->isFilled(); }, Patience))
            << path.toStdString();
    }
    // Reads the folder from disk again. The first test relies on this to show that an empty mask
    // takes effect only on the next listing.
    void refreshList() {
        m_list->refresh();
        ASSERT_TRUE(QTest::qWaitFor([&] { return m_list->isFilled(); }, Patience));
    }

    // Always asks the list, because switching view style replaces the inner view and a stored
    // pointer would go stale.
    QAbstractItemView* view() const { return m_list->itemView(); }
    // Searches the first column under the view's root, comparing the shown text, so names must be
    // given as they are displayed, escapes included. A miss records a non-fatal failure and
    // returns an invalid index, so callers then act on an empty rectangle.
    QModelIndex item(const QString& name) const {
        const QModelIndex root = view()->rootIndex();
        for (int row = 0; row < view()->model()->rowCount(root); ++row) {
            const QModelIndex index = view()->model()->index(row, 0, root);
            if (index.data().toString() == name)
                return index;
        }
        ADD_FAILURE() << "no item " << name.toStdString();
        return {};
    }
    void click(const QString& name, Qt::KeyboardModifiers modifiers = {}) {
        // The item is scrolled into view first, and then looked up again for its rectangle,
        // because the rectangle depends on how far the view has scrolled. In a folder of many
        // files, such as the fifty tracks, the row may otherwise lie outside the viewport.
        view()->scrollTo(item(name));
        QTest::mouseClick(view()->viewport(), Qt::LeftButton, modifiers,
                          view()->visualRect(item(name)).center());
    }
    // Sorted, so expectations do not depend on how the view is sorted.
    QStringList names() const { return sorted(m_list->itemNames()); }
    // Renames the first selected item in place, typing `typed` and Return.
    void renameSelectedTo(const QString& typed) {
        // The editor is found through the focus widget because the view opens it itself. Return
        // commits the typed name, and the wait covers a commit that completes later. The ASSERTs
        // only return from this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE.
        m_list->renameSelected();
        ASSERT_TRUE(m_list->isEditing());
        auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        ASSERT_NE(editor, nullptr);
        editor->setText(typed);
        QTest::keyClick(editor, Qt::Key_Return);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !m_list->isEditing(); }, Patience));
    }

    // Tests read its boxes and its count of errors to learn what the user would have been told.
    // They clear the boxes before each case.
    FakeDialogs m_dialogs;
    // Members are destroyed in reverse order. The window and its views therefore go before m_dir
    // removes the folder they show, and m_dialogs outlives them all.
    TestDir m_dir;
    QWidget m_window;
    // These three pointers do not own their widgets; m_window does.
    ShellComboBox* m_combo = nullptr;
    ShellTreeView* m_tree = nullptr;
    ShellListView* m_list = nullptr;
};

TEST_F(ShellViewsTest, TheMaskHidesFilesNotFoldersAndRemasksWhatTheListHolds) {
    // Seven files, two of them hidden dot-files. The expected list shows that hidden names are
    // listed.
    for (const char* name : {"song.mp3", "song.MP2", "song.mp", "song.mpeg", "song.mp3.bak",
                             "note.txt", ".hidden.mp3"})
        m_dir.createFile(name);
    m_dir.createDir("album.mpeg");
    m_dir.createDir(".cache");
    list(m_dir.path());
    // Six rows: the two folders, which are shown although "album.mpeg" does not fit the mask, and
    // four files that pass "*.mp?".
    EXPECT_EQ(names(),
              sorted({".cache", ".hidden.mp3", "album.mpeg", "song.MP2", "song.mp", "song.mp3"}));

    // A new mask applies before the event loop runs again: nothing is read from disk.
    auto* files = m_list->findChild<FolderModel*>();
    ASSERT_NE(files, nullptr);
    QSignalSpy loaded(files, &FolderModel::filled);
    QSignalSpy filled(m_list, &ShellListView::listFilled);
    // Semicolons separate the patterns and letter case is ignored. "note.txt" and "song.mpeg" now
    // pass, and ".hidden.mp3" and the mp2/mp3 files drop out, which leaves 4 rows. They come from
    // what the list already holds.
    m_list->setFileMask("*.TXT;*.mpeg");
    EXPECT_EQ(names(), sorted({".cache", "album.mpeg", "note.txt", "song.mpeg"}));
    EXPECT_EQ(m_list->itemCount(), 4);
    EXPECT_EQ(filled.count(), 1);
    m_list->setFileMask("*.TXT;*.mpeg"); // the same mask again: nothing happens
    EXPECT_EQ(filled.count(), 1);
    EXPECT_EQ(loaded.count(), 0);
    // The same model object is kept: the new mask did not replace the model.
    EXPECT_EQ(m_list->findChild<FolderModel*>(), files);

    // An empty mask lets everything pass from the next listing on.
    m_list->setFileMask("");
    EXPECT_EQ(m_list->itemCount(), 4);
    refreshList();
    // Nine rows: seven files and two folders.
    EXPECT_EQ(m_list->itemCount(), 9);

    m_list->setFileMask("*.mp3");
    // "*.mp3" keeps "song.mp3", ".hidden.mp3" and the two folders. "song.mp3.bak" fails because
    // the pattern must match the whole name.
    EXPECT_EQ(m_list->itemCount(), 4);
    m_list->setMasked(false);
    // Turning masking off brings back all nine held rows without reading the disk again.
    EXPECT_EQ(m_list->itemCount(), 9);
}

TEST_F(ShellViewsTest, ANewMaskThatChangesRowsInManyPlacesKeepsTheSelectionAndCurrentItem) {
    // Interleaved names: the text files come and go between every two audio files.
    for (int i = 10; i < 60; ++i) {
        m_dir.createFile(QStringLiteral("track %1.mp3").arg(i));
        m_dir.createFile(QStringLiteral("track %1.txt").arg(i));
    }
    list(m_dir.path());
    ASSERT_EQ(m_list->itemCount(), 50);
    // A Control-click adds to the selection, and the row clicked last becomes the current item.
    click("track 20.mp3");
    click("track 30.mp3", Qt::ControlModifier);
    const QStringList selected = {m_dir.filePath("track 20.mp3"), m_dir.filePath("track 30.mp3")};
    for (const char* mask : {"*.mp3;*.txt", "*.mp3"}) {
        SCOPED_TRACE(mask);
        m_list->setFileMask(mask);
        // Adding the text files doubles the rows to 100. Removing them again brings the count back
        // to 50.
        EXPECT_EQ(m_list->itemCount(), QString(mask).contains("txt") ? 100 : 50);
        EXPECT_EQ(m_list->selectedPaths(), selected);
        EXPECT_EQ(m_list->currentItem().parsingPath(), m_dir.filePath("track 30.mp3"));
        EXPECT_EQ(view()->currentIndex().data().toString(), "track 30.mp3");
    }
}

TEST_F(ShellViewsTest, WhatIsNoFolderCannotBeOpened) {
    const QString file = m_dir.createFile("song.mp3");
    struct Case {
        const char* what;
        QString path;
        // The first line of the message is always "Invalid folder."; the folder as given follows,
        // quoted.
        const char* reason; // the second line, after the folder as given
    };
    const Case cases[] = {
        {"a missing path", m_dir.filePath("missing"), "No such file or directory"},
        {"a file", file, "Not a directory"},
        {"a relative path", "relative/folder", "Not a full path"},
        {"an empty text", "", "Not a full path"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // For the relative case, the expected message is: Invalid folder., then a new line, then
        // "relative/folder" in quotes, a colon, and Not a full path. For the empty text, the
        // quotes are empty.
        const QString expected = "Invalid folder.\n\"" + c.path + "\": " + c.reason;
        try {
            // The tree and the list each refuse such a folder by throwing ShellError with the same
            // message.
            m_tree->openFolder(c.path);
            ADD_FAILURE() << "the tree opened it";
        } catch (const ShellError& error) {
            EXPECT_EQ(error.message(), expected);
        }
        try {
            m_list->setFolder(c.path);
            ADD_FAILURE() << "the list opened it";
        } catch (const ShellError& error) {
            EXPECT_EQ(error.message(), expected);
        }
    }
}

TEST_F(ShellViewsTest, TreeListAndComboMoveTogether) {
    const QString a = m_dir.createDir("a");
    const QString b = m_dir.createDir("a/b");
    const QString c = m_dir.createDir("a/b/c");
    // Counts every folder the tree reports as selected over the whole test. The check at the end
    // needs at least four: c, b, c and a.
    QSignalSpy selected(m_tree, &ShellTreeView::folderSelected);

    list(c);
    EXPECT_EQ(m_tree->selectedFolder().parsingPath(), c);
    // Opening a deep folder expands its ancestors, so c's parent row is open.
    EXPECT_TRUE(m_tree->isExpanded(m_tree->currentIndex().parent()));
    EXPECT_EQ(m_combo->entryPath(m_combo->currentIndex()), c);
    // The combo's entries end with the chain of folders down to c, each one deeper.
    QStringList chain;
    // The loop walks back up the combo from the current entry while the entries lie under the
    // temporary folder. Index 0 and the first entry above that folder stop it. If c has indent
    // k+3, the chain holds the temporary folder, a, b and c, with indents k to k+3.
    for (int i = m_combo->currentIndex(); i > 0 && m_combo->entryPath(i).startsWith(m_dir.path());
         --i) {
        chain.prepend(m_combo->entryPath(i));
        EXPECT_EQ(m_combo->entryIndent(i), m_combo->entryIndent(i - 1) + 1);
    }
    EXPECT_EQ(chain, (QStringList{m_dir.path(), a, b, c}));

    // Going up from c lists b, and the tree and combo follow it.
    m_list->upOneLevel();
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_list->isFilled(); }, Patience));
    EXPECT_EQ(m_list->folderPath(), b);
    EXPECT_EQ(m_tree->selectedFolder().parsingPath(), b);
    EXPECT_EQ(m_combo->entryPath(m_combo->currentIndex()), b);

    // A double click enters a folder and the tree follows.
    m_list->setFileMask("*");
    // The double click lands on the center of c's row, which enters c.
    QTest::mouseDClick(view()->viewport(), Qt::LeftButton, {},
                       view()->visualRect(item("c")).center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_list->isFilled(); }, Patience));
    EXPECT_EQ(m_list->folderPath(), c);
    EXPECT_EQ(m_tree->selectedFolder().parsingPath(), c);

    // Choosing a combo entry lists it.
    const int entryOfA = m_combo->findData(a);
    ASSERT_GE(entryOfA, 0);
    m_combo->setCurrentIndex(entryOfA);
    // setCurrentIndex does not emit activated, which Qt emits only on a user choice, so the test
    // emits it to act like the user.
    emit m_combo->activated(entryOfA);
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_list->isFilled(); }, Patience));
    EXPECT_EQ(m_list->folderPath(), a);
    EXPECT_EQ(m_tree->selectedFolder().parsingPath(), a);
    EXPECT_GE(selected.count(), 4);

    // The Desktop lists its children; nothing can be made there.
    list(ShellItem::DesktopParsingName);
    EXPECT_TRUE(m_list->itemNames().contains("Home"));
    EXPECT_TRUE(m_list->itemNames().contains("File System"));
    EXPECT_TRUE(m_tree->selectedFolder().isDesktop());
    EXPECT_THROW(m_list->newFolder(), ShellError);
    // At the Desktop the list stays where it is.
    m_list->upOneLevel(); // nothing above the Desktop
    EXPECT_TRUE(m_list->folder().isDesktop());
}

TEST_F(ShellViewsTest, NewFolderTakesTheFirstFreeName) {
    struct Case {
        const char* what;
        QStringList existing;
        const char* created;
    };
    const Case cases[] = {
        {"an empty folder", {}, "New Folder"},
        {"one clash", {"New Folder"}, "New Folder (2)"},
        {"two clashes", {"New Folder", "New Folder (2)"}, "New Folder (3)"},
        {"a clash in other letter case", {"new folder"}, "New Folder (2)"},
        {"a gap in the numbers", {"New Folder", "New Folder (3)"}, "New Folder (2)"},
    };
    // Each case works in its own numbered subfolder, so the folders made by one case do not clash
    // with the next.
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString folder = m_dir.createDir(QString::number(++n));
        for (const QString& name : c.existing)
            m_dir.createDir(QString::number(n) + "/" + name);
        list(folder);
        m_list->newFolder();
        EXPECT_TRUE(QFileInfo(folder + "/" + c.created).isDir());
        // Exactly one folder is added to those already there.
        EXPECT_EQ(QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(),
                  c.existing.size() + 1);
        // The new folder is left selected with its name open for editing. cancelEdit ends the
        // editing and keeps the name it was created with.
        EXPECT_TRUE(m_list->isEditing());
        EXPECT_EQ(m_list->selectedPaths(), QStringList{folder + "/" + c.created});
        m_list->cancelEdit();
        EXPECT_FALSE(m_list->isEditing());
    }
}

TEST_F(ShellViewsTest, NewFolderInAReadOnlyFolderIsRefused) {
    const QString folder = m_dir.createDir("locked");
    // Owner read and execute only: the folder can be listed, but nothing can be created in it.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner);
    // A user who may write anywhere still sees the folder as writable. Write permission is
    // restored before skipping so that the temporary folder can be removed.
    if (QFileInfo(folder).isWritable()) {
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        GTEST_SKIP() << "running as a user who may write anywhere";
    }
    list(folder);
    try {
        m_list->newFolder();
        ADD_FAILURE() << "a folder was made";
    } catch (const ShellError& error) {
        // The refusal surfaces as a ShellError with this exact text.
        EXPECT_STREQ(error.what(), "Cannot create folder: Parent folder is read-only");
    }
    // Write permission is restored first, so that the check below and the folder's cleanup can
    // both run.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_TRUE(QDir(folder).isEmpty());
}

TEST_F(ShellViewsTest, ViewStylesShowTheSameItemsAndSelection) {
    for (const char* name : {"a.mp3", "b.mp3", "c.mp3"})
        m_dir.createFile(name);
    m_dir.createDir("sub");
    list(m_dir.path());
    click("a.mp3");
    click("c.mp3", Qt::ControlModifier);
    const QStringList selection = m_list->selectedPaths();
    ASSERT_EQ(selection.size(), 2);
    struct Case {
        int style;
        bool report;
        QListView::ViewMode mode;
    };
    // Report is the only style with a tree view and several columns. The other three use a list
    // view, in icon or list mode.
    const Case cases[] = {{ShellListView::Icons, false, QListView::IconMode},
                          {ShellListView::SmallIcons, false, QListView::ListMode},
                          {ShellListView::List, false, QListView::ListMode},
                          {ShellListView::Report, true, QListView::ListMode}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.style);
        m_list->setViewStyle(c.style);
        EXPECT_EQ(m_list->viewStyle(), c.style);
        EXPECT_TRUE(view()->isVisible());
        if (c.report) {
            auto* report = qobject_cast<QTreeView*>(view());
            ASSERT_NE(report, nullptr);
            EXPECT_GE(report->model()->columnCount(report->rootIndex()), 4);
        } else {
            auto* icons = qobject_cast<QListView*>(view());
            ASSERT_NE(icons, nullptr);
            EXPECT_EQ(icons->viewMode(), c.mode);
        }
        // Three files and "sub" give 4 rows in every style. The selection made before the first
        // switch survives each change of inner view.
        EXPECT_EQ(m_list->itemCount(), 4);
        EXPECT_EQ(m_list->selectedPaths(), selection);
        // A valid rectangle shows that the new view has laid out the unselected item too.
        EXPECT_TRUE(view()->visualRect(item("b.mp3")).isValid());
    }
}

TEST_F(ShellViewsTest, CountsAndSelectionCommands) {
    for (const char* name : {"a.mp3", "b.mp3", "c.mp3", "d.mp3", "skip.txt"})
        m_dir.createFile(name);
    m_dir.createDir("sub");
    list(m_dir.path());
    // Five rows: four audio files and "sub". "skip.txt" is hidden by the mask.
    EXPECT_EQ(m_list->itemCount(), 5);
    EXPECT_EQ(m_list->selectedCount(), 0);

    m_list->selectAll();
    EXPECT_EQ(m_list->selectedCount(), 5);
    // Inverting a full selection leaves nothing selected.
    m_list->invertSelection();
    EXPECT_EQ(m_list->selectedCount(), 0);

    click("b.mp3");
    click("d.mp3", Qt::ControlModifier);
    EXPECT_EQ(m_list->selectedPaths(),
              (QStringList{m_dir.filePath("b.mp3"), m_dir.filePath("d.mp3")}));
    m_list->invertSelection();
    // After inverting b and d, the selection holds sub, a and c. The paths come in row order, with
    // the folder first.
    EXPECT_EQ(m_list->selectedPaths(), (QStringList{m_dir.filePath("sub"), m_dir.filePath("a.mp3"),
                                                    m_dir.filePath("c.mp3")}));
}

TEST_F(ShellViewsTest, CurrentItemIsTheOneClickedOrMovedTo) {
    for (const char* name : {"a.mp3", "b.mp3", "c.mp3"})
        m_dir.createFile(name);
    list(m_dir.path());
    // A fresh listing has no current item until something is clicked or moved to.
    EXPECT_TRUE(m_list->currentItem().isNull());

    // clicked() comes after the selection has changed.
    QStringList selectedAtClick;
    // The handler records the selection at the moment clicked fires. The test then checks that
    // this already holds the clicked item.
    QObject::connect(m_list, &ShellListView::clicked,
                     [&] { selectedAtClick = m_list->selectedPaths(); });
    click("b.mp3");
    EXPECT_EQ(selectedAtClick, QStringList{m_dir.filePath("b.mp3")});
    EXPECT_EQ(m_list->currentItem().parsingPath(), m_dir.filePath("b.mp3"));

    // Down moves both the current item and the selection from b to c.
    QTest::keyClick(view(), Qt::Key_Down);
    EXPECT_EQ(m_list->currentItem().parsingPath(), m_dir.filePath("c.mp3"));
    EXPECT_EQ(m_list->selectedPaths(), QStringList{m_dir.filePath("c.mp3")});

    // A click on empty space clears the selection and still tells.
    selectedAtClick = {"unchanged"};
    // With three rows in a 700-pixel-tall window, this point near the bottom left of the viewport
    // is below every item.
    QTest::mouseClick(view()->viewport(), Qt::LeftButton, {},
                      QPoint(5, view()->viewport()->height() - 5));
    EXPECT_TRUE(selectedAtClick.isEmpty());

    refreshList();
    // A refresh clears the current item as well.
    EXPECT_TRUE(m_list->currentItem().isNull());
}

TEST_F(ShellViewsTest, OutsideChangesAreFollowedKeepingTheSelection) {
    for (const char* name : {"a.mp3", "c.mp3", "e.mp3"})
        m_dir.createFile(name);
    list(m_dir.path());
    click("c.mp3");
    QSignalSpy changed(m_list, &ShellListView::shellChanged);

    // The folder watcher tells the list; shellChanged marks the moment the list has followed.
    m_dir.createFile("b.mp3"); // lands before the selected item
    ASSERT_TRUE(QTest::qWaitFor([&] { return changed.count() > 0; }, Patience));
    EXPECT_EQ(names(), (QStringList{"a.mp3", "b.mp3", "c.mp3", "e.mp3"}));
    // The selection is kept by path, although c moves from row 1 to row 2.
    EXPECT_EQ(m_list->selectedPaths(), QStringList{m_dir.filePath("c.mp3")});

    // The selected item goes: the one now at its place is selected.
    changed.clear();
    ASSERT_TRUE(QFile::remove(m_dir.filePath("c.mp3")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return changed.count() > 0; }, Patience));
    EXPECT_EQ(names(), (QStringList{"a.mp3", "b.mp3", "e.mp3"}));
    // c was at row 2, after a and b. Once it is gone, e moves up into row 2 and becomes the
    // selection.
    EXPECT_EQ(m_list->selectedPaths(), QStringList{m_dir.filePath("e.mp3")});

    // While a name is being edited the list leaves everything alone.
    changed.clear();
    m_list->renameSelected();
    ASSERT_TRUE(m_list->isEditing());
    m_dir.createFile("d.mp3");
    // The new file's row still arrives, giving 4 rows. The waits check that shellChanged is not
    // emitted and the editor stays open.
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_list->itemCount() == 4; }, Patience));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_list->hasChangeToFollow(); }, Patience));
    EXPECT_EQ(changed.count(), 0);
    EXPECT_TRUE(m_list->isEditing());
    m_list->cancelEdit();
}

TEST_F(ShellViewsTest, TheTreeRenamesFoldersOnDisk) {
    const QString old = m_dir.createDir("old");
    m_dir.createDir("taken");
    struct Case {
        const char* what;
        const char* typed;
        bool renamed;
    };
    // A taken name and a name with a slash are refused with one error box each. A free name
    // renames the folder.
    const Case cases[] = {
        {"a name already taken", "taken", false},
        {"a name with a slash", "a/b", false},
        {"a free name", "new", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_dialogs.boxes.clear();
        // Each case starts by selecting `old` again. Only the last case renames it, so the earlier
        // cases still find it.
        m_tree->openFolder(old);
        m_tree->renameSelected();
        ASSERT_TRUE(m_tree->isEditing());
        auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        ASSERT_NE(editor, nullptr);
        editor->setText(c.typed);
        QTest::keyClick(editor, Qt::Key_Return);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !m_tree->isEditing(); }, Patience));
        // The expression is true only when the typed name exists as a folder and `old` is gone.
        // For "taken", the folder exists but `old` remains, so the result is false.
        EXPECT_EQ(QFileInfo(m_dir.filePath(c.typed)).isDir() && !QFileInfo::exists(old), c.renamed);
        EXPECT_EQ(m_dialogs.count(FakeDialogs::Kind::Error), c.renamed ? 0 : 1);
        if (c.renamed) {
            // After the rename, the tree's selection follows the folder to its new path.
            EXPECT_EQ(m_tree->selectedFolder().parsingPath(), m_dir.filePath("new"));
        }
    }
}

TEST_F(ShellViewsTest, TheListRenamesFilesOnDiskAndTellsOfARefusal) {
    m_dir.createFile("taken.mp3");
    struct Case {
        const char* what;
        const char* typed;
        bool renamed;
    };
    const Case cases[] = {
        {"a name already taken", "taken.mp3", false},
        {"a name with a slash", "a/b.mp3", false},
        {"a free name", "new.mp3", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_dialogs.boxes.clear();
        // Recreated before every case. After a refused rename it is simply written again.
        m_dir.createFile("old.mp3");
        list(m_dir.path());
        click("old.mp3");
        ASSERT_NO_FATAL_FAILURE(renameSelectedTo(c.typed));
        EXPECT_EQ(QFileInfo::exists(m_dir.filePath("old.mp3")), !c.renamed);
        EXPECT_EQ(m_dialogs.count(FakeDialogs::Kind::Error), c.renamed ? 0 : 1);
        if (!c.renamed) {
            ASSERT_EQ(m_dialogs.boxes.size(), 1u);
            // For "taken.mp3", the expected text is: Cannot rename "old.mp3" to "taken.mp3", with
            // both names in double quotes.
            EXPECT_EQ(m_dialogs.boxes.front().text,
                      QStringLiteral("Cannot rename \"old.mp3\" to \"%1\"").arg(c.typed));
        }
    }
    EXPECT_TRUE(QFileInfo::exists(m_dir.filePath("new.mp3")));

    // Renamed to a name the mask does not take: the file keeps it, and its row goes.
    click("new.mp3");
    // ".txt" does not pass the mask "*.mp?". The file is renamed on disk, but its row leaves the
    // list, and only "taken.mp3" remains.
    ASSERT_NO_FATAL_FAILURE(renameSelectedTo("new.txt"));
    EXPECT_TRUE(QFileInfo::exists(m_dir.filePath("new.txt")));
    EXPECT_EQ(names(), QStringList{"taken.mp3"});
}

TEST_F(ShellViewsTest, TheTreeRefreshesABranchKeepingItsExpandedFolders) {
    m_dir.createDir("x/y/z");
    // Opening z expands x and y. Persistent indexes follow these rows through the model's changes
    // and would become invalid if the rows were removed.
    m_tree->openFolder(m_dir.filePath("x/y/z"));
    ShellTreeModel* model = m_tree->shellModel();
    const QPersistentModelIndex y = m_tree->currentIndex().parent();
    const QPersistentModelIndex x = y.parent();
    ASSERT_TRUE(m_tree->isExpanded(y));

    m_dir.createDir("x/w");
    // The path is relative to x, so only z is removed.
    ASSERT_TRUE(QDir(m_dir.filePath("x")).rmdir("y/z"));
    // The branch is refreshed from the temporary folder, x's parent, so the whole subtree is read
    // again.
    m_tree->refreshBranch(x.parent());
    ASSERT_TRUE(x.isValid() && y.isValid());
    EXPECT_TRUE(m_tree->isExpanded(x));
    EXPECT_TRUE(m_tree->isExpanded(y));
    EXPECT_EQ(model->rowCount(y), 0);
    QStringList children;
    for (int row = 0; row < model->rowCount(x); ++row)
        children << model->index(row, 0, x).data().toString();
    // After the refresh, x's children read w and then y, sorted by name. The new folder joins and
    // y keeps its place.
    EXPECT_EQ(children, (QStringList{"w", "y"}));
}

// A folder whose name is not UTF-8 shows as the user reads it, opens by its exact bytes, and a
// rename typed over its shown name keeps the byte the name held.
TEST_F(ShellViewsTest, TheTreeShowsOpensAndRenamesLatinOneFoldersByTheirBytes) {
    // encodeName gives the path in the file system's byte form, so the names below can be built
    // byte by byte.
    const QByteArray base = QFile::encodeName(m_dir.path());
    // mkdir is called directly with the raw bytes, so the names on disk hold exactly these bytes
    // and no conversion from QString takes place.
    ASSERT_EQ(::mkdir((base + "/D\xefsc").constData(), 0755), 0);
    ASSERT_EQ(::mkdir((base + "/D\xefsc/caf\xe9").constData(), 0755), 0);
    // fileNameFromBytes gives a QString that fileNameBytes turns back into the same bytes, as the
    // next assertions check.
    const QString folder = fileNameFromBytes(base + "/D\xefsc");

    m_tree->openFolder(fileNameFromBytes(base + "/D\xefsc/caf\xe9"));
    EXPECT_EQ(fileNameBytes(m_tree->selectedFolder().parsingPath()), base + "/D\xefsc/caf\xe9");
    // The tree, and the combo too, shows each byte that is not UTF-8 as a backslash, an x and two
    // uppercase hex digits.
    EXPECT_EQ(m_tree->currentIndex().data().toString(), "caf\\xE9");
    EXPECT_EQ(m_tree->currentIndex().parent().data().toString(), "D\\xEFsc");
    EXPECT_EQ(m_combo->currentText(), "caf\\xE9");

    m_tree->openFolder(folder);
    // The folder has children, because the other folder made above lies inside it.
    EXPECT_TRUE(m_tree->shellModel()->hasChildren(m_tree->currentIndex()));
    m_tree->renameSelected();
    ASSERT_TRUE(m_tree->isEditing());
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_NE(editor, nullptr);
    // The editor offers the escaped form, and typing an escape writes that same byte back into the
    // name.
    EXPECT_EQ(editor->text(), "D\\xEFsc");
    editor->setText("D\\xEFsc 2");
    QTest::keyClick(editor, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_tree->isEditing(); }, Patience));
    EXPECT_EQ(m_dialogs.count(FakeDialogs::Kind::Error), 0);
    struct stat info {};
    // The renamed folder carries the original byte followed by " 2", and its child has moved with
    // it.
    EXPECT_EQ(::stat((base + "/D\xefsc 2/caf\xe9").constData(), &info), 0);
    EXPECT_EQ(fileNameBytes(m_tree->selectedFolder().parsingPath()), base + "/D\xefsc 2");
    EXPECT_EQ(m_tree->currentIndex().data().toString(), "D\\xEFsc 2");
    ::rmdir((base + "/D\xefsc 2/caf\xe9").constData());
    ::rmdir((base + "/D\xefsc 2").constData());
}

// Drops are synthetic: a real drag cannot run headless.
void sendDrop(QWidget* target, const QPoint& pos, const QMimeData* data,
              Qt::KeyboardModifiers modifiers) {
    // The three events are sent in the order a real drag delivers them, each handled before the
    // call returns. Both copy and move are offered, so the modifiers decide which one happens:
    // Shift moves.
    QDragEnterEvent enter(pos, Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton, modifiers);
    QApplication::sendEvent(target, &enter);
    QDragMoveEvent move(pos, Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton, modifiers);
    QApplication::sendEvent(target, &move);
    QDropEvent drop(pos, Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton, modifiers);
    QApplication::sendEvent(target, &drop);
}

TEST_F(ShellViewsTest, FilesDroppedOnTheListGoIntoTheFolderUnderThem) {
    // The source folder lies outside the listed folder, so every drop brings in a foreign file.
    TestDir source;
    m_dir.createDir("sub");
    m_dir.createFile("here.mp3");
    list(m_dir.path());
    struct Case {
        const char* what;
        const char* onItem; // nullptr: empty space
        Qt::KeyboardModifiers modifiers;
        const char* arrivesIn;
        bool sourceStays;
    };
    // A folder under the drop point receives the file. A file or empty space under it means the
    // listed folder receives it. Only Shift moves the file, so the source is gone only in that
    // case.
    const Case cases[] = {
        {"on a folder", "sub", {}, "sub", true},
        {"on a folder with Shift", "sub", Qt::ShiftModifier, "sub", false},
        {"on a file", "here.mp3", {}, "", true},
        {"on empty space", nullptr, {}, "", true},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case drops a new name, dropped1.mp3 to dropped4.mp3, so earlier cases do not get in
        // the way.
        const QString name = QStringLiteral("dropped%1.mp3").arg(++n);
        const QString file = source.createFile(name);
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(file)});
        const QPoint pos = c.onItem ? view()->visualRect(item(c.onItem)).center()
                                    : QPoint(5, view()->viewport()->height() - 5);
        sendDrop(view()->viewport(), pos, &data, c.modifiers);
        EXPECT_TRUE(QFileInfo::exists(QDir(m_dir.filePath(c.arrivesIn)).filePath(name)));
        EXPECT_EQ(QFileInfo::exists(file), c.sourceStays);
    }
    // The list's own items dropped where they are: nothing happens.
    QMimeData own;
    own.setUrls({QUrl::fromLocalFile(m_dir.filePath("here.mp3"))});
    sendDrop(view()->viewport(), QPoint(5, view()->viewport()->height() - 5), &own, {});
    // A drop of one of the list's own items into its own folder makes no copy: exactly one file
    // name still contains "here".
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files).filter("here").size(), 1);
}

TEST_F(ShellViewsTest, ADragHoveringOverACollapsedFolderOpensIt) {
    m_dir.createDir("closed/inner");
    m_tree->openFolder(m_dir.path());
    // childFor finds the row for a path directly under the given parent. Here that parent is the
    // current row, which is the temporary folder.
    const QModelIndex closed =
        m_tree->shellModel()->childFor(m_tree->currentIndex(), m_dir.filePath("closed"));
    ASSERT_TRUE(closed.isValid());
    m_tree->scrollTo(closed);
    ASSERT_FALSE(m_tree->isExpanded(closed));
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(m_dir.filePath("closed/inner"))});
    const QPoint pos = m_tree->visualRect(closed).center();
    QElapsedTimer clock;
    // The clock starts before the drag enters, so the time measured covers the whole hover.
    clock.start();
    QDragEnterEvent enter(pos, Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(m_tree->viewport(), &enter);
    QDragMoveEvent move(pos, Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(m_tree->viewport(), &move);
    // The tree must accept the move over a folder for the hover to count.
    EXPECT_TRUE(move.isAccepted());
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_tree->isExpanded(closed); }, Patience));
    // Expansion waits at least DragExpandDelay. The 50 ms allow for timer granularity.
    EXPECT_GE(clock.elapsed(), ShellTreeView::DragExpandDelay - 50);
    QDragLeaveEvent leave;
    // The leave event ends the drag over the tree, so the hover state does not stay behind after
    // the test.
    QApplication::sendEvent(m_tree->viewport(), &leave);
}

// The window watches the list itself for keys and drags, whichever inner view shows it.
TEST_F(ShellViewsTest, KeysAndForeignDragsReachTheListsFilters) {
    for (const char* name : {"a.mp3", "b.mp3"})
        m_dir.createFile(name);
    list(m_dir.path());
    EventRecorder recorder;
    recorder.eatenKeys << Qt::Key_Down;
    // The filter watches the list widget itself, not its inner view, and has to keep seeing events
    // across view changes.
    m_list->installEventFilter(&recorder);
    for (const int style : {int(ShellListView::Report), int(ShellListView::List)}) {
        SCOPED_TRACE(style);
        m_list->setViewStyle(style);
        recorder.types.clear();
        click("a.mp3");
        QTest::keyClick(view(), Qt::Key_F6);
        // F6 is not eaten: its press and its release both reach the filter.
        EXPECT_EQ(recorder.types, (QList<QEvent::Type>{QEvent::KeyPress, QEvent::KeyRelease}));
        QTest::keyClick(view(), Qt::Key_Down); // eaten by the filter: the cursor stays
        // Down was eaten by the filter, so the view never moved the cursor off a.
        EXPECT_EQ(m_list->currentItem().parsingPath(), m_dir.filePath("a.mp3"));
        QTest::keyClick(view(), Qt::Key_End);
        // End is not eaten, and the view moves to the last row, b.
        EXPECT_EQ(m_list->currentItem().parsingPath(), m_dir.filePath("b.mp3"));

        // A drag of anything but files goes on to the list; files the view takes itself.
        recorder.types.clear();
        recorder.dragPositions.clear();
        QMimeData text;
        text.setText("not a file");
        const QPoint pos(10, 10);
        QDragEnterEvent enter(pos, Qt::CopyAction, &text, Qt::LeftButton, {});
        QApplication::sendEvent(view()->viewport(), &enter);
        EXPECT_EQ(recorder.types, QList<QEvent::Type>{QEvent::DragEnter});
        // The drag is reported at the list's coordinates: (10, 10) in the viewport plus the
        // viewport's offset inside the list.
        EXPECT_EQ(recorder.dragPositions, QList<QPoint>{view()->viewport()->mapTo(m_list, pos)});
        QMimeData files;
        files.setUrls({QUrl::fromLocalFile(m_dir.filePath("a.mp3"))});
        QDragEnterEvent fileEnter(pos, Qt::CopyAction, &files, Qt::LeftButton, {});
        QApplication::sendEvent(view()->viewport(), &fileEnter);
        EXPECT_TRUE(fileEnter.isAccepted());
        // The view takes the file drag itself, so only the earlier text DragEnter was recorded.
        EXPECT_EQ(recorder.types.size(), 1);
    }
    m_list->removeEventFilter(&recorder);
}

// The list fills in steps while the event loop goes on turning; how long its pauses
// are is measured by bench/window.sh, not here, where the machine's load decides it.
TEST_F(ShellViewsTest, ALargeFolderFillsWithoutBlockingTheEventLoop) {
    constexpr int FileCount = 20000;
    const QString folder = m_dir.createDir("large");
    for (int i = 0; i < FileCount; ++i) {
        // Names run from track00000.mp3 to track19999.mp3, zero-padded to five digits. The files
        // are only opened, so they stay empty.
        QFile file(QStringLiteral("%1/track%2.mp3").arg(folder).arg(i, 5, 10, QLatin1Char('0')));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    int ticks = 0;
    QTimer ticker;
    ticker.setInterval(10);
    // Ticks only advance when the event loop runs. Their count during the wait shows whether
    // filling let the loop turn.
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start();
    m_tree->openFolder(folder);
    // Captured after openFolder returns, so only ticks made while the list fills are counted.
    const int ticksWhenAsked = ticks;
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_list->isFilled(); }, 6 * Patience));
    ticker.stop();
    EXPECT_EQ(m_list->itemCount(), FileCount);
    // Two or more ticks means the loop turned at least twice before the list reported itself
    // filled.
    EXPECT_GE(ticks - ticksWhenAsked, 2) << "the event loop did not turn while the list filled";
}

} // namespace

namespace {

// Names made and read as bytes, as a file system holds them.
void makeFileNamed(const QByteArray& path) {
    // O_CREAT makes an empty file with mode 0644 less the umask. The raw bytes reach the file
    // system without any conversion.
    const int fd = ::open(path.constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0) << path.toStdString();
    ::close(fd);
}

// readdir yields names as raw bytes. "." and ".." are left out, and a folder that cannot be opened
// gives an empty set.
std::set<QByteArray> namesOnDisk(const QString& folder) {
    std::set<QByteArray> names;
    DIR* dir = ::opendir(fileNameBytes(folder).constData());
    while (const dirent* entry = dir ? ::readdir(dir) : nullptr) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            names.insert(QByteArray(entry->d_name));
    }
    if (dir)
        ::closedir(dir);
    return names;
}

} // namespace

// Latin-1 names from old media are listed beside UTF-8 ones, shown with their odd bytes as
// "\xE9", and renamed in place keeping those bytes.
TEST_F(ShellViewsTest, NamesThatAreNotUtf8AreListedAndRenamedByTheirBytes) {
    const QByteArray folder = fileNameBytes(m_dir.path());
    // The first two names each hold a byte that is not valid UTF-8. The third name's bytes are
    // valid UTF-8.
    for (const QByteArray& name :
         {QByteArray("caf\xe9.mp3"), QByteArray("na\xefve.mp3"), QByteArray("caf\xc3\xa9.mp3")})
        makeFileNamed(folder + "/" + name);
    list(m_dir.path());
    // The valid UTF-8 name is shown decoded and the others escaped, so they stay three distinct
    // rows.
    EXPECT_EQ(names(), sorted({"caf\\xE9.mp3", "na\\xEFve.mp3", QString::fromUtf8("café.mp3")}));

    click("caf\\xE9.mp3");
    ASSERT_EQ(m_list->selectedPaths().size(), 1);
    // The selected path maps back to exactly the bytes on disk.
    EXPECT_EQ(fileNameBytes(m_list->selectedPaths().first()), folder + "/caf\xe9.mp3");
    EXPECT_EQ(fileNameBytes(m_list->currentItem().parsingPath()), folder + "/caf\xe9.mp3");

    m_list->renameSelected();
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->text(), "caf\\xE9.mp3");
    editor->setText("caf\\xE9 live.mp3");
    QTest::keyClick(editor, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_list->isEditing(); }, Patience));
    // On disk only the renamed file changed, and its byte was kept. The other two names are
    // untouched.
    EXPECT_EQ(namesOnDisk(m_dir.path()),
              (std::set<QByteArray>{"caf\xe9 live.mp3", "na\xefve.mp3", "caf\xc3\xa9.mp3"}));
    // The list learns of the new name from the folder watcher, so the test waits for it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return names().contains("caf\\xE9 live.mp3"); }, Patience));
    EXPECT_EQ(m_list->itemCount(), 3);
}

// A folder shows as a folder; a mount point (here /proc under "/") as a drive.
TEST_F(ShellViewsTest, FoldersLookLikeFoldersAndMountPointsLikeDrives) {
    m_dir.createDir("album");
    m_dir.createFile("song.mp3");
    list(m_dir.path());
    const auto type = [&](const QString& name) {
        // Reads the Type column of the row named `name`.
        return item(name).siblingAtColumn(FolderModel::TypeColumn).data().toString();
    };
    const auto iconImage = [](const QVariant& icon) {
        // Icons are compared as 16-pixel images, because QIcon objects cannot be compared for
        // equality.
        return icon.value<QIcon>().pixmap(16).toImage();
    };
    const QFileIconProvider provider;
    EXPECT_EQ(type("album"), "Folder");
    EXPECT_EQ(iconImage(item("album").data(Qt::DecorationRole)),
              iconImage(provider.icon(QAbstractFileIconProvider::Folder)));
    EXPECT_NE(type("song.mp3"), "Folder");

    struct stat root {
    }, proc{};
    // A mount point has a different device number from its parent. If /proc is missing or shares
    // "/"'s device, there is nothing to test.
    if (::stat("/", &root) != 0 || ::stat("/proc", &proc) != 0 || root.st_dev == proc.st_dev)
        GTEST_SKIP() << "no mount point under /";
    m_list->setMasked(false);
    list("/");
    EXPECT_EQ(type("proc"), "Drive");
    EXPECT_EQ(iconImage(item("proc").data(Qt::DecorationRole)),
              iconImage(provider.icon(QAbstractFileIconProvider::Drive)));
}

// Every header reads in full and a typical name fits; a width the user sets stays from one
// folder to the next.
TEST_F(ShellViewsTest, ColumnsShowTheirHeadersAndTypicalNamesWhole) {
    m_dir.createFile("Harbour Lights - Slow Tide.mp3");
    list(m_dir.path());
    auto* report = qobject_cast<QTreeView*>(view());
    ASSERT_NE(report, nullptr);
    QHeaderView* header = report->header();
    const QFontMetrics metrics(header->font());
    for (int column = 0; column < header->count(); ++column) {
        const QString caption = header->model()->headerData(column, Qt::Horizontal).toString();
        SCOPED_TRACE(caption.toStdString());
        if (!header->isSectionHidden(column)) {
            // Eight pixels are allowed beyond the caption's text width.
            EXPECT_GE(header->sectionSize(column), metrics.horizontalAdvance(caption) + 8);
        }
    }
    const QModelIndex song = item("Harbour Lights - Slow Tide.mp3");
    // The Name column fits the song's full size hint.
    EXPECT_GE(header->sectionSize(0), report->sizeHintForIndex(song).width());

    header->resizeSection(1, 123);
    list(m_dir.createDir("other"));
    // The user's width for column 1 carries over to the next folder listed.
    EXPECT_EQ(header->sectionSize(1), 123);
}

// The Name column fits the names listed, in a list with room to spare; once the user sizes it,
// it keeps the user's width from folder to folder.
TEST_F(ShellViewsTest, TheNameColumnFitsTheNamesUntilTheUserSizesIt) {
    const QString name =
        "Margaret and the Silver Harbour Orchestra - The Long Way Home From a Northern Harbour.mp3";
    m_dir.createFile(name);
    auto* report = qobject_cast<QTreeView*>(view());
    ASSERT_NE(report, nullptr);
    // Room for the long name beside the other columns.
    report->window()->resize(1400, 600);
    list(m_dir.path());
    QHeaderView* header = report->header();
    const QModelIndex song = item(name);
    EXPECT_GE(header->sectionSize(0), report->sizeHintForIndex(song).width());

    header->resizeSection(0, 150);
    const QString other = m_dir.createDir("other");
    m_dir.createFile("other/" + name);
    list(other);
    // Once the user sets a width, the column stops fitting names: 150 stays even though the new
    // folder holds the same long name.
    EXPECT_EQ(header->sectionSize(0), 150);
}

// A click on a column's header sorts by it, folders staying first; the selection stays on the
// same items. A rename puts the item at its new place.
TEST_F(ShellViewsTest, SortingByAColumnKeepsFoldersFirstAndTheSelection) {
    // Writes `size` bytes, so the Size column has known values: a is 200, b is 300 and c is 100.
    const auto sized = [&](const char* name, int size) {
        QFile file(m_dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(size, 'x'));
    };
    sized("b.mp3", 300);
    sized("a.mp3", 200);
    sized("c.mp3", 100);
    m_dir.createDir("z folder");
    list(m_dir.path());
    const auto order = [&] {
        QStringList names;
        for (int row = 0; row < view()->model()->rowCount(view()->rootIndex()); ++row)
            names << view()->model()->index(row, 0, view()->rootIndex()).data().toString();
        return names;
    };
    // The default order puts folders first and then names in ascending order.
    EXPECT_EQ(order(), (QStringList{"z folder", "a.mp3", "b.mp3", "c.mp3"}));
    click("b.mp3");

    auto* report = qobject_cast<QTreeView*>(view());
    ASSERT_NE(report, nullptr);
    report->sortByColumn(FolderModel::SizeColumn, Qt::AscendingOrder);
    // In ascending size order, c (100) comes before a (200) and b (300), and the folder stays
    // first. In descending order the folder also stays first.
    EXPECT_EQ(order(), (QStringList{"z folder", "c.mp3", "a.mp3", "b.mp3"}));
    report->sortByColumn(FolderModel::SizeColumn, Qt::DescendingOrder);
    EXPECT_EQ(order(), (QStringList{"z folder", "b.mp3", "a.mp3", "c.mp3"}));
    // The selection and the current item stay on b after both sorts.
    EXPECT_EQ(m_list->selectedPaths(), QStringList{m_dir.filePath("b.mp3")});
    EXPECT_EQ(m_list->currentItem().parsingPath(), m_dir.filePath("b.mp3"));

    report->sortByColumn(FolderModel::NameColumn, Qt::AscendingOrder);
    ASSERT_NO_FATAL_FAILURE(renameSelectedTo("d.mp3"));
    // Sorted by name, the renamed b moves to its new place at the end, as d.
    EXPECT_EQ(order(), (QStringList{"z folder", "a.mp3", "c.mp3", "d.mp3"}));
    EXPECT_EQ(m_list->selectedPaths(), QStringList{m_dir.filePath("d.mp3")});
}

namespace {

// A desktop that holds one folder alone, so that a model check walking the tree from its top
// sees a few folders, not the whole file system.
class OneFolderDesktop : public ShellServices {
public:
    // The constructor installs this object as the shell services, so a ShellTreeModel built after
    // it sees this desktop. The destructor uninstalls it. Declaring it before the model means the
    // model is destroyed first.
    explicit OneFolderDesktop(QString folder) : m_folder(std::move(folder)) {
        setShellServices(this);
    }
    ~OneFolderDesktop() override { setShellServices(nullptr); }
    // The desktop has a single child, the test folder, shown under the name "Music".
    QList<ShellItem> desktopChildren() const override {
        return {ShellItem::fromPath(m_folder, QStringLiteral("Music"))};
    }

private:
    QString m_folder;
};

} // namespace

TEST(ShellTreeModelTest, KeepsTheItemModelRulesAsFoldersComeGoAndAreRenamed) {
    TestDir dir;
    dir.createDir("Artist/Album");
    dir.createDir("Other");
    OneFolderDesktop desktop(dir.path());
    ShellTreeModel model;
    // Checks the whole tree as it is now, then every change signal against its rules.
    QAbstractItemModelTester tester(&model, TesterMode::Fatal);

    // childFor descends by path from the desktop to the test folder.
    const QModelIndex top = model.childFor(model.desktopIndex(), dir.path());
    ASSERT_TRUE(top.isValid());
    const QModelIndex artist = model.childFor(top, dir.filePath("Artist"));
    ASSERT_TRUE(artist.isValid());
    ASSERT_TRUE(model.childFor(artist, dir.filePath("Artist/Album")).isValid());

    dir.createDir("New");
    ASSERT_TRUE(QDir(dir.path()).rmdir("Other"));
    model.refresh(top);
    EXPECT_TRUE(model.childFor(top, dir.filePath("New")).isValid());
    // No node for "Other" remains after the refresh.
    EXPECT_TRUE(model.loadedNodes(dir.filePath("Other")).isEmpty());

    // setData on a folder row renames the folder on disk. Its child is then found under the new
    // path.
    ASSERT_TRUE(model.setData(model.childFor(top, dir.filePath("Artist")), "Band"));
    EXPECT_TRUE(QFileInfo(dir.filePath("Band/Album")).isDir());
    const QModelIndex band = model.childFor(top, dir.filePath("Band"));
    ASSERT_TRUE(band.isValid());
    EXPECT_TRUE(model.childFor(band, dir.filePath("Band/Album")).isValid());
}

// Columns from inside the files come from the reader the list is given, on the model's worker
// threads, only once one is chosen; choosing one keeps the selection.
TEST_F(ShellViewsTest, FileColumnsAreReadOffTheGuiThreadWhenChosenKeepingTheSelection) {
    m_dir.createFile("a.mp3");
    m_dir.createFile("b.mp3");
    m_dir.createDir("folder");
    // The reader runs on worker threads, so its counters are atomic.
    std::atomic<int> reads = 0;
    std::atomic<bool> onGuiThread = false;
    const QThread* gui = QThread::currentThread();
    m_list->setFileColumnReader([&](const QString& path, FileColumnSet wanted) {
        ++reads;
        if (QThread::currentThread() == gui)
            onGuiThread = true;
        FileColumnValues values;
        const int track = int(FileColumn::Track);
        if (wanted & columnBit(track)) {
            // The Track value is the file's base name in capitals, so "a.mp3" gives "A", and the
            // number 1.
            values.text[size_t(track)] = QFileInfo(path).baseName().toUpper();
            values.number[size_t(track)] = 1;
        }
        return values;
    });
    list(m_dir.path());
    // Nothing is read while no file column is chosen.
    EXPECT_EQ(reads, 0);
    click("b.mp3");

    m_list->setFileColumns(columnBit(int(FileColumn::Track)));
    // File columns come after the model's own columns, starting at FirstFileColumn.
    const int column = FolderModel::FirstFileColumn + int(FileColumn::Track);
    const auto trackOf = [&](const QString& name) {
        return item(name).siblingAtColumn(column).data().toString();
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return trackOf("a.mp3") == "A"; }, Patience));
    EXPECT_EQ(trackOf("b.mp3"), "B");
    EXPECT_EQ(trackOf("folder"), "");
    // Only the two files are read. The folder is never handed to the reader and shows an empty
    // value.
    EXPECT_EQ(reads, 2);
    EXPECT_FALSE(onGuiThread);
    auto* report = qobject_cast<QTreeView*>(view());
    ASSERT_NE(report, nullptr);
    EXPECT_FALSE(report->header()->isSectionHidden(column));
    // Only the chosen file column is shown; the one after it stays hidden.
    EXPECT_TRUE(report->header()->isSectionHidden(column + 1));
    EXPECT_EQ(m_list->selectedPaths(), QStringList{m_dir.filePath("b.mp3")});
}

// The rows show before the columns from inside the files are read. The values then fill in and a
// sort by such a column follows them; a file changed on disk is read again alone, and shows its
// old value until then.
TEST_F(ShellViewsTest, FileColumnsFillInAfterTheRowsAndFollowChangesOnDisk) {
    const auto write = [&](const char* name, const QByteArray& bytes) {
        QFile file(m_dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    };
    write("a.mp3", "aa");
    write("b.mp3", "bbb");
    write("c.mp3", "c");
    std::atomic<bool> open = false;
    std::atomic<int> reads = 0;
    // The Track column shows the file's size; the reader waits until the test opens it.
    m_list->setFileColumnReader([&](const QString& path, FileColumnSet) {
        QElapsedTimer waited;
        waited.start();
        // The reader sleeps in 1 ms steps until the test opens it, or until Patience runs out.
        while (!open && waited.elapsed() < Patience)
            QThread::msleep(1);
        ++reads;
        FileColumnValues values;
        const auto track = size_t(FileColumn::Track);
        // Each file's Track value is its size in bytes: a is 2, b is 3 and c is 1.
        values.number[track] = QFileInfo(path).size();
        values.text[track] = QString::number(values.number[track]);
        return values;
    });
    const int column = FolderModel::FirstFileColumn + int(FileColumn::Track);
    // The column is chosen before the listing, so the rows appear while every read is still
    // blocked.
    m_list->setFileColumns(columnBit(int(FileColumn::Track)));
    const auto cell = [&](const QString& name, int at) {
        return item(name).siblingAtColumn(at).data().toString();
    };
    const auto order = [&] {
        QStringList shown;
        for (int row = 0; row < view()->model()->rowCount(view()->rootIndex()); ++row)
            shown << view()->model()->index(row, 0, view()->rootIndex()).data().toString();
        return shown;
    };

    list(m_dir.path());
    EXPECT_EQ(order(), (QStringList{"a.mp3", "b.mp3", "c.mp3"}));
    // The rows are shown, but the values are still empty because no read has finished.
    EXPECT_EQ(cell("a.mp3", column), "");
    auto* report = qobject_cast<QTreeView*>(view());
    ASSERT_NE(report, nullptr);
    // The sort is set before any value arrives. Once the values come in, the rows follow it: b
    // (3), a (2), c (1).
    report->sortByColumn(column, Qt::DescendingOrder);
    open = true;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return order() == QStringList{"b.mp3", "a.mp3", "c.mp3"};
        },
        Patience))
        << order().join(' ').toStdString();
    EXPECT_EQ(cell("b.mp3", column), "3");
    // The sort began a new reading; what was under way when it came may have been read twice.
    const int readBefore = reads;

    // Reads are blocked again, so only the file's own columns can change before the next read.
    open = false;
    write("a.mp3", "aaaaa");
    const QString oldSize = cell("a.mp3", FolderModel::SizeColumn);
    ASSERT_TRUE(QTest::qWaitFor([&] { return cell("a.mp3", FolderModel::SizeColumn) != oldSize; },
                                Patience));
    // The Size column has already changed, while the Track cell still holds a's old value, 2,
    // until the reread.
    EXPECT_EQ(cell("a.mp3", column), "2");
    open = true;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // With a at 5 bytes, the descending order becomes a, b, c.
            return order() == QStringList{"a.mp3", "b.mp3", "c.mp3"};
        },
        Patience))
        << order().join(' ').toStdString();
    EXPECT_EQ(cell("a.mp3", column), "5");
    // Only the changed file was read again: exactly one more read.
    EXPECT_EQ(reads, readBefore + 1);
}
