// The Help menu's commands beside About: the user guide in the desktop's viewer, and the list
// of the window's keys, read from its actions so that every key given to a command shows.
#include "app/Main.h"

#include "app/ErrorGuard.h"
#include "app/UserGuide.h"
#include "shell/DialogService.h"
#include "shell/ShellServices.h"
#include "ui/BarManager.h"

#include <QAction>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QMenu>
#include <QMenuBar>
#include <QSet>
#include <QShortcut>
#include <QTableWidget>
#include <QVBoxLayout>

namespace quillon {

namespace {

// A menu caption as it reads: without its mnemonic marks and its trailing dots.
QString plainCaption(QString caption) {
    caption.replace(QLatin1String("&&"), QString(QChar(1)));
    caption.remove(QLatin1Char('&'));
    caption.replace(QChar(1), QLatin1Char('&'));
    if (caption.endsWith(QLatin1String("...")))
        caption.chop(3);
    return caption;
}

QString keysText(const QList<QKeySequence>& keys) {
    QStringList texts;
    for (const QKeySequence& key : keys)
        texts << key.toString(QKeySequence::NativeText);
    return texts.join(QLatin1String(", "));
}

struct KeyRow {
    QString command;
    QString keys;
};

// The commands of a menu and its submenus that have keys, each named with its menu's path.
void collectMenu(const QList<QAction*>& actions, const QString& path, QList<KeyRow>& rows,
                 QSet<const QAction*>& seen) {
    for (QAction* action : actions) {
        if (action->isSeparator() || seen.contains(action))
            continue;
        seen.insert(action);
        const QString caption = plainCaption(action->text());
        const QString named = path.isEmpty() ? caption : path + QLatin1String(" > ") + caption;
        if (QMenu* menu = action->menu())
            collectMenu(menu->actions(), named, rows, seen);
        else if (!action->shortcuts().isEmpty())
            rows.append({named, keysText(action->shortcuts())});
    }
}

// Every key of the window: its menus' commands in menu order, then commands with keys that no
// menu shows, then the window's own shortcuts that no command has, then the views' own keys.
QList<KeyRow> windowKeys(QMainWindow& window) {
    QList<KeyRow> rows;
    QSet<const QAction*> seen;
    if (QMenuBar* bar = window.menuBar())
        collectMenu(bar->actions(), QString(), rows, seen);
    QList<QAction*> others = window.actions();
    others += window.findChildren<QAction*>();
    for (QAction* action : others) {
        if (seen.contains(action) || action->shortcuts().isEmpty() || action->text().isEmpty())
            continue;
        seen.insert(action);
        rows.append({plainCaption(action->text()), keysText(action->shortcuts())});
    }
    QSet<QString> keys;
    for (const KeyRow& row : rows) {
        for (const QString& key : row.keys.split(QLatin1String(", ")))
            keys.insert(key);
    }
    for (QShortcut* shortcut : window.findChildren<QShortcut*>()) {
        const QString key = shortcut->key().toString(QKeySequence::NativeText);
        if (key.isEmpty() || shortcut->whatsThis().isEmpty() || keys.contains(key))
            continue;
        keys.insert(key);
        rows.append({shortcut->whatsThis(), key});
    }
    // The keys the file list, the folder tree and the tag bands handle themselves, which no
    // command carries.
    const std::pair<const char*, QKeySequence> viewKeys[] = {
        {"File list: open the folder", QKeySequence(Qt::Key_Return)},
        {"File list: up to the folder above", QKeySequence(Qt::Key_Backspace)},
        {"File list, folder tree: move to the trash", QKeySequence(Qt::Key_Delete)},
        {"File list, folder tree: delete for good", QKeySequence(Qt::SHIFT | Qt::Key_Delete)},
        {"File list, folder tree: rename", QKeySequence(Qt::Key_F2)},
        {"File list, folder tree: refresh", QKeySequence(Qt::Key_F5)},
        {"Tag band: edit the cell", QKeySequence(Qt::Key_F2)},
    };
    for (const auto& [what, key] : viewKeys)
        rows.append({QString::fromLatin1(what), key.toString(QKeySequence::NativeText)});
    return rows;
}

void fillKeys(QTableWidget* table, const QList<KeyRow>& rows) {
    table->clearContents();
    table->setRowCount(int(rows.size()));
    for (int i = 0; i < rows.size(); ++i) {
        for (const auto& [column, text] : {std::pair{0, rows[i].command}, {1, rows[i].keys}}) {
            auto* item = new QTableWidgetItem(text);
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
            table->setItem(i, column, item);
        }
    }
    table->resizeColumnsToContents();
}

} // namespace

void TfmMain::createHelpCommands() {
    auto command = [](const char* name, const char* caption, const char* hint,
                      QKeySequence shortcut = {}) {
        quillon::BarManager::Command c;
        c.name = name;
        c.caption = caption;
        c.hint = hint;
        c.category = "Help";
        c.shortcut = shortcut;
        return c;
    };
    QAction* guide = BarManager->addCommand(
        command("bbHelpGuide", "Quillon &Help", "Quillon Help", QKeySequence(Qt::Key_F1)));
    QAction* keys = BarManager->addCommand(
        command("bbKeyboardShortcuts", "&Keyboard Shortcuts", "Keyboard Shortcuts"));
    QMenu* bbHelp = BarManager->submenu("bbHelp");
    // Before About, which createBars() linked first.
    QList<quillon::BarManager::LinkState> links;
    for (const char* item : {"bbHelpGuide", "bbKeyboardShortcuts", "bbAbout"}) {
        quillon::BarManager::LinkState link;
        link.itemName = QString::fromLatin1(item);
        link.beginGroup = link.itemName == QLatin1String("bbAbout");
        links.append(link);
    }
    BarManager->setLinks(bbHelp, links);
    connect(guide, &QAction::triggered, this,
            [this] { runGuarded([this] { bbHelpGuideClick(); }); });
    connect(keys, &QAction::triggered, this,
            [this] { runGuarded([this] { bbKeyboardShortcutsClick(); }); });
}

void TfmMain::bbHelpGuideClick() {
    const QString guide = userGuidePath(userGuideProgramFolder());
    if (guide.isEmpty()) {
        dialogs().error(QStringLiteral("The user guide is not installed"));
        return;
    }
    if (!shellServices().open(guide))
        dialogs().error(QStringLiteral("No program could show the user guide \"%1\"").arg(guide));
}

void TfmMain::bbKeyboardShortcutsClick() {
    // One window, modeless, brought up again with the keys read anew.
    auto* box = findChild<QDialog*>(QStringLiteral("fmKeyboardShortcuts"));
    QTableWidget* table = nullptr;
    if (box) {
        table = box->findChild<QTableWidget*>(QStringLiteral("tvKeyboardShortcuts"));
    } else {
        box = new QDialog(this);
        box->setObjectName(QStringLiteral("fmKeyboardShortcuts"));
        box->setWindowTitle(QStringLiteral("Keyboard Shortcuts"));
        box->setAttribute(Qt::WA_DeleteOnClose);
        auto* layout = new QVBoxLayout(box);
        table = new QTableWidget(0, 2, box);
        table->setObjectName(QStringLiteral("tvKeyboardShortcuts"));
        table->setHorizontalHeaderLabels({QStringLiteral("Command"), QStringLiteral("Keys")});
        table->verticalHeader()->hide();
        table->horizontalHeader()->setStretchLastSection(true);
        table->setEditTriggers(QAbstractItemView::NoEditTriggers);
        table->setSelectionBehavior(QAbstractItemView::SelectRows);
        table->setWordWrap(false);
        table->verticalHeader()->setDefaultSectionSize(table->fontMetrics().height() + 6);
        layout->addWidget(table);
        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, box);
        connect(buttons, &QDialogButtonBox::rejected, box, &QDialog::close);
        layout->addWidget(buttons);
    }
    fillKeys(table, windowKeys(*this));
    // Wide enough for both columns, tall enough for the rows up to the screen's reach.
    const int width = table->horizontalHeader()->length() + table->frameWidth() * 2 + 40;
    const int height = table->verticalHeader()->length() + table->horizontalHeader()->height() +
                       table->frameWidth() * 2 + 80;
    box->resize(std::max(width, 360), std::min(std::max(height, 240), 640));
    box->show();
    box->raise();
    box->activateWindow();
}

} // namespace quillon
