/*
 * Turns a band's row descriptions into an inspector grid, and measures how wide an ID3v2 grid must
 * be to show typical album values whole. createBandGrid adds every row by name with its mapped
 * kind first. Only then does it attach each line's members to that line's row and make the line
 * rows the shown order, because a member must already exist before grid->row can find it.
 */
#include "app/BandGrid.h"

#include "display/BandRows.h"
#include "display/DisplayTexts.h"
#include "ui/InspectorGrid.h"

namespace quillon {

namespace {

// The view need not be null-terminated; its explicit size bounds the conversion.
QString fromView(std::string_view text) {
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// Text, Number and LongText all become plain text rows; LongText differs only in editing in a
// dialog, which createBandGrid sets separately.
InspectorRow::Kind rowKind(RowKind kind) {
    switch (kind) {
    case RowKind::Genre:
        return InspectorRow::Kind::Pick;
    case RowKind::Link:
        return InspectorRow::Kind::Hyperlink;
    case RowKind::Check:
        return InspectorRow::Kind::Check;
    case RowKind::Composite:
        return InspectorRow::Kind::Composite;
    case RowKind::Text:
    case RowKind::Number:
    case RowKind::LongText:
        break;
    }
    return InspectorRow::Kind::Text;
}

} // namespace

InspectorGrid* createBandGrid(const BandLayout& band) {
    auto* grid = new InspectorGrid;
    grid->setObjectName(fromView(band.grid));
    grid->setAccessibleName(fromView(band.caption));
    grid->setDividerPosition(band.dividerPosition);
    for (const BandRow& description : band.rows) {
        InspectorRow* row = grid->addRow(fromView(description.name), fromView(description.caption),
                                         rowKind(description.kind));
        // A check row's two values are the display texts of true and false.
        if (description.kind == RowKind::Check)
            row->setCheckValues(BoolText(true), BoolText(false));
        if (description.centred)
            row->setAlignment(Qt::AlignCenter);
        // Set on every row, so only LongText rows edit in a dialog and all others are reset to
        // inline editing.
        row->setEditsInDialog(description.kind == RowKind::LongText);
    }
    QList<InspectorRow*> lines;
    for (const BandRow* line : bandLines(band)) {
        InspectorRow* row = grid->row(fromView(line->name));
        for (const BandRow* member : membersOf(band, line->name)) {
            row->addMember(grid->row(fromView(member->name)), member->width, member->minWidth,
                           fromView(member->fitText));
        }
        lines.append(row);
    }
    grid->setShownOrder(lines);
    return grid;
}

// Measures the grid against the fixed sample values described in the header; the keys are looked
// up as row names of the ID3v2 grid.
int typicalAlbumWidth(const InspectorGrid& id3v2Grid) {
    // Forty "n" are a little wider than forty letters of ordinary mixed-case text.
    const QString forty(40, QLatin1Char('n'));
    return id3v2Grid.widthShowingWhole(
        {{QStringLiteral("iID3v2_Title"), forty},
         {QStringLiteral("iID3v2_Artist"), forty},
         {QStringLiteral("iID3v2_Album"), forty},
         {QStringLiteral("iID3v2_AlbumArtist"), forty},
         {QStringLiteral("iID3v2_Track"), QStringLiteral("12/12")},
         {QStringLiteral("iID3v2_Disc"), QStringLiteral("1/2")},
         {QStringLiteral("iID3v2_Year"), QStringLiteral("2024")},
         {QStringLiteral("iID3v2_Genre"), QStringLiteral("Alternative Rock")}});
}

} // namespace quillon
