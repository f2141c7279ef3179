#include "plugins/restructor/plugin/PostProcessor.h"

#include "plugins/restructor/upgrade/Changer.h"

namespace kt::restructor {

QStringList FillPostUpdates()
{
    // Tyres without a category become passenger tyres; sizes marked LT
    // (like compares the two letters in any case) are light-truck tyres.
    return {
        QStringLiteral("UPDATE basetyre SET id_s_typetyre_category = \"1\" WHERE (id_s_typetyre_category = \"0\")"),
        QStringLiteral("UPDATE basetyre SET id_s_typetyre_category = \"2\" WHERE (tr_size like \"%LT%\") and "
                       "(id_s_typetyre_category <> \"2\")"),
    };
}

TPostProcessor::TPostProcessor(QStringList statements, Database& database)
    : Statements(std::move(statements))
    , DataBase(database)
{
}

void TPostProcessor::DoStatus(const QString& text)
{
    if (OnStatus)
        OnStatus(text);
}

void TPostProcessor::Run()
{
    DoStatus(QLatin1String(kStatusProcessing));
    for (const QString& statement : std::as_const(Statements)) {
        Query query(DataBase);
        query.exec(statement);
    }
    DoStatus(QLatin1String(restructure::kStatusLoading));
    Statements.clear();
}

} // namespace kt::restructor
