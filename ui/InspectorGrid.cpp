/*
 * Shows named property rows in a scroll area: captions sit left of a draggable divider and
 * InspectorCell value widgets sit right of it. The grid owns every row (m_rows, by position), and
 * m_shown holds the lines shown, in order. A Composite line lays its member rows side by side,
 * sharing the width through lineSegments and sharedWidths. relayout places and shows the cells of
 * the shown lines and hides the rest; it must run after any change to the divider, font, body
 * width, shown order or a member's text. Editing makes a QLineEdit or QComboBox inside the cell,
 * writes every keystroke to the row, and ends in endEdit, from keys caught by eventFilter, from
 * focus leaving the editor, or from moving rows.
 */
#include "ui/InspectorGrid.h"

#include <QClipboard>
#include <QGuiApplication>

#include "ui/InspectorCell.h"

#include <QApplication>
#include <QComboBox>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QSet>
#include <algorithm>

namespace quillon {

namespace {

constexpr int DividerGap = 2; // the divider line and a pixel the mouse can grab it by
// A press within this many pixels on either side of the divider starts a drag, and hovering there
// shows the split cursor.
constexpr int DividerGrab = 3;
constexpr int CaptionMargin = 4;

bool isEditableKind(InspectorRow::Kind kind) {
    return kind == InspectorRow::Kind::Text || kind == InspectorRow::Kind::Pick ||
           kind == InspectorRow::Kind::Hyperlink;
}

// Case-insensitive order, with ties broken case-sensitively so the result is fixed: ["b", "B",
// "a"] becomes ["a", "B", "b"], since 'B' sorts before 'b' by code unit.
QStringList sortedAlphabetically(QStringList items) {
    std::stable_sort(items.begin(), items.end(), [](const QString& a, const QString& b) {
        const int folded = a.compare(b, Qt::CaseInsensitive);
        return folded != 0 ? folded < 0 : a < b;
    });
    return items;
}

// Shares `room` among the members whose need is not negative: each gets what its text needs
// while an even share of what is left allows it, the smaller needs first; room to spare is
// spread evenly, the last member taking what rounding leaves.
QList<int> sharedWidths(const QList<int>& needs, int room) {
    QList<int> widths(needs.size(), 0);
    QList<int> order;
    for (int i = 0; i < needs.size(); ++i) {
        if (needs[i] >= 0)
            order.append(i);
    }
    if (order.isEmpty())
        return widths;
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return needs[a] < needs[b]; });
    // Smaller needs go first, each capped at an even share of what is left. For needs [10, -1, 50,
    // 20] and room 60: 10 (cap 20), then 20 (cap 25), then 50 capped to 30, giving [10, 0, 30,
    // 20].
    int left = room;
    for (int k = 0; k < order.size(); ++k) {
        const int width = qMin(needs[order[k]], left / int(order.size() - k));
        widths[order[k]] = width;
        left -= width;
    }
    // Spare room goes out in position order, and the last member takes the rounding: needs [10,
    // 20] with room 51 leave 21 spare, giving [20, 31].
    std::sort(order.begin(), order.end());
    const int each = left / int(order.size());
    for (int k = 0; k < order.size(); ++k) {
        const int extra = k + 1 == order.size() ? left : each;
        widths[order[k]] += extra;
        left -= extra;
    }
    return widths;
}

} // namespace

