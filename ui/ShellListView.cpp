/*
 * Lists one folder either in a QListView (icon, small-icon and list styles) or in a QTreeView
 * (report style); the two views are stacked and share one model and one selection model.
 * listFolder builds a new model for each folder: a Desktop model, which is complete at once, or a
 * FolderModel, whose filled signal marks the end of the listing. Report column widths live in
 * m_columnWidths and are applied again each time a new model gives the header its sections. Row
 * changes arriving after the fill are merged by a 50 ms single-shot timer, which then brings back
 * the first selected item and emits shellChanged. File operations go to shellServices() with paths
 * taken from the selection.
 */
#include "ui/ShellListView.h"

#include "shell/FileName.h"
#include "shell/PathInfo.h"
#include "shell/ShellError.h"
#include "shell/ShellServices.h"
#include "ui/DesktopModel.h"
#include "ui/FolderModel.h"
#include "ui/ShellListPane.h"
#include "ui/ShellTreeView.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDateTime>
#include <QDir>
#include <QHeaderView>
#include <QListView>
#include <QLocale>
#include <QMenu>
#include <QMimeData>
#include <QSet>
#include <QStackedLayout>
#include <QStandardItemModel>
#include <QTreeView>

namespace quillon {

ShellListView::ShellListView(QWidget* parent)
    : QWidget(parent), m_stack(new QStackedLayout(this)), m_icons(new Pane<QListView>(this)),
      m_report(new Pane<QTreeView>(this)), m_columnMenu(new QMenu(this)) {
    setAccessibleName(QStringLiteral("Files"));
    setAcceptDrops(true); // for the drags the inner views leave alone
    m_stack->setContentsMargins(0, 0, 0, 0);
    m_stack->addWidget(m_icons);
    m_stack->addWidget(m_report);

    m_source = new QStandardItemModel(this); // nothing listed yet
    // Both views get a model and the shared selection model from the start, so the selection and
    // count methods work before any folder is listed.
    showModel(m_source);

    m_icons->setUniformItemSizes(true);
    m_icons->setLayoutMode(QListView::Batched); // large folders lay out without a pause
    m_icons->setBatchSize(500);
    m_icons->setMovement(QListView::Static);
    m_icons->setResizeMode(QListView::Adjust);
    m_icons->setAccessibleName(accessibleName());
    m_report->setRootIsDecorated(false);
    m_report->setItemsExpandable(false);
    m_report->setExpandsOnDoubleClick(false);
    m_report->setUniformRowHeights(true);
    m_report->setAllColumnsShowFocus(true);
    m_report->setSortingEnabled(true);
    m_report->header()->setSortIndicator(0, Qt::AscendingOrder);
    // Each listing brings a new model and the header forgets its widths: keep them here, so
    // that the user's widths stay from folder to folder.
    const QFontMetrics metrics(m_report->font());
    // Room in the Name column for a small icon plus 12 pixels of spacing beside the sample name.
    const int iconRoom = m_report->style()->pixelMetric(QStyle::PM_SmallIconSize) + 12;
    const int padding = 16;
    // The fixed columns in order are name, size, type and date; each width is the advance of a
    // sample text plus padding, and the date takes the wider of its caption and a sample timestamp
    // in the current locale's short format.
    m_columnWidths = {iconRoom + metrics.horizontalAdvance(
                                     QStringLiteral("Artist Name - A Longer Song Title.mp3")),
                      padding + metrics.horizontalAdvance(QStringLiteral("999.99 KiB")),
                      padding + metrics.horizontalAdvance(QStringLiteral("MP3 audio file")),
                      padding + std::max(metrics.horizontalAdvance(QStringLiteral("Date Modified")),
                                         metrics.horizontalAdvance(QLocale().toString(
                                             QDateTime(QDate(2026, 12, 31), QTime(23, 59)),
                                             QLocale::ShortFormat)))};
    // One width per extra file column is appended after the fixed ones: numeric columns fit their
    // caption, the others the wider of caption and a typical long name.
    for (const FileColumnInfo& column : FileColumns) {
        const QString caption =
            QString::fromLatin1(column.caption.data(), qsizetype(column.caption.size()));
        const QString typical = column.numeric ? caption : QStringLiteral("A Typical Long Name");
        m_columnWidths.append(padding + std::max(metrics.horizontalAdvance(caption),
                                                 metrics.horizontalAdvance(typical)));
    }
    // Kept as the floor for fitNameColumn, which never makes Name narrower than this.
    m_firstNameWidth = m_columnWidths[0];
    QHeaderView* header = m_report->header();
    // Fires when a new model gives the header its sections. The flag makes sectionResized ignore
    // these resizes done in code, and applyFileColumns then hides the file columns not wanted.
    connect(header, &QHeaderView::sectionCountChanged, this, [this, header](int, int count) {
        m_applyingWidths = true;
        for (int column = 0; column < std::min(count, int(m_columnWidths.size())); ++column)
            header->resizeSection(column, m_columnWidths[column]);
        m_applyingWidths = false;
        applyFileColumns();
    });
    // With the flag clear only other resizes get here, such as the user's; a zero width, which a
    // hidden section reports, never replaces a kept width.
    connect(header, &QHeaderView::sectionResized, this, [this](int column, int, int width) {
        if (!m_applyingWidths && column < m_columnWidths.size() && width > 0) {
            m_columnWidths[column] = width;
            // Once the user has sized Name, fitNameColumn stops changing it, in this folder and in
            // later ones.
            m_nameWidthChosen = m_nameWidthChosen || column == 0;
        }
    });
    m_report->setAccessibleName(accessibleName());

    m_columnMenu->setObjectName(QStringLiteral("FileColumnsMenu"));
    for (int column = 0; column < FileColumnCount; ++column) {
        const std::string_view caption = FileColumns[size_t(column)].caption;
        QAction* action =
            m_columnMenu->addAction(QString::fromLatin1(caption.data(), qsizetype(caption.size())));
        action->setCheckable(true);
        // Each action sets or clears its own column bit; fileColumnsChanged is emitted after
        // setFileColumns has applied the new set.
        connect(action, &QAction::triggered, this, [this, column](bool on) {
            setFileColumns(on ? m_fileColumns | columnBit(column)
                              : m_fileColumns & ~columnBit(column));
            emit fileColumnsChanged();
        });
    }
    header->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(header, &QWidget::customContextMenuRequested, this, [this, header](const QPoint& at) {
        // Without a column reader the header offers no menu.
        if (m_columnReader)
            m_columnMenu->popup(header->mapToGlobal(at));
    });

    // Outside changes come in bursts; follow each burst once.
    m_changeTimer.setSingleShot(true);
    // Each change restarts the running timer, so changes less than 50 ms apart end in a single
    // followOutsideChange.
    m_changeTimer.setInterval(50);
    connect(&m_changeTimer, &QTimer::timeout, this, &ShellListView::followOutsideChange);

    // Report is the starting style; setViewStyle also makes the shown view the focus proxy.
    setViewStyle(Report);
}

ShellListView::~ShellListView() = default;

// setModel gives each view a new selection model. The report's new one is deleted at once and
// replaced by the icon view's, so every style shares one selection and one current item; the icon
// view's previous one is deleted later.
void ShellListView::showModel(QAbstractItemModel* model) {
    QItemSelectionModel* old = m_icons->selectionModel();
    m_icons->setModel(model);
    m_report->setModel(model);
    QItemSelectionModel* unused = m_report->selectionModel();
    m_report->setSelectionModel(m_icons->selectionModel()); // one selection for every style
    delete unused;
    if (old)
        old->deleteLater();
}

ShellTreeView* ShellListView::tree() const {
    return m_tree;
}

// Every connection from the old tree to this view is removed; with a null tree, setFolder resolves
// paths on its own.
void ShellListView::setTree(ShellTreeView* tree) {
    if (m_tree)
        disconnect(m_tree, nullptr, this, nullptr);
    m_tree = tree;
    if (!tree)
        return;
    connect(tree, &ShellTreeView::folderSelected, this, [this](const ShellItem& folder) {
        if (!folder.isNull())
            listFolder(folder);
    });
    const ShellItem selected = tree->selectedFolder();
    // Lists the tree's selected folder at once, unless it is the folder already shown.
    if (!selected.isNull() && !(selected == m_folder))
        listFolder(selected);
}

// With a tree, the folder is listed through the tree's folderSelected signal; without one, a path
// that does not resolve to a folder throws ShellError.
void ShellListView::setFolder(const QString& pathOrParsingName) {
    if (m_tree) {
        m_tree->openFolder(pathOrParsingName); // the tree's selection lists it
        return;
    }
    const ShellItem folder = shellServices().resolve(pathOrParsingName);
    if (folder.isNull() || !folder.isFolder())
        throw ShellError::invalidFolder(pathOrParsingName);
    listFolder(folder);
}

void ShellListView::upOneLevel() {
    // A null parent, as at the top of the hierarchy, leaves the listing as it is.
    const ShellItem parent = shellServices().parent(m_folder);
    if (parent.isNull())
        return;
    try {
        setFolder(parent.parsingPath());
    } catch (const ShellError&) {
        // The tree has no node for it: stay.
    }
}

void ShellListView::refresh() {
    if (!m_folder.isNull())
        listFolder(m_folder);
}

void ShellListView::listFolder(const ShellItem& folder) {
    m_folder = folder;
    // These indices point into the model about to be replaced, so they are cleared before it goes.
    m_current = QPersistentModelIndex();
    m_editing = QPersistentModelIndex();
    m_filled = false;
    m_changeTimer.stop();
    m_changePending = false;

    // A fresh model per listing: the folder is read anew and nothing of the last one stays.
    QAbstractItemModel* old = m_source;
    // m_files stays null for the Desktop; pathAt, applyMask, newFolder and the drop checks use
    // this to tell the two models apart.
    m_files = nullptr;
    if (folder.isDesktop()) {
        m_source = makeDesktopModel(this);
    } else {
        const QHeaderView* header = m_report->header();
        m_files = new FolderModel(folder.parsingPath(), this, m_columnReader, m_fileColumns,
                                  currentMask());
        // The new model takes the header's current sort column and order, so a sort the user chose
        // carries over to the next folder.
        m_files->sort(header->sortIndicatorSection(), header->sortIndicatorOrder());
        m_source = m_files;
        connect(m_files, &FolderModel::filled, this, &ShellListView::folderFilled);
        // The before and after row signals feed the burst tracking in sourceAboutToChange and
        // sourceChanged.
        connect(m_files, &QAbstractItemModel::rowsAboutToBeInserted, this,
                [this](const QModelIndex& parent) { sourceAboutToChange(parent); });
        connect(m_files, &QAbstractItemModel::rowsAboutToBeRemoved, this,
                [this](const QModelIndex& parent) { sourceAboutToChange(parent); });
        connect(m_files, &QAbstractItemModel::rowsInserted, this,
                [this](const QModelIndex& parent) { sourceChanged(parent); });
        connect(m_files, &QAbstractItemModel::rowsRemoved, this,
                [this](const QModelIndex& parent) { sourceChanged(parent); });
        connect(m_files, &FolderModel::renameRefused, this, &reportRefusedRename);
    }
    showModel(m_source);
    // Deleted only after showModel has moved both views to the new model.
    if (old)
        old->deleteLater();
    // rootIndex is always invalid, since both models list their items at the top level.
    m_icons->setRootIndex(rootIndex());
    m_report->setRootIndex(rootIndex());
    emit folderChanged(folder.parsingPath());
    // The Desktop model is complete once made, so it counts as filled at once; a FolderModel waits
    // for its filled signal.
    if (folder.isDesktop()) {
        m_filled = true;
        emit listFilled();
    }
}

void ShellListView::folderFilled() {
    // The sender check ignores a filled signal from a replaced model that has not been deleted
    // yet; m_filled turns repeats into no-ops.
    if (m_filled || !m_files || sender() != m_files)
        return;
    m_filled = true;
    fitNameColumn();
    emit listFilled();
}

// Until the user sizes it, the Name column is as wide as the names listed need, never narrower
// than at first, and no wider than the list leaves beside the other shown columns.
void ShellListView::fitNameColumn() {
    if (m_nameWidthChosen || m_columnWidths.isEmpty())
        return;
    QHeaderView* header = m_report->header();
    // The other shown columns at their kept widths; the last shown one stretches to the list's
    // edge, so it counts at its least.
    const int count = std::min(header->count(), int(m_columnWidths.size()));
    // last ends as the rightmost shown column after Name, or stays 0 when only Name is shown.
    int last = 0;
    for (int column = 1; column < count; ++column) {
        if (!header->isSectionHidden(column))
            last = column;
    }
    int others = 0;
    for (int column = 1; column < count; ++column) {
        if (!header->isSectionHidden(column))
            others += column == last ? header->minimumSectionSize() : m_columnWidths[column];
    }
    // room never drops below the first width: a 600-pixel viewport with 350 pixels of other
    // columns gives 250, but a first width of 300 raises it to 300.
    const int room = std::max(m_firstNameWidth, m_report->viewport()->width() - others);
    // The first thousand names are enough to judge by, and cheap to measure.
    int wanted = m_firstNameWidth;
    const QModelIndex root = m_report->rootIndex();
    const QAbstractItemModel* model = m_report->model();
    // Only the first 1,000 rows are measured; the widest size hint among them is the width the
    // names need.
    for (int row = 0; model && row < std::min(model->rowCount(root), 1000); ++row)
        wanted = std::max(wanted, m_report->sizeHintForIndex(model->index(row, 0, root)).width());
    m_applyingWidths = true;
    // For example, names needing 420 pixels with 380 of room give Name 380; the flag stops
    // sectionResized from marking this as the user's choice.
    m_columnWidths[0] = std::min(wanted, room);
    header->resizeSection(0, m_columnWidths[0]);
    m_applyingWidths = false;
}

QModelIndex ShellListView::rootIndex() const {
    return {};
}

void ShellListView::setViewStyle(int style) {
    // Out-of-range styles are clamped to the Icons..Report range; configureList is only needed by
    // the list view styles.
    style = std::clamp(style, int(Icons), int(Report));
    // Focus is read before the switch so it can move to the view being shown.
    const bool hadFocus = itemView()->hasFocus();
    m_viewStyle = style;
    if (style != Report)
        configureList(style);
    m_stack->setCurrentWidget(itemView());
    // Focus given to this widget goes on to whichever view is shown.
    setFocusProxy(itemView());
    if (hadFocus)
        itemView()->setFocus();
}

void ShellListView::configureList(int style) {
    const int small = m_icons->style()->pixelMetric(QStyle::PM_SmallIconSize);
    const int large = m_icons->style()->pixelMetric(QStyle::PM_LargeIconSize);
    switch (style) {
    case Icons:
        m_icons->setViewMode(QListView::IconMode);
        m_icons->setIconSize(QSize(large, large));
        // For large icons of 32 pixels and a line height of 16, each grid cell is 96×96: three
        // icon widths wide, two icon heights plus two text lines tall.
        m_icons->setGridSize(QSize(large * 3, large * 2 + m_icons->fontMetrics().height() * 2));
        m_icons->setWordWrap(true);
        break;
    case SmallIcons:
        m_icons->setViewMode(QListView::ListMode);
        m_icons->setFlow(QListView::LeftToRight);
        m_icons->setWrapping(true);
        m_icons->setIconSize(QSize(small, small));
        // Each cell is ten small icons wide and one small icon plus 6 pixels tall.
        m_icons->setGridSize(QSize(small * 10, small + 6));
        m_icons->setWordWrap(false);
        break;
    default: // List: columns of names, top to bottom
        m_icons->setViewMode(QListView::ListMode);
        m_icons->setFlow(QListView::TopToBottom);
        m_icons->setWrapping(true);
        m_icons->setIconSize(QSize(small, small));
        // An empty grid size lets each item take its own width in the column.
        m_icons->setGridSize(QSize());
        m_icons->setWordWrap(false);
        break;
    }
    m_icons->setMovement(QListView::Static);
    m_icons->setResizeMode(QListView::Adjust);
    m_icons->setSelectionRectVisible(true);
    // A static movement turns dragging and dropping off; items still go to other folders.
    m_icons->setDragEnabled(true);
    m_icons->viewport()->setAcceptDrops(true);
}

QAbstractItemView* ShellListView::itemView() const {
    if (m_viewStyle == Report)
        return m_report;
    return m_icons;
}

void ShellListView::setFileColumnReader(FileColumnReader reader) {
    m_columnReader = std::move(reader);
}

QList<QAction*> ShellListView::fileColumnActions() const {
    return m_columnMenu->actions();
}

bool ShellListView::isReadingFileColumns() const {
    return m_files && m_files->isReadingValues();
}

void ShellListView::setFileColumns(FileColumnSet columns) {
    columns &= columnBit(FileColumnCount) - 1;
    if (columns == m_fileColumns)
        return;
    m_fileColumns = columns;
    applyFileColumns();
    // With the Desktop model there are no file values to fetch; only the header and the menu
    // change.
    if (m_files)
        m_files->setWantedColumns(columns);
}

void ShellListView::applyFileColumns() {
    const QList<QAction*> actions = m_columnMenu->actions();
    QHeaderView* header = m_report->header();
    for (int column = 0; column < FileColumnCount; ++column) {
        const bool shown = (m_fileColumns & columnBit(column)) != 0;
        actions[column]->setChecked(shown);
        // File columns come after FolderModel::FirstFileColumn in the header; a section past the
        // header's count is skipped, and sectionCountChanged applies the set again when a model
        // brings those sections.
        const int section = FolderModel::FirstFileColumn + column;
        if (section < header->count())
            header->setSectionHidden(section, !shown);
    }
}

FileMask ShellListView::currentMask() const {
    return m_masked ? FileMask(m_maskText) : FileMask();
}

void ShellListView::applyMask() {
    if (!m_files)
        return; // the Desktop's items are never files
    // Selection and current item are kept as names before setMask, because a reset of the model
    // drops both.
    const QStringList selected = selectedPaths();
    const QString current = fileNameOf(pathAt(m_current));
    // A false return from setMask is taken to mean the rows were not reset, so nothing needs
    // restoring.
    if (!m_files->setMask(currentMask()))
        return;
    // A reset forgets the selection and the current item: what stays listed of them comes back.
    QStringList names;
    for (const QString& path : selected)
        names << fileNameOf(path);
    if (!names.isEmpty())
        selectNames(names);
    // The current item comes back only if its name is still listed under the new mask; otherwise
    // m_current is cleared.
    const int row = current.isEmpty() ? -1 : m_files->rowOfName(current);
    m_current = row < 0 ? QModelIndex() : m_files->index(row, 0);
    if (m_current.isValid())
        m_icons->selectionModel()->setCurrentIndex(m_current, QItemSelectionModel::NoUpdate);
}

void ShellListView::setFileMask(const QString& mask) {
    if (mask == m_maskText)
        return;
    m_maskText = mask;
    // Only a non-empty mask while masking is on is applied now; otherwise the text is just stored
    // until setMasked.
    if (mask.isEmpty() || !m_masked)
        return;
    applyMask();
    // listFilled is emitted again for the changed rows, but only after the first fill has
    // happened.
    if (m_filled)
        emit listFilled();
}

void ShellListView::setMasked(bool masked) {
    if (masked == m_masked)
        return;
    m_masked = masked;
    applyMask();
    if (m_filled)
        emit listFilled();
}

ShellItem ShellListView::itemAt(const QModelIndex& index) const {
    const QString path = pathAt(index);
    if (path.isEmpty())
        return {};
    // The display name is taken from column 0 of the row.
    return ShellItem::fromPath(path, index.siblingAtColumn(0).data().toString());
}

QString ShellListView::pathAt(const QModelIndex& index) const {
    // Indices from another model, such as one already replaced, give an empty path.
    if (!index.isValid() || index.model() != m_source)
        return {};
    if (m_files)
        return m_files->path(index.row());
    return index.siblingAtColumn(0).data(DesktopPathRole).toString();
}

ShellItem ShellListView::currentItem() const {
    return itemAt(m_current);
}

QList<QModelIndex> ShellListView::selectedRows() const {
    QList<QModelIndex> rows;
    const QModelIndex root = rootIndex();
    // In report style a selected row contributes an index per column; keeping only column 0 counts
    // each row once, and the sort puts rows in listing order.
    for (const QModelIndex& index : m_icons->selectionModel()->selectedIndexes())
        if (index.column() == 0 && index.parent() == root)
            rows << index;
    std::sort(rows.begin(), rows.end(),
              [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    return rows;
}

QStringList ShellListView::selectedPaths() const {
    QStringList paths;
    for (const QModelIndex& index : selectedRows())
        paths << pathAt(index);
    return paths;
}

int ShellListView::selectedCount() const {
    return int(selectedRows().size());
}

int ShellListView::itemCount() const {
    return m_source->rowCount(rootIndex());
}

QStringList ShellListView::itemNames() const {
    QStringList names;
    const QModelIndex root = rootIndex();
    for (int row = 0; row < m_source->rowCount(root); ++row)
        names << m_source->index(row, 0, root).data().toString();
    return names;
}

void ShellListView::selectAll() {
    const QModelIndex root = rootIndex();
    const int rows = m_source->rowCount(root);
    if (rows == 0)
        return;
    // One range covering column 0 of every row; the Rows flag widens it to whole rows.
    const QItemSelection all(m_source->index(0, 0, root), m_source->index(rows - 1, 0, root));
    m_icons->selectionModel()->select(all, QItemSelectionModel::ClearAndSelect |
                                               QItemSelectionModel::Rows);
}

bool ShellListView::selectNames(const QStringList& names) {
    const QModelIndex root = rootIndex();
    // Names are compared by file name taken from the path, so Desktop entries compare through
    // their DesktopPathRole path.
    const QSet<QString> wanted(names.begin(), names.end());
    // One range per run of rows: a selection of 2,000 single rows is slow to build and to paint.
    QItemSelection selection;
    QModelIndex first;
    const int rows = m_source->rowCount(root);
    int runStart = -1;
    // The loop runs one step past the last row so a run reaching the end is closed: wanted rows 3,
    // 4, 5 and 9 give ranges 3–5 and 9–9.
    for (int row = 0; row <= rows; ++row) {
        const bool take =
            row < rows && wanted.contains(fileNameOf(pathAt(m_source->index(row, 0, root))));
        if (take && runStart < 0)
            runStart = row;
        if (!take && runStart >= 0) {
            selection.append(QItemSelectionRange(m_source->index(runStart, 0, root),
                                                 m_source->index(row - 1, 0, root)));
            if (!first.isValid())
                first = m_source->index(runStart, 0, root);
            runStart = -1;
        }
    }
    if (!first.isValid())
        return false;
    QItemSelectionModel* model = m_icons->selectionModel();
    model->select(selection, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // The first selected row becomes current without changing the selection just made.
    model->setCurrentIndex(first, QItemSelectionModel::NoUpdate);
    itemView()->scrollTo(first);
    m_current = first;
    return true;
}

void ShellListView::invertSelection() {
    const QModelIndex root = rootIndex();
    const int rows = m_source->rowCount(root);
    QItemSelectionModel* selection = m_icons->selectionModel();
    QItemSelection inverted;
    int first = -1; // start of the current run of unselected rows
    // Same run building as selectNames: with rows 1 and 2 of six selected, the new selection is
    // rows 0–0 and 3–5.
    for (int row = 0; row <= rows; ++row) {
        const bool take = row < rows && !selection->isSelected(m_source->index(row, 0, root));
        if (take && first < 0)
            first = row;
        if (!take && first >= 0) {
            inverted.select(m_source->index(first, 0, root), m_source->index(row - 1, 0, root));
            first = -1;
        }
    }
    // ClearAndSelect replaces the old selection; when every row was selected, the result is an
    // empty selection.
    selection->select(inverted, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void ShellListView::deleteSelected(bool permanent) {
    const QStringList paths = selectedPaths();
    if (!paths.isEmpty())
        shellServices().deleteItems(paths, permanent);
}

void ShellListView::cutSelected() {
    const QList<QModelIndex> rows = selectedRows();
    // Only the first selected item is checked for canCopy before all selected paths are passed on.
    if (!rows.isEmpty() && itemAt(rows.first()).canCopy())
        shellServices().cut(selectedPaths());
}

void ShellListView::copySelected() {
    const QList<QModelIndex> rows = selectedRows();
    if (!rows.isEmpty() && itemAt(rows.first()).canCopy())
        shellServices().copy(selectedPaths());
}

void ShellListView::paste() {
    // The selection is cleared even when nothing is pasted.
    m_icons->selectionModel()->clearSelection();
    // Pasting needs a file-system folder as target and files on the clipboard.
    if (m_folder.isFileSystem() && m_folder.isFolder() && shellServices().clipboardHasFiles())
        shellServices().paste(folderPath());
}

void ShellListView::propertiesOfSelection() {
    const QList<QModelIndex> rows = selectedRows();
    // With nothing selected, the listed folder's own property sheet is shown if it has one.
    if (rows.isEmpty()) {
        if (m_folder.hasPropertySheet())
            shellServices().showProperties({folderPath()});
        return;
    }
    if (itemAt(rows.first()).hasPropertySheet())
        shellServices().showProperties(selectedPaths());
}

void ShellListView::renameSelected() {
    const QList<QModelIndex> rows = selectedRows();
    // Only the first selected row is renamed, and only when the model flags it editable.
    if (rows.isEmpty() || !(m_source->flags(rows.first()) & Qt::ItemIsEditable))
        return;
    // Kept so cancelEdit can close the editor on this index.
    m_editing = rows.first();
    itemView()->scrollTo(rows.first());
    itemView()->edit(rows.first());
}

bool ShellListView::isEditing() const {
    return m_viewStyle == Report ? m_report->editing() : m_icons->editing();
}

void ShellListView::cancelEdit() {
    if (!isEditing())
        return;
    if (m_viewStyle == Report)
        m_report->cancelEdit(m_editing);
    else
        m_icons->cancelEdit(m_editing);
}

void ShellListView::newFolder() {
    // The Desktop model cannot create folders, so it is treated like a read-only folder.
    if (!m_files || m_folder.isReadOnly())
        throw ShellError("Cannot create folder: Parent folder is read-only");
    const QString base = QStringLiteral("New Folder");
    const QStringList shown = itemNames();
    QString candidate = base;
    // A file the mask hides would make the folder fail: step over names taken on disk too.
    for (int n = 2; shown.contains(candidate, Qt::CaseInsensitive) ||
                    pathExists(childPath(folderPath(), candidate));
         ++n)
        candidate = QStringLiteral("%1 (%2)").arg(base).arg(n);
    // makeFolder returns the new row, or a negative number when the folder could not be made.
    const int row = m_files->makeFolder(candidate);
    if (row < 0)
        throw ShellError(QStringLiteral("Cannot create folder \"%1\"").arg(candidate));
    const QModelIndex index = m_files->index(row, 0);
    QAbstractItemView* view = itemView();
    view->setFocus();
    // Because the selection model is shared, the new folder becomes current and selected in every
    // style before its name is opened for editing.
    view->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect |
                                                       QItemSelectionModel::Rows);
    view->scrollTo(index);
    m_editing = index;
    view->edit(index);
}

void ShellListView::itemPressed(const QModelIndex& index) {
    // Column 0 is kept, so a press anywhere on a report row counts as the row.
    m_current = index.siblingAtColumn(0);
}

void ShellListView::itemDoubleClicked(const QModelIndex& index) {
    const ShellItem item = itemAt(index);
    // Folders are listed through setFolder, which may throw ShellError; other file-system items go
    // to the shell to open.
    if (item.isFolder())
        setFolder(item.parsingPath());
    else if (item.isFileSystem())
        shellServices().open(item.parsingPath());
}

void ShellListView::startItemDrag() {
    const QStringList paths = selectedPaths();
    // Desktop items are not dragged from here.
    if (paths.isEmpty() || !m_files)
        return;
    startItemsDrag(this, paths, {});
}

// Returns the folder the drop would go into, or an empty string when the drop would do nothing.
QString ShellListView::dropFolderAt(const QModelIndex& index, const QMimeData* data) const {
    ShellItem target = itemAt(index);
    if (!target.isFolder())
        target = m_folder; // a file or empty space: the listed folder
    if (!target.isFileSystem() || !target.isFolder())
        return {};
    const QString folder = target.parsingPath();
    const QStringList paths = shellServices().droppedPaths(data);
    // Dropping items where they already are, or a folder on itself, does nothing.
    bool elsewhere = false;
    for (const QString& path : paths) {
        // A folder dropped onto itself rejects the whole drop.
        if (QDir::cleanPath(path) == folder)
            return {};
        // With everything already in the target there is no drop: /a/x.txt onto /a gives nothing,
        // while adding /b/y.txt gives /a.
        if (folderOf(QDir::cleanPath(path)) != folder)
            elsewhere = true;
    }
    return elsewhere ? folder : QString();
}

void ShellListView::dragMovedOver(QDragMoveEvent* event, const QModelIndex& index) {
    answerDragOver(event, dropFolderAt(index, event->mimeData()));
}

void ShellListView::droppedOn(QDropEvent* event, const QModelIndex& index) {
    dropIntoFolder(event, dropFolderAt(index, event->mimeData()));
}

void ShellListView::showContextMenu(const QModelIndex& index, const QPoint& globalPos) {
    const ShellItem item = itemAt(index);
    // Items on disk mean a FolderModel is listed; the Desktop entries get no paste, delete, rename
    // or new folder.
    const bool onDisk = m_files != nullptr;
    const bool selection = selectedCount() > 0;
    QMenu menu(this);
    menu.addAction(QStringLiteral("Open"), this,
                   [this, index] {
                       if (index.isValid())
                           itemDoubleClicked(index);
                   })
        ->setEnabled(!item.isNull());
    menu.addSeparator();
    menu.addAction(QStringLiteral("Cut"), this, &ShellListView::cutSelected)->setEnabled(selection);
    menu.addAction(QStringLiteral("Copy"), this, &ShellListView::copySelected)
        ->setEnabled(selection);
    menu.addAction(QStringLiteral("Paste"), this, &ShellListView::paste)
        ->setEnabled(onDisk && shellServices().clipboardHasFiles());
    menu.addSeparator();
    menu.addAction(QStringLiteral("Delete"), this,
                   [this] {
                       // Holding Shift deletes for good instead of the ordinary delete.
                       deleteSelected(
                           shellServices().keyboardModifiers().testFlag(Qt::ShiftModifier));
                   })
        ->setEnabled(onDisk && selection);
    menu.addAction(QStringLiteral("Rename"), this, &ShellListView::renameSelected)
        ->setEnabled(onDisk && selection);
    menu.addAction(QStringLiteral("New Folder"), this, &ShellListView::newFolder)
        ->setEnabled(onDisk);
    menu.addAction(QStringLiteral("Refresh"), this, &ShellListView::refresh);
    menu.addSeparator();
    menu.addAction(QStringLiteral("Properties"), this, &ShellListView::propertiesOfSelection);
    menu.exec(globalPos);
}

void ShellListView::sourceAboutToChange(const QModelIndex& parent) {
    // Only the first top-level change of a burst after the fill is recorded; later ones in the
    // same burst keep the first snapshot.
    if (!m_filled || m_changePending || parent.isValid())
        return;
    // Remember the first selected item as it was before this burst of changes.
    m_changePending = true;
    const QList<QModelIndex> rows = selectedRows();
    m_firstSelectedName = rows.isEmpty() ? QString() : rows.first().data().toString();
    m_firstSelectedRow = rows.isEmpty() ? -1 : rows.first().row();
}

void ShellListView::sourceChanged(const QModelIndex& parent) {
    // Restarting the timer here means the follow-up waits until 50 ms pass without new row
    // changes.
    if (m_filled && m_changePending && !parent.isValid())
        m_changeTimer.start();
}

void ShellListView::followOutsideChange() {
    m_changePending = false;
    if (isEditing())
        return; // the editor sits on an item that may have moved: leave the list alone
    if (m_firstSelectedRow >= 0) {
        const QModelIndex root = rootIndex();
        const int rows = m_source->rowCount(root);
        QModelIndex target;
        // The item is looked up by name first; if it is gone, the same row is used, clamped: row 7
        // in a list now 5 rows long gives row 4.
        for (int row = 0; row < rows && !target.isValid(); ++row) {
            const QModelIndex index = m_source->index(row, 0, root);
            if (index.data().toString() == m_firstSelectedName)
                target = index;
        }
        if (!target.isValid() && rows > 0)
            target = m_source->index(std::min(m_firstSelectedRow, rows - 1), 0, root);
        if (target.isValid()) {
            QItemSelectionModel* selection = m_icons->selectionModel();
            // The target is added to the selection, not put in its place, so other selected rows
            // stay.
            if (!selection->isSelected(target))
                selection->select(target, QItemSelectionModel::Select | QItemSelectionModel::Rows);
            selection->setCurrentIndex(target, QItemSelectionModel::NoUpdate);
            itemView()->scrollTo(target);
        }
    }
    // Not reached while an editor is open, so that burst emits no shellChanged.
    emit shellChanged();
}

} // namespace quillon
