#include "ui/FolderModel.h"

#include "ui/BackgroundWork.h"

#include "shell/FileName.h"
#include "shell/FileOperations.h"
#include "shell/FolderEntries.h"
#include "shell/FolderWatch.h"
#include "shell/PathInfo.h"

#include <QCollator>
#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFileIconProvider>
#include <QLocale>
#include <QMimeDatabase>
#include <QPointer>
#include <QSet>
#include <algorithm>
#include <atomic>
#include <sys/stat.h>
#include <thread>

namespace quillon {

namespace {

// The rows handed to the views in the first turn of the event loop; each later turn hands as
// many as fit in its budget by the time the last step took, within MinStepRows and MaxStepRows.
// The views lay out all their rows and paint after each step, in the turn of the next step:
// what that took since the last step ended is taken from TurnBudgetNs, so that layout, paint
// and step stay within one frame at 60 Hz, and a step has at least MinStepBudgetNs, at most
// StepBudgetNs. A step moves nothing (the rows are in place, the views are told of more of
// them), so it is mostly the views' own handling of the new rows; the layout after it costs
// about 5 ms for 100,000 rows, and the few steps of MaxStepRows keep their number low.
constexpr size_t FirstStepRows = 2000;
constexpr size_t MinStepRows = 256;
constexpr size_t MaxStepRows = 16384;
constexpr qint64 StepBudgetNs = 6'000'000;
constexpr qint64 MinStepBudgetNs = 1'500'000;
constexpr qint64 TurnBudgetNs = 13'000'000;
constexpr int ChangeSettleMs = 100; // a burst of changes on disk is followed once
// A new mask that adds or takes rows in more places than this resets the model: each run is a
// move of the rows after it, and the views' work follows the runs too.
constexpr int MaxRemaskRuns = 32;
// Columns from inside the files: each worker takes this many files at a time, and hands what it
// has read to the GUI thread at most every ValuesPostNs, so that a screenful fills at once and
// the GUI thread applies a few hundred values per turn.
constexpr size_t ValuesBlock = 16;
constexpr qint64 ValuesPostNs = 25'000'000;

// The rows a step hands over within `budgetNs`, at what the last step took per row.
size_t stepRows(qint64 budgetNs, qint64 perRowNs) {
    return std::clamp(size_t(budgetNs / std::max<qint64>(1, perRowNs)), MinStepRows, MaxStepRows);
}

// Shared by the worker and the GUI thread; each has its own instances.
struct Describer {
    QCollator collator;
    QMimeDatabase mimes;
    QHash<QString, QString> typeBySuffix;

    Describer() {
        collator.setCaseSensitivity(Qt::CaseInsensitive);
        collator.setNumericMode(true);
    }

    // The suffix as the desktop reads it: what follows the last dot.
    static QString suffixOf(const QString& name) {
        const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
        return dot < 0 ? QString() : name.mid(dot + 1).toLower();
    }