// The scrolled surface: paints the captions, lines and divider, places the value cells, and
// lets the user drag the divider.
class InspectorGrid::Body : public QWidget {
public:
    // Tracking lets mouseMoveEvent arrive with no button held, so the cursor can change near the
    // divider.
    explicit Body(InspectorGrid* grid) : m_grid(grid) { setMouseTracking(true); }

protected:
    // Each line draws its left caption (the line's own, or its first member's), the inline
    // captions of later members with a separator before each, and a bottom rule. The value cells
    // are child widgets and paint themselves.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), palette().base());
        const int rowHeight = m_grid->rowHeight();
        const int divider = m_grid->m_divider;
        const QColor lineColor = palette().color(QPalette::Mid);
        int y = 0;
        for (const InspectorRow* line : std::as_const(m_grid->m_shown)) {
            const auto segments = m_grid->lineSegments(line, y);
            const InspectorRow* first = segments.isEmpty() ? line : segments.first().row;
            drawCaption(painter, QRect(0, y, divider, rowHeight - 1), first->caption());
            for (const Segment& segment : segments) {
                if (segment.caption.isEmpty())
                    continue;
                drawCaption(painter, segment.caption, segment.row->caption());
                painter.setPen(lineColor);
                painter.drawLine(segment.caption.left() - 1, y, segment.caption.left() - 1,
                                 y + rowHeight - 1);
            }
            painter.setPen(lineColor);
            painter.drawLine(0, y + rowHeight - 1, width(), y + rowHeight - 1);
            y += rowHeight;
        }
        painter.setPen(lineColor);
        painter.drawLine(divider, 0, divider, y);
    }

    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        // The value areas run to the body's right edge, so a width change moves and resizes the
        // cells.
        m_grid->relayout();
    }

    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() != Qt::LeftButton)
            return;
        const QPoint pos = event->position().toPoint();
        // The divider is checked before captions, so a press within DividerGrab of it always
        // starts a drag.
        if (nearDivider(pos.x())) {
            m_dragging = true;
            return;
        }
        if (InspectorRow* row = captionRowAt(pos))
            m_grid->setCurrentRow(row);
    }

    void mouseMoveEvent(QMouseEvent* event) override {
        const int x = event->position().toPoint().x();
        if (m_dragging)
            m_grid->setDividerPosition(x);
        else
            setCursor(nearDivider(x) ? Qt::SplitHCursor : Qt::ArrowCursor);
    }

    // Any button's release ends the drag, but only a left press starts one.
    void mouseReleaseEvent(QMouseEvent*) override { m_dragging = false; }

private:
    void drawCaption(QPainter& painter, const QRect& area, const QString& caption) const {
        painter.fillRect(area, palette().button());
        painter.setPen(palette().color(QPalette::ButtonText));
        const QRect textArea = area.adjusted(CaptionMargin, 0, -CaptionMargin, 0);
        // Inline captions are sized to their text: elide only what really does not fit.
        const QFontMetrics metrics = painter.fontMetrics();
        // Text that fits is drawn unchanged, even when eliding would return the same string.
        const QString shown = metrics.horizontalAdvance(caption) <= textArea.width()
                                  ? caption
                                  : metrics.elidedText(caption, Qt::ElideRight, textArea.width());
        painter.drawText(textArea, Qt::AlignLeft | Qt::AlignVCenter, shown);
    }

    bool nearDivider(int x) const { return std::abs(x - m_grid->m_divider) <= DividerGrab; }

    InspectorRow* captionRowAt(const QPoint& pos) const {
        // Lines all share one height, so the index is a plain division.
        const int line = pos.y() / m_grid->rowHeight();
        if (line < 0 || line >= m_grid->m_shown.size())
            return nullptr;
        const auto segments =
            m_grid->lineSegments(m_grid->m_shown.at(line), line * m_grid->rowHeight());
        if (segments.isEmpty())
            return nullptr;
        // Left of the divider the press goes to the line's first row; to the right only inline
        // captions count, since the value areas are covered by the cells, which take their own
        // clicks.
        if (pos.x() < m_grid->m_divider)
            return segments.first().row;
        for (const Segment& segment : segments) {
            if (segment.caption.contains(pos))
                return segment.row;
        }
        return nullptr;
    }

    InspectorGrid* m_grid;
    bool m_dragging = false;
};

