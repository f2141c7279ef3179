// The shared dictionary models behind the choice lists, and the loading of
// an Edit form from a stored ad row, value kind by value kind.

#include "core/db/RowReader.h"
#include "tests/editors/EditorFixture.h"

#include <QStandardItemModel>

#include <sqlite3.h>

namespace kt::test {
namespace {

class DictionaryLoaderTest : public EditorTest {
protected:
    // Stores a car ad with these columns (others as the table defaults) and
    // makes it the current ad of the cars list.
    qint64 StoreCar(const std::vector<std::pair<QString, QString>>& columns)
    {
        return StoreAd(0, QStringLiteral("autobase"), columns);
    }

    // The program's connection opened again with a short wait for another
    // program's lock (the connection takes it when it opens): a lock test stays quick.
    bool ReopenWithShortLockWait()
    {
        const int savedTimeout = BusyTimeoutMs();
        SetBusyTimeoutMs(200);
        TDtModMain& dm = TDtModMain::Instance();
        dm.DB1.close();
        const bool opened = OpenDatabase(Settings::Program(), dm);
        SetBusyTimeoutMs(savedTimeout);
        return opened;
    }

    TFrmEditAuto& Open(const std::vector<std::pair<QString, QString>>& columns)
    {
        StoreCar(columns);
        EXPECT_TRUE(OpenEditAdEditor(0));
        return *editAuto;
    }
};

TEST_F(DictionaryLoaderTest, EveryListOfADictionarySharesOneModelWithTheIds)
{
    EXPECT_EQ(Combo(*newAuto, "CBTown")->model(), Combo(*editAuto, "CBTown")->model());
    EXPECT_NE(Combo(*newAuto, "CBTown")->model(), Combo(*newAuto, "CBColor")->model());
    QComboBox* towns = Combo(*editAuto, "CBTown");
    EXPECT_EQ(towns->count(), 0);   // read as a form shows them
    editAuto->ShowDictionaries();
    ASSERT_EQ(towns->count(), 4);
    EXPECT_EQ(towns->itemText(0), QStringLiteral("Khabarovsk"));
    EXPECT_EQ(ComboSelectedId(towns), 4);

    DictionaryModels& models = DictionaryModels::Program();
    QAbstractItemModel* power = models.model(QString::fromLatin1(dict::FirmsPower), DictLead::AbsentId);
    EXPECT_EQ(power->rowCount(), 1);   // the makes are read as a list shows them
    models.Show(TDtModMain::Instance().DB1, QString::fromLatin1(dict::FirmsPower));
    ASSERT_EQ(power->rowCount(), 3);
    EXPECT_EQ(power->index(0, 0).data().toString(), QStringLiteral("<absent in the list>"));
    EXPECT_EQ(power->index(0, 0).data(Qt::UserRole).value<TDataEnum>().Id, -1);
    EXPECT_EQ(power->index(1, 0).data(Qt::UserRole).value<TDataEnum>().Id, 1);
    QAbstractItemModel* sound = models.model(QString::fromLatin1(dict::FirmsAuto), DictLead::NotRegular);
    EXPECT_FALSE(sound->index(0, 0).data(Qt::UserRole).isValid());
    const DictionaryRows& units = models.rows(QString::fromLatin1(dict::Length));
    for (int r = 0; r < units.size(); ++r)
        EXPECT_NE(units.id(r), 1);
    EXPECT_EQ(units.size(), 2);

    // A reload refills the same models.
    TDtModMain::Instance().DB1.exec(QStringLiteral("insert into s_town (id, name) values (9, 'Artem')"));
    LoadDictionaries();
    newAuto->ShowDictionaries();
    EXPECT_EQ(towns->count(), 5);
    EXPECT_EQ(Combo(*newAuto, "CBTown")->count(), 5);
}

// The names of a dictionary that lists its table whole, for a list that
// shows that table's names with a first item of its own: sorted as the
// editors' lists show them. A table a list's filter shows whole that no
// dictionary lists whole (a kind's makes, the units without their first
// row) is held too, read as it is first asked for, in the order of the
// file. None for another column, a table no list shows, or before the
// dictionaries are read.
TEST_F(DictionaryLoaderTest, ATableListedWholeIsGivenToOtherListsAsHeld)
{
    DictionaryModels models;
    QObject owner;
    Database& db = TDtModMain::Instance().DB1;
    EXPECT_EQ(models.wholeTable(db, QStringLiteral("s_town"), QStringLiteral("name"), QStringLiteral("any"), &owner),
              nullptr);
    models.Load(db);
    struct Case {
        const char* table;
        const char* column;
        QStringList shown;   // empty: none given
    };
    const QStringList towns{"any", "Khabarovsk", "Nakhodka", "Ussuriysk", "Vladivostok"};
    const auto filed = [](const char* table) {
        QStringList names{"any"};
        ReadEachRow(TDtModMain::Instance().DB1, QStringLiteral("SELECT name FROM ") + QLatin1String(table), {},
                    [&names](const std::vector<QString>& cells) { names << cells[0]; });
        return names;
    };
    const Case cases[] = {
        {"s_town", "name", towns},
        {"S_Town", "NAME", towns},
        {"s_town", "name_ru", {}},
        {"s_firms", "name", filed("s_firms")},
        {"s_length", "name", filed("s_length")},
        {"s_typetuning", "name", filed("s_typetuning")},
        {"s_firms", "type_of_firm", {}},
        {"s_unknown", "name", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.table) + "." + c.column);
        QAbstractItemModel* held = models.wholeTable(db, QString::fromLatin1(c.table), QString::fromLatin1(c.column),
                                                     QStringLiteral("any"), &owner);
        if (c.shown.isEmpty()) {
            EXPECT_EQ(held, nullptr);
            continue;
        }
        ASSERT_NE(held, nullptr);
        EXPECT_EQ(held->parent(), &owner);
        QStringList shown;
        for (int r = 0; r < held->rowCount(); ++r)
            shown << held->index(r, 0).data().toString();
        EXPECT_EQ(shown, c.shown);
    }
}

// Counts the statements of a connection whose text names a table.
class TableReads {
public:
    TableReads(Database& db, const char* table)
        : m_db(db.handle()), m_table(QString::fromLatin1(table))
    {
        sqlite3_trace_v2(m_db, SQLITE_TRACE_STMT, &TableReads::Note, this);
    }
    ~TableReads() { sqlite3_trace_v2(m_db, 0, nullptr, nullptr); }
    int count = 0;

private:
    static int Note(unsigned, void* self, void*, void* text)
    {
        auto* reads = static_cast<TableReads*>(self);
        if (QString::fromUtf8(static_cast<const char*>(text)).contains(reads->m_table, Qt::CaseInsensitive))
            ++reads->count;
        return 0;
    }
    sqlite3* m_db;
    QString m_table;
};

// Another program holding the file whole while it lives.
class HeldFile {
public:
    explicit HeldFile(const QString& path)
    {
        sqlite3_open(path.toUtf8().constData(), &m_db);
        held = sqlite3_exec(m_db, "begin exclusive", nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    ~HeldFile()
    {
        sqlite3_exec(m_db, "rollback", nullptr, nullptr, nullptr);
        sqlite3_close(m_db);
    }
    bool held = false;

private:
    sqlite3* m_db = nullptr;
};

// A table only a list's filter shows (the engine types) is not read by the
// dictionaries' load but at its filter's first opening, and kept: the next
// openings read nothing, until the next load. A read that fails (another
// program holds the file) shows the first item alone and is tried again at
// the next opening.
TEST_F(DictionaryLoaderTest, ATableOnlyAFilterShowsIsReadAtItsFirstOpeningAndAgainAfterAFailure)
{
    TDtModMain& dm = TDtModMain::Instance();
    ASSERT_TRUE(ReopenWithShortLockWait());
    Database& db = dm.DB1;
    QStringList names{"any"};
    for (const QStringList& row : SecondConnection(folder.dbPath()).rows(QStringLiteral("select name from s_name_engine")))
        names << row[0];
    ASSERT_GE(names.size(), 3);
    QObject owner;
    DictionaryModels models;
    const auto opened = [&] {
        QAbstractItemModel* held = models.wholeTable(db, QStringLiteral("s_name_engine"), QStringLiteral("name"),
                                                     QStringLiteral("any"), &owner);
        QStringList shown;
        for (int r = 0; held && r < held->rowCount(); ++r)
            shown << held->index(r, 0).data().toString();
        return shown;
    };
    TableReads reads(db, "s_name_engine");
    models.Load(db);
    EXPECT_EQ(reads.count, 0);
    {
        HeldFile other(folder.dbPath());
        ASSERT_TRUE(other.held);
        EXPECT_EQ(opened(), QStringList{"any"});
        EXPECT_EQ(reads.count, 1);
    }
    EXPECT_EQ(opened(), names);   // tried again
    EXPECT_EQ(opened(), names);   // kept
    EXPECT_EQ(reads.count, 2);
    models.Load(db);
    EXPECT_EQ(opened(), names);
    EXPECT_EQ(reads.count, 3);
}

// The towns, which may run to millions, are not read by the dictionaries'
// load but when a list first shows them, once for every list: an editor's
// or a filter's. A read that fails (another program holds the file) leaves
// them unread, and the next showing reads them.
TEST_F(DictionaryLoaderTest, TheTownsAreReadWhenAListFirstShowsThemAndAgainAfterAFailure)
{
    TDtModMain& dm = TDtModMain::Instance();
    ASSERT_TRUE(ReopenWithShortLockWait());
    TableReads reads(dm.DB1, "s_town");
    LoadDictionaries();
    EXPECT_EQ(reads.count, 0);
    QComboBox* towns = Combo(*newAuto, "CBTown");
    EXPECT_EQ(towns->count(), 0);
    {
        HeldFile other(folder.dbPath());
        ASSERT_TRUE(other.held);
        newAuto->ShowDictionaries();
        EXPECT_EQ(towns->count(), 0);
        EXPECT_EQ(reads.count, 1);
    }
    ASSERT_TRUE(OpenNewAdEditor(0));
    EXPECT_EQ(towns->count(), Count(QStringLiteral("s_town")));
    EXPECT_EQ(reads.count, 2);
    editAuto->ShowDictionaries();
    QObject owner;
    QAbstractItemModel* filter = DictionaryModels::Program().wholeTable(dm.DB1, QStringLiteral("s_town"),
                                                                        QStringLiteral("name"), QStringLiteral("any"), &owner);
    ASSERT_NE(filter, nullptr);
    EXPECT_EQ(filter->rowCount(), towns->count() + 1);
    EXPECT_EQ(Combo(*editAuto, "CBTown")->count(), towns->count());
    EXPECT_EQ(reads.count, 2);
}

// A list shows each row's name and id as the file holds them: a name in
// windows-1251 or as character references decoded (a reference to a code
// that is no character, half of a surrogate pair alone, read as the text it
// is), an id stored as text taken as its number; in the order of the
// names it shows (before, of the stored names: the references stood before
// every other name, the windows-1251 text after them).
TEST_F(DictionaryLoaderTest, ListsShowTheStoredNamesAndIds)
{
    Database& db = TDtModMain::Instance().DB1;
    db.exec(QStringLiteral("delete from s_town"));
    db.exec(QStringLiteral("insert into s_town (id, name) values (5, cast(x'C0F0F2E5EC' as text)), "
                           "('12', '&#1058;&#1086;'), (7, '&#55357;'), (8, '')"));
    LoadDictionaries();
    newAuto->ShowDictionaries();
    QComboBox* towns = Combo(*newAuto, "CBTown");
    ASSERT_EQ(towns->count(), 4);
    const std::vector<std::pair<QString, int>> shown{
        {QString(), 8}, {QStringLiteral("&#55357;"), 7}, {QStringLiteral("Артем"), 5}, {QStringLiteral("То"), 12}};
    for (int i = 0; i < towns->count(); ++i) {
        EXPECT_EQ(towns->itemText(i), shown[static_cast<size_t>(i)].first) << i;
        EXPECT_EQ(ItemId(towns, i), shown[static_cast<size_t>(i)].second) << i;
        EXPECT_EQ(towns->itemData(i, Qt::UserRole).value<TDataEnum>().Name, shown[static_cast<size_t>(i)].first) << i;
    }
    EXPECT_EQ(IndexOfId(towns, 12), 3);
}

// The makes are read when a form shows them: it then chooses them as after
// the load.
TEST_F(DictionaryLoaderTest, TheLoadSelectsToyotaAndThePassengerBody)
{
    editAuto->ShowDictionaries();
    EXPECT_EQ(Combo(*editAuto, "CBFirms")->currentIndex(), 0);   // no TOYOTA: the first make
    Database& db = TDtModMain::Instance().DB1;
    db.exec(QStringLiteral("insert into s_firms (id, name, type_of_firm) values (20, 'TOYOTA', '_auto_')"));
    db.exec(QStringLiteral("insert into s_marks (id, id_s_firms, name) values (50, 20, 'Corolla'), (51, 20, 'Camry')"));
    db.exec(QStringLiteral("insert into s_typeauto (id, name) values (30, 'легковая')"));
    LoadDictionaries();
    editAuto->ShowDictionaries();
    newAuto->ShowDictionaries();
    EXPECT_EQ(Combo(*editAuto, "CBFirms")->currentText(), QStringLiteral("TOYOTA"));
    EXPECT_EQ(Combo(*newAuto, "CBFirms")->currentText(), QStringLiteral("TOYOTA"));
    EXPECT_EQ(Combo(*newAuto, "CBType")->currentText(), QStringLiteral("легковая"));
    // The models are read as a form shows its make.
    EXPECT_EQ(Combo(*newAuto, "CBMarks")->count(), 0);
    ASSERT_TRUE(OpenNewAdEditor(0));
    const int make = ComboSelectedId(Combo(*newAuto, "CBFirms"));
    EXPECT_EQ(Combo(*newAuto, "CBMarks")->count(), Count(QStringLiteral("s_marks where id_s_firms = %1").arg(make)));
    EXPECT_EQ(Combo(*newAuto, "CBMarks")->currentIndex(), 0);
    EXPECT_TRUE(messages.texts().isEmpty());
}

TEST_F(DictionaryLoaderTest, LoadFailures)
{
    Database& db = TDtModMain::Instance().DB1;
    db.exec(QStringLiteral("delete from s_firms where type_of_firm like '%auto%'"));
    db.exec(QStringLiteral("drop table s_length"));
    LoadDictionaries();   // a database without length units is fine
    EXPECT_EQ(messages.texts(), QStringList{"In the course of program initialization there was an error. "
                                            "It is recommended to update directories."});
    EXPECT_EQ(Combo(*newAuto, "CBFirms")->count(), 0);
    db.exec(QStringLiteral("drop table s_color"));
    EXPECT_THROW(LoadDictionaries(), DbError);
    EXPECT_EQ(Combo(*newAuto, "CBType")->count(), Count(QStringLiteral("s_typeauto")));   // read before the failure: still filled
}

TEST_F(DictionaryLoaderTest, StoredValuesReachTheirControls)
{
    TFrmEditAuto& f = Open({{"l_s_firms", "2"}, {"l_s_marks", "4"}, {"ayear", "2001"}, {"amonth", "12"},
                            {"helmtype", "2"}, {"transtype", "2"}, {"enginetype", "3"}, {"l_s_town", "3"},
                            {"l_s_type", "4"}, {"l_autobase_driving_gear", "3"}, {"l_autobase_color", "5"},
                            {"id_s_typecurrency", "2"}, {"options", "5"}, {"run_by_russia", "2"},
                            {"pts_record", "0"}, {"use_", "0"}, {"id_s_presence", "2"}, {"model", "GX100"},
                            {"note", "line 1\r\nline 2"}, {"contact", "Ivan"}, {"maincontact", "+7"},
                            {"photo", "a.jpg;../../etc/passwd"}, {"video_url", " youtu.be/x "}});
    EXPECT_EQ(Combo(f, "CBFirms")->currentText(), QStringLiteral("Sample Autoworks"));
    EXPECT_EQ(Combo(f, "CBMarks")->currentText(), QStringLiteral("Sample Wagon"));
    EXPECT_EQ(Combo(f, "fAYEAR")->currentText(), QStringLiteral("2001"));
    EXPECT_EQ(Combo(f, "fAMONTH")->currentText(), QStringLiteral("december"));
    EXPECT_EQ(Combo(f, "fHELMTYPE")->currentText(), QStringLiteral("LHD"));
    EXPECT_EQ(Combo(f, "fTRANSTYPE")->currentText(), QStringLiteral("MT"));
    EXPECT_EQ(Combo(f, "fENGINETYPE")->currentText(), QStringLiteral("gas"));
    EXPECT_EQ(Combo(f, "CBTown")->currentText(), QStringLiteral("Ussuriysk"));
    EXPECT_EQ(Combo(f, "CBType")->currentText(), QStringLiteral("SUV"));
    EXPECT_EQ(Combo(f, "CBPrivod")->currentText(), QStringLiteral("4WD"));
    EXPECT_EQ(Combo(f, "CBColor")->currentText(), QStringLiteral("blue"));
    EXPECT_EQ(Combo(f, "fTypeCurr")->currentText(), QStringLiteral("USD"));
    for (int n = 1; n <= 20; ++n)
        EXPECT_EQ(Box(f, QStringLiteral("w%1").arg(n, 2, 10, QLatin1Char('0')).toLatin1().constData())->isChecked(),
                  n == 1 || n == 3)
            << n;
    EXPECT_FALSE(Box(f, "cb_run_yes")->isChecked());
    EXPECT_FALSE(Box(f, "cb_run_no")->isChecked());
    EXPECT_TRUE(Box(f, "chb_constr")->isChecked());
    EXPECT_TRUE(Box(f, "cb_use_new")->isChecked());
    EXPECT_TRUE(Box(f, "rb_byorder")->isChecked());
    EXPECT_EQ(Edit(f, "fMODEL")->text(), QStringLiteral("GX100"));
    EXPECT_EQ(Memo(f, "fNOTE")->toPlainText(), QStringLiteral("line 1\nline 2"));
    EXPECT_EQ(Memo(f, "fCON1")->toPlainText(), QStringLiteral("Ivan"));
    EXPECT_EQ(Edit(f, "fMAINCON")->text(), QStringLiteral("+7"));
    EXPECT_EQ(Edit(f, "fVideo")->text(), QStringLiteral("youtu.be/x"));
    EXPECT_TRUE(Edit(f, "fPHOTO_1")->text().endsWith(QStringLiteral("photo/auto/a.jpg")));
    EXPECT_EQ(f.Control(QStringLiteral("fPHOTO_2")), nullptr);   // a name outside the folder is refused

    // "Run in Russia" not told: the save asks for one.
    Enter(Edit(f, "fORIGCODE"));
    EXPECT_TRUE(f.isVisible());
    EXPECT_EQ(MessageUnder(f, "cb_run_yes"), QStringLiteral("specify one of variants"));
    EXPECT_EQ(MessageUnder(f, "cb_run_no"), QStringLiteral(" "));
}

TEST_F(DictionaryLoaderTest, ValuesThatSelectNothing)
{
    // The previous ad leaves nothing behind in the next one.
    Open({{"id_s_presence", "3"}, {"amonth", "3"}});
    editAuto->CancelClick();
    TFrmEditAuto& f = Open({{"l_s_firms", "1"}, {"l_s_marks", "4"}, {"ayear", "1965"}, {"amonth", "x"},
                            {"helmtype", "0"}, {"id_s_presence", "7"}, {"options", "|"}, {"l_s_town", "99"},
                            {"id_s_typecurrency", "77"}});
    EXPECT_EQ(Combo(f, "CBMarks")->currentIndex(), -1);   // a model of another make
    EXPECT_EQ(Combo(f, "CBMarks")->count(), 2);
    EXPECT_EQ(Combo(f, "fAYEAR")->currentIndex(), -1);
    EXPECT_EQ(Combo(f, "fAMONTH")->currentIndex(), -1);
    EXPECT_EQ(Combo(f, "fHELMTYPE")->currentIndex(), -1);
    EXPECT_EQ(Combo(f, "CBTown")->currentIndex(), -1);
    EXPECT_EQ(Combo(f, "fTypeCurr")->currentIndex(), -1);
    EXPECT_FALSE(Box(f, "rb_ontheway")->isChecked());
    EXPECT_FALSE(Box(f, "rb_present")->isChecked());
    EXPECT_FALSE(Box(f, "w01")->isChecked());
    Enter(Edit(f, "fORIGCODE"));
    EXPECT_EQ(MessageUnder(f, "CBMarks"), QStringLiteral("field is not filled"));
    EXPECT_EQ(MessageUnder(f, "rb_ontheway"), QStringLiteral("specify one of variants"));
    EXPECT_EQ(Count(QStringLiteral("autobase_res")), 0);
}

// While another program holds the file whole, the ad cannot be read: the
// user is told that the file is in use by that other program, by its name,
// and no form opens.
TEST_F(DictionaryLoaderTest, AnAdKeptFromBeingReadByAnotherProgramsLockIsToldAsTheFileInUse)
{
    StoreCar({{"l_s_firms", "2"}});
    // A short wait for the lock keeps the test quick; the connection takes it when it opens.
    const int savedTimeout = BusyTimeoutMs();
    SetBusyTimeoutMs(200);
    TDtModMain& dm = TDtModMain::Instance();
    dm.DB1.close();
    ASSERT_TRUE(OpenDatabase(Settings::Program(), dm));
    SetBusyTimeoutMs(savedTimeout);
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(folder.dbPath().toUtf8().constData(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "begin exclusive", nullptr, nullptr, nullptr), SQLITE_OK);
    messages.clear();
    EXPECT_FALSE(OpenEditAdEditor(0));
    sqlite3_exec(other, "rollback", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    EXPECT_EQ(modalShows, 0);
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("The ad cannot be read from the database.\n\n"
                                                           "The database file %1 is in use by another program.")
                                                .arg(folder.dbPath())});
    // Once that program lets go, the ad opens.
    EXPECT_TRUE(OpenEditAdEditor(0));
    EXPECT_EQ(modalShows, 1);
}

TEST_F(DictionaryLoaderTest, NoCurrentAdOpensNothing)
{
    (*states)[0].rows.clear();
    EXPECT_FALSE(OpenEditAdEditor(0));
    EXPECT_EQ(modalShows, 0);
    EXPECT_FALSE(HasEditor(1, true));
    EXPECT_FALSE(OpenNewAdEditor(1));
    EXPECT_TRUE(HasEditor(0, false));
    EXPECT_TRUE(HasEditor(0, true));
}

} // namespace
} // namespace kt::test