    void describe(ListedEntry& entry) {
        entry.shownName = displayFileName(entry.name);
        entry.key = std::make_shared<const QCollatorSortKey>(collator.sortKey(entry.shownName));
        entry.suffix = entry.isFolder() ? QString() : suffixOf(entry.shownName);
        switch (entry.kind) {
        case ListedEntry::Folder:
            entry.type = QStringLiteral("Folder");
            return;
        case ListedEntry::Drive:
            entry.type = QStringLiteral("Drive");
            return;
        default:
            break;
        }
        auto found = typeBySuffix.constFind(entry.suffix);
        if (found == typeBySuffix.constEnd()) {
            // By the name alone: reading every file's content would cost a read per file.
            const QMimeType mime =
                mimes.mimeTypeForFile(entry.shownName, QMimeDatabase::MatchExtension);
            QString type = mime.isDefault() ? QString() : mime.comment();
            if (type.isEmpty())
                type = entry.suffix.isEmpty() ? QStringLiteral("File")
                                              : entry.suffix.toUpper() + QStringLiteral(" File");
            found = typeBySuffix.insert(entry.suffix, type);
        }
        entry.type = *found;
    }
};

// Folders always pass the mask: it is for files.
bool maskPasses(const FileMask& mask, const ListedEntry& entry) {
    return entry.isFolder() || mask.matches(entry.shownName);
}

// Moves the entries that `mask` does not take from `entries` to the end of `hidden`, keeping
// the order of those that stay.
void splitByMask(const FileMask& mask, std::vector<ListedEntry>& entries,
                 std::vector<ListedEntry>& hidden) {
    if (mask.isEmpty())
        return;
    size_t kept = 0;
    for (size_t i = 0; i < entries.size(); ++i) {
        if (maskPasses(mask, entries[i]))
            entries[kept++] = std::move(entries[i]);
        else
            hidden.push_back(std::move(entries[i]));
    }
    entries.resize(kept);
}

// What stat says of one entry: links are followed, a broken one is shown as itself. False when
// the entry is gone.
bool statEntry(const QString& path, dev_t folderDevice, ListedEntry& entry) {
    const PathInfo info = pathInfo(path);
    if (!info.exists)
        return false;
    if (info.isDir)
        entry.kind = info.device != folderDevice ? ListedEntry::Drive : ListedEntry::Folder;
    else if (info.isFile)
        entry.kind = ListedEntry::File;
    else
        entry.kind = ListedEntry::Other;
    entry.size = info.isDir ? 0 : qint64(info.size);
    entry.modifiedMs = qint64(info.modified.tv_sec) * 1000 + info.modified.tv_nsec / 1000000;
    return true;
}

// Every entry of the folder but "." and "..", hidden ones included; `complete` is false when
// the folder could not be read to its end. The names come first; stating and describing them,
// the costly part, is shared by two threads.
std::vector<ListedEntry> readEntries(const QString& folder, bool* complete) {
    std::vector<ListedEntry> entries;
    const PathInfo self = pathInfo(folder);
    *complete = forEachEntry(folder, [&entries](const DirectoryEntry& found) {
        entries.emplace_back().name = found.name;
        return true;
    });
    std::vector<char> present(entries.size(), 0);
    const auto describeRange = [&](size_t from, size_t to) {
        Describer describer;
        for (size_t i = from; i < to; ++i) {
            ListedEntry& entry = entries[i];
            if (!statEntry(childPath(folder, entry.name), self.device, entry))
                continue; // gone since the folder was read
            describer.describe(entry);
            present[i] = 1;
        }
    };
    const size_t half = entries.size() / 2;
    if (entries.size() >= 2000) {
        std::thread helper(describeRange, half, entries.size());
        describeRange(0, half);
        helper.join();
    } else {
        describeRange(0, entries.size());
    }
    size_t kept = 0;
    for (size_t i = 0; i < entries.size(); ++i) {
        if (present[i])
            entries[kept++] = std::move(entries[i]);
    }
    entries.resize(kept);
    return entries;
}

int compareNumbers(qint64 a, qint64 b) {
    return a < b ? -1 : a > b ? 1 : 0;
}

// Entries without values (folders, files not read) sort as files without the field.
int compareFileColumn(const ListedEntry& a, const ListedEntry& b, int index) {
    static const FileColumnValues none;
    const FileColumnValues& x = a.values ? *a.values : none;
    const FileColumnValues& y = b.values ? *b.values : none;
    if (FileColumns[size_t(index)].numeric)
        return compareNumbers(x.number[size_t(index)], y.number[size_t(index)]);
    return x.text[size_t(index)].compare(y.text[size_t(index)], Qt::CaseInsensitive);
}

// Folders first, whatever the order; then by the column, then by name.
bool entryLess(const ListedEntry& a, const ListedEntry& b, int column, Qt::SortOrder order) {
    if (a.isFolder() != b.isFolder())
        return a.isFolder();
    const int byName = a.key->compare(*b.key);
    int by = 0;
    if (column >= FolderModel::FirstFileColumn)
        by = compareFileColumn(a, b, column - FolderModel::FirstFileColumn);
    switch (column) {
    case FolderModel::SizeColumn:
        by = compareNumbers(a.size, b.size);
        break;
    case FolderModel::TypeColumn:
        by = a.type.compare(b.type, Qt::CaseInsensitive);
        break;
    case FolderModel::DateColumn:
        by = compareNumbers(a.modifiedMs, b.modifiedMs);
        break;
    default:
        break;
    }
    if (by == 0)
        by = byName != 0 ? byName : a.name.compare(b.name); // same key: the bytes decide
    return order == Qt::AscendingOrder ? by < 0 : by > 0;
}

} // namespace

// One reading of the columns from inside the files, for the files that lack them, in the rows'
// order at its start: the rows the user sees first fill first. Each row keeps the number it had
// then; any change of the rows' order starts a new pass, and what an older one read is dropped.
struct FolderModel::ValuesPass {
    QString folder;
    FileColumnReader reader;
    FileColumnSet wanted = 0;
    std::vector<std::pair<int, QString>> files; // row, exact name
    std::atomic<size_t> next = 0;
    std::atomic<int> workersLeft = 0;
    std::atomic<bool> stopped = false;
};

struct FolderModel::ReadValues {
    int row = 0;
    QString name;
    std::shared_ptr<const FileColumnValues> values;
};

FolderModel::FolderModel(const QString& folder, QObject* parent, FileColumnReader reader,
                         FileColumnSet wanted, FileMask mask)
    : QAbstractTableModel(parent), m_folder(folder), m_mask(std::move(mask)),
      m_reader(std::move(reader)), m_wanted(wanted), m_alive(std::make_shared<bool>(true)),
      m_watch(new FolderWatch(FolderWatch::Watch::NamesAndContents, this)) {
    // The steps run on zero timers, not posted calls: Qt gives posted events (paint among them)
    // and input precedence over timers, and the window's own timers get their turn between two
    // steps, where a chain of posted steps would hold them back until the last.
    for (QTimer* timer : {&m_stepTimer, &m_passTimer, &m_valuesTimer}) {
        timer->setSingleShot(true);
        timer->setInterval(0);
    }
    connect(&m_stepTimer, &QTimer::timeout, this, &FolderModel::insertNextStep);
    connect(&m_passTimer, &QTimer::timeout, this, [this] {
        if (m_valuesPassDue)
            startValuesPass();
    });
    connect(&m_valuesTimer, &QTimer::timeout, this, &FolderModel::showArrivedValues);
    // The files listed with the first reading hold while the rows stay as it left them.
    const auto rowsChanged = [this] {
        if (m_filled)
            m_fillFiles = {};
    };
    connect(this, &QAbstractItemModel::rowsInserted, this, rowsChanged);
    connect(this, &QAbstractItemModel::rowsRemoved, this, rowsChanged);
    connect(this, &QAbstractItemModel::rowsMoved, this, rowsChanged);
    connect(this, &QAbstractItemModel::layoutChanged, this, rowsChanged);
    connect(this, &QAbstractItemModel::modelReset, this, rowsChanged);
    connect(this, &QAbstractItemModel::dataChanged, this, rowsChanged);
    m_changeTimer.setSingleShot(true);
    m_changeTimer.setInterval(ChangeSettleMs);
    connect(&m_changeTimer, &QTimer::timeout, this, &FolderModel::reread);
    connect(m_watch, &FolderWatch::directoryChanged, this, [this] {
        // Not restarted by each change: a file written for minutes still shows its growth.
        if (!m_changeTimer.isActive())
            m_changeTimer.start();
    });
    m_watch->addPath(m_folder);
    startReading();
}

FolderModel::~FolderModel() {
    *m_alive = false;
    stopValuesPass();
    // Freeing a listing of 100,000 entries takes tens of milliseconds: not on the GUI thread.
    auto entries = std::make_shared<std::pair<std::vector<ListedEntry>, std::vector<ListedEntry>>>(
        std::move(m_rows), std::move(m_hidden));
    startInBackground([entries] {
        entries->first.clear();
        entries->second.clear();
    });
}

void FolderModel::reread() {
    if (m_reading || !m_filled) {
        m_rereadWanted = true;
        return;
    }
    startReading();
}

void FolderModel::setWantedColumns(FileColumnSet wanted) {
    m_wanted = wanted;
    if (m_filled)
        startValuesPass();
}

void FolderModel::startReading() {
    m_reading = true;
    m_rereadWanted = false;
    const QString folder = m_folder;
    const std::shared_ptr<bool> alive = m_alive;
    const QPointer<FolderModel> self(this);
    const int column = m_sortColumn;
    const Qt::SortOrder order = m_sortOrder;
    const FileMask mask = m_mask;
    const bool listFiles = !m_filled && m_reader && m_wanted;
    startInBackground([folder, alive, self, column, order, mask, listFiles] {
        if (!*alive)
            return;
        // An unreadable folder lists as empty, as it looks to the user.
        bool complete = false;
        auto entries = std::make_shared<std::vector<ListedEntry>>(readEntries(folder, &complete));
        // Sorted here, off the GUI thread, by the order asked for when the reading began.
        std::sort(entries->begin(), entries->end(),
                  [&](const ListedEntry& a, const ListedEntry& b) {
                      return entryLess(a, b, column, order);
                  });
        auto hidden = std::make_shared<std::vector<ListedEntry>>();
        splitByMask(mask, *entries, *hidden);
        // The files whose columns the first pass reads, listed here rather than on the GUI
        // thread, where walking 100,000 rows takes a frame's time.
        auto files = std::make_shared<std::vector<std::pair<int, QString>>>();
        for (size_t row = 0; listFiles && row < entries->size(); ++row) {
            if ((*entries)[row].kind == ListedEntry::File)
                files->emplace_back(int(row), (*entries)[row].name);
        }
        QMetaObject::invokeMethod(
            qApp,
            [self, entries, hidden, files, complete, column, order, maskText = mask.text()] {
                if (self)
                    self->takeListing(std::move(*entries), std::move(*hidden), std::move(*files),
                                      complete, column, order, maskText);
            },
            Qt::QueuedConnection);
    });
}

void FolderModel::takeListing(std::vector<ListedEntry> entries, std::vector<ListedEntry> hidden,
                              std::vector<std::pair<int, QString>> files, bool complete, int column,
                              Qt::SortOrder order, const QString& maskText) {
    m_reading = false;
    if (!complete && m_filled && !(entries.empty() && hidden.empty())) {
        // A reading cut short by an error would drop the rows of entries still there: the rows
        // shown stay until the next change reads the folder again.
        if (m_rereadWanted)
            startReading();
        return;
    }
    if (maskText != m_mask.text()) { // the mask changed while the worker read
        std::move(hidden.begin(), hidden.end(), std::back_inserter(entries));
        hidden.clear();
        splitByMask(m_mask, entries, hidden);
        column = -1; // the entries taken back are out of order
    }
    if (column != m_sortColumn || order != m_sortOrder) { // the order changed while the worker read
        std::sort(entries.begin(), entries.end(),
                  [this](const ListedEntry& a, const ListedEntry& b) { return lessThan(a, b); });
        files.clear(); // listed by their rows in the old order
    }
    m_hidden = std::move(hidden);
    if (!m_filled) {
        if (!m_rows.empty()) { // folders made by the user meanwhile: the listing has them too
            beginRemoveRows({}, 0, int(m_rows.size()) - 1);
            m_rows.clear();
            endRemoveRows();
        }
        // The rows are handed over by telling the views of more of them, step by step: nothing
        // is moved, since each new page of memory costs more than the row it holds.
        m_rows = std::move(entries);
        m_unshown = m_rows.size();
        m_fillFiles = std::move(files);
        m_step = FirstStepRows;
        insertNextStep();
        return;
    }
    mergeListing(std::move(entries));
    if (m_rereadWanted)
        startReading();
}

void FolderModel::insertNextStep() {
    if (m_sinceStep.isValid()) {
        // The views' layout and paint of the last step, and whatever else came in between.
        m_step = stepRows(
            std::clamp(TurnBudgetNs - m_sinceStep.nsecsElapsed(), MinStepBudgetNs, StepBudgetNs),
            m_perRowNs);
    }
    const size_t count = std::min(m_unshown, m_step);
    if (count > 0) {
        QElapsedTimer clock;
        clock.start();
        const int first = rowCount();
        beginInsertRows({}, first, first + int(count) - 1);
        m_unshown -= count;
        endInsertRows();
        m_perRowNs = clock.nsecsElapsed() / qint64(count);
    }
    if (m_unshown > 0) {
        m_sinceStep.start();
        m_stepTimer.start();
        return;
    }
    m_sinceStep.invalidate();
    if (m_filled)
        return;
    m_filled = true;
    emit filled();
    // In a turn of its own: the last step's layout and paint come first.
    m_valuesPassDue = true;
    m_passTimer.start();
    if (m_rereadWanted)
        startReading();
}

void FolderModel::startValuesPass() {
    stopValuesPass();
    m_valuesPassDue = false;
    if (!m_reader || !m_wanted)
        return;
    auto pass = std::make_shared<ValuesPass>();
    if (!m_fillFiles.empty()) {
        pass->files = std::exchange(m_fillFiles, {});
    } else {
        pass->files.reserve(m_rows.size());
        for (size_t row = 0; row < m_rows.size(); ++row) {
            const ListedEntry& entry = m_rows[row];
            if (entry.kind == ListedEntry::File && (m_wanted & ~entry.valuesRead) != 0)
                pass->files.emplace_back(int(row), entry.name);
        }
    }
    if (pass->files.empty())
        return;
    pass->folder = m_folder;
    pass->reader = m_reader;
    pass->wanted = m_wanted;
    m_valuesPass = pass;
    const QPointer<FolderModel> self(this);
    const auto post = [self, pass](std::vector<ReadValues> values, bool last) {
        QMetaObject::invokeMethod(
            qApp,
            [self, pass, values = std::move(values), last]() mutable {
                if (self)
                    self->takeValues(pass, std::move(values), last);
            },
            Qt::QueuedConnection);
    };
    const int workers = pass->files.size() > ValuesBlock ? 2 : 1;
    pass->workersLeft = workers;
    for (int worker = 0; worker < workers; ++worker) {
        startInBackground([pass, post] {
            std::vector<ReadValues> done;
            QElapsedTimer sincePost;
            sincePost.start();
            while (!pass->stopped) {
                const size_t from = pass->next.fetch_add(ValuesBlock);
                if (from >= pass->files.size())
                    break;
                const size_t to = std::min(from + ValuesBlock, pass->files.size());
                for (size_t i = from; i < to && !pass->stopped; ++i) {
                    const auto& [row, name] = pass->files[i];
                    done.push_back({row, name,
                                    std::make_shared<const FileColumnValues>(pass->reader(
                                        childPath(pass->folder, name), pass->wanted))});
                }
                if (sincePost.nsecsElapsed() >= ValuesPostNs) {
                    post(std::exchange(done, {}), false);
                    sincePost.restart();
                }
            }
            // What this worker read goes before the pass's end, which the last one posts.
            if (!done.empty())
                post(std::move(done), false);
            if (--pass->workersLeft == 0)
                post({}, true);
        });
    }
}

void FolderModel::stopValuesPass() {
    if (m_valuesPass)
        m_valuesPass->stopped = true;
    m_valuesPass.reset();
    m_arrived.clear();
    m_arrivedAt = 0;
    m_passEnded = false;
}

void FolderModel::takeValues(const std::shared_ptr<ValuesPass>& pass,
                             std::vector<ReadValues> values, bool last) {
    if (pass != m_valuesPass)
        return; // the rows have moved since it began
    // Several deliveries may wait for the same turn of the event loop: they are queued here and
    // shown in steps of their own.
    std::move(values.begin(), values.end(), std::back_inserter(m_arrived));
    m_passEnded = m_passEnded || last;
    if (!m_showValuesPending) {
        m_showValuesPending = true;
        m_valuesTimer.start();
    }
}

void FolderModel::showArrivedValues() {
    m_showValuesPending = false;
    if (!m_valuesPass)
        return;
    QElapsedTimer clock;
    clock.start();
    const size_t count = std::min(m_arrived.size() - m_arrivedAt, m_valuesStep);
    int first = int(m_rows.size()), end = -1;
    for (size_t i = m_arrivedAt; i < m_arrivedAt + count; ++i) {
        ReadValues& read = m_arrived[i];
        if (read.row >= int(m_rows.size()) || m_rows[size_t(read.row)].name != read.name)
            continue;
        ListedEntry& entry = m_rows[size_t(read.row)];
        entry.values = std::move(read.values);
        entry.valuesRead = m_valuesPass->wanted;
        first = std::min(first, read.row);
        end = std::max(end, read.row);
    }
    m_arrivedAt += count;
    // The views look at every row of the range: its cost follows the rows, read or not.
    if (end >= first)
        emit dataChanged(index(first, FirstFileColumn), index(end, ColumnCount - 1));
    if (count > 0)
        m_valuesStep = stepRows(StepBudgetNs, clock.nsecsElapsed() / qint64(count));
    if (m_arrivedAt < m_arrived.size()) {
        m_showValuesPending = true;
        m_valuesTimer.start();
        return;
    }
    m_arrived.clear();
    m_arrivedAt = 0;
    if (!m_passEnded)
        return;
    stopValuesPass();
    if (m_sortColumn >= FirstFileColumn)
        sortRows();
}

void FolderModel::rowsMoved() {
    // A pass under way knows the rows by their numbers at its start.
    if (m_valuesPass)
        startValuesPass();
}

void FolderModel::flushPending() {
    if (m_filled)
        return;
    // Rows made by the user go to their sorted place: everything read goes in first.
    while (!m_filled && m_unshown > 0)
        insertNextStep();
    if (!m_filled && !m_reading) {
        m_filled = true;
        emit filled();
    }
}

void FolderModel::mergeListing(std::vector<ListedEntry> fresh) {
    QHash<QString, int> freshRow;
    freshRow.reserve(qsizetype(fresh.size()));
    for (size_t i = 0; i < fresh.size(); ++i)
        freshRow.insert(fresh[i].name, int(i));
    bool changed = false;

    // Entries gone, in runs from the end so that the rows before stay where they are.
    for (int row = int(m_rows.size()) - 1; row >= 0;) {
        if (freshRow.contains(m_rows[size_t(row)].name)) {
            --row;
            continue;
        }
        int first = row;
        while (first > 0 && !freshRow.contains(m_rows[size_t(first - 1)].name))
            --first;
        beginRemoveRows({}, first, row);
        m_rows.erase(m_rows.begin() + first, m_rows.begin() + row + 1);
        endRemoveRows();
        row = first - 1;
        changed = true;
    }

    // Entries that changed: new contents, or a file that became a folder. A changed file shows
    // its old values until the new ones are read.
    QSet<QString> known;
    known.reserve(qsizetype(m_rows.size()));
    for (int row = 0; row < int(m_rows.size()); ++row) {
        ListedEntry& current = m_rows[size_t(row)];
        known.insert(current.name);
        ListedEntry& now = fresh[size_t(freshRow.value(current.name))];
        if (now.size == current.size && now.modifiedMs == current.modifiedMs &&
            now.kind == current.kind)
            continue;
        if (now.kind == ListedEntry::File && current.kind == ListedEntry::File)
            now.values = current.values;
        current = now;
        emit dataChanged(index(row, 0), index(row, ColumnCount - 1));
        placeRow(row);
        changed = true;
    }

    // New entries, each at its sorted place.
    for (ListedEntry& entry : fresh) {
        if (known.contains(entry.name))
            continue;
        const int row = insertionRow(entry);
        beginInsertRows({}, row, row);
        m_rows.insert(m_rows.begin() + row, std::move(entry));
        endInsertRows();
        changed = true;
    }
    // A reading that found nothing new leaves a pass under way alone.
    if (changed)
        startValuesPass();
}

bool FolderModel::passes(const ListedEntry& entry) const {
    return maskPasses(m_mask, entry);
}

bool FolderModel::setMask(const FileMask& mask) {
    if (mask.text() == m_mask.text())
        return false;
    m_mask = mask;
    flushPending(); // everything read is a row or hidden before it is masked again
    // The rows the new mask drops, and the entries it takes, in the rows' order.
    std::vector<char> drop(m_rows.size(), 0);
    int runs = 0;
    for (size_t row = 0; row < m_rows.size(); ++row) {
        drop[row] = !passes(m_rows[row]);
        runs += drop[row] && (row == 0 || !drop[row - 1]);
    }
    std::vector<ListedEntry> coming, stay;
    for (ListedEntry& entry : m_hidden)
        (passes(entry) ? coming : stay).push_back(std::move(entry));
    m_hidden = std::move(stay);
    const auto less = [this](const ListedEntry& a, const ListedEntry& b) { return lessThan(a, b); };
    std::sort(coming.begin(), coming.end(), less);
    // Each run of new entries between two rows that stay is one insertion.
    size_t row = 0;
    for (size_t i = 0; i < coming.size(); ++i) {
        bool rowBetween = i == 0;
        for (; row < m_rows.size() && less(m_rows[row], coming[i]); ++row)
            rowBetween = rowBetween || !drop[row];
        runs += rowBetween;
    }
    if (runs == 0)
        return false;

    if (runs > MaxRemaskRuns) {
        beginResetModel();
        std::vector<ListedEntry> rows;
        rows.reserve(m_rows.size() + coming.size());
        for (size_t i = 0; i < m_rows.size(); ++i)
            (drop[i] ? m_hidden : rows).push_back(std::move(m_rows[i]));
        m_rows.clear();
        std::merge(std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end()),
                   std::make_move_iterator(coming.begin()), std::make_move_iterator(coming.end()),
                   std::back_inserter(m_rows), less);
        endResetModel();
    } else {
        // Runs dropped from the end, so that the rows before stay where they are.
        for (int last = int(m_rows.size()) - 1; last >= 0;) {
            if (!drop[size_t(last)]) {
                --last;
                continue;
            }
            int first = last;
            while (first > 0 && drop[size_t(first - 1)])
                --first;
            beginRemoveRows({}, first, last);
            std::move(m_rows.begin() + first, m_rows.begin() + last + 1,
                      std::back_inserter(m_hidden));
            m_rows.erase(m_rows.begin() + first, m_rows.begin() + last + 1);
            endRemoveRows();
            last = first - 1;
        }
        size_t at = 0;
        for (size_t i = 0; i < coming.size();) {
            while (at < m_rows.size() && less(m_rows[at], coming[i]))
                ++at;
            size_t end = i + 1;
            while (end < coming.size() && (at == m_rows.size() || less(coming[end], m_rows[at])))
                ++end;
            beginInsertRows({}, int(at), int(at + end - i) - 1);
            m_rows.insert(m_rows.begin() + qsizetype(at),
                          std::make_move_iterator(coming.begin() + qsizetype(i)),
                          std::make_move_iterator(coming.begin() + qsizetype(end)));
            endInsertRows();
            at += end - i;
            i = end;
        }
    }
    if (m_filled)
        startValuesPass(); // rows moved, and the new ones have no columns yet
    return runs > MaxRemaskRuns;
}

