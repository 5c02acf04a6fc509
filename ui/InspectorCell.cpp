/*
 * Draws and drives the value area of one InspectorGrid row, as a child widget the grid places
 * beside the row's caption. Painting draws a check box for check rows and otherwise the row's
 * text, cut with an ellipsis and underlined for link rows, on the highlight colour while the cell
 * has focus. Clicks, keys and focus gains go to the grid (cellPressed, cellKeyPressed,
 * cellFocused), which decides whether to toggle, open a link or start an editor that it makes a
 * child of this cell. refresh must run after the row's caption, text or check state changes: it
 * updates the accessible name and description, the cursor and the tooltip, and reports check
 * changes to screen readers. An accessibility factory, installed when the first cell is built,
 * gives screen readers the row's caption, text and check state.
 */
#include "ui/InspectorCell.h"

#include "ui/Contrast.h"
#include "ui/InspectorGrid.h"
#include "ui/InspectorRow.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QPainter>
#include <QStyleOptionButton>

namespace quillon {

namespace {

// Pixels kept clear on the left and on the right of the text; the grid's width sums add 2 * 3 + 1
// per cell to match it.
constexpr int TextMargin = 3;

// The kinds that get an in-place editor; Check and Composite rows never do.
bool isEditableKind(InspectorRow::Kind kind) {
    return kind == InspectorRow::Kind::Text || kind == InspectorRow::Kind::Pick ||
           kind == InspectorRow::Kind::Hyperlink;
}

// Tells a screen reader the row's caption as its name, the row's text as its value, and
// whether it can be changed; editing itself goes through the editor widget.
class InspectorCellAccessible : public QAccessibleWidget {
public:
    // The role is chosen once, from the row's kind at construction: Check becomes CheckBox,
    // Hyperlink becomes Link, Pick becomes ComboBox, and every other kind becomes EditableText.
    explicit InspectorCellAccessible(InspectorCell* cell)
        : QAccessibleWidget(cell, roleOf(cell->row())) {}

    QString text(QAccessible::Text t) const override {
        const InspectorRow* row = cell()->row();
        switch (t) {
        case QAccessible::Name:
            return row->caption().trimmed();
        case QAccessible::Value:
            return row->text();
        default:
            return QAccessibleWidget::text(t);
        }
    }

    // A check row reports PartiallyChecked as checkStateMixed, with checked left false.
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        const InspectorRow* row = cell()->row();
        s.readOnly = row->isReadOnly();
        s.editable = !row->isReadOnly() && isEditableKind(row->kind());
        if (row->kind() == InspectorRow::Kind::Check) {
            s.checkable = true;
            s.checked = row->checkState() == Qt::Checked;
            s.checkStateMixed = row->checkState() == Qt::PartiallyChecked;
        }
        return s;
    }

    // A read-only check row offers no toggle, but a link row offers press even when it is
    // read-only, because opening a link does not change it.
    QStringList actionNames() const override {
        QStringList names = QAccessibleWidget::actionNames();
        const InspectorRow* row = cell()->row();
        if (row->kind() == InspectorRow::Kind::Check && !row->isReadOnly())
            names << toggleAction();
        if (row->kind() == InspectorRow::Kind::Hyperlink)
            names << pressAction();
        return names;
    }

    void doAction(const QString& name) override {
        // Space on the cell toggles a check row and opens a link row.
        if (name == toggleAction() || name == pressAction()) {
            // The made-up Space press takes the same path as a real key: event(), then
            // keyPressEvent, then the grid's cellKeyPressed, which toggles a check row or opens a
            // link row.
            QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
            QCoreApplication::sendEvent(cell(), &space);
            return;
        }
        QAccessibleWidget::doAction(name);
    }

private:
    InspectorCell* cell() const { return static_cast<InspectorCell*>(widget()); }

    static QAccessible::Role roleOf(const InspectorRow* row) {
        switch (row->kind()) {
        case InspectorRow::Kind::Check:
            return QAccessible::CheckBox;
        case InspectorRow::Kind::Hyperlink:
            return QAccessible::Link;
        case InspectorRow::Kind::Pick:
            return QAccessible::ComboBox;
        default:
            return QAccessible::EditableText;
        }
    }
};

// Matches only the exact InspectorCell class name and returns nullptr for anything else, so Qt
// goes on to its other factories.
QAccessibleInterface* cellAccessibleFactory(const QString& className, QObject* object) {
    if (className == QLatin1String(InspectorCell::staticMetaObject.className()) && object &&
        object->isWidgetType())
        return new InspectorCellAccessible(static_cast<InspectorCell*>(object));
    return nullptr;
}

} // namespace

InspectorCell::InspectorCell(InspectorGrid* grid, InspectorRow* row, QWidget* parent)
    : QWidget(parent), m_grid(grid), m_row(row) {
    // A function-local static runs the install once, for the first cell built, and never again for
    // later cells or grids.
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(cellAccessibleFactory);
        return true;
    }();
    Q_UNUSED(factoryInstalled);
    // Not in the Tab chain: the grid moves between its rows itself.
    setFocusPolicy(Qt::ClickFocus);
    // paintEvent fills the whole rect first, so Qt need not erase the background before painting.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Seeded from the row before refresh, so the first refresh sees no change and raises no
    // state-change event; left at its PartiallyChecked default, a checked row would raise one.
    m_lastCheckState = row->checkState();
    refresh();
}

