/*
 * Builds the batch dialogs from shared helpers: okCancel ties a button box to accept and reject,
 * TagBoxes holds the two tag check boxes, and fitToText widens a line edit to fit its text.
 * EditFilesDialog compares every file's value for each field to decide whether an edit starts
 * filled or shows the different-values placeholder, and changes reports only the edits the user
 * modified. PatternDialog numbers its preview requests and runs at most one on a background
 * thread. It drops results for stale requests and keeps OK disabled until the shown preview
 * answers the latest request and allows the run.
 */
#include "app/BatchDialogs.h"

#include "ui/BackgroundWork.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QFutureWatcher>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSpinBox>
#include <QStyle>
#include <QTableWidget>
#include <QVBoxLayout>

namespace quillon {

namespace {

// The box is a child of the dialog, and its OK and Cancel end the dialog through accept and
// reject, so exec's result reports the choice.
QDialogButtonBox* okCancel(QDialog* dialog) {
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    buttons->setObjectName("buttons");
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return buttons;
}

} // namespace

// Zero margins let the row of boxes line up with a form's other fields; the trailing stretch keeps
// both boxes at the left.
TagBoxes::TagBoxes(QWidget* parent, bool id3v1, bool id3v2) : m_widget(new QWidget(parent)) {
    auto* layout = new QHBoxLayout(m_widget);
    layout->setContentsMargins(0, 0, 0, 0);
    const bool on[] = {id3v1, id3v2};
    // Versions count from 1 to name the boxes, and index v - 1 maps them onto m_boxes, as
    // box(version) does.
    for (int v = 1; v <= 2; ++v) {
        m_boxes[v - 1] = new QCheckBox(QStringLiteral("ID3v%1").arg(v), m_widget);
        m_boxes[v - 1]->setObjectName(QStringLiteral("chID3v%1").arg(v));
        m_boxes[v - 1]->setChecked(on[v - 1]);
        layout->addWidget(m_boxes[v - 1]);
    }
    layout->addStretch();
}

bool TagBoxes::id3v1() const {
    return m_boxes[0]->isChecked();
}

bool TagBoxes::id3v2() const {
    return m_boxes[1]->isChecked();
}

namespace {

// A field at least as wide as `text` needs to show whole, up to two fifths of the screen: the
// two tags' columns (ID3v1's values are short) and the captions side by side still fit.
void fitToText(QLineEdit* edit, const QString& text) {
    // With a 300-pixel text, a frame of 2 and no margins, the width is 300 + 4 + 8 + 1 = 313; on a
    // 1920-pixel-wide screen the cap is 768.
    const int frame = edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, edit);
    const QMargins margins = edit->textMargins();
    // Two pixels of the line edit's own on each side, two more of air, and one for the cursor.
    int width = edit->fontMetrics().horizontalAdvance(text) + 2 * frame + margins.left() +
                margins.right() + 2 * 4 + 1;
    if (const QScreen* screen = edit->screen())
        width = qMin(width, screen->availableGeometry().width() * 2 / 5);
    // The cap applies before the lower bound, so the style's minimum size hint wins over the
    // screen share.
    edit->setMinimumWidth(qMax(width, edit->minimumSizeHint().width()));
}

} // namespace

const QString EditFilesDialog::DifferentValues = QStringLiteral("(different values)");

