#include "core/activation/SectionModel.h"
#include "core/db/DataModule.h"
#include "core/db/Database.h"
#include "core/Section.h"
#include "core/settings/Settings.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

using namespace kt;
using namespace kt::test;

namespace {

const QString kHint =
    QStringLiteral("After program loading, update directories. It can be made through the menu Service-> Updating of directories");

// Records what the model does to the window; SwitchSection resolves the
// section as the main window does (pressed group, its selected sub-section).
struct FakeView : SectionModelView {
    TVolumGroups* groups = nullptr;
    QStringList calls;
    int pressed = -1;
    int current = -1;
    std::map<int, QString> notices;
    void ClearSectionCaption() override { calls << "clear"; }
    void PressGroupButton(int group) override
    {
        calls << QString("press %1").arg(group);
        pressed = group;
    }
    void SwitchSection() override
    {
        current = VolumToSection(*groups, pressed, CurrentVolumIndex(*groups, pressed));
        calls << QString("switch %1").arg(current);
    }
    void ShowHiddenNotice(int section, const QString& text) override { notices[section] = text; }
    void ProcessMessages() override {}
};

class SectionModelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(OpenDatabase(Settings::Program(), dm));
        dm.DB1.exec("delete from s_debris");
        view.groups = &groups;
    }
    bool load() { return LoadSectionModel(dm, view, groups); }
    QStringList codes(int g) const
    {
        QStringList out;
        for (const RVolum& v : groups.at(static_cast<size_t>(g)))
            out << ComposedCode(v);
        return out;
    }

    TempProgramFolder folder;
    TDtModMain dm;
    MessageRecorder messages;
    TVolumGroups groups;
    FakeView view;
};

} // namespace

TEST(SectionModelTables, HiddenNoticeGeometryAndSections)
{
    EXPECT_EQ(HiddenNoticeRect(QRect(0, 30, 500, 200)), QRect(50, 30, 400, 200));
    EXPECT_EQ(HiddenNoticeRect(QRect(0, 0, 509, 10)), QRect(50, 0, 409, 10));
    EXPECT_EQ(HiddenNoticeSection("auto", ""), Auto);
    EXPECT_EQ(HiddenNoticeSection("auto", "parts"), Hlam);
    EXPECT_EQ(HiddenNoticeSection("tyre", "wheel"), Wheel);
    EXPECT_EQ(HiddenNoticeSection("moto", "motoparts"), -1);
    EXPECT_EQ(HiddenNoticeSection("Auto", ""), -1);   // exact comparison
}

TEST(SectionModelTables, LookupsLastMatchWins)
{
    auto rec = [](const char* group, const char* sub, quint8 selected = 0) {
        RVolum v;
        v.GroupCode = group;
        v.SubCode = sub;
        v.Selected = selected;
        return v;
    };
    const TVolumGroups g{{rec("auto", ""), rec("AUTO", "Half", 1), rec("auto", "parts", 1)},
                         {rec("tyre", "wheel")},
                         {rec("tyre", "wheel")}};
    EXPECT_EQ(VolumToSection(g, 0, 1), Half);
    EXPECT_EQ(VolumToSection(g, 0, 3), -1);
    EXPECT_EQ(VolumToSection(g, 5, 0), -1);
    int group = 0, sub = 0;
    SectionToVolum(g, Wheel, group, sub);
    EXPECT_EQ(std::make_pair(group, sub), std::make_pair(2, 0));
    SectionToVolum(g, Moto, group, sub);
    EXPECT_EQ(std::make_pair(group, sub), std::make_pair(-1, -1));
    EXPECT_EQ(CurrentVolumIndex(g, 0), 2);
    EXPECT_EQ(CurrentVolumIndex(g, 1), 0);
}

TEST(SectionModelTables, CaptionJoinsGroupAndSubSectionWhenTheSubSectionHasACode)
{
    struct Case {
        const char* groupCaption;
        const char* subCode;
        const char* subCaption;
        const char* caption;
    };
    const Case cases[] = {
        {"Cars  ", "half", " half of car", "Cars  / half of car"},
        {"Cars ", "", " cars", "Cars "},   // the group's own section
        {"Boats", "", "", "Boats"},
        {"Cars", "x", "", "Cars/"},        // a sub-section whose caption has no "/"
    };
    for (const Case& c : cases) {
        RVolum v;
        v.GroupCaption = c.groupCaption;
        v.SubCode = c.subCode;
        v.SubCaption = c.subCaption;
        EXPECT_EQ(VolumCaption(v), c.caption) << c.caption;
    }
}