bool FolderModel::lessThan(const ListedEntry& a, const ListedEntry& b) const {
    return entryLess(a, b, m_sortColumn, m_sortOrder);
}

int FolderModel::insertionRow(const ListedEntry& entry) const {
    const auto at = std::lower_bound(
        m_rows.begin(), m_rows.end(), entry,
        [this](const ListedEntry& a, const ListedEntry& b) { return lessThan(a, b); });
    return int(at - m_rows.begin());
}

void FolderModel::placeRow(int row) {
    const auto less = [this](const ListedEntry& a, const ListedEntry& b) { return lessThan(a, b); };
    const auto at = m_rows.begin() + row;
    // The other rows are in order: the row's place lies among those before it or after it.
    const auto before = std::lower_bound(m_rows.begin(), at, *at, less);
    const auto after = std::lower_bound(at + 1, m_rows.end(), *at, less);
    if (before != at) {
        if (!beginMoveRows({}, row, row, {}, int(before - m_rows.begin())))
            return;
        std::rotate(before, at, at + 1);
    } else if (after != at + 1) {
        if (!beginMoveRows({}, row, row, {}, int(after - m_rows.begin())))
            return;
        std::rotate(at, at + 1, after);
    } else {
        return;
    }
    endMoveRows();
}

QString FolderModel::path(int row) const {
    if (row < 0 || row >= rowCount())
        return {};
    return childPath(m_folder, m_rows[size_t(row)].name);
}

