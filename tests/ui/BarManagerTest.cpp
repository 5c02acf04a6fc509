// The bar manager through a window built like the main one: items found by name, hints, items
// never shown, the Confirmations menu that stays open, quick customising, and the layout
// written as sections and applied to a fresh window.
#include "ui/BarManager.h"
#include "ui/BarCombo.h"
#include "ui/BarLayoutSections.h"

#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QSignalSpy>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace quillon;

// Readable failures for the sections.
void PrintTo(const IniSection& section, std::ostream* out) {
    *out << "[" << section.name.toStdString() << "]";
    // Each key follows the bracketed name in its stored order as " key=value", so a failed
    // comparison of two section lists prints every differing key and its value.
    for (const auto& pair : section.keys)
        *out << " " << pair.first.toStdString() << "=" << pair.second.toStdString();
}

namespace {

// Every section name the helpers below look up is this prefix plus a short name, so "Bar2" matches
// the section named "fmMain.BarManager.Bar2"; the same prefix goes to layoutSections and
// applyLayoutSections.
const QString Prefix = QStringLiteral("fmMain.BarManager.");

// One row of the command table, copied field by field into a BarManager::Command by BarWindow's
// constructor; the first test checks caption, tag, checked state and category against these same
// rows.
struct CommandDecl {
    const char* name;
    const char* caption;
    const char* hint;
    const char* category;
    const char* shortcut;
    bool checkable;
    bool checked;
    int tag;
    // Only bbReport and bbOpenDataFile set this; ItemsNeverShownAppearNowhere expects them hidden
    // in every container yet still listed in their category.
    bool neverShown;
};

// Every command item of the window: captions, hints, categories and tags.
constexpr CommandDecl Commands[] = {
    {"bbUpFolder", "Up Folder", "Up Folder", "File", "", false, false, 0, false},
    {"bbNewFolder", "New Folder", "New Folder", "File", "", false, false, 0, false},
    {"bbDelete", "&Delete", "Delete", "File", "", false, false, 0, false},
    {"bbProperties", "Properties", "Properties", "File", "", false, false, 0, false},
    {"bbReport", "&Report", "Report", "File", "", false, false, 0, true},
    {"bbClose", "Close", "Close", "File", "", false, false, 0, false},
    {"bbOpenDataFile", "&Open...", "Open", "File", "", false, false, 0, true},
    {"bbIcon", "Icon View", "Icon View", "View", "", false, false, 0, false},
    {"bbSmallIconView", "Small Icon View", "Small Icon View", "View", "", false, false, 1, false},
    {"bbListView", "List View", "List View", "View", "", false, false, 2, false},
    {"bbReportView", "Report View", "Report View", "View", "", false, false, 3, false},
    {"bbRefresh", "Refresh", "Refresh", "View", "", false, false, 0, false},
    {"bbCut", "C&ut", "Cut", "Edit", "", false, false, 0, false},
    {"bbCopy", "&Copy", "Copy", "Edit", "", false, false, 0, false},
    {"bbPaste", "&Paste", "Paste", "Edit", "", false, false, 0, false},
    {"bbSelectAll", "Select &All", "Select All", "Edit", "Ctrl+A", false, false, 0, false},
    {"bbInvertSelection", "Invert Selection", "Invert Selection", "Edit", "", false, false, 0,
     false},
    {"bbAbout", "&About...", "About", "Help", "", false, false, 0, false},
    {"bbConfSaveTag", "Save Tag", "Save Tag", "Confirmations", "", true, true, 0, false},
    {"bbConfRemoveTag", "Remove Tag", "Remove Tag", "Confirmations", "", true, true, 0, false},
    {"bbConfUndoTag", "Undo Tag", "Undo Tag", "Confirmations", "", true, true, 0, false},
    {"bbConfClearTag", "Clear Tag", "Clear Tag", "Confirmations", "", true, true, 0, false},
    {"bbConfRenameFile", "Rename File", "Rename File", "Confirmations", "", true, true, 0, false},
    {"bbConfFillTagFromFile", "Fill Tag From File", "Fill Tag From File", "Confirmations", "", true,
     true, 0, false},
    {"bbConfQuit", "Quit", "Quit", "Confirmations", "", true, false, 0, false},
};

// A container's links; a leading '|' begins a group.
struct LinksDecl {
    // Resolved by BarWindow::container_: "Main Menu" is the window's menu bar, any other name is a
    // tool bar or a submenu.
    const char* container;
    // Links are added in this order, and that order is the link index used by link(), linkAction()
    // and the ItemLink numbers in the written sections.
    std::initializer_list<const char*> links;
};

// bcFileMask is linked twice, in the View menu and on tbFile, which is why the combo later reports
// two combo boxes; bbConfirmations is linked inside bbEdit, so it opens as a nested menu.
const LinksDecl Links[] = {
    {"Main Menu", {"bbFile", "bbEdit", "bbView", "bbHelp"}},
    {"bbFile", {"bbUpFolder", "|bbNewFolder", "bbDelete", "bbProperties", "|bbReport", "|bbClose"}},
    {"bbEdit",
     {"bbCut", "bbCopy", "bbPaste", "|bbSelectAll", "bbInvertSelection", "|bbConfirmations"}},
    {"bbConfirmations",
     {"bbConfSaveTag", "bbConfRemoveTag", "bbConfUndoTag", "bbConfClearTag", "|bbConfRenameFile",
      "bbConfFillTagFromFile", "|bbConfQuit"}},
    {"bbView",
     {"bbIcon", "bbSmallIconView", "bbListView", "bbReportView", "|bcFileMask", "bbRefresh"}},
    {"bbHelp", {"bbAbout"}},
    {"tbFile", {"bbUpFolder", "bbProperties", "|bbNewFolder", "|bcFileMask", "|bbRefresh"}},
    {"tbEdit", {"bbSelectAll", "bbInvertSelection", "|bbCut", "bbCopy", "bbPaste", "bbDelete"}},
    {"tbView", {"bbIcon", "bbSmallIconView", "bbListView", "bbReportView"}},
};

// Gives each command a distinct solid 16x16 colour: the hue steps by 37 degrees and wraps at 360,
// so index 10 gives hue 370 % 360 = 10.
QIcon glyph(int index) {
    QPixmap pixmap(16, 16);
    pixmap.fill(QColor::fromHsv((index * 37) % 360, 200, 200));
    return QIcon(pixmap);
}

// The main window's bars, built the way the window builds them.
struct BarWindow {
    // Declared before bars, so the window exists when the BarManager is constructed with it as its
    // argument.
    QMainWindow window;
    BarManager* bars;

