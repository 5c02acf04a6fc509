// Start-up, closing and shutdown of the main window, with the settings file beside the
// executable: read once at start, written once at an orderly exit.
#include "app/Main.h"

#include "app/About.h"
#include "app/AppDef.h"
#include "app/ErrorGuard.h"
#include "app/FileColumnReader.h"
#include "app/IniFile.h"
#include "mpeg/MPEGaudio.h"
#include "shell/DialogService.h"
#include "shell/FileName.h"
#include "shell/HomeFolder.h"
#include "shell/PathInfo.h"
#include "shell/ShellError.h"
#include "tags/Journal.h"
#include "ui/BackgroundWork.h"
#include "ui/BarCombo.h"
#include "ui/BarLayoutSections.h"
#include "ui/BarManager.h"
#include "ui/FormStorage.h"
#include "ui/InspectorGrid.h"
#include "ui/SegmentProgressBar.h"
#include "ui/ShellListView.h"
#include "ui/ShellTreeView.h"
#include "ui/StatusPane.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QPointer>
#include <QSplitter>

namespace quillon {

namespace {

// Section names of the settings file. General holds the folders and the data file, Confirmation
// the switches, main form the values FormStorage keeps, and File list the list's columns.
const QString General = QStringLiteral("General");
const QString Confirmation = QStringLiteral("Confirmation");
const QString MainForm = QStringLiteral("main form");
const QString FileList = QStringLiteral("File list");

// The seven switches of Edit > Confirmations by their keys, in file order; each is the item
// "bb" + key.
struct Switch {
    // The key in the Confirmation section, also the action's name without its "bb".
    const char* key;
    // The state used when the settings file has no value for the key.
    bool fallback;
};
// Every switch starts on except ConfQuit, so quitting asks nothing until the user turns that
// confirmation on.
constexpr Switch Switches[] = {
    {"ConfSaveTag", true},  {"ConfRemoveTag", true},  {"ConfUndoTag", true},
    {"ConfClearTag", true}, {"ConfRenameFile", true}, {"ConfFillTagFromFile", true},
    {"ConfQuit", false},
};

// For example, "ConfQuit" gives "bbConfQuit", the action FormCloseQuery looks up.
QString itemOf(const Switch& s) {
    return QStringLiteral("bb") + QLatin1String(s.key);
}

// Sets a pane's width; the middle pane takes up the difference.
void setPaneWidth(QSplitter* splitter, int pane, int width) {
    // Example: with sizes {200, 600, 300} and pane 0 set to 250, the middle gets 600 + 200 - 250 =
    // 550, giving {250, 550, 300} and the same total. A splitter without three panes, or a width
    // of zero or less, is left as it is.
    QList<int> sizes = splitter->sizes();
    if (sizes.size() != 3 || width <= 0)
        return;
    sizes[1] += sizes[pane] - width;
    sizes[pane] = width;
    splitter->setSizes(sizes);
}

} // namespace

// Every bar layout section starts with this prefix. FormCreate reads those sections by it, and
// writeSettings erases and rewrites them by it.
QString TfmMain::barSectionPrefix() const {
    return objectName() + '.' + BarManager->objectName() + '.';
}

// The reader ignores the section name and always returns m_storedForm, so FormCreate must fill
// m_storedForm before this runs. The writer's target depends on whether a shutdown is in progress.
void TfmMain::connectFormStorage() {
    FormStorage->setIniSection(MainForm);
    FormStorage->setIniAccess([this](const QString&) { return m_storedForm; },
                              [this](const IniSection& keys) {
                                  // At destroy the section joins the shutdown's one write; at close
                                  // it is written at once.
                                  if (m_shutdownIni) {
                                      m_shutdownIni->writeSections({keys});
                                      return;
                                  }
                                  IniFile ini(AppDef::IniFileName);
                                  ini.writeSections({keys});
                                  saveSettingsFile(ini);
                              });
    FormStorage->addText(
        "bcFileMask_Text", [this] { return bcFileMask->editText(); },
        [this](const QString& text) { bcFileMask->setEditText(text); });
    // Both side widths go through setPaneWidth, so restoring them leaves the splitter's total
    // unchanged and moves the difference into the middle pane.
    FormStorage->addInteger(
        "pnTree_Width", [this] { return pnTree->width(); },
        [this](int width) { setPaneWidth(Splitter, 0, width); });
    FormStorage->addInteger(
        "pnInspector_Width", [this] { return pnInspector->width(); },
        [this](int width) { setPaneWidth(Splitter, 2, width); });
    FormStorage->addEnum(
        "ShellList_ViewStyle", {"vsIcon", "vsSmallIcon", "vsList", "vsReport"},
        [this] { return ShellList->viewStyle(); },
        [this](int style) { ShellList->setViewStyle(style); });
    FormStorage->addText(
        "ShellList_FileFilter", [this] { return ShellList->fileMask(); },
        [this](const QString& mask) { ShellList->setFileMask(mask); });
    FormStorage->addBool(
        "ShellList_Filtered", [this] { return ShellList->isMasked(); },
        [this](bool masked) { ShellList->setMasked(masked); });
}

// The flag makes FormDestroy skip its write. The rethrow lets the caller's guard report the
// failure.
void TfmMain::saveSettingsFile(const IniFile& ini) {
    try {
        ini.save();
    } catch (...) {
        m_settingsWriteRefused = true;
        throw;
    }
}

// The settings file is read once, here. Every later step takes its values from this one IniFile
// object.
void TfmMain::FormCreate() {
    setWindowIcon(TfmAbout::applicationIcon());
    // Paths are normally set by the program entry before the window exists.
    if (AppDef::IniFileName.isEmpty())
        AppDef::initPaths(AppDef::executablePath());
    // Cleared before anything can write, so a refusal from an earlier run of the window does not
    // stop the next save.
    m_settingsWriteRefused = false;
    const IniFile ini(AppDef::IniFileName);

    m_storedForm = ini.section(MainForm);
    connectFormStorage();

    const QString prefix = barSectionPrefix();
    // Bar layouts are applied before readSettings, which sets the checked state of the
    // confirmation actions.
    applyLayoutSections(*BarManager, ini.sectionsWithPrefix(prefix), prefix);

    CurrentFile.clear();
    // The window owns the audio object. AudioFile is a plain alias to it, and FormDestroy clears
    // both together.
    m_audioFile = std::make_unique<TMPEGaudio>();
    AudioFile = m_audioFile.get();

    readSettings(ini);

    // Placement belongs to the machine the file is on; a file on a disc or on a drive that
    // cannot be told apart may travel, so it keeps none.
    FormStorage->setActive(AppDef::driveKindOf(AppDef::IniFileName) == AppDef::DriveKind::Ordinary);

    // Both tag panes start unmodified, and every genre pick list gets the same names, in
    // GenreNames order.
    ProgressBar->setValue(0);
    SetID3v1Modified(false);
    SetID3v2Modified(false);
    QStringList genres;
    for (const std::string_view name : GenreNames)
        genres.append(QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size())));
    for (TagPane& pane : m_panes)
        pane.fieldRow("genre")->setPickItems(genres);
    ClearFileInfo(true);
}

