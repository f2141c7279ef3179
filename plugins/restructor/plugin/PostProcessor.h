#pragma once
// The fixed statements that follow every structure upgrade, and what runs
// them on the program's connection.

#include "core/db/Database.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace kt::restructor {

inline constexpr const char* kStatusProcessing = "Processing data ...";

// The post-update statements, in the order they run.
QStringList FillPostUpdates();

class TPostProcessor {
public:
    TPostProcessor(QStringList statements, Database& database);

    // Reports "Processing data ...", runs every statement in order that
    // changes a row (ChangesRows), each on its own (no transaction), then
    // reports "Loading ..." and empties the list. A failing statement stops the run at once: the DbError goes to
    // the caller, the later statements and the final status do not happen.
    void Run();
    void DoStatus(const QString& text);
    // Whether the statement would change a row: an update whose condition
    // no row meets would not (found by reading alone).
    bool ChangesRows(const QString& statement);

    QStringList Statements;
    std::function<void(const QString& text)> OnStatus;
    Database& DataBase;
};

} // namespace kt::restructor