    // The order matters for lookups by name: categories come before the commands that name them,
    // the tool bars and submenus before the links that container_ finds by name.
    BarWindow() : bars(new BarManager(&window)) {
        bars->setObjectName(QStringLiteral("BarManager"));
        // categories() is expected to return exactly this order, and Default is left with no
        // items.
        for (const char* category :
             {"Default", "Menus", "File", "View", "Edit", "Help", "Confirmations"})
            bars->addCategory(QString::fromLatin1(category));
        // Counts commands so each one gets its own glyph colour.
        int index = 0;
        for (const CommandDecl& decl : Commands) {
            BarManager::Command command;
            command.name = QString::fromLatin1(decl.name);
            command.caption = QString::fromLatin1(decl.caption);
            command.hint = QString::fromLatin1(decl.hint);
            command.category = QString::fromLatin1(decl.category);
            // An empty shortcut string gives an empty QKeySequence; only bbSelectAll gets Ctrl+A,
            // which the hint test relies on.
            command.shortcut = QKeySequence(QString::fromLatin1(decl.shortcut));
            command.checkable = decl.checkable;
            command.checked = decl.checked;
            command.tag = decl.tag;
            command.neverShown = decl.neverShown;
            command.icon = glyph(index++);
            bars->addCommand(command);
        }
        // Each pair is the submenu's item name and caption; all five go into the Menus category in
        // this order, as itemNames("Menus") is expected to return.
        const char* submenus[][2] = {{"bbFile", "&File"},
                                     {"bbEdit", "&Edit"},
                                     {"bbView", "&View"},
                                     {"bbHelp", "&Help"},
                                     {"bbConfirmations", "Confirmations"}};
        for (const auto& submenu : submenus)
            bars->addSubmenu(QString::fromLatin1(submenu[0]), QString::fromLatin1(submenu[1]),
                             QStringLiteral("Menus"));
        // The arguments are name, caption, hint, category and width; because it is added after the
        // View commands, itemNames("View") lists bcFileMask last, and each combo box is expected
        // to be 80 wide.
        BarCombo* mask = bars->addCombo(QStringLiteral("bcFileMask"), QStringLiteral("File Mask"),
                                        QStringLiteral("File Mask"), QStringLiteral("View"), 80);
        mask->setItems({QStringLiteral("*.mp?"), QStringLiteral("*.*")});
        // Both copies of the combo are expected to start with this text.
        mask->setEditText(QStringLiteral("*.mp?"));

        bars->addMainMenu(QStringLiteral("Main Menu"));
        // The last two arguments are the row and the left edge; the placement test expects row 1
        // and left edges 0, 203 and 360.
        bars->addToolBar(QStringLiteral("tbFile"), QStringLiteral("File"), 1, 0);
        bars->addToolBar(QStringLiteral("tbEdit"), QStringLiteral("Edit"), 1, 203);
        bars->addToolBar(QStringLiteral("tbView"), QStringLiteral("View"), 1, 360);
        for (const LinksDecl& decl : Links) {
            QWidget* container = container_(QString::fromLatin1(decl.container));
            for (const char* link : decl.links) {
                const QString name = QString::fromLatin1(link);
                // A leading '|' marks a group start and is stripped: "|bbNewFolder" becomes item
                // "bbNewFolder" with beginGroup true.
                const bool group = name.startsWith(QLatin1Char('|'));
                bars->addLink(container, group ? name.mid(1) : name, group);
            }
        }
        // Only tbEdit gets the quick customise button; OnlyTheEditBarOffersQuickCustomising checks
        // that the other two bars have none.
        bars->setQuickCustomizing(toolBar("tbEdit"), true);
        // The placement test expects the menu bar to span this full 800-pixel width.
        window.resize(800, 600);
    }