void TfmMain::readSettings(const IniFile& ini) {
    // With no LastFolder stored, the folder of the program is used.
    AppDef::LastFolder = ini.readBytes(General, "LastFolder", fileNameBytes(AppDef::AppPath));
    AppDef::LastDataFile = ini.readBytes(General, "LastDataFile");
    const QString shellFolder = ini.readPath(General, "ShellFolder", homeFolder());
    // Before the first listing, so that it reads them.
    ShellList->setFileColumnReader(&readFileColumns);
    ShellList->setFileColumns(fileColumnsFromText(ini.readString(FileList, "Columns")));
    try {
        ShellTree->openFolder(shellFolder);
    } catch (const ShellError& error) {
        // Reported, and start-up goes on with the tree at its root.
        QuillonApplication::reportError(error.message());
    }
    // Each action named "bb" + key must already exist in BarManager; a missing key falls back to
    // the switch's default.
    for (const Switch& s : Switches)
        BarManager->action(itemOf(s))->setChecked(ini.readBool(Confirmation, s.key, s.fallback));
    readBatchSettings(ini);
}

// Called only from FormDestroy, on the IniFile that FormStorage has just written its section into.
void TfmMain::writeSettings(IniFile& ini) {
    ini.writeBytes(General, "LastFolder", AppDef::LastFolder);
    ini.writeBytes(General, "LastDataFile", AppDef::LastDataFile);
    // With no folder selected, the stored ShellFolder is kept.
    const ShellItem folder = ShellTree->selectedFolder();
    if (!folder.isNull())
        ini.writePath(General, "ShellFolder", folder.parsingPath());
    // A file that never had columns chosen stays as it was.
    const QString columns = fileColumnsText(ShellList->fileColumns());
    if (!columns.isEmpty() || !ini.readString(FileList, "Columns").isEmpty())
        ini.writeString(FileList, "Columns", columns);
    for (const Switch& s : Switches)
        ini.writeBool(Confirmation, s.key, BarManager->action(itemOf(s))->isChecked());
    writeBatchSettings(ini);
    const QString prefix = barSectionPrefix();
    // Erasing first drops sections of bars that no longer exist. Writing alone would leave them in
    // the file.
    ini.eraseSectionsWithPrefix(prefix);
    ini.writeSections(layoutSections(*BarManager, prefix));
}