int FolderModel::rowOfName(const QString& name) const {
    for (size_t row = 0; row < size_t(rowCount()); ++row) {
        if (m_rows[row].name == name)
            return int(row);
    }
    return -1;
}

void FolderModel::describe(ListedEntry& entry) const {
    Describer describer;
    describer.describe(entry);
}

int FolderModel::makeFolder(const QString& name) {
    flushPending();
    const QString path = childPath(m_folder, name);
    if (::mkdir(fileNameBytes(path).constData(), 0777) != 0)
        return -1;
    ListedEntry entry;
    entry.name = name;
    statEntry(path, pathInfo(m_folder).device, entry);
    entry.kind = ListedEntry::Folder;
    describe(entry);
    const int existing = rowOfName(name);
    if (existing >= 0)
        return existing;
    const int row = insertionRow(entry);
    beginInsertRows({}, row, row);
    m_rows.insert(m_rows.begin() + row, std::move(entry));
    endInsertRows();
    rowsMoved();
    return row;
}

int FolderModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_rows.size() - m_unshown);
}

int FolderModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QIcon FolderModel::iconOf(const ListedEntry& entry) const {
    // One icon per kind and per suffix, looked up when a row is first drawn.
    const QString key = entry.kind == ListedEntry::Folder  ? QStringLiteral("/folder")
                        : entry.kind == ListedEntry::Drive ? QStringLiteral("/drive")
                                                           : entry.suffix;
    auto found = m_iconBySuffix.constFind(key);
    if (found != m_iconBySuffix.constEnd())
        return *found;
    static const QFileIconProvider provider;
    QIcon icon;
    if (entry.kind == ListedEntry::Folder) {
        icon = provider.icon(QAbstractFileIconProvider::Folder);
    } else if (entry.kind == ListedEntry::Drive) {
        icon = provider.icon(QAbstractFileIconProvider::Drive);
    } else {
        const QMimeType mime =
            QMimeDatabase().mimeTypeForFile(entry.shownName, QMimeDatabase::MatchExtension);
        icon = QIcon::fromTheme(mime.iconName(), QIcon::fromTheme(mime.genericIconName()));
        if (icon.isNull())
            icon = provider.icon(QAbstractFileIconProvider::File);
    }
    m_iconBySuffix.insert(key, icon);
    return icon;
}