    // Tried in order: the special main-menu name, then tool bars, then submenus, so a tool bar and
    // a submenu with the same name would resolve to the tool bar.
    QWidget* container_(const QString& name) const {
        if (name == QLatin1String("Main Menu"))
            return window.menuBar();
        if (QToolBar* bar = bars->toolBar(name))
            return bar;
        return bars->submenu(name);
    }
    QToolBar* toolBar(const char* name) const { return bars->toolBar(QString::fromLatin1(name)); }
    QAction* action(const char* name) const { return bars->action(QString::fromLatin1(name)); }
    QMenu* menu(const char* name) const { return bars->submenu(QString::fromLatin1(name)); }
    // The action a bar shows for an item.
    QAction* linkOf(QWidget* container, const char* itemName) const {
        // Returns the per-link action a bar shows, not the item's own action, for the first link
        // whose item name matches; nullptr when the container has no link to the item, which the
        // stored-layout test uses to show that Refresh left tbFile.
        for (int i = 0; i < bars->linkCount(container); ++i) {
            if (bars->link(container, i).itemName == QLatin1String(itemName))
                return bars->linkAction(container, i);
        }
        return nullptr;
    }
    // Same search as linkOf but yields the link index, or -1 when the item is not linked there.
    int linkIndex(QWidget* container, const char* itemName) const {
        for (int i = 0; i < bars->linkCount(container); ++i) {
            if (bars->link(container, i).itemName == QLatin1String(itemName))
                return i;
        }
        return -1;
    }

    void show() {
        window.show();
        // A failing ASSERT in this void helper ends only show(), not the calling test; the test
        // then goes on with an unexposed window.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        // Lets pending layout events run so bar geometry is settled before tests read positions.
        QCoreApplication::processEvents();
    }
};

// Returns a pointer into the list, valid only while the list is unchanged; the first section whose
// full name matches wins, and nullptr means no such section.
const IniSection* sectionNamed(const QList<IniSection>& sections, const QString& name) {
    for (const IniSection& section : sections) {
        if (section.name == Prefix + name)
            return &section;
    }
    return nullptr;
}

// Only changes keys that already exist, in every section with that name; a missing key is not
// added.
void setKey(QList<IniSection>& sections, const QString& name, const QString& key,
            const QString& value) {
    for (IniSection& section : sections) {
        if (section.name != Prefix + name)
            continue;
        for (auto& pair : section.keys) {
            if (pair.first == key)
                pair.second = value;
        }
    }
}

// Drops every pair with the key from each section with that name.
void removeKey(QList<IniSection>& sections, const QString& name, const QString& key) {
    for (IniSection& section : sections) {
        if (section.name == Prefix + name)
            section.keys.removeIf([&](const auto& pair) { return pair.first == key; });
    }
}

// The sections of an INI file in file order, each with its keys in file order.
QList<IniSection> sectionsOf(const QString& path) {
    // A file that cannot be opened yields an empty list, which then fails the size check of 54 in
    // the stored-layout test.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    QList<IniSection> sections;
    // A line is a section header only if it starts with '[' and ends with ']'; otherwise it is a
    // key only if '=' appears after its first character and some section has begun, so lines
    // before the first header and lines like "=x" are dropped. The value is everything after the
    // first '=': "Caption=a=b" gives key "Caption", value "a=b".
    for (const QString& line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']')))
            sections.append({line.mid(1, line.size() - 2), {}});
        else if (const qsizetype equals = line.indexOf(QLatin1Char('='));
                 equals > 0 && !sections.isEmpty())
            sections.last().add(line.left(equals), line.mid(equals + 1));
    }
    return sections;
}

bool popUp(QMenu* menu) {
    // The menu opens at a fixed screen point; callers need only that it is visible and has action
    // geometry.
    menu->popup(QPoint(100, 100));
    // Waits up to five seconds and returns false on timeout, so callers wrap it in ASSERT_TRUE.
    return QTest::qWaitFor([menu] { return menu->isVisible(); }, 5000);
}

