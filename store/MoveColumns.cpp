#include "store/MoveColumns.h"

#include "sections/SectionRegistry.h"
#include "store/RowState.h"
#include "store/StoreSql.h"

namespace kt {

namespace {

// The car columns filled from a constructor ad, in the order the move has
// always written them: a car column, the expression giving its value (a
// constructor column of bs, or a fixed value), and for the ad's own content
// the name the closing message gives it. Only the content is carried onto
// the car copy by a later edit of the constructor ad (the rest are the
// copy's row state, identity and stamps, and the values the constructors
// table lacks).
struct MoveColumn {
    const char* car;
    const char* value;     // nullptr: the row state of a moved ad
    const char* content;   // nullptr: not content
};
constexpr MoveColumn kMoveColumns[] = {
    {"datein", "bs.datein", nullptr},
    {"ayear", "bs.ayear", "Year"},
    {"model", "bs.body", "Chassis type"},
    {"engine", "bs.engine", "Engine model"},
    {"photo", "bs.photo", "Photo"},
    {"note", "bs.note", "Additional data"},
    {"contact", "bs.contact", "Contacts"},
    {"l_s_town", "bs.l_s_town", "Location"},
    {"l_s_firms", "bs.l_s_firms", "Mark"},
    {"l_s_marks", "bs.l_s_marks", "Model"},
    {"l_ktuser", "bs.l_ktuser", nullptr},
    {"transtype", "bs.transtype", "Transmission type"},
    {"l_firms", "bs.l_firms", "Firm"},
    {"saled", "bs.saled", "Sold"},
    {"maincontact", "bs.maincontact", "Main contact"},
    {"local_param", nullptr, nullptr},
    {"local_value", nullptr, nullptr},
    {"id_trv", "bs.id_trv", nullptr},
    {"id_user", "bs.id_user", nullptr},
    {"origcode", "bs.origcode", "Order code"},
    {"hash", "bs.hash", nullptr},
    {"pricein", "'0'", nullptr},
    {"priceout", "'0'", nullptr},
    {"run", "'0'", nullptr},
    {"status", "'0'", nullptr},
    {"volume", "'0'", nullptr},
    {"enginetype", "'1'", nullptr},
    {"helmtype", "'1'", nullptr},
    {"l_s_type", "'1'", nullptr},
    {"amonth", "'0'", nullptr},
    {"l_autobase_driving_gear", "'1'", nullptr},
    {"l_autobase_color", "'1'", nullptr},
    {"id_s_typecurrency", "'1'", nullptr},
    {"run_by_russia", "'2'", nullptr},
    {"pts_record", "'0'", nullptr},
};
// Columns both tables have that the move would otherwise drop with the
// constructor ad: the video link, the condition and the presence (content
// too), with their names in the closing message.
constexpr std::pair<const char*, const char*> kSharedColumns[] = {
    {"video_url", "Video"}, {"use_", "Condition"}, {"id_s_presence", "Presence"}};

} // namespace

QString MoveFixedValue(const char* carColumn)
{
    for (const MoveColumn& c : kMoveColumns)
        if (c.value && c.value[0] == '\'' && QLatin1String(c.car) == QLatin1String(carColumn)) {
            const QString quoted = QString::fromLatin1(c.value);
            return quoted.mid(1, quoted.size() - 2);
        }
    return QString();
}

QString MoveContent::path() const
{
    return QStringLiteral("'$.\"%1\"'").arg(constr);
}

QString MoveColumns::baseObject() const
{
    QStringList items;
    for (const MoveContent& c : content)
        items << QStringLiteral("'%1', bs.%1").arg(c.constr);
    return QStringLiteral("json_object(%1)").arg(items.join(QStringLiteral(", ")));
}

MoveColumns ReadMoveColumns(Database& db)
{
    const QStringList carColumns = TableColumnNames(db, ToQString(BaseTables[Auto]));
    const QStringList constrColumns = TableColumnNames(db, ToQString(BaseTables[Constr]));
    const RowStateRule* rule = FindRowStateRule(AdOperation::MoveConstructor, QString(), QString());
    MoveColumns columns;
    for (const MoveColumn& c : kMoveColumns) {
        columns.targets.append(QString::fromLatin1(c.car));
        if (c.value) {
            columns.values.append(QString::fromLatin1(c.value));
            if (c.content)
                columns.content.push_back({QString::fromLatin1(c.car), QString::fromLatin1(c.value).mid(3), c.content});
        } else {
            columns.values.append(QStringLiteral("?"));
            const bool param = QLatin1String(c.car) == QLatin1String("local_param");
            columns.params.push_back(QString::fromLatin1(param ? rule->localParam : rule->localValue));
        }
    }
    for (const auto& [shared, caption] : kSharedColumns) {
        const QString name = QString::fromLatin1(shared);
        if (!FindColumn(carColumns, name).isEmpty() && !FindColumn(constrColumns, name).isEmpty()) {
            columns.targets.append(name);
            columns.values.append(QStringLiteral("bs.") + name);
            columns.content.push_back({name, name, caption});
        }
    }
    return columns;
}

} // namespace kt