// A resizable body follows the viewport's width, and lines are fitted to that width, so there is
// no horizontal bar. StrongFocus lets Tab reach the grid, and focusInEvent then passes the focus
// to a cell.
InspectorGrid::InspectorGrid(QWidget* parent) : QScrollArea(parent), m_body(new Body(this)) {
    setWidget(m_body);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::StrongFocus);
    // Leaving the editor for anything outside it keeps the typed text.
    m_focusConnection =
        connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
            // Focus leaving for no widget at all, as when the window loses activation, keeps the
            // editor open.
            if (m_editor && now && now != m_editor && !m_editor->isAncestorOf(now))
                endEdit(true);
        });
}

// Disconnecting first stops focus changes during teardown from reaching endEdit. The edit pointers
// are cleared because the editor is a child of a cell and goes with the body.
InspectorGrid::~InspectorGrid() {
    disconnect(m_focusConnection);
    m_editRow = nullptr;
    m_editor = nullptr;
    m_editLine = nullptr;
    // The cells point at the rows: remove them first.
    delete takeWidget();
}

// The row's index is its position in m_rows. Composite rows get no cell, since their members show
// the values. The new cell stays hidden until relayout places it.
InspectorRow* InspectorGrid::addRow(const QString& name, const QString& caption,
                                    InspectorRow::Kind kind) {
    auto owned = std::unique_ptr<InspectorRow>(
        new InspectorRow(this, name, caption, kind, int(m_rows.size())));
    InspectorRow* row = owned.get();
    m_rows.push_back(std::move(owned));
    if (kind != InspectorRow::Kind::Composite) {
        row->m_cell = new InspectorCell(this, row, m_body);
        row->m_cell->hide();
    }
    m_shown.append(row);
    relayout();
    return row;
}

InspectorRow* InspectorGrid::row(int index) const {
    if (index < 0 || index >= rowCount())
        return nullptr;
    return m_rows[size_t(index)].get();
}

// The first row whose name matches, ignoring case, is returned; the search is linear over every
// row.
InspectorRow* InspectorGrid::row(const QString& name) const {
    for (const auto& row : m_rows) {
        if (row->name().compare(name, Qt::CaseInsensitive) == 0)
            return row.get();
    }
    return nullptr;
}

QList<InspectorRow*> InspectorGrid::rows() const {
    QList<InspectorRow*> all;
    all.reserve(rowCount());
    for (const auto& row : m_rows)
        all.append(row.get());
    return all;
}

// This flat order, with each composite line expanded into its members, is the order that arrow
// keys, Tab, Home and End move through.
QList<InspectorRow*> InspectorGrid::shownLeafRows() const {
    QList<InspectorRow*> leaves;
    for (InspectorRow* line : m_shown) {
        if (line->kind() != InspectorRow::Kind::Composite) {
            leaves.append(line);
            continue;
        }
        for (const InspectorRow::Member& member : line->members())
            leaves.append(member.row);
    }
    return leaves;
}

void InspectorGrid::setShownOrder(const QList<InspectorRow*>& lines) {
    m_shown.clear();
    for (InspectorRow* line : lines) {
        // Null rows, rows of another grid, rows for which composite() is set and repeats are all
        // dropped; rows left out are hidden by relayout.
        if (line && line->m_grid == this && !line->composite() && !m_shown.contains(line))
            m_shown.append(line);
    }
    relayout();
}

void InspectorGrid::setDividerPosition(int x) {
    // The divider stays at least 16 px from both edges. On a body narrower than 32 px the upper
    // bound is raised to 16, so the clamp bounds stay ordered and x becomes 16.
    x = std::clamp(x, 16, qMax(16, m_body->width() - 16));
    if (x == m_divider)
        return;
    m_divider = x;
    relayout();
}

int InspectorGrid::rowHeight() const {
    return QFontMetrics(font()).height() + 4;
}

void InspectorGrid::activateLink(InspectorRow* row) {
    if (!row)
        return;
    const QString address = row->text().trimmed();
    if (address.isEmpty() || !m_opener)
        return;
    m_opener(address);
}