TEST(BarManagerTest, ItemsAreFoundByNameInTheirCategories) {
    BarWindow w;
    for (const CommandDecl& decl : Commands) {
        SCOPED_TRACE(decl.name);
        // Finding the action by object name under the window requires each command's action to
        // carry its name and live below the window.
        auto* action = w.window.findChild<QAction*>(QString::fromLatin1(decl.name));
        ASSERT_NE(action, nullptr);
        EXPECT_EQ(action->text(), QString::fromLatin1(decl.caption));
        // The tag is read back from the action's data: the four View items carry 0 to 3, every
        // other command 0.
        EXPECT_EQ(action->data().toInt(), decl.tag);
        // Every Confirmations item starts checked except bbConfQuit.
        EXPECT_EQ(action->isChecked(), decl.checked);
        EXPECT_TRUE(w.bars->itemNames(QString::fromLatin1(decl.category))
                        .contains(QString::fromLatin1(decl.name)));
    }
    EXPECT_EQ(w.bars->categories(),
              QStringList({"Default", "Menus", "File", "View", "Edit", "Help", "Confirmations"}));
    EXPECT_EQ(w.bars->itemNames(QStringLiteral("Menus")),
              QStringList({"bbFile", "bbEdit", "bbView", "bbHelp", "bbConfirmations"}));
    EXPECT_EQ(w.bars->itemNames(QStringLiteral("View")),
              QStringList({"bbIcon", "bbSmallIconView", "bbListView", "bbReportView", "bbRefresh",
                           "bcFileMask"}));
    EXPECT_TRUE(w.bars->itemNames(QStringLiteral("Default")).isEmpty());
    for (const char* name : {"bbFile", "bbEdit", "bbView", "bbHelp", "bbConfirmations"}) {
        SCOPED_TRACE(name);
        EXPECT_NE(w.window.findChild<QMenu*>(QString::fromLatin1(name)), nullptr);
    }
    // The combo is itself the action registered under bcFileMask, so a search by name finds the
    // same object combo() returns.
    EXPECT_EQ(w.window.findChild<QAction*>(QStringLiteral("bcFileMask")),
              w.bars->combo(QStringLiteral("bcFileMask")));
}

TEST(BarManagerTest, BarsSitOnTheSecondRowAtTheirLeftEdges) {
    BarWindow w;
    w.show();
    QMenuBar* menuBar = w.window.menuBar();
    EXPECT_EQ(menuBar->geometry(), QRect(0, 0, 800, menuBar->height()));
    const struct {
        const char* bar;
        const char* caption;
        int left;
    } cases[] = {{"tbFile", "File", 0}, {"tbEdit", "Edit", 203}, {"tbView", "View", 360}};
    // Each bar starts at its left edge unless the bar before it needs more room: a bar is
    // never squeezed so far that items drop into its overflow menu.
    int previousEnd = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bar);
        QToolBar* bar = w.toolBar(c.bar);
        // A bar starts at its declared left edge or at the end of the bar before it, whichever is
        // larger: if tbFile's size hint were 230 wide, tbEdit would be expected at 230 rather than
        // 203.
        const int left = std::max(c.left, previousEnd);
        previousEnd = left + bar->sizeHint().width();
        // Every link must have a visible widget; an item pushed into the overflow menu would fail
        // here.
        for (int i = 0; i < w.bars->linkCount(bar); ++i) {
            QWidget* shown = bar->widgetForAction(w.bars->linkAction(bar, i));
            ASSERT_NE(shown, nullptr);
            EXPECT_TRUE(shown->isVisible()) << i;
        }
        EXPECT_TRUE(bar->isVisible());
        EXPECT_EQ(bar->windowTitle(), QString::fromLatin1(c.caption));
        EXPECT_EQ(bar->accessibleName(), QString::fromLatin1(c.caption));
        EXPECT_EQ(w.window.toolBarArea(bar), Qt::TopToolBarArea);
        // The second row lies directly under the menu bar.
        EXPECT_EQ(bar->y(), menuBar->height());
        EXPECT_EQ(bar->x(), left);
        const BarManager::Placement placement = w.bars->placement(bar);
        EXPECT_EQ(placement.row, 1);
        EXPECT_EQ(placement.left, left);
    }
    EXPECT_EQ(menuBar->accessibleName(), QStringLiteral("Main Menu"));
    EXPECT_EQ(w.menu("bbFile")->accessibleName(), QStringLiteral("File"));
}

TEST(BarManagerTest, HintsShowTheShortcutAndButtonsTheirNames) {
    BarWindow w;
    w.show();
    QToolBar* edit = w.toolBar("tbEdit");
    const struct {
        const char* item;
        const char* hint;
        const char* accessibleName;
    } cases[] = {{"bbSelectAll", "Select All (Ctrl+A)", "Select All"},
                 {"bbCut", "Cut", "Cut"},
                 {"bbDelete", "Delete", "Delete"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item);
        // With a shortcut the hint gets it in parentheses, "Select All (Ctrl+A)"; items without
        // one show the bare hint.
        EXPECT_EQ(w.action(c.item)->toolTip(), QString::fromLatin1(c.hint));
        QAction* onBar = w.linkOf(edit, c.item);
        ASSERT_NE(onBar, nullptr);
        EXPECT_EQ(onBar->toolTip(), QString::fromLatin1(c.hint));
        QWidget* button = edit->widgetForAction(onBar);
        ASSERT_NE(button, nullptr);
        // The button's accessible name is the hint without the shortcut.
        EXPECT_EQ(button->accessibleName(), QString::fromLatin1(c.accessibleName));
    }
    // Turning the shortcut off must also update the tool tips of links that already exist.
    w.bars->setShowShortcutInHint(false);
    EXPECT_EQ(w.linkOf(edit, "bbSelectAll")->toolTip(), QStringLiteral("Select All"));
    // The shortcut still works from the window.
    w.window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w.window));
    int selected = 0;
    QObject::connect(w.action("bbSelectAll"), &QAction::triggered, [&] { ++selected; });
    QTest::keyClick(&w.window, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(selected, 1);
}

