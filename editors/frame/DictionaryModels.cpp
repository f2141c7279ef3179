#include "editors/frame/DictionaryModels.h"

#include "core/db/Database.h"
#include "core/text/TextHelpers.h"

#include <QComboBox>
#include <QConcatenateTablesProxyModel>
#include <QStandardItemModel>

namespace kt {

namespace {

// The make lists take the makes whose type_of_firm names the section
// ("_" also stands for any one character, as it always has).
const std::vector<DictionarySpec> kDictionaries{
    {dict::FirmsAuto, "SELECT id, name FROM s_firms WHERE type_of_firm LIKE '%_auto_%' ORDER BY name", false, false},
    {dict::TypeAuto, "SELECT id, name FROM s_typeauto ORDER BY name", false, false},
    {dict::DrivingGear, "SELECT id, name FROM s_driving_gear ORDER BY name", false, false},
    {dict::Color, "SELECT id, name FROM s_color ORDER BY name", false, false},
    {dict::Town, "SELECT id, name FROM s_town ORDER BY name", false, false},
    {dict::FirmsPower, "SELECT id, name FROM s_firms WHERE type_of_firm LIKE '%_power_%' ORDER BY name", false, false},
    {dict::TypePower, "SELECT id, name FROM s_typepower ORDER BY name", false, false},
    {dict::Compl, "SELECT id, name FROM s_compl", false, false},
    {dict::PosFR, "SELECT id, name FROM s_pos_FR", false, false},
    {dict::PosRL, "SELECT id, name FROM s_pos_RL", false, false},
    {dict::PosUL, "SELECT id, name FROM s_pos_UL", false, false},
    {dict::FirmsMoto, "SELECT id, name FROM s_firms WHERE type_of_firm LIKE '%_moto_%' ORDER BY name", false, false},
    {dict::TypeMoto, "SELECT id, name FROM s_typemoto ORDER BY name", false, false},
    {dict::FirmsWater, "SELECT id, name FROM s_firms WHERE type_of_firm LIKE '%_water_%' ORDER BY name", false, false},
    {dict::FirmsSound, "SELECT id, name FROM s_firms WHERE type_of_firm LIKE '%_sound_%' ORDER BY name", false, false},
    {dict::TypeWater, "SELECT id, name FROM s_typewater ORDER BY name", false, false},
    {dict::Length, "SELECT id, name FROM s_length", true, true},
    {dict::TuningCategory, "SELECT id, name FROM s_typetuning_category ORDER BY name", false, false},
    {dict::Currency, "SELECT id, name FROM s_typecurrency ORDER BY id", false, false},
    {dict::Pcd, "SELECT id, name FROM s_typetyre_pcd ORDER BY name", false, false},
    {dict::Radius, "SELECT id, name FROM s_typetyre_size03 WHERE id_s_typetyre_category = '1' ORDER BY name", false,
     false},
    {dict::Weather, "SELECT id, name FROM s_typetyre_weather ORDER BY id", false, false},
    {dict::TyreCategory, "SELECT id, name FROM s_typetyre_category ORDER BY id", false, false},
    {dict::SoundType, "SELECT id, name FROM s_sound_type ORDER BY id", false, false},
    {dict::MotoPartsCategory, "SELECT id, name FROM s_typemotoparts_category ORDER BY name", false, false},
};

QString ModelKey(const QString& key, DictLead lead)
{
    return key + QLatin1Char('/') + QString::number(static_cast<int>(lead));
}

QStandardItem* NewItem(const QString& text, const TDataEnum* data)
{
    auto* item = new QStandardItem(text);
    if (data)
        item->setData(QVariant::fromValue(*data), Qt::UserRole);
    return item;
}

std::vector<TDataEnum> ReadRows(Database& db, const DictionarySpec& spec)
{
    Query q(db);
    q.open(QString::fromLatin1(spec.sql));
    std::vector<TDataEnum> rows;
    rows.reserve(static_cast<size_t>(q.recordCount()));
    for (int r = 0; r < q.recordCount(); ++r) {
        const QString id = q.text(r, 0);
        if (spec.skipIdOne && id == QLatin1String("1"))
            continue;
        rows.push_back(TDataEnum{id.toInt(), DecodeCharRefs(q.text(r, 1))});
    }
    return rows;
}

} // namespace

const std::vector<DictionarySpec>& DictionarySpecs()
{
    return kDictionaries;
}

DictionaryModels::~DictionaryModels()
{
    qDeleteAll(m_models);
}

DictionaryModels& DictionaryModels::Program()
{
    static DictionaryModels models;
    return models;
}

void DictionaryModels::Load(Database& db)
{
    for (const DictionarySpec& spec : kDictionaries) {
        const QString key = QString::fromLatin1(spec.key);
        try {
            m_rows[key] = ReadRows(db, spec);
        } catch (const DbError&) {
            if (!spec.mayFail)
                throw;
            m_rows[key].clear();
        }
        for (auto it = m_models.begin(); it != m_models.end(); ++it)
            if (it.key().section(QLatin1Char('/'), 0, 0) == key)
                fill(it.value(), key, static_cast<DictLead>(it.key().section(QLatin1Char('/'), 1).toInt()));
    }
    m_loaded = true;
}

const std::vector<TDataEnum>& DictionaryModels::rows(const QString& key) const
{
    static const std::vector<TDataEnum> none;
    const auto it = m_rows.constFind(key);
    return it == m_rows.constEnd() ? none : it.value();
}

QStandardItemModel* DictionaryModels::model(const QString& key, DictLead lead)
{
    const QString mk = ModelKey(key, lead);
    auto it = m_models.find(mk);
    if (it != m_models.end())
        return it.value();
    auto* m = new QStandardItemModel;
    fill(m, key, lead);
    m_models.insert(mk, m);
    return m;
}

void DictionaryModels::fill(QStandardItemModel* model, const QString& key, DictLead lead) const
{
    model->clear();
    switch (lead) {
    case DictLead::None:
        break;
    case DictLead::Any: {
        const TDataEnum any{0, QStringLiteral("Any")};
        model->appendRow(NewItem(any.Name, &any));
        break;
    }
    case DictLead::AbsentId: {
        const TDataEnum absent{-1, QStringLiteral("<absent in the list>")};
        model->appendRow(NewItem(absent.Name, &absent));
        break;
    }
    case DictLead::AbsentNoId:
        model->appendRow(NewItem(QStringLiteral("<absent in the list>"), nullptr));
        break;
    case DictLead::NotRegular:
        model->appendRow(NewItem(QStringLiteral("not regular"), nullptr));
        break;
    }
    for (const TDataEnum& row : rows(key))
        model->appendRow(NewItem(row.Name, &row));
}

void DictionaryModels::reset()
{
    qDeleteAll(m_models);
    m_models.clear();
    m_rows.clear();
    m_loaded = false;
}

void BindDictionary(QComboBox* combo, const QString& key, DictLead lead)
{
    combo->setModel(DictionaryModels::Program().model(key, lead));
}

namespace {

const char* const kOwnItemsName = "kt_own_items";

// The combo's view of its shared model and its own items; null when it has none.
QConcatenateTablesProxyModel* OwnView(const QComboBox* combo)
{
    auto* view = qobject_cast<QConcatenateTablesProxyModel*>(combo->model());
    return view && view->QObject::parent() == combo ? view : nullptr;
}

QStandardItemModel* OwnItems(const QConcatenateTablesProxyModel* view)
{
    return view->findChild<QStandardItemModel*>(QString::fromLatin1(kOwnItemsName), Qt::FindDirectChildrenOnly);
}

} // namespace

void AppendOwnItem(QComboBox* combo, const QString& text, const TDataEnum* data)
{
    if (!combo)
        return;
    QConcatenateTablesProxyModel* view = OwnView(combo);
    if (!view) {
        const int current = combo->currentIndex();
        QAbstractItemModel* shared = combo->model();
        view = new QConcatenateTablesProxyModel(combo);
        auto* own = new QStandardItemModel(0, 1, view);
        own->setObjectName(QString::fromLatin1(kOwnItemsName));
        view->addSourceModel(shared);
        view->addSourceModel(own);
        const QSignalBlocker block(combo);
        combo->setModel(view);
        combo->setCurrentIndex(current);
    }
    OwnItems(view)->appendRow(NewItem(text, data));
}

bool RemoveOwnItem(QComboBox* combo, const QString& text)
{
    QConcatenateTablesProxyModel* view = combo ? OwnView(combo) : nullptr;
    if (!view)
        return false;
    QStandardItemModel* own = OwnItems(view);
    for (int r = 0; r < own->rowCount(); ++r) {
        if (own->item(r)->text().compare(text, Qt::CaseInsensitive) != 0)
            continue;
        own->removeRow(r);
        if (own->rowCount() == 0) {
            // Back to the shared model alone.
            QAbstractItemModel* shared = view->sourceModels().value(0);
            const int current = combo->currentIndex();
            view->setParent(nullptr);   // the combo deletes a model it owns when it gets another
            const QSignalBlocker block(combo);
            combo->setModel(shared);
            combo->setCurrentIndex(current < shared->rowCount() ? current : -1);
            view->deleteLater();
        }
        return true;
    }
    return false;
}

int ItemId(const QComboBox* combo, int index)
{
    if (!combo || index < 0 || index >= combo->count())
        return 0;
    const QVariant data = combo->itemData(index, Qt::UserRole);
    return data.canConvert<TDataEnum>() ? data.value<TDataEnum>().Id : 0;
}

int IndexOfId(const QComboBox* combo, int id)
{
    int found = -1;
    if (!combo)
        return found;
    for (int i = 0; i < combo->count(); ++i) {
        const QVariant data = combo->itemData(i, Qt::UserRole);
        if (data.canConvert<TDataEnum>() && data.value<TDataEnum>().Id == id)
            found = i;
    }
    return found;
}

void SelectById(QComboBox* combo, int id, int fallback)
{
    const int i = IndexOfId(combo, id);
    combo->setCurrentIndex(i >= 0 ? i : (fallback < combo->count() ? fallback : -1));
}

int IndexOfText(const QComboBox* combo, const QString& text)
{
    for (int i = 0; combo && i < combo->count(); ++i)
        if (combo->itemText(i).compare(text, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

int LastIndexOfText(const QComboBox* combo, const QString& text)
{
    int found = -1;
    for (int i = 0; combo && i < combo->count(); ++i)
        if (combo->itemText(i) == text)
            found = i;
    return found;
}

} // namespace kt