QVariant FolderModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const ListedEntry& entry = m_rows[size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
        switch (index.column()) {
        case NameColumn:
            return entry.shownName;
        case SizeColumn:
            return entry.isFolder() ? QString() : QLocale().formattedDataSize(entry.size);
        case TypeColumn:
            return entry.type;
        case DateColumn:
            return QLocale().toString(QDateTime::fromMSecsSinceEpoch(entry.modifiedMs),
                                      QLocale::ShortFormat);
        default:
            return entry.values ? entry.values->text[size_t(index.column() - FirstFileColumn)]
                                : QString();
        }
    case Qt::EditRole:
        return index.column() == NameColumn ? QVariant(entry.shownName) : QVariant();
    case Qt::DecorationRole:
        return index.column() == NameColumn ? QVariant(iconOf(entry)) : QVariant();
    case Qt::TextAlignmentRole: {
        const bool numeric = index.column() == SizeColumn ||
                             (index.column() >= FirstFileColumn &&
                              FileColumns[size_t(index.column() - FirstFileColumn)].numeric);
        return numeric ? QVariant(int(Qt::AlignRight | Qt::AlignVCenter)) : QVariant();
    }
    default:
        return {};
    }
}

QVariant FolderModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (section) {
    case NameColumn:
        return QStringLiteral("Name");
    case SizeColumn:
        return QStringLiteral("Size");
    case TypeColumn:
        return QStringLiteral("Type");
    case DateColumn:
        return QStringLiteral("Date Modified");
    default: {
        if (section < FirstFileColumn || section >= ColumnCount)
            return {};
        const std::string_view caption = FileColumns[size_t(section - FirstFileColumn)].caption;
        return QString::fromLatin1(caption.data(), qsizetype(caption.size()));
    }
    }
}