TEST(BarManagerTest, ItemsNeverShownAppearNowhere) {
    BarWindow w;
    w.show();
    // The tool bars plus the five submenus cover every container the window has.
    QList<QWidget*> containers = w.bars->bars();
    for (const char* menu : {"bbFile", "bbEdit", "bbView", "bbHelp", "bbConfirmations"})
        containers.append(w.menu(menu));
    // The File menu is opened so that actionGeometry returns real rectangles for its entries.
    ASSERT_TRUE(popUp(w.menu("bbFile")));
    for (QWidget* container : containers) {
        SCOPED_TRACE(container->objectName().toStdString());
        for (QAction* action : container->actions()) {
            // Matching by caption catches both the item's own action and any per-link action a bar
            // shows for it.
            const bool neverShown = action->text() == QLatin1String("&Report") ||
                                    action->text() == QLatin1String("&Open...");
            EXPECT_FALSE(neverShown && action->isVisible()) << action->text().toStdString();
        }
    }
    // An open File menu has no room for it, and one separator between Properties and Close.
    QMenu* file = w.menu("bbFile");
    // A hidden entry gets an empty rectangle in the open menu, while Close, after it, still has
    // one.
    EXPECT_TRUE(file->actionGeometry(w.action("bbReport")).isEmpty());
    EXPECT_FALSE(file->actionGeometry(w.action("bbClose")).isEmpty());
    file->hide();
    // Never shown items still belong to their category.
    for (const char* name : {"bbReport", "bbOpenDataFile"})
        EXPECT_TRUE(w.bars->itemNames(QStringLiteral("File")).contains(QString::fromLatin1(name)));
}

TEST(BarManagerTest, ConfirmationsMenuStaysOpenWhileItemsAreToggled) {
    BarWindow w;
    w.show();
    QMenu* confirmations = w.menu("bbConfirmations");
    ASSERT_TRUE(popUp(confirmations));
    const struct {
        const char* item;
        bool byKeyboard;
        bool checkedAfter;
    } cases[] = {{"bbConfSaveTag", false, false},
                 {"bbConfQuit", false, true},
                 {"bbConfRemoveTag", true, false},
                 {"bbConfQuit", true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.item) + (c.byKeyboard ? " by keyboard" : " by mouse"));
        QAction* action = w.action(c.item);
        if (c.byKeyboard) {
            // Highlighting the entry first makes the Return key trigger it.
            confirmations->setActiveAction(action);
            QTest::keyClick(confirmations, Qt::Key_Return);
        } else {
            QTest::mouseClick(confirmations, Qt::LeftButton, {},
                              confirmations->actionGeometry(action).center());
        }
        EXPECT_EQ(action->isChecked(), c.checkedAfter);
        // Events run before the visibility check, so a menu closing later would still be caught.
        QCoreApplication::processEvents();
        EXPECT_TRUE(confirmations->isVisible());
    }
    // Other items close their menu as usual.
    QMenu* file = w.menu("bbFile");
    // The Confirmations menu is hidden first so only the File menu is open.
    confirmations->hide();
    ASSERT_TRUE(popUp(file));
    int closed = 0;
    QObject::connect(w.action("bbClose"), &QAction::triggered, [&] { ++closed; });
    QTest::mouseClick(file, Qt::LeftButton, {}, file->actionGeometry(w.action("bbClose")).center());
    EXPECT_EQ(closed, 1);
    // The File menu may close after the click returns, so its closing is awaited.
    EXPECT_TRUE(QTest::qWaitFor([file] { return !file->isVisible(); }, 5000));
}