void InspectorCell::refresh() {
    setAccessibleName(m_row->caption().trimmed());
    setAccessibleDescription(m_row->text());
    // Both flags are marked as changed, since a move between Checked, Unchecked and
    // PartiallyChecked can touch either one.
    if (m_row->kind() == InspectorRow::Kind::Check && m_row->checkState() != m_lastCheckState) {
        m_lastCheckState = m_row->checkState();
        QAccessible::State changed;
        changed.checked = true;
        changed.checkStateMixed = true;
        QAccessibleStateChangeEvent event(this, changed);
        QAccessible::updateAccessibility(&event);
    }
    // The hand cursor appears only where a click could open something: activateLink ignores a
    // blank address.
    setCursor(m_row->kind() == InspectorRow::Kind::Hyperlink && !m_row->text().trimmed().isEmpty()
                  ? Qt::PointingHandCursor
                  : Qt::ArrowCursor);
    updateToolTip();
    update();
}

QRect InspectorCell::textRect() const {
    return rect().adjusted(TextMargin, 0, -TextMargin, 0);
}

// The rect is as wide as the elided text actually drawn, not the whole cell, so a click in the
// blank space beside a short link does not open it.
QRect InspectorCell::linkRect() const {
    const QRect area = textRect();
    const QFontMetrics fm(font());
    const QString shown = fm.elidedText(m_row->text(), Qt::ElideRight, area.width());
    const int width = qMin(area.width(), fm.horizontalAdvance(shown));
    return QStyle::alignedRect(layoutDirection(), m_row->alignment() | Qt::AlignVCenter,
                               QSize(width, area.height()), area);
}

// The underline font matches the one paintEvent uses for link rows, so the elision point agrees
// with what is drawn.
QString InspectorCell::shownText() const {
    QFont textFont = font();
    textFont.setUnderline(m_row->kind() == InspectorRow::Kind::Hyperlink);
    return QFontMetrics(textFont).elidedText(m_row->text(), Qt::ElideRight, textRect().width());
}

// The tooltip carries the whole text only when that text is wider than the text area; check rows
// draw no text and so never get one.
void InspectorCell::updateToolTip() {
    const bool cut = m_row->kind() != InspectorRow::Kind::Check &&
                     QFontMetrics(font()).horizontalAdvance(m_row->text()) > textRect().width();
    setToolTip(cut ? m_row->text() : QString());
}

void InspectorCell::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const bool current = hasFocus();
    painter.fillRect(rect(), current ? palette().highlight() : palette().base());
    // The grid's editor is a child covering this cell, so only the background is painted beneath
    // it.
    if (m_grid->editingRow() == m_row)
        return;

    if (m_row->kind() == InspectorRow::Kind::Check) {
        QStyleOptionButton option;
        option.initFrom(this);
        // The indicator is sized by the style, centred vertically, and placed horizontally by the
        // row's alignment within the text area.
        const int size = style()->pixelMetric(QStyle::PM_IndicatorWidth, &option, this);
        option.rect = QStyle::alignedRect(layoutDirection(), m_row->alignment() | Qt::AlignVCenter,
                                          QSize(size, size), textRect());
        switch (m_row->checkState()) {
        case Qt::Checked:
            option.state |= QStyle::State_On;
            break;
        case Qt::Unchecked:
            option.state |= QStyle::State_Off;
            break;
        default:
            option.state |= QStyle::State_NoChange;
            break;
        }
        style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &option, &painter, this);
        return;
    }

    QFont textFont = font();
    QColor color = palette().color(current ? QPalette::HighlightedText : QPalette::Text);
    if (m_row->kind() == InspectorRow::Kind::Hyperlink) {
        textFont.setUnderline(true);
        // A palette's link colour is often left at its light-theme blue.
        if (!current)
            color = readableOn(palette().color(QPalette::Link), palette().color(QPalette::Base));
    }
    painter.setFont(textFont);
    painter.setPen(color);
    painter.drawText(textRect(), int(m_row->alignment() | Qt::AlignVCenter), shownText());
}

void InspectorCell::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    // The position is local to the cell; the grid compares it with linkRect to tell a link click
    // from a click that starts editing.
    m_grid->cellPressed(m_row, event->position().toPoint());
}

void InspectorCell::keyPressEvent(QKeyEvent* event) {
    // Keys the grid does not handle fall through to QWidget, which passes them on to the parent.
    if (!m_grid->cellKeyPressed(m_row, event))
        QWidget::keyPressEvent(event);
}

bool InspectorCell::event(QEvent* event) {
    // Tab never reaches keyPressEvent otherwise: QWidget::event moves the focus first.
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Only Tab and Backtab are caught here; cellKeyPressed returns true for both, so the focus
        // never moves by Qt's own chain.
        if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
            if (m_grid->cellKeyPressed(m_row, key))
                return true;
        }
    }
    return QWidget::event(event);
}

void InspectorCell::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The direct children are the grid's in-place editor, which has to cover the cell as it
    // resizes.
    for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        child->setGeometry(rect());
    updateToolTip();
}

void InspectorCell::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    // The grid makes this row the current one; the repaint then switches the fill to the highlight
    // colour.
    m_grid->cellFocused(m_row);
    update();
}

void InspectorCell::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    update();
}

} // namespace quillon