TEST_F(SectionModelTest, ProgramRowsModelIsWhatATableOfThoseRowsLoadsAs)
{
    const auto described = [](const TVolumGroups& model) {
        QStringList out;
        for (const std::vector<RVolum>& g : model) {
            out << QStringLiteral("--");
            for (const RVolum& v : g)
                out << QStringList{ComposedCode(v), v.GroupCaption, v.SubCaption, QString::number(v.State), v.AdvText}
                           .join(QLatin1Char('|'));
        }
        return out;
    };
    load();
    EXPECT_EQ(described(ProgramRowsModel()), described(groups));
}

TEST_F(SectionModelTest, EmptyTableGetsTheRowsAndGroupsFollowTheButtons)
{
    dm.DB1.exec("delete from def where name in ('lang', 'hb_update')");
    EXPECT_TRUE(load());
    EXPECT_EQ(messages.texts(), QStringList{kHint});

    SecondConnection db(folder.dbPath());
    EXPECT_EQ(db.count("select * from s_debris where key_ = 'db_type' and bshow = '1'"), 14);
    EXPECT_EQ(db.scalar("select value_02 from s_debris where value_ = 'tyre2wheel'"), "basetyre");
    EXPECT_EQ(db.scalar("select desc_ from s_debris where value_ = 'auto2half'"), "Cars  / half of car");
    EXPECT_EQ(db.scalar("select value_ from def where name = 'lang'"), "EN");

    // Stored from tuning on, yet every group sits at its button.
    ASSERT_EQ(groups.size(), 6u);
    EXPECT_EQ(codes(0), QStringList({"auto", "auto2constr", "auto2half", "auto2parts"}));
    EXPECT_EQ(codes(1), QStringList({"power", "power2powerparts"}));
    EXPECT_EQ(codes(2), QStringList({"moto", "moto2motoparts"}));
    EXPECT_EQ(codes(3), QStringList({"water"}));
    EXPECT_EQ(codes(4), QStringList({"tuning", "tuning2sound"}));
    EXPECT_EQ(codes(5), QStringList({"tyre", "tyre2wheel", "tyre2tyrewheel"}));

    const RVolum& half = groups[0][2];
    EXPECT_EQ(half.GroupCaption, "Cars  ");
    EXPECT_EQ(half.SubCaption, " half of car");
    EXPECT_EQ(half.GroupCode, "auto");
    EXPECT_EQ(half.SubCode, "half");
    EXPECT_EQ(half.State, kVolumShown);
    EXPECT_EQ(groups[3][0].GroupCaption, "Boats");
    EXPECT_EQ(groups[3][0].SubCaption, "");

    // def active_vol "0": the cars.
    EXPECT_EQ(view.calls, QStringList({"clear", "press 0", "press 0", "switch 0"}));
    EXPECT_TRUE(view.notices.empty());
    for (const auto& g : groups)
        EXPECT_EQ(g[0].Selected, 1);

    // The second start: the hint is not shown again, nothing else changes.
    messages.clear();
    EXPECT_FALSE(load());
    EXPECT_TRUE(messages.texts().isEmpty());
    EXPECT_EQ(db.count("select * from s_debris"), 14);
}