TEST(BarManagerTest, OnlyTheEditBarOffersQuickCustomising) {
    BarWindow w;
    w.show();
    for (const char* name : {"tbFile", "tbEdit", "tbView"}) {
        SCOPED_TRACE(name);
        QToolBar* bar = w.toolBar(name);
        const bool offered = QLatin1String(name) == QLatin1String("tbEdit");
        EXPECT_EQ(w.bars->quickCustomizing(bar), offered);
        QToolButton* button = w.bars->quickCustomizeButton(bar);
        EXPECT_EQ(button != nullptr, offered);
        // The button's object name is the bar name plus "Customize", e.g. "tbEditCustomize".
        EXPECT_EQ(bar->findChild<QToolButton*>(QString::fromLatin1(name) + "Customize") != nullptr,
                  offered);
    }

    QToolBar* edit = w.toolBar("tbEdit");
    QToolButton* button = w.bars->quickCustomizeButton(edit);
    ASSERT_TRUE(button->isVisible());
    // It sits at the bar's end.
    for (QAction* action : edit->actions()) {
        // Every other widget on the bar must lie left of the button.
        if (QWidget* widget = edit->widgetForAction(action); widget && widget != button) {
            EXPECT_LT(widget->x(), button->x());
        }
    }
    QMenu* menu = button->menu();
    ASSERT_TRUE(popUp(menu));
    QStringList entries;
    // The menu holds one entry per link in bar order, with the items' captions including '&', and
    // each starts checked because every link is visible.
    for (QAction* entry : menu->actions()) {
        entries.append(entry->text());
        EXPECT_TRUE(entry->isChecked());
    }
    EXPECT_EQ(entries, QStringList({"Select &All", "Invert Selection", "C&ut", "&Copy", "&Paste",
                                    "&Delete"}));
    // Index 3 is "&Copy" in the order checked above.
    QAction* copyEntry = menu->actions().at(3);
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(copyEntry).center());
    // Like the Confirmations menu, this menu stays open after a toggle.
    EXPECT_TRUE(menu->isVisible());
    QAction* copyOnBar = w.linkOf(edit, "bbCopy");
    EXPECT_FALSE(copyOnBar->isVisible());
    QWidget* copyButton = edit->widgetForAction(copyOnBar);
    // The link action hides at once, but the button may hide only after the bar relays out, so
    // that is awaited.
    EXPECT_TRUE(QTest::qWaitFor([copyButton] { return !copyButton->isVisible(); }, 5000));
    EXPECT_FALSE(w.bars->link(edit, w.linkIndex(edit, "bbCopy")).visible);
    // Only this bar's link is hidden: the Edit menu still has the item.
    EXPECT_TRUE(w.action("bbCopy")->isVisible());
    EXPECT_TRUE(w.menu("bbEdit")->actions().contains(w.action("bbCopy")));
    // A second click on the same entry shows the link again.
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(copyEntry).center());
    EXPECT_TRUE(copyOnBar->isVisible());
    menu->hide();
}

TEST(BarManagerTest, LinksOnBarsFollowTheirItemsAndEmptyBarsHide) {
    BarWindow w;
    w.show();
    QToolBar* view = w.toolBar("tbView");
    // A click on the bar runs the item.
    int icons = 0;
    QObject::connect(w.action("bbIcon"), &QAction::triggered, [&] { ++icons; });
    // Clicking the link's button on the bar triggers the item's own action exactly once.
    QTest::mouseClick(view->widgetForAction(w.linkOf(view, "bbIcon")), Qt::LeftButton);
    EXPECT_EQ(icons, 1);
    // Disabling the item also disables its link.
    w.action("bbListView")->setEnabled(false);
    EXPECT_FALSE(w.linkOf(view, "bbListView")->isEnabled());

    // Once every link is hidden the bar itself is hidden; isHidden is checked because it reports
    // an explicit hide.
    for (int i = 0; i < w.bars->linkCount(view); ++i)
        w.bars->setLinkVisible(view, i, false);
    EXPECT_TRUE(view->isHidden());
    // Link 2 is bbListView; showing one link is enough to bring the bar back.
    w.bars->setLinkVisible(view, 2, true);
    EXPECT_TRUE(QTest::qWaitFor([view] { return view->isVisible(); }, 5000));

    // The combo shows one text wherever it is; typing in one reaches the others.
    BarCombo* mask = w.bars->combo(QStringLiteral("bcFileMask"));
    QSignalSpy changes(mask, &BarCombo::editTextChanged);
    // Opening the View menu alongside the tool bar gives the two combo boxes checked below.
    ASSERT_TRUE(popUp(w.menu("bbView")));
    const QList<QComboBox*> combos = mask->comboBoxes();
    ASSERT_EQ(combos.size(), 2);
    for (QComboBox* combo : combos) {
        EXPECT_EQ(combo->width(), 80);
        EXPECT_TRUE(combo->isEditable());
        EXPECT_EQ(combo->currentText(), QStringLiteral("*.mp?"));
        EXPECT_EQ(combo->accessibleName(), QStringLiteral("File Mask"));
    }
    // The selection is replaced by the first typed character, so five keystrokes give "*.mp3" and
    // five editTextChanged signals.
    combos.at(0)->lineEdit()->selectAll();
    QTest::keyClicks(combos.at(0)->lineEdit(), QStringLiteral("*.mp3"));
    EXPECT_EQ(combos.at(1)->currentText(), QStringLiteral("*.mp3"));
    EXPECT_EQ(mask->editText(), QStringLiteral("*.mp3"));
    EXPECT_EQ(changes.size(), 5);
    w.menu("bbView")->hide();
}

