#pragma once
// A small real database of ads and their saved versions, and a tree grid
// configured over it the way the history grids are: masters from the ads,
// children from the history rows whose par_id is the ad's id.
//
//   ad 1 "Alpha"  two versions (ids 11, 12, in that order), kind "a"
//   ad 2 "Bravo"  no version
//   ad 3 "Charlie" three versions (13 kind "a", 14 kind "b", 15 kind "a")

#include "core/db/Database.h"
#include "treegrid/TGridExt.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace kt::test {

class GridFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        db.open(dir.filePath(QStringLiteral("grid.kdb")), Database::OpenMode::CreateIfMissing);
        db.exec(QStringLiteral(
            "create table ads (id integer primary key, name text, price real, datein text, local_param text, kind text);"
            "create table ads_res (id integer primary key, par_id integer, name text, price real, dateres text,"
            " pr text, kind text);"
            "insert into ads values (1, 'Alpha', 1500.5, '45000,5', 'add', 'a');"
            "insert into ads values (2, 'Bravo', 0, '45001,25', 'update', 'a');"
            "insert into ads values (3, 'Charlie', 700, '', 'ADD', 'a');"
            "insert into ads_res values (11, 1, 'Alpha v1', 1400, '44999,5', 'add', 'a');"
            "insert into ads_res values (12, 1, 'Alpha v2', 1500.5, '45000,5', 'edit', 'a');"
            "insert into ads_res values (13, 3, 'Charlie v1', 600, '44000', 'add', 'a');"
            "insert into ads_res values (14, 3, 'Charlie v2', 650, '44001', 'edit', 'b');"
            "insert into ads_res values (15, 3, 'Charlie v3', 700, '44002', 'saled', 'a');"));
        Configure(grid);
    }

    // The configuration the tests start from: tree mode, two shown columns
    // (name with the action on line 2, price) and a hidden date column.
    void Configure(TGridExt& g)
    {
        g.Connection = &db;
        g.SetTreeMode(true);
        g.MasterSql = QStringLiteral("SELECT id AS main_ident, name, price, datein, local_param, kind FROM ads ");
        g.ChildSql = QStringLiteral("SELECT id AS main_ident, par_id, name, price, dateres, pr, kind FROM ads_res ");
        g.MasterIdField = g.ChildIdField = g.MasterKeyField = QStringLiteral("main_ident");
        g.ChildKeyField = QStringLiteral("par_id");
        g.ChildExtra1Field = QStringLiteral("pr");
        g.ClosedMark = QLatin1Char('+');
        g.OpenMark = QLatin1Char('-');
        g.LeafMark = QLatin1Char('o');
        g.SetDefaultSortField(QStringLiteral("main_ident"));
        TKColumn* name = g.AddColumn();
        name->SetMasterField(QStringLiteral("name"));
        name->Caption = QStringLiteral("Name");
        name->ChildField = QStringLiteral("name");
        name->MasterField2 = QStringLiteral("local_param");
        name->ChildField2 = QStringLiteral("pr");
        name->SetWidth(100);
        name->SetVisible(true);
        TKColumn* price = g.AddColumn();
        price->SetMasterField(QStringLiteral("price"));
        price->Caption = QStringLiteral("Price");
        price->ChildField = QStringLiteral("price");
        price->ValueMap = {QStringLiteral("0|Haggle")};
        price->SetWidth(80);
        price->SetVisible(true);
        TKColumn* date = g.AddColumn();
        date->SetMasterField(QStringLiteral("datein"));
        date->Caption = QStringLiteral("Date");
        date->ChildField = QStringLiteral("dateres");
        date->ValueKind = 1;
        date->DateFormat = QStringLiteral("hh:mm");
        date->SetWidth(60);
    }

    // Line 1 of the name column, grid rows 1.. in order.
    QStringList Names(const TGridExt& g) const
    {
        QStringList out;
        for (int r = 1; r < g.RowCount(); ++r)
            out << g.Lines1(*g.ColumnByNumber(1), r);
        return out;
    }

    QTemporaryDir dir;
    Database db;
    TGridExt grid;
};

} // namespace kt::test
