/*
 * Turns a BarManager's bar layout into a list of IniSection records under a name prefix, and
 * applies such a list back. layoutSections writes a Main section with the global options and the
 * bar count, one section per bar with its placement, one section per link of each bar and submenu,
 * and a KnownItems record listing every item name. applyLayoutSections needs Main with a
 * non-negative BarCount, then applies the options, each bar's links and placement, and each
 * submenu's links. Toolbar placements form a separate list that counts only QToolBar widgets.
 * Links to items the stored layout never knew are merged in from the current built-in links.
 */
#include "ui/BarLayoutSections.h"

#include "ui/BarManager.h"

#include <QMenu>
#include <QSet>
#include <QToolBar>
#include <map>

namespace quillon {

namespace {

// Docking styles as stored: the floating bar has none.
enum DockingStyle { StyleNone = 0, StyleLeft = 1, StyleTop = 2, StyleRight = 3, StyleBottom = 4 };

// Any area other than left, right or bottom maps to StyleTop, including no area at all.
int styleOf(Qt::ToolBarArea area) {
    switch (area) {
    case Qt::LeftToolBarArea:
        return StyleLeft;
    case Qt::RightToolBarArea:
        return StyleRight;
    case Qt::BottomToolBarArea:
        return StyleBottom;
    default:
        return StyleTop;
    }
}

// Returns false for StyleNone and for any unknown number, leaving *area unchanged so the caller
// can choose a fallback.
bool areaOf(int style, Qt::ToolBarArea* area) {
    switch (style) {
    case StyleLeft:
        *area = Qt::LeftToolBarArea;
        return true;
    case StyleTop:
        *area = Qt::TopToolBarArea;
        return true;
    case StyleRight:
        *area = Qt::RightToolBarArea;
        return true;
    case StyleBottom:
        *area = Qt::BottomToolBarArea;
        return true;
    default:
        return false;
    }
}

bool horizontal(Qt::ToolBarArea area) {
    return area == Qt::TopToolBarArea || area == Qt::BottomToolBarArea;
}

// Names compare case-insensitively, and the first match wins when a name is repeated.
const IniSection* findSection(const QList<IniSection>& sections, const QString& name) {
    for (const IniSection& section : sections) {
        if (section.name.compare(name, Qt::CaseInsensitive) == 0)
            return &section;
    }
    return nullptr;
}

// Writes sections such as "<name>.ItemLink0", "<name>.ItemLink1"; optional keys are written only
// when their UserDefine bit is set, and Visible only for bars, never for submenus.
void appendLinkSections(QList<IniSection>& sections, const QString& name, const BarManager& bars,
                        QWidget* container) {
    const bool onBar = bars.bars().contains(container);
    for (int i = 0; i < bars.linkCount(container); ++i) {
        const BarManager::LinkState state = bars.link(container, i);
        IniSection section{name + QStringLiteral(".ItemLink") + QString::number(i), {}};
        section.add(QStringLiteral("ItemName"), state.itemName);
        section.add(QStringLiteral("BeginGroup"), state.beginGroup);
        section.add(QStringLiteral("UserDefine"), state.userDefine);
        if (state.userDefine & BarManager::UserCaption)
            section.add(QStringLiteral("UserCaption"), state.userCaption);
        if (state.userDefine & BarManager::UserPaintStyle)
            section.add(QStringLiteral("UserPaintStyle"), state.userPaintStyle);
        if (state.userDefine & BarManager::UserWidth)
            section.add(QStringLiteral("UserWidth"), state.userWidth);
        if (onBar)
            section.add(QStringLiteral("Visible"), state.visible);
        sections.append(section);
    }
}

// The section where a stored layout records every item the program had when it stored it, so
// that an item added to the program since is told from one the user took away.
QString knownSectionOf(const QString& prefix) {
    return prefix + QStringLiteral("KnownItems");
}

// Gathers every item name across categories plus the submenu names, with duplicates removed, for
// the comma-joined Names record.
QStringList allItems(const BarManager& bars) {
    QStringList items;
    for (const QString& category : bars.categories())
        items += bars.itemNames(category);
    items += bars.submenuNames();
    items.removeDuplicates();
    return items;
}

// The items a stored layout knew: those it records, or, for a layout stored before the record
// was kept, those it links anywhere and the submenus it has a section for.
QSet<QString> knownItems(const BarManager& bars, const QList<IniSection>& sections,
                         const QString& prefix) {
    QSet<QString> known;
    // When the Names record exists it alone decides the known set, and the fallback scan below is
    // skipped.
    if (const IniSection* record = findSection(sections, knownSectionOf(prefix))) {
        if (const QString* names = record->value(QStringLiteral("Names"))) {
            for (const QString& name : names->split(QLatin1Char(','), Qt::SkipEmptyParts))
                known.insert(name);
            return known;
        }
    }
    // Fallback: every prefixed section that has an ItemName, which in practice means the link
    // sections of bars and submenus.
    for (const IniSection& section : sections) {
        if (!section.name.startsWith(prefix, Qt::CaseInsensitive))
            continue;
        if (const QString* item = section.value(QStringLiteral("ItemName")))
            known.insert(*item);
    }
    for (const QString& submenu : bars.submenuNames()) {
        if (findSection(sections, prefix + QStringLiteral("SubItem_") + submenu))
            known.insert(submenu);
    }
    return known;
}

// The stored links, with each link of the built-in layout to an item newer than the stored
// layout put back after the link it followed there, so that a layout stored by an earlier
// version shows the menus and commands added since.
QList<BarManager::LinkState> withNewerItems(const QSet<QString>& known,
                                            const QList<BarManager::LinkState>& builtIn,
                                            QList<BarManager::LinkState> stored) {
    const auto indexOf = [&stored](const QString& item) {
        for (int i = 0; i < stored.size(); ++i) {
            if (stored.at(i).itemName == item)
                return i;
        }
        return -1;
    };
    // A built-in item that is neither known nor stored goes right after the stored position of the
    // nearest earlier built-in item that is stored, or at the front if there is none. With
    // built-in A,B,N, stored B,A and N unknown, B is found at 0, so the result is B,N,A.
    for (int i = 0; i < builtIn.size(); ++i) {
        const QString& item = builtIn.at(i).itemName;
        if (known.contains(item) || indexOf(item) >= 0)
            continue;
        int at = 0;
        for (int before = i - 1; before >= 0; --before) {
            const int found = indexOf(builtIn.at(before).itemName);
            if (found >= 0) {
                at = found + 1;
                break;
            }
        }
        // stored grows as items are inserted, so consecutive new items keep their order: with
        // built-in A,N1,N2 and stored A, the result is A,N1,N2.
        stored.insert(at, builtIn.at(i));
    }
    return stored;
}

void applyLinkSections(const QList<IniSection>& sections, const QSet<QString>& known,
                       const QString& name, BarManager& bars, QWidget* container) {
    const IniSection* section = findSection(sections, name);
    int count = 0;
    // A missing, unreadable or negative ItemLinkCount leaves the container's links as they are.
    if (!section || !section->intValue(QStringLiteral("ItemLinkCount"), &count) || count < 0)
        return;
    // The count comes from the file: only the link sections present are visited, in index order.
    const QString linkPrefix = name + QStringLiteral(".ItemLink");
    std::map<int, const IniSection*> linkSections;
    for (const IniSection& candidate : sections) {
        if (!candidate.name.startsWith(linkPrefix, Qt::CaseInsensitive))
            continue;
        const QString digits = candidate.name.mid(linkPrefix.size());
        bool ok = false;
        const int m = digits.toInt(&ok, 10);
        // Comparing with QString::number(m) rejects spellings such as "01" or "+1", so each index
        // has exactly one accepted name; if an index repeats, emplace keeps the first section.
        if (ok && m >= 0 && m < count && digits == QString::number(m))
            linkSections.emplace(m, &candidate);
    }
    const bool onBar = bars.bars().contains(container);
    QList<BarManager::LinkState> states;
    for (const auto& [index, linkSection] : linkSections) {
        const QString* itemName = linkSection->value(QStringLiteral("ItemName"));
        // A link section without ItemName is dropped, so the resulting list can be shorter than
        // the count.
        if (!itemName)
            continue;
        BarManager::LinkState state;
        state.itemName = *itemName;
        state.beginGroup = linkSection->boolValue(QStringLiteral("BeginGroup"), false);
        linkSection->intValue(QStringLiteral("UserDefine"), &state.userDefine);
        if (const QString* caption = linkSection->value(QStringLiteral("UserCaption")))
            state.userCaption = *caption;
        linkSection->intValue(QStringLiteral("UserPaintStyle"), &state.userPaintStyle);
        linkSection->intValue(QStringLiteral("UserWidth"), &state.userWidth);
        // Submenu links never read Visible; they keep the value LinkState starts with.
        if (onBar)
            state.visible = linkSection->boolValue(QStringLiteral("Visible"), true);
        states.append(state);
    }
    // The built-in list is read before setLinks, so it holds the container's links as they are
    // now.
    QList<BarManager::LinkState> builtIn;
    for (int i = 0; i < bars.linkCount(container); ++i)
        builtIn.append(bars.link(container, i));
    bars.setLinks(container, withNewerItems(known, builtIn, states));
}

} // namespace

QList<IniSection> layoutSections(const BarManager& bars, const QString& prefix) {
    QList<IniSection> sections;
    const QList<QWidget*> widgets = bars.bars();
    IniSection main{prefix + QStringLiteral("Main"), {}};
    main.add(QStringLiteral("LargeIcons"), bars.largeIcons());
    main.add(QStringLiteral("MenuAnimations"), bars.menuAnimations());
    main.add(QStringLiteral("ShowHint"), bars.showHint());
    main.add(QStringLiteral("ShowShortCutInHint"), bars.showShortcutInHint());
    // BarCount counts every bar widget, not only the toolbars.
    main.add(QStringLiteral("BarCount"), int(widgets.size()));
    sections.append(main);

    const QList<BarManager::Placement> placements = bars.placements();
    // placements() is walked only by QToolBar widgets, in order; other bars get a default
    // placement whose only meaningful field is their visibility.
    int toolBarIndex = 0;
    for (int n = 0; n < widgets.size(); ++n) {
        QWidget* bar = widgets.at(n);
        BarManager::Placement placement;
        placement.row = 0;
        if (qobject_cast<QToolBar*>(bar))
            placement = placements.value(toolBarIndex++);
        else
            placement.visible = bars.barVisible(bar);
        // The position along the edge goes to DockedLeft on top and bottom edges and to DockedTop
        // on left and right edges, and the other key gets 0. For example, a left bar at 40 stores
        // DockedLeft 0 and DockedTop 40.
        const bool across = horizontal(placement.area);
        const QString name = prefix + QStringLiteral("Bar") + QString::number(n);
        IniSection section{name, {}};
        section.add(QStringLiteral("Caption"), bars.barCaption(bar));
        section.add(QStringLiteral("DockedDockingStyle"), styleOf(placement.area));
        section.add(QStringLiteral("DockedLeft"), across ? placement.left : 0);
        section.add(QStringLiteral("DockedTop"), across ? 0 : placement.left);
        section.add(QStringLiteral("OneOnRow"), bars.oneOnRow(bar));
        section.add(QStringLiteral("Row"), placement.row);
        section.add(QStringLiteral("FloatLeft"), placement.floatRect.x());
        section.add(QStringLiteral("FloatTop"), placement.floatRect.y());
        section.add(QStringLiteral("FloatClientWidth"), placement.floatRect.width());
        section.add(QStringLiteral("FloatClientHeight"), placement.floatRect.height());
        // DockingStyle 0 marks a floating bar, while DockedDockingStyle still records the edge it
        // docks back to.
        section.add(QStringLiteral("DockingStyle"),
                    placement.floating ? int(StyleNone) : styleOf(placement.area));
        section.add(QStringLiteral("Visible"), placement.visible);
        section.add(QStringLiteral("ItemLinkCount"), bars.linkCount(bar));
        sections.append(section);
        appendLinkSections(sections, name, bars, bar);
    }

    for (const QString& submenu : bars.submenuNames()) {
        const QString name = prefix + QStringLiteral("SubItem_") + submenu;
        QMenu* menu = bars.submenu(submenu);
        IniSection section{name, {}};
        section.add(QStringLiteral("ItemLinkCount"), bars.linkCount(menu));
        sections.append(section);
        appendLinkSections(sections, name, bars, menu);
    }
    // Written last, the record lists every item this build has, so a later build can tell its own
    // new items from ones the user removed.
    IniSection known{knownSectionOf(prefix), {}};
    known.add(QStringLiteral("Names"), allItems(bars).join(QLatin1Char(',')));
    sections.append(known);
    return sections;
}

bool applyLayoutSections(BarManager& bars, const QList<IniSection>& sections,
                         const QString& prefix) {
    // Returns false before changing anything when Main or a usable BarCount is missing.
    const IniSection* main = findSection(sections, prefix + QStringLiteral("Main"));
    int barCount = -1;
    if (!main || !main->intValue(QStringLiteral("BarCount"), &barCount) || barCount < 0)
        return false;
    bars.setLargeIcons(main->boolValue(QStringLiteral("LargeIcons"), bars.largeIcons()));
    bars.setMenuAnimations(main->intValue(QStringLiteral("MenuAnimations"), bars.menuAnimations()));
    bars.setShowHint(main->boolValue(QStringLiteral("ShowHint"), bars.showHint()));
    bars.setShowShortcutInHint(
        main->boolValue(QStringLiteral("ShowShortCutInHint"), bars.showShortcutInHint()));

    const QSet<QString> known = knownItems(bars, sections, prefix);
    const QList<QWidget*> widgets = bars.bars();
    QList<BarManager::Placement> placements = bars.placements();
    // Starting at -1 and incrementing before any skip keeps the index aligned with placements,
    // even for toolbars that have no section.
    int toolBarIndex = -1;
    for (int n = 0; n < widgets.size(); ++n) {
        QWidget* bar = widgets.at(n);
        const bool isToolBar = qobject_cast<QToolBar*>(bar) != nullptr;
        if (isToolBar)
            ++toolBarIndex;
        const QString name = prefix + QStringLiteral("Bar") + QString::number(n);
        // Bars at or beyond the stored BarCount are left untouched, even if a section with their
        // name exists.
        const IniSection* section = n < barCount ? findSection(sections, name) : nullptr;
        int row = 0;
        // A bar section without Row is ignored entirely, including its links.
        if (!section || !section->intValue(QStringLiteral("Row"), &row))
            continue;
        bars.setOneOnRow(bar, section->boolValue(QStringLiteral("OneOnRow"), bars.oneOnRow(bar)));
        applyLinkSections(sections, known, name, bars, bar);
        if (!isToolBar) {
            bars.setBarVisible(bar,
                               section->boolValue(QStringLiteral("Visible"), bars.barVisible(bar)));
            continue;
        }
        // Edits go to the local copy; all toolbar placements are applied together by setPlacements
        // after the loop.
        BarManager::Placement& placement = placements[toolBarIndex];
        const int current = styleOf(placement.area);
        const int docking = section->intValue(QStringLiteral("DockingStyle"), current);
        const int docked = section->intValue(QStringLiteral("DockedDockingStyle"), current);
        // A DockingStyle of 0 means floating, and the area then comes from DockedDockingStyle; an
        // unknown style number falls back to the top edge.
        placement.floating = docking == StyleNone;
        if (!areaOf(placement.floating ? docked : docking, &placement.area))
            placement.area = Qt::TopToolBarArea;
        placement.row = row;
        const int left = section->intValue(QStringLiteral("DockedLeft"), 0);
        const int top = section->intValue(QStringLiteral("DockedTop"), 0);
        // Mirrors layoutSections: the key that holds the position depends on the edge that was
        // just restored.
        placement.left = horizontal(placement.area) ? left : top;
        placement.floatRect = QRect(
            section->intValue(QStringLiteral("FloatLeft"), placement.floatRect.x()),
            section->intValue(QStringLiteral("FloatTop"), placement.floatRect.y()),
            section->intValue(QStringLiteral("FloatClientWidth"), placement.floatRect.width()),
            section->intValue(QStringLiteral("FloatClientHeight"), placement.floatRect.height()));
        placement.visible = section->boolValue(QStringLiteral("Visible"), placement.visible);
    }
    bars.setPlacements(placements);

    // Submenus are restored after the bars; a submenu without its own section keeps its current
    // links.
    for (const QString& submenu : bars.submenuNames())
        applyLinkSections(sections, known, prefix + QStringLiteral("SubItem_") + submenu, bars,
                          bars.submenu(submenu));
    return true;
}

} // namespace quillon