// A settings file as an earlier run left it restores that layout, and is written back as it was:
// every key is read, and written under its name in its place.
TEST(BarManagerTest, AStoredSettingsFileRestoresItsLayout) {
    // The fixtures path comes from QUILLON_UI_FIXTURES joined to the file name by string literal
    // concatenation.
    const QList<IniSection> stored = sectionsOf(QUILLON_UI_FIXTURES "/bar-layout.ini");
    ASSERT_EQ(stored.size(), 54);
    BarWindow w;
    // The layout is applied before the window is shown.
    ASSERT_TRUE(applyLayoutSections(*w.bars, stored, Prefix));
    w.show();
    QToolBar* file = w.toolBar("tbFile");
    QToolBar* edit = w.toolBar("tbEdit");
    QToolBar* view = w.toolBar("tbView");
    EXPECT_EQ(w.window.toolBarArea(edit), Qt::TopToolBarArea);
    EXPECT_EQ(edit->x(), 0);
    // The Edit bar sits at the start of its own row below the File bar.
    EXPECT_EQ(edit->y(), file->y() + file->height());
    EXPECT_EQ(w.window.toolBarArea(view), Qt::RightToolBarArea);
    EXPECT_TRUE(view->isVisible());
    // The stored file renames the Cut link to "Snip" on this bar only.
    EXPECT_EQ(w.linkOf(edit, "bbCut")->text(), QStringLiteral("Snip"));
    EXPECT_FALSE(w.linkOf(edit, "bbCopy")->isVisible());
    EXPECT_TRUE(w.linkOf(edit, "bbPaste")->isVisible());
    // tbFile has 4 links here instead of the 5 it is built with, and Refresh is not among them.
    EXPECT_EQ(w.bars->linkCount(file), 4);
    EXPECT_EQ(w.linkOf(file, "bbRefresh"), nullptr);
    // The stored file turns the shortcut off in hints.
    EXPECT_EQ(w.action("bbSelectAll")->toolTip(), QStringLiteral("Select All"));
    EXPECT_EQ(w.bars->menuAnimations(), 2);
    // Stored again, the layout is the same, with the record of the items this version knows.
    QList<IniSection> again = layoutSections(*w.bars, Prefix);
    ASSERT_FALSE(again.isEmpty());
    EXPECT_EQ(again.takeLast().name, Prefix + QStringLiteral("KnownItems"));
    EXPECT_EQ(again, stored);
}

TEST(BarManagerTest, LayoutSurvivesSavingAndApplyingToAFreshWindow) {
    QList<IniSection> sections;
    const QRect floatRect(300, 200, 260, 40);
    {
        BarWindow w;
        w.show();
        QToolBar* file = w.toolBar("tbFile");
        QToolBar* edit = w.toolBar("tbEdit");
        QToolBar* view = w.toolBar("tbView");
        // The Edit bar moves along its row; the View bar goes to the bottom, then floats.
        BarManager::Placement placement = w.bars->placement(edit);
        placement.left = 260;
        w.bars->setPlacement(edit, placement);
        // Adding a bar that already exists moves it to the bottom area, where it starts row 0.
        w.window.addToolBar(Qt::BottomToolBarArea, view);
        placement = w.bars->placement(view);
        EXPECT_EQ(placement.area, Qt::BottomToolBarArea);
        EXPECT_EQ(placement.row, 0);
        // The View bar floats at floatRect, and floating is awaited.
        placement.floating = true;
        placement.floatRect = floatRect;
        w.bars->setPlacement(view, placement);
        EXPECT_TRUE(QTest::qWaitFor([view] { return view->isFloating(); }, 5000));
        // Cut hidden through quick customising, then the whole Edit bar through its toggle.
        QMenu* menu = w.bars->quickCustomizeButton(edit)->menu();
        ASSERT_TRUE(popUp(menu));
        // Entry 2 is C&ut: Select All, Invert Selection, then Cut.
        QTest::mouseClick(menu, Qt::LeftButton, {},
                          menu->actionGeometry(menu->actions().at(2)).center());
        menu->hide();
        // The toggle action hides the whole Edit bar.
        edit->toggleViewAction()->trigger();
        EXPECT_TRUE(edit->isHidden());
        // One group less on the File bar.
        w.bars->setLinkBeginGroup(file, 2, false);
        sections = layoutSections(*w.bars, Prefix);
    }
    const struct {
        const char* section;
        const char* key;
        const char* value;
    } expected[] = {
        {"Bar2", "DockedLeft", "260"},
        {"Bar2", "Row", "1"},
        {"Bar2", "Visible", "0"},
        {"Bar2.ItemLink2", "Visible", "0"},
        {"Bar3", "DockingStyle", "0"},
        {"Bar3", "DockedDockingStyle", "4"},
        {"Bar3", "Row", "0"},
        {"Bar3", "FloatLeft", "300"},
        {"Bar3", "FloatClientWidth", "260"},
        {"Bar3", "FloatClientHeight", "40"},
        {"Bar1.ItemLink2", "BeginGroup", "0"},
        {"Bar1.ItemLink3", "BeginGroup", "1"},
    };
    for (const auto& c : expected) {
        SCOPED_TRACE(std::string(c.section) + "/" + c.key);
        const IniSection* section = sectionNamed(sections, QString::fromLatin1(c.section));
        ASSERT_NE(section, nullptr);
        ASSERT_NE(section->value(QString::fromLatin1(c.key)), nullptr);
        EXPECT_EQ(*section->value(QString::fromLatin1(c.key)), QString::fromLatin1(c.value));
    }

    BarWindow fresh;
    ASSERT_TRUE(applyLayoutSections(*fresh.bars, sections, Prefix));
    fresh.show();
    // A fresh window with the sections applied writes exactly the same sections back.
    EXPECT_EQ(layoutSections(*fresh.bars, Prefix), sections);
    QToolBar* file = fresh.toolBar("tbFile");
    QToolBar* edit = fresh.toolBar("tbEdit");
    QToolBar* view = fresh.toolBar("tbView");
    EXPECT_TRUE(edit->isHidden());
    EXPECT_FALSE(fresh.linkOf(edit, "bbCut")->isVisible());
    EXPECT_TRUE(fresh.linkOf(edit, "bbCopy")->isVisible());
    EXPECT_TRUE(view->isFloating());
    EXPECT_EQ(view->geometry(), floatRect);
    EXPECT_TRUE(file->isVisible());
    EXPECT_EQ(fresh.window.toolBarArea(file), Qt::TopToolBarArea);
    // A floating bar still reports the bottom area it was docked in before floating.
    EXPECT_EQ(fresh.bars->placement(view).area, Qt::BottomToolBarArea);
    // Separators on the File bar: before the combo and before Refresh only.
    int separators = 0;
    for (QAction* action : file->actions())
        separators += action->isSeparator() && action->isVisible();
    EXPECT_EQ(separators, 2);
    // Shown again, the Edit bar returns to its place on the row.
    edit->show();
    // The Edit bar may be positioned after it becomes visible, so both conditions are awaited.
    EXPECT_TRUE(QTest::qWaitFor([&] { return edit->isVisible() && edit->x() == 260; }, 5000))
        << edit->x();
}

