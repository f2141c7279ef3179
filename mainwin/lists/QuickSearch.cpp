/*
 * Builds the quick-search condition of a section's list. QuickSearchColumns picks the columns for
 * the section, and BuildQuickSearchCondition turns the lowered typed text into one bound LIKE term
 * per column, joined by OR. QuickSearch stores that condition in the section's state and reloads
 * through the given callback. The condition lives in SectionState::quickFilter, so it is set
 * before the load runs. When the load reports failure the earlier condition is put back, so the
 * state holds the last condition that loaded, or one set with no loader.
 */
#include "mainwin/lists/QuickSearch.h"

#include "core/Section.h"
#include "sections/SectionState.h"

namespace kt {

namespace {

// Turns the literal names into a QStringList; the names are plain ASCII column expressions, so the
// Latin-1 conversion keeps them as written.
QStringList Columns(std::initializer_list<const char*> names)
{
    QStringList out;
    for (const char* n : names)
        out << QString::fromLatin1(n);
    return out;
}

} // namespace

// Sections that share a list layout share a case: Spec with Moto, and Half, Hlam and Constr
// together. Any other value, including one outside the enum, gets an empty list, and
// BuildQuickSearchCondition then returns no condition.
QStringList QuickSearchColumns(int section)
{
    switch (static_cast<Section>(section)) {
    case Section::Auto:
        return Columns({"id_trv", "origcode", "volume", "ayear", "pricein", "datein", "run", "note", "model", "contact",
                        "maincontact", "st.name", "hl.name", "tr.name", "sf.name", "sm.name", "sat.name", "sp.name",
                        "sc.name", "en.name"});
    case Section::Spec:
    case Section::Moto:
        return Columns({"id_trv", "origcode", "volume", "ayear", "price", "datein", "note", "contact", "mark",
                        "maincontact", "st.name", "sf.name", "sat.name"});
    case Section::Water:
        return Columns({"id_trv", "origcode", "volume", "ayear", "price", "datein", "note", "contact", "mark", "power",
                        "len", "maincontact", "st.name", "sf.name", "sat.name"});
    case Section::Half:
    case Section::Hlam:
    case Section::Constr:
        return Columns({"id_trv", "origcode", "ayear", "datein", "note", "body", "contact", "maincontact", "st.name",
                        "tr.name", "sf.name", "sm.name"});
    case Section::Tuning:
        // The ad's own name: the joined dictionaries have a name column too.
        return Columns({"id_trv", "origcode", "datein", "note", "body", "pricein", "bs.name", "maincontact", "contact",
                        "contact_email", "bs.name", "st.name", "tt.name", "sf.name", "sm.name"});
    case Section::Tyre:
        return Columns({"id_trv", "origcode", "tr_year", "datein", "note", "compl", "tr_size", "maincontact", "contact",
                        "contact_email", "st.name", "tw.name", "tr_marka", "tr_model"});
    case Section::Wheel:
        return Columns({"id_trv", "origcode", "datein", "note", "wh_size", "compl", "wh_hole", "maincontact", "contact",
                        "contact_email", "st.name", "wh_marka", "wh_model"});
    case Section::TyreWheel:
        return Columns({"id_trv", "origcode", "tr_year", "datein", "note", "tr_size", "compl", "wh_hole", "maincontact",
                        "contact", "contact_email", "st.name", "tw.name", "tr_marka", "tr_model"});
    // From here on the ad table's own columns are written with the bs. alias, while the joined
    // tables keep their own aliases.
    case Section::PowerParts:
        return Columns({"bs.id_trv", "bs.mark", "bs.name", "bs.oem", "sf.name", "pr.name", "pf.name", "pu.name",
                        "maincontact", "contact", "contact_email", "note", "sc.name", "st.name"});
    case Section::Sound:
        // The columns of the list and the ad's texts, as the other sections search.
        return Columns({"bs.id_trv", "bs.origcode", "bs.model", "bs.note", "bs.maincontact", "bs.contact",
                        "bs.contact_email", "fs_a.name", "fs_s.name", "st.name", "sc.name", "ss.name", "tn.name"});
    case Section::MotoParts:
        return Columns({"bs.id_trv", "bs.name", "bs.mark", "bs.ayear", "bs.note", "bs.maincontact", "bs.contact",
                        "bs.contact_email", "stm.name", "sf.name", "spr.name", "spf.name", "spu.name", "st.name"});
    default:
        return {};
    }
}

// Example: if LowerText gives "bmw" for the Auto section, the pattern is "%bmw%". The text then
// gets 20 terms, one per listed column, and params gets 20 copies of the pattern, in the same
// order as the ? marks.
SqlCondition BuildQuickSearchCondition(int section, const QString& typed)
{
    const QString lowered = LowerText(typed);
    const QStringList columns = QuickSearchColumns(section);
    // A default SqlCondition means no quick filter. Emptiness is tested after lowering, so the
    // check sees the same text the pattern would use.
    if (lowered.isEmpty() || columns.isEmpty())
        return {};
    SqlCondition condition;
    QStringList terms;
    // The text is wrapped in % on both sides so it matches anywhere in the column; it goes in as a
    // bound value, never spliced into the SQL text.
    const QString pattern = QLatin1Char('%') + lowered + QLatin1Char('%');
    for (const QString& column : columns) {
        terms << QStringLiteral("( ") + QLatin1String(kLowerFunction) + QStringLiteral(" (") + column +
                     QStringLiteral(") like ?)");
        // One parameter per column, pushed in step with its term, so the n-th ? binds the n-th
        // copy.
        condition.params.push_back(pattern);
    }
    // The leading " and (" lets the list query append this after its other conditions. The outer
    // parentheses keep the ORs from mixing with the ANDed ones.
    condition.text = QStringLiteral(" and (") + terms.join(QStringLiteral(" or ")) + QStringLiteral(") ");
    return condition;
}

bool QuickSearch(SectionState& state, const QString& typed, const LoadSectionFn& loadSection)
{
    // The old condition is copied before it is overwritten, because loadSection reads the new one
    // from the state.
    const SqlCondition previous = state.quickFilter;
    state.quickFilter = BuildQuickSearchCondition(state.section, typed);
    // With no loader the new condition is kept without a reload and counts as success.
    if (!loadSection || loadSection(state.section))
        return true;
    state.quickFilter = previous;   // a condition the list cannot be loaded with is not kept
    return false;
}

} // namespace kt