void InspectorGrid::setCurrentRow(InspectorRow* row) {
    // A null row clears the current row. Rows without a cell (composites), rows of another grid
    // and rows whose isVisible is false are ignored.
    if (row && (row->m_grid != this || !row->m_cell || !row->isVisible()))
        return;
    if (m_editRow && m_editRow != row)
        endEdit(true);
    const bool changed = row != m_current;
    m_current = row;
    if (row) {
        // Focusing the cell calls cellFocused, which sees m_current already set and returns, so
        // the signal is emitted only once, below.
        row->m_cell->setFocus(Qt::OtherFocusReason);
        ensureWidgetVisible(row->m_cell, 0, 0);
    }
    if (changed)
        emit currentRowChanged(row);
}

// Returns true only when an in-place editor is open; a row edited in a dialog gets the signal and
// false.
bool InspectorGrid::beginEdit(InspectorRow* row) {
    if (!row || row->m_grid != this || row->isReadOnly() || !isEditableKind(row->kind()) ||
        !row->isVisible())
        return false;
    if (m_editRow == row)
        return true;
    setCurrentRow(row);
    if (row->editsInDialog()) {
        emit dialogEditRequested(row);
        return false;
    }

    InspectorCell* cell = row->m_cell;
    m_textBeforeEdit = row->text();
    if (row->kind() == InspectorRow::Kind::Pick) {
        auto* combo = new QComboBox(cell);
        combo->setEditable(true);
        combo->setFrame(false);
        // NoInsert keeps typed text out of the item list. Clearing the index before setting the
        // edit text shows the row's text even when it is not among the items.
        combo->setInsertPolicy(QComboBox::NoInsert);
        // Completion would put text the user did not type into the row.
        combo->setCompleter(nullptr);
        combo->addItems(sortedAlphabetically(row->pickItems()));
        combo->setCurrentIndex(-1);
        combo->setEditText(row->text());
        // Every change writes straight through to the row, so the row holds the typed text while
        // editing; m_textBeforeEdit is what Escape restores.
        connect(combo, &QComboBox::editTextChanged, this,
                [this, row](const QString& text) { userSetText(row, text); });
        m_editor = combo;
        m_editLine = combo->lineEdit();
    } else {
        auto* line = new QLineEdit(row->text(), cell);
        line->setFrame(false);
        connect(line, &QLineEdit::textEdited, this,
                [this, row](const QString& text) { userSetText(row, text); });
        m_editor = line;
        m_editLine = line;
    }
    m_editRow = row;
    m_editLine->setAlignment(row->alignment());
    m_editor->setAccessibleName(row->caption().trimmed());
    m_editor->setGeometry(cell->rect());
    m_editor->installEventFilter(this);
    // Keys reach the combo's inner line edit, so the filter has to sit on it too.
    if (m_editLine != m_editor)
        m_editLine->installEventFilter(this);
    m_editor->show();
    // With everything selected, the character that cellKeyPressed forwards after starting the edit
    // replaces the old text.
    m_editLine->selectAll();
    m_editor->setFocus(Qt::OtherFocusReason);
    // The cell repaints so it stops drawing its text under the editor.
    cell->update();
    return true;
}

void InspectorGrid::endEdit(bool keepText) {
    if (!m_editRow)
        return;
    InspectorRow* row = m_editRow;
    QWidget* editor = m_editor;
    // The members are cleared before anything else, so a nested call, such as focusChanged firing
    // when the editor hides, returns at once.
    m_editRow = nullptr;
    m_editor = nullptr;
    m_editLine = nullptr;
    const QWidget* focus = QApplication::focusWidget();
    // Measured before hiding, since hiding the editor moves the focus away from it.
    const bool hadFocus = focus && (focus == editor || editor->isAncestorOf(focus));
    editor->disconnect(this);
    editor->removeEventFilter(this);
    editor->hide();
    // The deletion is deferred because this can run inside the editor's own key handling through
    // eventFilter.
    editor->deleteLater();
    // Restoring the old text emits no editChanged. A composite line is laid out again, since
    // member widths follow their texts.
    if (!keepText && row->m_text != m_textBeforeEdit) {
        row->m_text = m_textBeforeEdit;
        if (row->composite())
            relayout();
    }
    row->m_cell->refresh();
    // The focus returns to the cell only if the editor had it, so a widget the user clicked keeps
    // it.
    if (hadFocus)
        row->m_cell->setFocus(Qt::OtherFocusReason);
}