Qt::ItemFlags FolderModel::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::ItemIsDropEnabled;
    Qt::ItemFlags flags =
        Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsDragEnabled | Qt::ItemNeverHasChildren;
    if (index.column() == NameColumn)
        flags |= Qt::ItemIsEditable;
    if (m_rows[size_t(index.row())].isFolder())
        flags |= Qt::ItemIsDropEnabled;
    return flags;
}

bool FolderModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::EditRole || !index.isValid() || index.column() != NameColumn)
        return false;
    flushPending();
    const int row = index.row();
    const QString oldName = m_rows[size_t(row)].name;
    const QString typed = value.toString();
    const QString newName = fileNameFromDisplay(typed, oldName);
    if (newName == oldName)
        return true;
    // Never over another entry: a rename that would replace one is refused.
    if (newName.isEmpty() || newName.contains(QLatin1Char('/')) || newName == QLatin1String(".") ||
        newName == QLatin1String("..") ||
        moveWithoutReplacing(childPath(m_folder, oldName), childPath(m_folder, newName)) != 0) {
        const QString shown = m_rows[size_t(row)].shownName;
        if (typed != shown)
            emit renameRefused(shown, typed);
        return false;
    }
    ListedEntry& entry = m_rows[size_t(row)];
    entry.name = newName;
    describe(entry);
    if (!passes(entry)) { // renamed out of the mask: the row goes, as the mask has it
        beginRemoveRows({}, row, row);
        m_hidden.push_back(std::move(entry));
        m_rows.erase(m_rows.begin() + row);
        endRemoveRows();
    } else {
        emit dataChanged(this->index(row, 0), this->index(row, ColumnCount - 1));
        placeRow(row);
    }
    rowsMoved();
    return true;
}

void FolderModel::sort(int column, Qt::SortOrder order) {
    if (column < 0 || column >= ColumnCount)
        return;
    if (column == m_sortColumn && order == m_sortOrder)
        return;
    m_sortColumn = column;
    m_sortOrder = order;
    flushPending();
    sortRows();
    rowsMoved();
}

void FolderModel::sortRows() {
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList before = persistentIndexList();
    std::vector<QString> names;
    names.reserve(size_t(before.size()));
    for (const QModelIndex& index : before)
        names.push_back(m_rows[size_t(index.row())].name);
    std::stable_sort(m_rows.begin(), m_rows.end(),
                     [this](const ListedEntry& a, const ListedEntry& b) { return lessThan(a, b); });
    QHash<QString, int> rowOf;
    rowOf.reserve(qsizetype(m_rows.size()));
    for (size_t row = 0; row < m_rows.size(); ++row)
        rowOf.insert(m_rows[row].name, int(row));
    QModelIndexList after;
    after.reserve(before.size());
    for (qsizetype i = 0; i < before.size(); ++i)
        after.append(index(rowOf.value(names[size_t(i)]), before[i].column()));
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

} // namespace quillon