// Tag check boxes head columns 1 and 2, captions fill column 0, and each distinct key gets one
// line; a key offered by only one tag leaves the other column empty on its line.
EditFilesDialog::EditFilesDialog(QWidget* parent, const std::vector<DialogField> (&fields)[2],
                                 const std::vector<FieldValues> (&values)[2])
    : QDialog(parent), m_tags(this, true, true) {
    setObjectName("dlgEditSelectedFiles");
    setWindowTitle("Edit Selected Files");
    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    layout->addLayout(grid);
    // One line per field of either tag, in the order the tags list them; ID3v2 has them all.
    QStringList keys;
    QStringList captions;
    for (const auto& tagFields : fields) {
        for (const DialogField& field : tagFields) {
            // Keys appear in fields[0]'s order first, then fields[1]'s remaining keys; the first
            // caption seen for a key is kept.
            if (!keys.contains(field.key)) {
                keys << field.key;
                captions << field.caption;
            }
        }
    }
    for (int v = 1; v <= 2; ++v)
        grid->addWidget(m_tags.box(v), 0, v);
    m_tags.widget()->hide(); // its boxes head the columns instead
    for (int line = 0; line < keys.size(); ++line)
        grid->addWidget(new QLabel(captions[line], this), line + 1, 0);
    for (int v = 1; v <= 2; ++v) {
        for (const DialogField& field : fields[v - 1]) {
            Entry entry{new QLineEdit(this), field.key, true, QString()};
            entry.edit->setObjectName(QStringLiteral("edID3v%1_%2").arg(v).arg(field.key));
            const std::vector<FieldValues>& files = values[v - 1];
            // With no files, value stays empty and shared stays true, so the edit starts empty and
            // shows no placeholder.
            if (!files.empty())
                entry.value = files.front().value(field.key);
            // A field is shared only if every file equals the first; albums "A", "A", "B" give
            // false, and the edit shows the placeholder.
            for (const FieldValues& file : files)
                entry.shared = entry.shared && file.value(field.key) == entry.value;
            if (entry.shared)
                entry.edit->setText(entry.value);
            else
                entry.edit->setPlaceholderText(DifferentValues);
            fitToText(entry.edit, entry.shared ? entry.value : DifferentValues);
            // The line comes from the key's place in the merged list, so both tags' edits for one
            // key sit side by side.
            grid->addWidget(entry.edit, int(keys.indexOf(field.key)) + 1, v);
            // Unchecking a tag disables all its edits, and changes then ignores that tag entirely.
            connect(m_tags.box(v), &QCheckBox::toggled, entry.edit, &QWidget::setEnabled);
            m_entries[v - 1].push_back(entry);
        }
    }
    layout->addWidget(okCancel(this));
}

// Returns nullopt for an unchecked tag. Otherwise it returns the modified entries whose text
// differs from the start: a shared field typed back to its old value is left out, while any
// modified field of different values counts, even when cleared to empty.
std::optional<FieldValues> EditFilesDialog::changes(int version) const {
    if (!m_tags.box(version)->isChecked())
        return std::nullopt;
    FieldValues changed;
    for (const Entry& entry : m_entries[version - 1]) {
        // Only what the user typed counts: a field of different values left as it is keeps
        // each file's own value.
        if (!entry.edit->isModified())
            continue;
        if (!entry.shared || entry.edit->text() != entry.value)
            changed.insert(entry.key, entry.edit->text());
    }
    return changed;
}

// Linear search by key within one tag; returns nullptr when that tag offers no such field.
QLineEdit* EditFilesDialog::edit(int version, const QString& key) const {
    for (const Entry& entry : m_entries[version - 1]) {
        if (entry.key == key)
            return entry.edit;
    }
    return nullptr;
}