QWidget* InspectorGrid::valueCell(const InspectorRow* row) const {
    return row && row->m_grid == this ? row->m_cell : nullptr;
}

// When the grid itself gets focus, it is passed to the current row's cell, or to the first leaf,
// or to the last one when arriving by Backtab.
void InspectorGrid::focusInEvent(QFocusEvent* event) {
    QScrollArea::focusInEvent(event);
    const auto leaves = shownLeafRows();
    InspectorRow* target = m_current;
    if (!target && !leaves.isEmpty())
        target = event->reason() == Qt::BacktabFocusReason ? leaves.last() : leaves.first();
    if (target)
        target->m_cell->setFocus(event->reason());
}

bool InspectorGrid::eventFilter(QObject* watched, QEvent* event) {
    // Only key presses on the open editor are handled; everything else goes to the scroll area.
    if (event->type() != QEvent::KeyPress || !m_editRow ||
        (watched != m_editor && watched != m_editLine))
        return QScrollArea::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    InspectorRow* row = m_editRow;
    switch (key->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        endEdit(true);
        // Enter commits the text, then, in this mode, moves to the next leaf and opens its editor.
        if (m_movesOnEnterAndTab)
            moveBy(row, 1, true);
        return true;
    case Qt::Key_Escape:
        endEdit(false);
        return true;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return handleNavigationKey(row, key);
    case Qt::Key_Up:
    // Arrows commit and move without editing, except in a pick row, where they go on to the combo
    // to step through items.
    case Qt::Key_Down:
        // In a pick row the arrows step through the items.
        if (row->kind() == InspectorRow::Kind::Pick)
            break;
        endEdit(true);
        moveBy(row, key->key() == Qt::Key_Down ? 1 : -1, false);
        return true;
    default:
        break;
    }
    return QScrollArea::eventFilter(watched, event);
}

void InspectorGrid::changeEvent(QEvent* event) {
    QScrollArea::changeEvent(event);
    // The row height and every text width depend on the font.
    if (event->type() == QEvent::FontChange)
        relayout();
}

// A first or plain caption is measured against the divider and an inline one against its own rect;
// a row not shown returns false. y is 0, since only widths matter.
bool InspectorGrid::captionIsCut(const InspectorRow* row) const {
    const QFontMetrics metrics(font());
    const int needed = metrics.horizontalAdvance(row->caption()) + 2 * CaptionMargin;
    for (const InspectorRow* line : m_shown) {
        const auto segments = lineSegments(line, 0);
        const InspectorRow* first = segments.isEmpty() ? line : segments.first().row;
        if (first == row)
            return needed > m_divider;
        for (const Segment& segment : segments) {
            if (segment.row == row && !segment.caption.isEmpty())
                return needed > segment.caption.width();
        }
    }
    return false;
}

