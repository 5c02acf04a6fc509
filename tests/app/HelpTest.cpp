// The Help menu beside About: Quillon Help opens the installed user guide through the desktop's
// opener (replaced here), and Keyboard Shortcuts lists every key the window's commands have.
#include "app/Main.h"
#include "app/UserGuide.h"
#include "shell/ShellServices.h"
#include "support/FakeDialogs.h"
#include "support/TestFiles.h"
#include "tests/support/MainWindowDriver.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QMenu>
#include <QMenuBar>
#include <QSet>
#include <QShortcut>
#include <QTableWidget>
#include <QTest>
#include <QUrl>

using namespace quillon;

namespace {

// Shorthand for the many std::string-to-QString conversions below.
QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

// Writes a small page at `relative` under `root`, making its folders.
QString writeGuide(const TestDir& dir, const QString& relative) {
    // The path is the folder plus `relative`; a failed write is recorded as a failure, but the
    // path is still returned.
    const QString path = qs(dir.path()) + QLatin1Char('/') + relative;
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write("<html></html>") < 0)
        ADD_FAILURE() << "cannot write " << path.toStdString();
    return path;
}

// Each case makes a program folder under a fresh directory and writes the guide where the layout
// would put it, or nowhere.
TEST(UserGuideTest, FoundWhereEachLayoutPutsIt) {
    const struct {
        const char* name;
        const char* program; // the program's folder, under the test's folder
        const char* guide;   // where the guide is written, or nullptr
        bool found;
    } cases[] = {
        {"a package's /usr/bin", "usr/bin", "usr/share/doc/quillon/guide.html", true},
        {"an install's opt/quillon", "prefix/opt/quillon", "prefix/share/doc/quillon/guide.html",
         true},
        {"the build folder", "build", "build/doc/guide.html", true},
        {"no guide anywhere", "usr/bin", nullptr, false},
        {"a guide of another program", "usr/bin", "usr/share/doc/other/guide.html", false},
        {"a folder named like the guide", "usr/bin", "usr/share/doc/quillon/guide.html/x", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestDir dir;
        const QString program = qs(dir.path()) + QLatin1Char('/') + QLatin1String(c.program);
        QDir().mkpath(program);
        QString guide;
        if (c.guide)
            guide = writeGuide(dir, QLatin1String(c.guide));
        // Compared with the cleaned path, so userGuidePath must return the normalised path of the
        // file it found, or an empty string.
        EXPECT_EQ(userGuidePath(program), c.found ? QDir::cleanPath(guide) : QString());
    }
}

// Replaces the desktop's URL opener with one that records each URL and returns openerTakes, where
// false stands for no program opening it. The guide is looked up from a usr/bin under the test
// folder, and the destructor restores both settings so later tests see the defaults.
class HelpTest : public ::testing::Test {
protected:
    FakeDialogs dialogs;
    TestDir dir;
    QList<QUrl> opened;
    bool openerTakes = true;
    TfmMain window;
    MainWindowDriver ui{window};

    HelpTest() {
        shellServices().setUrlOpener([this](const QUrl& url) {
            opened.append(url);
            return openerTakes;
        });
        QDir().mkpath(qs(dir.path()) + "/usr/bin");
        setUserGuideProgramFolder(qs(dir.path()) + "/usr/bin");
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    ~HelpTest() override {
        setUserGuideProgramFolder(QString());
        shellServices().setUrlOpener({});
    }

    // The Keyboard Shortcuts window's rows, command to keys.
    QMap<QString, QString> shownKeys() {
        // Triggers the command each time, so each call reads the table as it is then; column 0 is
        // the command, column 1 its keys joined by ", ".
        ui.action("bbKeyboardShortcuts")->trigger();
        auto* table = ui.find<QTableWidget>("tvKeyboardShortcuts");
        EXPECT_TRUE(table->window()->isVisible());
        QMap<QString, QString> rows;
        for (int row = 0; row < table->rowCount(); ++row)
            rows.insert(table->item(row, 0)->text(), table->item(row, 1)->text());
        return rows;
    }
};

TEST_F(HelpTest, HelpMenuOffersTheGuideAndTheKeysBeforeAbout) {
    const QList<QAction*> items = ui.find<QMenu>("bbHelp")->actions();
    QStringList captions;
    for (const QAction* item : items)
        captions << (item->isSeparator() ? QStringLiteral("-") : item->text());
    EXPECT_EQ(captions, QStringList({"Quillon &Help", "&Keyboard Shortcuts", "-", "&About..."}));
    EXPECT_EQ(ui.action("bbHelpGuide")->shortcut(), QKeySequence(Qt::Key_F1));
}

TEST_F(HelpTest, F1OpensTheInstalledGuideInTheDesktopsViewer) {
    const QString guide = writeGuide(dir, "usr/share/doc/quillon/guide.html");
    QTest::keyClick(&window, Qt::Key_F1);
    EXPECT_EQ(opened, QList<QUrl>{QUrl::fromLocalFile(guide)});
    EXPECT_TRUE(dialogs.boxes.empty());
}

TEST_F(HelpTest, AMissingGuideOrViewerIsSaid) {
    ui.action("bbHelpGuide")->trigger();
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_EQ(dialogs.texts(DialogService::Kind::Error),
              QStringList{"The user guide is not installed."});

    dialogs.boxes.clear();
    const QString guide = writeGuide(dir, "usr/share/doc/quillon/guide.html");
    openerTakes = false;
    ui.action("bbHelpGuide")->trigger();
    EXPECT_EQ(opened, QList<QUrl>{QUrl::fromLocalFile(guide)});
    EXPECT_EQ(dialogs.texts(DialogService::Kind::Error),
              QStringList{"No program could show the user guide \"" + guide + "\""});
}

TEST_F(HelpTest, KeyboardShortcutsListsEveryKeyOfTheWindow) {
    const QMap<QString, QString> rows = shownKeys();
    const QStringList keysShown = rows.values();
    // Splits each row's keys at ", " so a key matches only as a whole, not as part of a longer
    // one.
    const auto shown = [&](const QString& key) {
        for (const QString& keys : keysShown) {
            if (keys.split(", ").contains(key))
                return true;
        }
        return false;
    };
    // Every key any command of the window has, and every shortcut of the window.
    QList<QAction*> actions = window.findChildren<QAction*>();
    // Adds the window's own actions to those found among its children; a shortcut found in both
    // lists is checked twice.
    actions += window.actions();
    int keys = 0;
    for (const QAction* action : actions) {
        for (const QKeySequence& key : action->shortcuts()) {
            SCOPED_TRACE(action->objectName().toStdString());
            // Keys are compared in native text, the form the table shows them in.
            EXPECT_TRUE(shown(key.toString(QKeySequence::NativeText)))
                << key.toString().toStdString();
            ++keys;
        }
    }
    // At least ten keys must be checked, so the loop cannot pass with nothing to check.
    EXPECT_GE(keys, 10);
    for (const QShortcut* shortcut : window.findChildren<QShortcut*>())
        EXPECT_TRUE(shown(shortcut->key().toString(QKeySequence::NativeText)))
            << shortcut->key().toString().toStdString();
    // Commands are named by their menus, without mnemonics and dots.
    EXPECT_EQ(rows.value("Help > Quillon Help"),
              QKeySequence(Qt::Key_F1).toString(QKeySequence::NativeText));
    EXPECT_EQ(rows.value("File > Close"),
              QKeySequence("Ctrl+Q").toString(QKeySequence::NativeText));
    EXPECT_EQ(rows.value("Save the tag pane with the focus"),
              QKeySequence("Ctrl+S").toString(QKeySequence::NativeText));
    EXPECT_EQ(rows.value("File list, folder tree: move to the trash"),
              QKeySequence(Qt::Key_Delete).toString(QKeySequence::NativeText));
    EXPECT_FALSE(rows.contains("Help > About")) << "About has no key";
}

TEST_F(HelpTest, KeysGivenLaterToCommandsShowNextTime) {
    // The first call builds the window once before the changes below.
    shownKeys();
    // A key given to a command after the window was built, and a command added to a menu.
    ui.action("bbAbout")->setShortcut(QKeySequence("Ctrl+Shift+F12"));
    auto* added = ui.find<QMenu>("bbTags")->addAction("Added &Command...");
    added->setShortcut(QKeySequence("Ctrl+Alt+F11"));
    const QMap<QString, QString> rows = shownKeys();
    EXPECT_EQ(rows.value("Help > About"),
              QKeySequence("Ctrl+Shift+F12").toString(QKeySequence::NativeText));
    // "Added &Command..." in the Tags menu is listed as Tags > Added Command.
    EXPECT_EQ(rows.value("Tags > Added Command"),
              QKeySequence("Ctrl+Alt+F11").toString(QKeySequence::NativeText));
    // Still one window.
    EXPECT_EQ(window.findChildren<QDialog*>("fmKeyboardShortcuts").size(), 1);
}

} // namespace