PatternDialog::PatternDialog(QWidget* parent, const QString& title, const QStringList& recent,
                             const QStringList& placeholders, bool choosesTags, Previewer previewer)
    : QDialog(parent), m_pattern(new QComboBox(this)), m_preview(new QTableWidget(this)),
      m_status(new QLabel(this)), m_buttons(okCancel(this)), m_previewer(std::move(previewer)) {
    setWindowTitle(title);
    resize(640, 420);
    auto* layout = new QVBoxLayout(this);
    m_pattern->setObjectName("bcPattern");
    m_pattern->setEditable(true);
    // The pattern is editable but never inserted into the list, so typing does not grow the recent
    // patterns.
    m_pattern->setInsertPolicy(QComboBox::NoInsert);
    m_pattern->addItems(recent);
    auto* form = new QFormLayout;
    form->addRow("&Pattern:", m_pattern);
    auto* legend = new QLabel(placeholders.join(QLatin1Char(' ')), this);
    legend->setWordWrap(true);
    legend->setTextInteractionFlags(Qt::TextSelectableByMouse);
    form->addRow("Placeholders:", legend);
    if (choosesTags) {
        m_tags.emplace(this, false, true);
        form->addRow("Tags:", m_tags->widget());
    }
    layout->addLayout(form);
    m_preview->setObjectName("tvPreview");
    m_preview->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_preview->setSelectionMode(QAbstractItemView::NoSelection);
    m_preview->verticalHeader()->hide();
    m_preview->horizontalHeader()->setStretchLastSection(true);
    // A note too long for its cell keeps its start and the file name at its end.
    m_preview->setTextElideMode(Qt::ElideMiddle);
    layout->addWidget(m_preview, 1);
    m_status->setObjectName("laPreviewStatus");
    layout->addWidget(m_status);
    layout->addWidget(m_buttons);
    // Each edit of the pattern and each toggle of a tag box asks for a new preview; the
    // constructor's final call asks for the first one.
    connect(m_pattern, &QComboBox::editTextChanged, this, [this] { updatePreview(); });
    if (m_tags) {
        for (int v = 1; v <= 2; ++v)
            connect(m_tags->box(v), &QCheckBox::toggled, this, [this] { updatePreview(); });
    }
    updatePreview();
}

QString PatternDialog::pattern() const {
    return m_pattern->currentText();
}

bool PatternDialog::id3v1() const {
    return m_tags && m_tags->id3v1();
}

bool PatternDialog::id3v2() const {
    return m_tags && m_tags->id3v2();
}

void PatternDialog::updatePreview() {
    // Counting the request first marks any preview already running as stale.
    ++m_asked;
    if (pattern().isEmpty()) {
        // An empty pattern is answered at once, with no background work.
        showPreview(Preview{QStringLiteral("Type a pattern."), {}, {}});
        return;
    }
    // Nothing may run on a preview that is not the pattern's.
    m_status->setText(QStringLiteral("Working out the preview..."));
    m_buttons->button(QDialogButtonBox::Ok)->setEnabled(false);
    // Only one preview runs at a time; when the running one finishes, its handler sees the newer
    // request and starts a preview for it.
    if (!m_working)
        startPreview();
}

// Captures the request number at the start and drops a result that answers an older one. For
// example, if requests 3 and 4 arrive while 3 runs, 3 finishes with m_asked at 4, is dropped, and
// a preview for 4 starts. When an empty pattern was already answered meanwhile, m_shown equals
// m_asked and nothing restarts.
void PatternDialog::startPreview() {
    m_working = true;
    const quint64 request = m_asked;
    auto* watcher = new QFutureWatcher<Preview>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, request] {
        watcher->deleteLater();
        m_working = false;
        if (request != m_asked) {
            // The pattern changed meanwhile: this preview is stale.
            if (m_shown != m_asked && !pattern().isEmpty())
                startPreview();
            return;
        }
        Preview preview;
        // An exception thrown by the previewer surfaces through result() and becomes an error
        // message shown in the status.
        try {
            preview = watcher->result();
        } catch (...) {
            preview.error = QStringLiteral("The preview could not be made.");
        }
        showPreview(preview);
    });
    // The work owns copies of all it reads, so the dialog may close while it runs.
    watcher->setFuture(runInBackground([previewer = m_previewer, text = pattern(), v1 = id3v1(),
                                        v2 = id3v2()] { return previewer(text, v1, v2); }));
}

