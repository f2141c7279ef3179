#include "plugins/restructor/plugin/PostProcessor.h"

#include "plugins/restructor/upgrade/Changer.h"

#include <QRegularExpression>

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

bool TPostProcessor::ChangesRows(const QString& statement)
{
    // "UPDATE <table> SET ... WHERE <condition>": rows that meet the
    // condition are there. Other statements always run.
    static const QRegularExpression update(
        QStringLiteral(R"(^\s*update\s+(\S+)\s+set\s.*\swhere\s(.*)$)"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch m = update.match(statement);
    if (!m.hasMatch())
        return true;
    const QString any = QStringLiteral("select exists (select 1 from %1 where %2)").arg(m.captured(1), m.captured(2));
    return DataBase.scalar(any) != QLatin1String("0");
}

void TPostProcessor::Run()
{
    DoStatus(QLatin1String(kStatusProcessing));
    for (const QString& statement : std::as_const(Statements)) {
        // An update that finds no row to change is not run: it would take
        // the file's write lock all the same (and wait for another program
        // that holds it) to write nothing.
        if (!ChangesRows(statement))
            continue;
        Query query(DataBase);
        query.exec(statement);
    }
    DoStatus(QLatin1String(restructure::kStatusLoading));
    Statements.clear();
}

} // namespace kt::restructor