// The settings are written once, inside a guard, so a failure is reported and the rest of the
// shutdown still runs.
void TfmMain::FormDestroy() {
    runGuarded([this] {
        // After a refused write nothing more is tried in this shutdown.
        if (m_settingsWriteRefused)
            return;
        // While this IniFile lives, m_shutdownIni points to it, so FormStorage's writer adds its
        // section to this file instead of saving a file of its own.
        IniFile ini(AppDef::IniFileName);
        m_shutdownIni = &ini;
        // The destructor clears m_shutdownIni even when a step throws, so the pointer never
        // outlives the local IniFile.
        struct Reset {
            IniFile*& pointer;
            ~Reset() { pointer = nullptr; }
        } reset{m_shutdownIni};
        // Run before writeSettings and saveSettingsFile so that the form section is part of the
        // single save.
        FormStorage->save();
        writeSettings(ini);
        saveSettingsFile(ini);
    });
    // The background read is dropped before the audio object is freed.
    dropBackgroundRead();
    m_audioFile.reset();
    AudioFile = nullptr;
    // The event loop has ended by now: show what went wrong at once.
    QuillonApplication::flushErrors();
}

// With no BarManager, or with the switch off, closing goes ahead without asking.
bool TfmMain::FormCloseQuery() {
    const QAction* quit = BarManager ? BarManager->action("bbConfQuit") : nullptr;
    if (quit && quit->isChecked())
        return dialogs().confirm("Quit the program?");
    return true;
}

// The form section is saved at close. m_shutdownIni is null at this point, so the writer saves the
// file at once.
void TfmMain::closeEvent(QCloseEvent* event) {
    if (!FormCloseQuery()) {
        event->ignore();
        return;
    }
    event->accept();
    runGuarded([this] { FormStorage->save(); });
}

// The folder comes from the first path that exists. Example: "/a/x.mp3", "/b/y.mp3", "/a/z.mp3"
// open /a and select x.mp3 and z.mp3; y.mp3 is ignored. Paths that do not exist are reported and
// skipped.
void TfmMain::openPaths(const QStringList& paths) {
    QString folder;
    QStringList names;
    for (const QString& path : paths) {
        const PathInfo info = pathInfo(path);
        if (!info.exists) {
            QuillonApplication::reportError(
                QStringLiteral("Cannot find \"%1\"").arg(displayFileName(path)));
            continue;
        }
        const QString itsFolder = info.isDir ? absolutePath(path) : folderOf(absolutePath(path));
        if (folder.isEmpty())
            folder = itsFolder;
        // A folder given after the first path sets nothing, and files outside the first folder are
        // never selected.
        if (!info.isDir && itsFolder == folder)
            names.append(fileNameOf(absolutePath(path)));
    }
    if (folder.isEmpty())
        return;
    try {
        ShellTree->openFolder(folder);
    } catch (const ShellError& error) {
        QuillonApplication::reportError(error.message());
        return;
    }
    if (names.isEmpty())
        return;
    // The list reads the folder in the background: select once it is whole.
    auto select = [this, names] {
        if (ShellList->selectNames(names))
            ShellListClick();
    };
    // When the list already shows this folder in full, no fill will come, so the selection is made
    // now.
    if (ShellList->isFilled() &&
        QDir::cleanPath(ShellList->folderPath()) == QDir::cleanPath(folder)) {
        select();
        return;
    }
    // Deleting this object breaks the connection, so the selection is made once. A fill of some
    // other folder is ignored and the wait goes on.
    auto* once = new QObject(this);
    connect(ShellList, &ShellListView::listFilled, once, [this, once, select, folder] {
        if (QDir::cleanPath(ShellList->folderPath()) != QDir::cleanPath(folder))
            return;
        once->deleteLater();
        runGuarded(select);
    });
}

// The status note is set only when it is empty, and it is cleared only if it still reads the same
// text, so a note set meanwhile is kept.
void TfmMain::replayJournalsInBackground() {
    static const QString finishing = QStringLiteral("finishing saves that were interrupted\u2026");
    if (spFileNote->text().isEmpty())
        spFileNote->setText(finishing);
    // The QPointer lets the result be dropped for a window destroyed while the replay runs.
    startInBackground([window = QPointer<TfmMain>(this)] {
        const std::vector<std::string> messages = replayJournals();
        // The result is queued to the application object, so the note and the warnings are handled
        // on the GUI thread.
        QMetaObject::invokeMethod(
            qApp,
            [window, messages] {
                if (window && window->spFileNote->text() == finishing)
                    window->spFileNote->setText(QString());
                for (const std::string& message : messages)
                    dialogs().warning(QString::fromStdString(message));
            },
            Qt::QueuedConnection);
    });
}

} // namespace quillon