// A plain row's value runs from the divider plus DividerGap to the body's right edge. Later
// members of a composite get an inline caption rect and a 1 px separator before it; the first uses
// the left caption.
QList<InspectorGrid::Segment> InspectorGrid::lineSegments(const InspectorRow* line, int y) const {
    QList<Segment> segments;
    const int height = rowHeight() - 1;
    const int left = m_divider + DividerGap;
    const int right = m_body->width();
    if (line->kind() != InspectorRow::Kind::Composite) {
        segments.append({const_cast<InspectorRow*>(line), QRect(),
                         QRect(left, y, qMax(0, right - left), height)});
        return segments;
    }

    // Members after the first show their caption before their value.
    const QFontMetrics metrics(font());
    const auto& members = line->members();
    QList<int> captionWidths;
    int used = 0;
    // A fixed width grows to show its fit text whole (three-digit tracks, larger fonts); the
    // value cells keep 3 px of margin on each side.
    QList<int> fixedWidths;
    for (const InspectorRow::Member& member : members) {
        const int fit =
            member.fitText.isEmpty() ? 0 : metrics.horizontalAdvance(member.fitText) + 2 * 3 + 1;
        fixedWidths.append(member.width > 0 ? qMax(member.width, fit) : 0);
    }
    for (int i = 0; i < members.size(); ++i) {
        const int caption =
            i == 0 ? 0 : metrics.horizontalAdvance(members[i].row->caption()) + 2 * CaptionMargin;
        captionWidths.append(caption);
        used += caption + (i > 0 ? 1 : 0);
        if (fixedWidths[i] > 0)
            used += fixedWidths[i];
    }
    // The members without a width share what the line leaves by what their texts need.
    QList<int> needs;
    for (const InspectorRow::Member& member : members) {
        if (fixedWidths[needs.size()] > 0) {
            needs.append(-1);
            continue;
        }
        const bool showsText = member.row->kind() != InspectorRow::Kind::Check;
        const int text = showsText ? metrics.horizontalAdvance(member.row->text()) : 0;
        const int fit = member.fitText.isEmpty() ? 0 : metrics.horizontalAdvance(member.fitText);
        needs.append(qMax(text, fit) > 0 ? qMax(text, fit) + 2 * 3 + 1 : 0);
    }
    // For example, with the right edge at 300 and the divider at 100 (left 102), a fixed first
    // member of 40 and a second member captioned 38 px wide use 40 + 1 + 38 = 79. That leaves 119,
    // all of which goes to the second member, ending the line at 300.
    const QList<int> shares = sharedWidths(needs, qMax(0, right - left - used));
    int x = left;
    for (int i = 0; i < members.size(); ++i) {
        const InspectorRow::Member& member = members[i];
        if (i > 0)
            x += 1; // separator line
        const QRect caption = i == 0 ? QRect() : QRect(x, y, captionWidths[i], height);
        x += captionWidths[i];
        // minWidth overrides both the fixed and the shared width, so the line can run past the
        // body's right edge.
        const int width = qMax(fixedWidths[i] > 0 ? fixedWidths[i] : shares[i], member.minWidth);
        segments.append({member.row, caption, QRect(x, y, width, height)});
        x += width;
    }
    return segments;
}

// Texts are looked up by row name, and a missing name counts as empty, needing nothing. The sum
// uses the current divider and adds the scroll area's frame on both sides.
int InspectorGrid::widthShowingWhole(const QHash<QString, QString>& texts) const {
    const QFontMetrics metrics(font());
    // What a cell needs to draw `text` whole: the text and 3 px of margin on each side.
    const auto cellWidth = [&](const QString& text) {
        return text.isEmpty() ? 0 : metrics.horizontalAdvance(text) + 2 * 3 + 1;
    };
    int widest = 0;
    for (const InspectorRow* line : m_shown) {
        int width = m_divider + DividerGap;
        if (line->kind() != InspectorRow::Kind::Composite) {
            width += cellWidth(texts.value(line->name()));
        } else {
            const auto& members = line->members();
            for (int i = 0; i < members.size(); ++i) {
                const InspectorRow::Member& member = members[i];
                if (i > 0)
                    width +=
                        1 + metrics.horizontalAdvance(member.row->caption()) + 2 * CaptionMargin;
                // A fixed width grows for its fit text only, as the line lays it out.
                const int fit = cellWidth(member.fitText);
                const int need = member.width > 0
                                     ? qMax(member.width, fit)
                                     : qMax(cellWidth(texts.value(member.row->name())), fit);
                width += qMax(need, member.minWidth);
            }
        }
        widest = qMax(widest, width);
    }
    return widest + 2 * frameWidth();
}