// Marks the current request as shown, then rebuilds the table with one column per header plus a
// final Note column.
void PatternDialog::showPreview(const Preview& preview) {
    m_shown = m_asked;
    m_preview->clear();
    m_preview->setColumnCount(int(preview.headers.size()) + 1);
    m_preview->setHorizontalHeaderLabels(preview.headers + QStringList{QStringLiteral("Note")});
    m_preview->setRowCount(int(preview.rows.size()));
    int skipped = 0;
    int blocking = 0;
    for (int r = 0; r < int(preview.rows.size()); ++r) {
        const PreviewRow& row = preview.rows[std::size_t(r)];
        for (int c = 0; c < row.cells.size(); ++c)
            m_preview->setItem(r, c, new QTableWidgetItem(row.cells[c]));
        auto* note = new QTableWidgetItem(row.note);
        note->setToolTip(row.note);
        if (row.blocks)
            note->setForeground(Qt::red);
        m_preview->setItem(r, int(preview.headers.size()), note);
        // A row with a note that does not block counts as skipped; a blocking row counts only as a
        // collision.
        skipped += !row.note.isEmpty() && !row.blocks;
        blocking += row.blocks;
    }
    m_preview->resizeColumnsToContents();
    fitToPreview();
    const bool noTags = m_tags && !m_tags->id3v1() && !m_tags->id3v2();
    QString status = preview.error;
    // The status shows a single reason, in this order of priority: the previewer's error,
    // collisions, no tag chosen, then skipped files; it is empty when none applies.
    if (status.isEmpty() && blocking)
        status = QStringLiteral("%1 file(s) would collide: nothing is renamed.").arg(blocking);
    else if (status.isEmpty() && noTags)
        status = QStringLiteral("Choose a tag to fill.");
    else if (status.isEmpty() && skipped)
        status = QStringLiteral("%1 file(s) are skipped.").arg(skipped);
    m_status->setText(status);
    // OK needs no error, no collision, a chosen tag when the dialog offers tags, and at least one
    // row that is not skipped; five rows with five skipped leave OK disabled.
    m_buttons->button(QDialogButtonBox::Ok)
        ->setEnabled(preview.error.isEmpty() && blocking == 0 && !noTags &&
                     int(preview.rows.size()) > skipped);
}

void PatternDialog::fitToPreview() {
    // The width the table wants: its header's full length, both frames, and a vertical scroll bar.
    const int columns = m_preview->horizontalHeader()->length() + 2 * m_preview->frameWidth() +
                        m_preview->verticalScrollBar()->sizeHint().width();
    const int missing = columns - m_preview->width();
    if (missing <= 0)
        return;
    int room = width() + missing;
    if (const QScreen* shown = screen())
        room = qMin(room, shown->availableGeometry().width() * 9 / 10);
    // This check keeps a dialog already wider than the screen cap from being shrunk.
    if (room > width())
        resize(room, height());
}

// The total's caption shows the file count, for example "3/12" for twelve files; the start runs
// from 0 to 9999, begins at 1, and both tags start checked.
NumberTracksDialog::NumberTracksDialog(QWidget* parent, int files)
    : QDialog(parent), m_start(new QSpinBox(this)),
      m_total(new QCheckBox(QStringLiteral("With the &total (\"3/%1\")").arg(files), this)),
      m_tags(this, true, true) {
    setObjectName("dlgNumberTracks");
    setWindowTitle("Number Tracks");
    auto* layout = new QFormLayout(this);
    m_start->setObjectName("sbStart");
    m_start->setRange(0, 9999);
    m_start->setValue(1);
    layout->addRow("&Start at:", m_start);
    m_total->setObjectName("chTotal");
    layout->addRow(m_total);
    layout->addRow("Tags:", m_tags.widget());
    layout->addRow(new QLabel(QStringLiteral("%1 file(s), in the list's order.").arg(files), this));
    layout->addRow(okCancel(this));
}

int NumberTracksDialog::start() const {
    return m_start->value();
}

bool NumberTracksDialog::withTotal() const {
    return m_total->isChecked();
}

bool NumberTracksDialog::id3v1() const {
    return m_tags.id3v1();
}

bool NumberTracksDialog::id3v2() const {
    return m_tags.id3v2();
}

} // namespace quillon
