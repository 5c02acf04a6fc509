// The entries of one folder on disk as the file list shows them: Name, Size, Type and Date
// Modified, folders first, files the mask takes. A worker thread reads the folder by its bytes
// (every name, valid UTF-8 or not), stats, sorts and masks the entries there, and the rows reach
// the views in bounded steps, so that a folder of 100,000 files never blocks the window. The
// views hold this model itself, with nothing in between: a view lays out every row after each
// step, and a proxy's mapping would make that several times slower. The folder is watched
// (FolderWatch) and re-read after a burst of changes; the rows are then merged, so that selection
// and current item stay where they were. Columns from inside the files are read once the rows are
// shown, from the top, and fill in as they come.
#pragma once

#include "ui/FileColumns.h"
#include "ui/FileMask.h"

#include <QAbstractTableModel>
#include <QCollatorSortKey>
#include <QElapsedTimer>
#include <QHash>
#include <QIcon>
#include <QTimer>
#include <memory>
#include <vector>

namespace quillon {

class FolderWatch;

// One entry of the folder as the list shows it.
struct ListedEntry {
    enum Kind : quint8 { File, Folder, Drive, Other };

    QString name;      // the exact bytes, as FileName.h carries them
    QString shownName; // what the user sees
    QString type;
    QString suffix; // lower case; the key of the file's icon
    // Of the shown name; shared, since the key itself has no cheap move.
    std::shared_ptr<const QCollatorSortKey> key;
    qint64 size = 0;
    qint64 modifiedMs = 0;
    // Of a file, when columns from inside the files are shown; shared, as the key.
    std::shared_ptr<const FileColumnValues> values;
    // The columns `values` holds as the file is now; the others are read again.
    FileColumnSet valuesRead = 0;
    Kind kind = File;

    bool isFolder() const { return kind == Folder || kind == Drive; }
};

class FolderModel : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Column {
        NameColumn,
        SizeColumn,
        TypeColumn,
        DateColumn,
        FirstFileColumn, // then the FileColumns, in their order
        ColumnCount = FirstFileColumn + FileColumnCount
    };

    // `reader` reads the `wanted` file columns of each file on the worker threads, after the
    // rows are shown. Files that `mask` does not take get no rows; folders always do.
    explicit FolderModel(const QString& folder, QObject* parent = nullptr,
                         FileColumnReader reader = {}, FileColumnSet wanted = 0,
                         FileMask mask = {});
    ~FolderModel() override;

    QString folder() const { return m_folder; }
    // True once the first reading has reached the views whole.
    bool isFilled() const { return m_filled; }
    // Reads the folder again now (the watch does so by itself after changes).
    void reread();
    // Columns wanted from inside the files; those not read yet are read on the worker threads.
    void setWantedColumns(FileColumnSet wanted);
    // Masks the entries held again; nothing is read from disk. Rows that stay keep their
    // selection; a change spread over many places resets the model instead (true then).
    bool setMask(const FileMask& mask);
    // True while columns from inside the files are being read.
    bool isReadingValues() const { return m_valuesPass || m_valuesPassDue; }

    const ListedEntry& entry(int row) const { return m_rows[size_t(row)]; }
    QString path(int row) const;
    // The row of an entry by its exact name; -1 when there is none.
    int rowOfName(const QString& name) const;
    // Makes a folder in this one and shows it at once; its row, or -1 (errno set).
    int makeFolder(const QString& name);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // Renames the entry on disk (never over another one); false when the file system refuses.
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

signals:
    // The first reading is shown whole.
    void filled();
    // The file system refused a rename: the old name stays. The view tells the user.
    void renameRefused(const QString& oldName, const QString& typed);

private:
    void startReading();
    // `entries` are sorted by `column` and `order`, and split by `maskText`'s mask into those
    // shown and those hidden; `files` are the files among them, by row, if the columns are read.
    void takeListing(std::vector<ListedEntry> entries, std::vector<ListedEntry> hidden,
                     std::vector<std::pair<int, QString>> files, bool complete, int column,
                     Qt::SortOrder order, const QString& maskText);
    bool passes(const ListedEntry& entry) const;
    void insertNextStep();
    void mergeListing(std::vector<ListedEntry> fresh);
    bool lessThan(const ListedEntry& a, const ListedEntry& b) const;
    int insertionRow(const ListedEntry& entry) const;
    QIcon iconOf(const ListedEntry& entry) const;
    void describe(ListedEntry& entry) const;
    void placeRow(int row);
    void flushPending();
    void sortRows();
    struct ValuesPass;
    void startValuesPass();
    void stopValuesPass();
    struct ReadValues;
    void takeValues(const std::shared_ptr<ValuesPass>& pass, std::vector<ReadValues> values,
                    bool last);
    void showArrivedValues();
    void rowsMoved();

    QString m_folder;
    std::vector<ListedEntry> m_rows;
    std::vector<ListedEntry> m_hidden; // what the mask does not take, in no order
    FileMask m_mask;
    // The last rows, read but not yet handed to the views (only while the first reading is
    // handed over: every other change of the rows waits for it, or hands it all over first).
    size_t m_unshown = 0;
    // The files of the first reading, listed by the worker, for the first columns' pass.
    std::vector<std::pair<int, QString>> m_fillFiles;
    size_t m_step = 0;         // rows handed over in the next step
    qint64 m_perRowNs = 1;     // what the last step took per row
    QElapsedTimer m_sinceStep; // since the last step ended, while steps remain
    bool m_filled = false;
    bool m_reading = false;
    bool m_rereadWanted = false;
    int m_sortColumn = NameColumn;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
    FileColumnReader m_reader;
    FileColumnSet m_wanted = 0;
    std::shared_ptr<ValuesPass> m_valuesPass; // the files' values being read, if any
    bool m_valuesPassDue = false;             // one begins in the next turn
    std::vector<ReadValues> m_arrived;        // read, not yet shown
    size_t m_arrivedAt = 0;
    size_t m_valuesStep = 256; // values shown in the next step
    bool m_passEnded = false;  // every worker of the pass is done
    bool m_showValuesPending = false;
    std::shared_ptr<bool> m_alive; // cleared when the model goes; the worker checks it
    FolderWatch* m_watch;
    QTimer m_changeTimer;
    QTimer m_stepTimer;   // the next step of rows
    QTimer m_passTimer;   // the columns' reading begins
    QTimer m_valuesTimer; // the next step of columns' values
    mutable QHash<QString, QIcon> m_iconBySuffix;
};

} // namespace quillon