TEST_F(SectionModelTest, FilledTableIsBroughtUpToDateAndHiddenSectionsGetNotices)
{
    // Rows as an older version or the user left them: captions edited, own
    // ad table, odd shown flags, and group order auto, power, ...
    const char* rows[][4] = {
        {"auto", "baseauto_x", "CARS / CARS", "0"},
        {"auto2constr", "constrbase", "Cars / constructors", "1"},
        {"power", "specbase", "Machinery / machinery", "1 "},
        {"power2powerparts", "basepowerparts", "Machinery / spare parts", "0"},
        {"moto", "motobase", "Bikes / bikes", "yes"},
        {"water", "waterbase", "Boats", "1"},
        {"tuning", "basetuning", "Tuning / tuning", "1"},
        {"tuning2sound", "basesound", "Tuning / autosound", "0"},
        {"tyre", "basetyre", "Tires / tires", "1"},
    };
    for (const auto& r : rows)
        dm.DB1.exec("insert into s_debris (key_, value_, value_02, desc_, bshow, adv) values ('db_type', ?, ?, ?, ?, 'old')",
                    {r[0], r[1], r[2], r[3]});
    dm.DB1.exec("update def set value_ = 'en' where name = 'lang'");
    dm.DB1.exec("update def set value_ = 'abc' where name = 'active_vol'");
    load();

    SecondConnection db(folder.dbPath());
    EXPECT_EQ(db.count("select * from s_debris"), 14);
    // Captions and notices follow the program; shown flag and ad table stay.
    EXPECT_EQ(db.rows("select value_02, desc_, bshow, adv from s_debris where value_ = 'auto'").at(0),
              QStringList({"baseauto_x", "Cars / cars", "0", ""}));
    EXPECT_EQ(db.scalar("select desc_ from s_debris where value_ = 'moto'"), "Motorcycles / motorcycles");

    // Hidden: bshow other than exactly "1". The spare parts keep their list.
    EXPECT_EQ(groups[0][0].State, kVolumHidden);
    EXPECT_EQ(groups[1][0].State, kVolumHidden);
    EXPECT_EQ(groups[2][0].State, kVolumHidden);
    std::vector<int> hidden;
    for (const auto& [section, text] : view.notices) {
        hidden.push_back(section);
        EXPECT_EQ(text, "");
    }
    EXPECT_EQ(hidden, std::vector<int>({Auto, Spec, Moto, Sound}));

    // Machinery has nothing shown: none of its sub-sections is selected.
    for (const RVolum& v : groups[1])
        EXPECT_EQ(v.Selected, 0);
    // active_vol "abc" is section 0, whose group is pressed; its first shown
    // sub-section (the constructors) was marked too, and being the later
    // mark it is the one made current.
    EXPECT_EQ(view.calls, QStringList({"clear", "press 0", "press 0", "switch 6"}));
    EXPECT_EQ(groups[0][0].Selected, 1);
    EXPECT_EQ(CurrentVolumIndex(groups, 0), 1);
}

// Loaded again with nothing to change, the model writes nothing: not even a
// row over itself, whose commit would wait for any other program reading
// the file (in rollback-journal mode a reader keeps every commit out).
TEST_F(SectionModelTest, AModelUpToDateIsLoadedWithoutWaitingForAReader)
{
    load();
    const int savedTimeout = BusyTimeoutMs();
    SetBusyTimeoutMs(200);   // a wait, should there be one, is short: whether one runs out is what counts
    dm.DB1.setLockWaitMs(200);
    HeldReader reader(folder.dbPath());
    reader.hold();
    const quint64 waitsBefore = LockWaitsRunOut();
    view.calls.clear();
    load();
    const quint64 waits = LockWaitsRunOut() - waitsBefore;
    reader.letGo();
    SetBusyTimeoutMs(savedTimeout);
    EXPECT_EQ(view.calls, QStringList({"clear", "press 0", "press 0", "switch 0"}));
    EXPECT_EQ(waits, 0u);
    EXPECT_FALSE(dm.DB1.lockWaitGivenUp());
}

TEST_F(SectionModelTest, StoredSectionChoosesGroupAndSubSection)
{
    struct Case {
        const char* activeVol;   // nullptr: no row
        QStringList calls;
        int subIndex;
    };
    const Case cases[] = {
        {"11", {"clear", "press 0", "press 4", "switch 11"}, 1},
        {"5", {"clear", "press 0", "press 0", "switch 5"}, 3},
        {nullptr, {"clear", "press 0", "press 0", "switch 0"}, 0},
        {"99", {"clear", "press 0", "switch 0"}, 0},   // no such section: the first group shown stays
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.activeVol ? c.activeVol : "none");
        dm.DB1.exec("delete from def where name = 'active_vol'");
        if (c.activeVol)
            dm.DB1.exec("insert into def (name, value_) values ('active_vol', ?)", {QString(c.activeVol)});
        view.calls.clear();
        load();
        EXPECT_EQ(view.calls, c.calls);
        EXPECT_EQ(CurrentVolumIndex(groups, view.pressed), c.subIndex);
        if (!c.activeVol) {
            EXPECT_EQ(SecondConnection(folder.dbPath()).scalar("select value_ from def where name = 'active_vol'"), "0");
        }
    }
}

TEST_F(SectionModelTest, EverythingHiddenStillMakesASectionCurrent)
{
    load();
    dm.DB1.exec("update s_debris set bshow = '0', adv = 'Closed'");
    dm.DB1.exec("update def set value_ = '' where name = 'lang'");   // keeps the stored notices
    dm.DB1.exec("update def set value_ = '99' where name = 'active_vol'");
    view.calls.clear();
    load();
    EXPECT_EQ(view.calls, QStringList({"clear", "press 0", "switch 0"}));
    EXPECT_EQ(view.notices.size(), 12u);
    EXPECT_EQ(view.notices[Tyre], "Closed");
}

TEST_F(SectionModelTest, UnreadableTablesThrow)
{
    dm.DB1.exec("drop table s_debris");
    EXPECT_THROW(load(), DbError);
}