void InspectorGrid::rowLayoutChanged() {
    relayout();
}

// For a text set by code: while that row is being edited, the new text becomes the one Escape
// restores. The combo's editTextChanged then reaches userSetText with an equal text and stops
// there.
void InspectorGrid::rowTextSet(InspectorRow* row) {
    if (row == m_editRow) {
        m_textBeforeEdit = row->m_text;
        if (auto* combo = qobject_cast<QComboBox*>(m_editor))
            combo->setEditText(row->m_text);
        else
            m_editLine->setText(row->m_text);
    }
    if (row->m_cell)
        row->m_cell->refresh();
    // Members of a line share its width by their texts.
    if (row->composite())
        relayout();
}

// Every cell of a shown line is placed and shown. Any other cell is hidden, ending its edit with
// the text kept and clearing it as the current row. The body's minimum height, lines times
// rowHeight, is what the scroll area scrolls over.
void InspectorGrid::relayout() {
    const int height = rowHeight();
    QSet<const InspectorRow*> placed;
    int y = 0;
    for (const InspectorRow* line : std::as_const(m_shown)) {
        for (const Segment& segment : lineSegments(line, y)) {
            segment.row->m_cell->setGeometry(segment.value);
            segment.row->m_cell->show();
            placed.insert(segment.row);
        }
        y += height;
    }
    for (const auto& row : m_rows) {
        if (!row->m_cell || placed.contains(row.get()))
            continue;
        if (row.get() == m_editRow)
            endEdit(true);
        if (row.get() == m_current) {
            m_current = nullptr;
            emit currentRowChanged(nullptr);
        }
        row->m_cell->hide();
    }
    m_body->setMinimumHeight(y);
    m_body->update();
}

// Only changes made by the user come here (typing, toggling, cut, paste), and an equal text
// returns early without emitting editChanged.
void InspectorGrid::userSetText(InspectorRow* row, const QString& text) {
    if (row->m_text == text)
        return;
    row->m_text = text;
    row->m_cell->refresh();
    if (row->composite())
        relayout();
    emit editChanged(row);
}

void InspectorGrid::toggleCheck(InspectorRow* row) {
    if (row->isReadOnly())
        return;
    // A PartiallyChecked row is not Checked, so a toggle takes it to the checked value.
    userSetText(row,
                row->checkState() == Qt::Checked ? row->uncheckedValue() : row->checkedValue());
}

bool InspectorGrid::moveBy(InspectorRow* from, int step, bool edit) {
    const auto leaves = shownLeafRows();
    const int target = int(leaves.indexOf(from)) + step;
    // Moving past either end, or from a row that is not shown, does nothing and returns false.
    if (!leaves.contains(from) || target < 0 || target >= leaves.size())
        return false;
    endEdit(true);
    setCurrentRow(leaves[target]);
    if (edit)
        beginEdit(leaves[target]);
    return true;
}

void InspectorGrid::leaveGrid(bool forward) {
    // Walks the focus chain from the grid, skipping its own descendants (the cells and editor) and
    // widgets that are hidden, disabled or not reachable by Tab; it stops if the walk comes back
    // to the grid.
    for (QWidget* next = forward ? nextInFocusChain() : previousInFocusChain();
         next && next != this;
         next = forward ? next->nextInFocusChain() : next->previousInFocusChain()) {
        if (isAncestorOf(next) || !next->isVisible() || !next->isEnabled() ||
            !(next->focusPolicy() & Qt::TabFocus))
            continue;
        next->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        return;
    }
}

