/*
 * Checks that the starter and the demo database each hold exactly one def row for four seed names,
 * and that counter_photo starts at 0.
 */
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

using namespace kt::test;

TEST(StarterDatabase, HoldsTheSeedRows)
{
    for (const char* path : {KT_STARTER_DB, KT_DEMO_DB}) {
        SecondConnection db(QString::fromUtf8(path));
        for (const char* name : {"counter_photo", "id_disk", "active_vol", "lang"})
            EXPECT_EQ(db.count(QStringLiteral("select * from def where name = '%1'").arg(name)), 1) << path << name;
        EXPECT_EQ(db.scalar("select value_ from def where name = 'counter_photo'"), "0");
    }
}