TEST(BarManagerTest, IncompleteSectionsKeepTheBuiltInLayout) {
    QList<IniSection> moved;
    {
        BarWindow w;
        // View moves to the bottom and Edit is hidden, so the written sections differ from the
        // built-in ones.
        w.window.addToolBar(Qt::BottomToolBarArea, w.toolBar("tbView"));
        w.toolBar("tbEdit")->hide();
        moved = layoutSections(*w.bars, Prefix);
    }
    // The temporary window lives until the end of this statement, so its bars stay valid during
    // layoutSections.
    const QList<IniSection> builtIn = layoutSections(*BarWindow().bars, Prefix);
    // Without a difference, the refusal checks below could not tell an applied layout from an
    // ignored one.
    ASSERT_NE(moved, builtIn);

    QList<IniSection> noMain = moved;
    // The first section written is Main, which carries BarCount.
    noMain.removeFirst();
    QList<IniSection> negativeCount = moved;
    setKey(negativeCount, QStringLiteral("Main"), QStringLiteral("BarCount"), QStringLiteral("-1"));
    QList<IniSection> badCount = moved;
    setKey(badCount, QStringLiteral("Main"), QStringLiteral("BarCount"), QStringLiteral("many"));
    const struct {
        const char* what;
        QList<IniSection> sections;
    } refused[] = {
        {"no Main", noMain}, {"BarCount -1", negativeCount}, {"BarCount many", badCount}};
    // A refused set returns false and leaves the window exactly as built, so nothing is partly
    // applied.
    for (const auto& c : refused) {
        SCOPED_TRACE(c.what);
        BarWindow w;
        EXPECT_FALSE(applyLayoutSections(*w.bars, c.sections, Prefix));
        EXPECT_EQ(layoutSections(*w.bars, Prefix), builtIn);
    }

    // Without Row the View bar keeps its place; the Edit bar's section still applies.
    QList<IniSection> noRow = moved;
    // Bar3 is the View bar; without its Row key its docking, row and visibility stay as built in,
    // while the Edit bar's complete Bar2 section still applies and hides it.
    removeKey(noRow, QStringLiteral("Bar3"), QStringLiteral("Row"));
    BarWindow w;
    EXPECT_TRUE(applyLayoutSections(*w.bars, noRow, Prefix));
    const QList<IniSection> applied = layoutSections(*w.bars, Prefix);
    for (const char* key : {"DockingStyle", "DockedDockingStyle", "Row", "Visible"}) {
        SCOPED_TRACE(key);
        EXPECT_EQ(*sectionNamed(applied, QStringLiteral("Bar3"))->value(QString::fromLatin1(key)),
                  *sectionNamed(builtIn, QStringLiteral("Bar3"))->value(QString::fromLatin1(key)));
    }
    EXPECT_EQ(*sectionNamed(applied, QStringLiteral("Bar2")),
              *sectionNamed(moved, QStringLiteral("Bar2")));
    EXPECT_EQ(w.window.toolBarArea(w.toolBar("tbView")), Qt::TopToolBarArea);
    EXPECT_TRUE(w.toolBar("tbEdit")->isHidden());
}

} // namespace