bool InspectorGrid::handleNavigationKey(InspectorRow* row, QKeyEvent* event) {
    // Shift+Tab can arrive as Key_Tab with Shift held or as Key_Backtab; both count as backwards.
    const bool forward = event->key() == Qt::Key_Tab && !(event->modifiers() & Qt::ShiftModifier);
    // In this mode Tab moves to the next leaf and edits it; at either end, or without the mode,
    // the focus leaves the grid.
    if (m_movesOnEnterAndTab && moveBy(row, forward ? 1 : -1, true))
        return true;
    endEdit(true);
    leaveGrid(forward);
    return true;
}

void InspectorGrid::cellPressed(InspectorRow* row, const QPoint& pos) {
    setCurrentRow(row);
    if (row->kind() == InspectorRow::Kind::Hyperlink && !row->text().trimmed().isEmpty() &&
        row->m_cell->linkRect().contains(pos)) {
        activateLink(row);
        return;
    }
    if (row->kind() == InspectorRow::Kind::Check) {
        toggleCheck(row);
        return;
    }
    beginEdit(row);
}

bool InspectorGrid::cellKeyPressed(InspectorRow* row, QKeyEvent* event) {
    // Copy, cut and paste act on the cell's text, as they do in its editor.
    const bool textRow = row->kind() != InspectorRow::Kind::Check &&
                         row->kind() != InspectorRow::Kind::Composite && !row->editsInDialog();
    // Cut on a read-only row still copies. Paste keeps only the first line, so "a\nb" sets "a".
    if (textRow && (event->matches(QKeySequence::Copy) || event->matches(QKeySequence::Cut))) {
        QGuiApplication::clipboard()->setText(row->text());
        if (event->matches(QKeySequence::Cut) && !row->isReadOnly())
            userSetText(row, QString());
        return true;
    }
    if (textRow && event->matches(QKeySequence::Paste)) {
        if (!row->isReadOnly())
            userSetText(row, QGuiApplication::clipboard()->text().section(QLatin1Char('\n'), 0, 0));
        return true;
    }
    switch (event->key()) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return handleNavigationKey(row, event);
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // In this mode Enter edits the next leaf and never this one.
        if (m_movesOnEnterAndTab)
            moveBy(row, 1, true);
        else
            beginEdit(row);
        return true;
    case Qt::Key_F2:
        beginEdit(row);
        return true;
    case Qt::Key_Up:
    case Qt::Key_Down:
        moveBy(row, event->key() == Qt::Key_Down ? 1 : -1, false);
        return true;
    case Qt::Key_Home:
    case Qt::Key_End: {
        const auto leaves = shownLeafRows();
        if (!leaves.isEmpty())
            setCurrentRow(event->key() == Qt::Key_Home ? leaves.first() : leaves.last());
        return true;
    }
    case Qt::Key_Space:
        if (row->kind() == InspectorRow::Kind::Check) {
            toggleCheck(row);
            return true;
        }
        if (row->kind() == InspectorRow::Kind::Hyperlink) {
            activateLink(row);
            return true;
        }
        break;
    default:
        break;
    }
    // Typing on a row starts editing it with that character.
    const QString text = event->text();
    // Shift is allowed, so capitals start an edit; keys with Ctrl, Alt or Meta, and rows that open
    // no in-place editor, return false so the key propagates.
    if (text.isEmpty() || !text.at(0).isPrint() ||
        (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)))
        return false;
    if (!beginEdit(row))
        return false;
    QKeyEvent forwarded(QEvent::KeyPress, event->key(), event->modifiers(), text,
                        event->isAutoRepeat(), ushort(event->count()));
    QCoreApplication::sendEvent(m_editLine, &forwarded);
    return true;
}

void InspectorGrid::cellFocused(InspectorRow* row) {
    // This returns early when setCurrentRow has already made the row current before focusing its
    // cell, so currentRowChanged is not emitted twice.
    if (row == m_current)
        return;
    if (m_editRow && m_editRow != row)
        endEdit(true);
    m_current = row;
    emit currentRowChanged(row);
}

} // namespace quillon
