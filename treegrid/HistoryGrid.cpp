/*
 * Builds the tree-grid configuration for a section's change history from that section's SQL texts,
 * tables and history column templates. BuildHistoryGrid fills a fresh TGridExt: it looks up the
 * layout row in s_debris, sets the master and child queries and key fields, turns on tree mode,
 * and adds one column per template. HandOverHistoryGrid keeps every configuration it hands out in
 * a static list that is never freed. It returns an earlier one when the section, layout row and
 * sort-image pointer all match.
 */
#include "treegrid/HistoryGrid.h"

#include "core/db/Database.h"
#include "core/Section.h"
#include "sections/HistoryTemplates.h"
#include "sections/SectionRegistry.h"
#include "sections/SqlTexts.h"

#include <stdexcept>
#include <vector>

namespace kt {
namespace {

// The id of the s_debris row of the section's site mode; 0 when none.
int LayoutRowOf(Database& db, int section)
{
    // Any failure of the look-up, including a non-numeric first cell, yields 0 instead of an
    // error.
    try {
        Query q(db);
        q.open(QStringLiteral("select id from s_debris where value_ = ?"), {ToQString(SiteModes[section])});
        if (q.isEmpty())
            return 0;
        bool ok = false;
        const int id = q.text(0, 0).toInt(&ok);
        return ok ? id : 0;
    } catch (const std::exception&) {
        return 0;
    }
}

} // namespace

std::unique_ptr<TGridExt> BuildHistoryGrid(int section, Database& db, const QList<QPixmap>* sortImages)
{
    // The section is checked before it is used to index SiteModes, the table-name arrays and the
    // templates.
    if (section < 0 || section >= kSectionCount)
        throw std::out_of_range("no section " + std::to_string(section));
    auto grid = std::make_unique<TGridExt>();
    TGridExt& g = *grid;
    g.LayoutRowId = LayoutRowOf(db, section);
    g.LayoutColumn = QStringLiteral("grid_res_info");
    g.LayoutTable = QStringLiteral("s_debris");
    g.MasterSql = SqlText(section, kFullView);
    g.ChildSql = SqlText(section, kHistoryQuery);
    // OrderBy is still empty here, so this also sets the order to "main_ident asc"; the grid is
    // not active, so no refresh runs.
    g.SetDefaultSortField(QStringLiteral("main_ident"));
    // Turning on tree mode inserts the tree column as number 0, so the template columns added
    // below are numbered from 1.
    g.SetTreeMode(true);
    g.TreeColWidth = 40;
    g.MasterIdField = QStringLiteral("main_ident");
    g.ChildIdField = QStringLiteral("main_ident");
    g.AdTable = ToQString(BaseTables[section]);
    g.HistoryTable = ToQString(ResTables[section]);
    g.ChildExtra1Field = QStringLiteral("pr");
    g.SortImages = sortImages;
    g.ClosedMark = QLatin1Char('+');
    g.OpenMark = QLatin1Char('-');
    g.LeafMark = QLatin1Char('o');
    g.ChildKeyField = QStringLiteral("par_id");
    g.MasterKeyField = QStringLiteral("main_ident");
    g.FixedCondition = WhereFragment(section, kWhereAlone);
    // Each template's column is appended after the tree column. SetVisible puts it in
    // VisibleColumns when the template marks it visible.
    for (const TKTTColumn& t : HistoryColumns[section]) {
        TKColumn* c = g.AddColumn();
        c->SetMasterField(ToQString(t.TemplateMasterField));
        c->Caption = ToQString(t.Caption);
        c->TitleAlignment = t.TitleAlignment;
        c->Alignment = t.Alignment;
        c->ChildField = ToQString(t.ChildField);
        c->ValueKind = t.ValueKind;
        c->SetWidth(t.TemplateWidth);
        c->MasterField2 = ToQString(t.MasterField2);
        c->ChildField2 = ToQString(t.ChildField2);
        c->SetVisible(t.TemplateVisible);
        c->ValueKind2 = t.ValueKind2;
        c->DateFormat = ToQString(t.DateFormat);
        c->DateFormat2 = ToQString(t.DateFormat2);
        c->ValueMap = ValueMapLines(t);
    }
    return grid;
}

const TGridExt* HandOverHistoryGrid(int section, Database& db, const QList<QPixmap>* sortImages)
{
    // Never freed: a plug-in may still hold any of them.
    struct HandedOver {
        int section;
        std::unique_ptr<TGridExt> grid;
    };
    // The list is allocated and never deleted, so the pointers handed out stay valid even during
    // static destruction.
    static auto* const handedOver = new std::vector<HandedOver>;
    // A new grid is always built, including the database look-up; if an earlier match exists, this
    // one is discarded.
    std::unique_ptr<TGridExt> grid = BuildHistoryGrid(section, db, sortImages);
    for (const HandedOver& earlier : *handedOver)
        if (earlier.section == section && earlier.grid->LayoutRowId == grid->LayoutRowId
            && earlier.grid->SortImages == grid->SortImages)
            return earlier.grid.get();
    handedOver->push_back({section, std::move(grid)});
    return handedOver->back().grid.get();
}

} // namespace kt
