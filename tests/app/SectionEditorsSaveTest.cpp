// What an Edit editor's Save writes, in every section of the running
// program: copies of the demo's ad whose texts stand at, over and far over
// their fields' rooms, each in a spelling a file may hold (UTF-8, an older
// file's windows-1251, character references). The user changes another
// field and saves: every column the user did not change reads back from the
// file byte for byte, its storage class too, and so does the ad's newest
// version in its history. A text over its room that the user changed is
// refused, naming the field and both lengths; the editor stays open and the
// ad as it was. The contact a New form joins from the name, the e-mail and
// the remark, at its longest, is the Edit form's room: changed, it is saved
// whole.

#include "core/activation/SectionModel.h"
#include "core/db/Database.h"
#include "editors/frame/AdEditor.h"
#include "editors/frame/EditorRegistry.h"
#include "mainwin/FormMain.h"
#include "mainwin/MainWindowHooks.h"
#include "platform/TextCodec.h"
#include "sections/SectionRegistry.h"
#include "store/AdStore.h"
#include "store/HistoryLog.h"
#include "tests/app/ProgramRun.h"
#include "tests/support/TestSupport.h"

#include <QAbstractItemModel>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTableView>
#include <QTest>
#include <QTextCursor>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace kt::test {
namespace {

constexpr int kLine = 255;
constexpr int kMemo = 4096;
// The contact a New form joins: name, e-mail and remark (pair forms), or
// name and remark (single forms), a blank between them.
constexpr int kPairContact = kLine + 1 + kLine + 1 + kMemo;
constexpr int kSingleContact = kLine + 1 + kMemo;

struct TextColumn {
    const char* column;
    int room;
};

struct SectionTexts {
    int section;
    const char* changed;   // the field the user changes in every save
    const char* changedColumn;
    // Every text the Edit form shows, with its field's room (the wheels'
    // offset is a number the number rules judge, not a text).
    std::vector<TextColumn> texts;
    const char* contactMemo;   // the memo that holds the contact
};

std::vector<TextColumn> With(std::vector<TextColumn> texts, bool single)
{
    texts.push_back({"maincontact", kLine});
    texts.push_back({"contact", single ? kSingleContact : kPairContact});
    if (single)
        texts.push_back({"contact_email", kLine});
    return texts;
}

const std::vector<SectionTexts>& Sections()
{
    static const std::vector<SectionTexts> sections{
        {0, "fPRICEIN", "pricein",
         With({{"origcode", kLine}, {"engine", kLine}, {"model", kLine}, {"note", kMemo}}, false), "fCON1"},
        {1, "fPRICEIN", "price", With({{"origcode", kLine}, {"mark", kLine}, {"note", kMemo}}, false), "fCON1"},
        {2, "fPRICEIN", "price", With({{"origcode", kLine}, {"mark", kLine}, {"note", kMemo}}, false), "fCON1"},
        {3, "fPRICEIN", "price", With({{"origcode", kLine}, {"mark", kLine}, {"note", kMemo}}, false), "fCON1"},
        {4, "fTRANSTYPE", "transtype",
         With({{"origcode", kLine}, {"body", kLine}, {"engine", kLine}, {"note", kMemo}}, false), "fCON1"},
        {5, "fTRANSTYPE", "transtype",
         With({{"origcode", kLine}, {"body", kLine}, {"engine", kLine}, {"note", kMemo}}, false), "fCON1"},
        {6, "fTRANSTYPE", "transtype",
         With({{"origcode", kLine}, {"body", kLine}, {"engine", kLine}, {"note", kMemo}}, false), "fCON1"},
        {7, "fPricein", "pricein",
         With({{"origcode", kLine}, {"model", kLine}, {"name", kLine}, {"body", kLine}, {"note", kMemo}}, true),
         "fCON3"},
        {8, "fPricein", "pricein",
         With({{"origcode", kLine}, {"tr_marka", kLine}, {"tr_model", kLine}, {"note", kMemo}}, true), "fCON3"},
        {9, "fPricein", "pricein",
         With({{"origcode", kLine}, {"wh_marka", kLine}, {"wh_model", kLine}, {"note", kMemo}}, true), "fCON3"},
        {10, "fPricein", "pricein",
         With({{"origcode", kLine}, {"wh_marka", kLine}, {"wh_model", kLine}, {"tr_marka", kLine}, {"tr_model", kLine},
               {"note", kMemo}},
              true),
         "fCON3"},
        {11, "fPricein", "pricein", With({{"origcode", kLine}, {"model", kLine}, {"note", kMemo}}, true), "fCON3"},
        {12, "fPricein", "pricein", With({{"mark", kLine}, {"oem", kLine}, {"name", kLine}, {"note", kMemo}}, true),
         "fCON3"},
        {13, "fPricein", "pricein",
         With({{"mark", kLine}, {"frame", kLine}, {"engine", kLine}, {"name", kLine}, {"note", kMemo}}, true),
         "fCON3"},
    };
    return sections;
}

enum class Spelling { Utf8, Cp1251, References };
const Spelling kSpellings[] = {Spelling::Utf8, Spelling::Cp1251, Spelling::References};

// How far a stored text stands from its room: at it, over it, far over it
// (beyond what a one-line field can even show).
enum class Length { AtRoom, OverRoom, FarOver };
const Length kLengths[] = {Length::AtRoom, Length::OverRoom, Length::FarOver};

int LengthOf(Length length, int room)
{
    switch (length) {
    case Length::AtRoom: return room;
    case Length::OverRoom: return room + 33;
    case Length::FarOver: return 40000;
    }
    return room;
}

// A text of n characters, a different one for each column and ad.
QString TextOf(int n, int seed)
{
    const QString words = QStringLiteral("Зимние шины на дисках, 4 шт., почти новые; ");
    QString text;
    text.reserve(n);
    for (int i = 0; text.size() < n; ++i)
        text += words[(i + seed) % words.size()];
    return text;
}

// The value that stores the text in a spelling: bytes of windows-1251 are
// bound as a blob and cast to text.
SqlValue Stored(const QString& text, Spelling spelling)
{
    switch (spelling) {
    case Spelling::Utf8: return text;
    case Spelling::Cp1251: return ToCp1251(text);
    case Spelling::References: {
        QString refs;
        for (const QChar ch : text)
            refs += QStringLiteral("&#%1;").arg(ch.unicode());
        return refs;
    }
    }
    return text;
}

// What the user does to an ad in its editor.
enum class Act {
    ChangeAnother,        // changes the section's other field only
    ShortenNote,          // takes the last character off an over-room note, and changes the other field
    ShortenContact,       // takes the last character off the contact (at the joined room): saved whole
    ShortenLongContact,   // the same on a contact two over the joined room: still over, refused
};

struct AdCase {
    int section = 0;
    qint64 id = 0;
    Act act = Act::ChangeAnother;
    QString contact;   // the contact stored (ShortenContact)
    // What the run saw.
    bool opened = false;
    bool saved = false;
    bool openAfter = false;
    QStringList words;   // the messages the save showed
};

QString TableOf(int section)
{
    return ToQString(BaseTables[section]);
}

// Every column of the ad's row as its bytes and storage class.
std::map<QString, QString> RowBytes(const QString& dbPath, int section, qint64 id)
{
    SecondConnection db(dbPath);
    std::map<QString, QString> out;
    for (const QString& column : db.columns(TableOf(section)))
        out[column.toLower()] =
            db.scalar(QStringLiteral("select typeof(\"%1\") || ':' || hex(\"%1\") from %2 where id = %3")
                          .arg(column, TableOf(section))
                          .arg(id));
    return out;
}

// A copy of the section's first demo ad, with a hash of its own.
qint64 CopyDemoAd(Database& db, int section)
{
    const QString table = TableOf(section);
    QStringList columns;
    {
        Query q(db);
        q.open(QStringLiteral("select name from pragma_table_info(?)"), {table});
        for (int r = 0; r < q.recordCount(); ++r)
            if (q.text(r, 0).compare(QLatin1String("id"), Qt::CaseInsensitive) != 0)
                columns << QStringLiteral("\"%1\"").arg(q.text(r, 0));
    }
    // The tyre sections share a table: each lists its own type.
    const QString own = section >= 8 && section <= 10
                            ? QStringLiteral(" where id_s_typetyre = %1").arg(section - 7)
                            : QString();
    const QString first = db.scalar(QStringLiteral("select min(id) from %1%2").arg(table, own));
    db.exec(QStringLiteral("insert into %1 (%2) select %2 from %1 where id = ?").arg(table, columns.join(',')), {first});
    const qint64 id = db.lastInsertRowId();
    db.exec(QStringLiteral("update %1 set hash = lower(hex(randomblob(16))) where id = ?").arg(table), {id});
    return id;
}

void Store(Database& db, int section, qint64 id, const QString& column, const SqlValue& value)
{
    db.exec(QStringLiteral("update %1 set \"%2\" = cast(? as text) where id = ?").arg(TableOf(section), column),
            {value, id});
}

// The section shown as the user shows it, and the ad's row of its list made
// current; false when the list does not hold the ad.
bool MakeCurrent(int section, qint64 id)
{
    int group = -1;
    int sub = -1;
    SectionToVolum(section, group, sub);
    if (CurrentSection != section)
        ShowSection(group, section);
    QTableView* grid = FrmMain->SectionGrid(section);
    const QAbstractItemModel* model = grid ? grid->model() : nullptr;
    for (int r = 0; model && r < model->rowCount(); ++r)
        if (model->index(r, IdCols[section]).data().toString() == QString::number(id)) {
            grid->selectionModel()->setCurrentIndex(model->index(r, 1),
                                                    QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
            return AdStore::Program().currentAdId(section) == id;
        }
    return false;
}

void ChangeOther(TAdEditor& form, const char* name)
{
    QWidget* w = form.Control(QString::fromLatin1(name));
    if (auto* list = qobject_cast<QComboBox*>(w))
        list->setCurrentIndex(list->currentIndex() == 0 ? 1 : 0);
    else if (auto* e = qobject_cast<QLineEdit*>(w))
        e->setText(QStringLiteral("777"));
}

// The user takes the memo's last character off with Backspace.
void TakeLastOff(QPlainTextEdit* memo)
{
    QTextCursor end = memo->textCursor();
    end.movePosition(QTextCursor::End);
    memo->setTextCursor(end);
    QTest::keyClick(memo, Qt::Key_Backspace);
}

// A column's bytes (as RowBytes gives them) that differ, told short.
std::string Differs(const QString& column, const QString& now, const QString& was)
{
    qsizetype at = 0;
    while (at < now.size() && at < was.size() && now[at] == was[at])
        ++at;
    return column.toStdString() + ": now " + now.left(12).toStdString() + "... of " + std::to_string(now.size())
           + " hex digits, stored " + was.left(12).toStdString() + "... of " + std::to_string(was.size())
           + ", the first difference at " + std::to_string(at);
}

// Every column of `after` holds the bytes of `before`, but those skipped.
void ExpectSameBytes(const std::map<QString, QString>& after, const std::map<QString, QString>& before,
                     const QStringList& skipped)
{
    for (const auto& [column, bytes] : before) {
        if (!skipped.contains(column)) {
            EXPECT_TRUE(after.at(column) == bytes) << Differs(column, after.at(column), bytes);
        }
    }
}

const SectionTexts& TextsOf(int section)
{
    for (const SectionTexts& s : Sections())
        if (s.section == section)
            return s;
    return Sections().front();
}

TEST(SectionEditorsSave, AnEditWritesBackEveryTextTheUserDidNotChangeAsItWasStored)
{
    ASSERT_EQ(Sections().size(), std::size_t(kSectionCount));
    TempProgramFolder folder(QStringLiteral(KT_PROGRAM_DEMO_DB));
    MessageRecorder messages(mrNo);

    // The ads, with the texts the user does not touch.
    std::vector<AdCase> ads;
    {
        Database db;
        db.open(folder.dbPath());
        int seed = 0;
        for (const SectionTexts& s : Sections()) {
            for (const Spelling spelling : kSpellings)
                for (const Length length : kLengths) {
                    AdCase ad;
                    ad.section = s.section;
                    ad.id = CopyDemoAd(db, s.section);
                    for (const TextColumn& t : s.texts)
                        Store(db, s.section, ad.id, QString::fromLatin1(t.column),
                              Stored(TextOf(LengthOf(length, t.room), ++seed), spelling));
                    Store(db, s.section, ad.id, QStringLiteral("video_url"),
                          Stored(QStringLiteral(" http://video.example/ролик "), spelling));
                    ads.push_back(ad);
                }
            // A note over its room that the user shortens, still over it.
            AdCase note;
            note.section = s.section;
            note.act = Act::ShortenNote;
            note.id = CopyDemoAd(db, s.section);
            Store(db, s.section, note.id, QStringLiteral("note"), TextOf(kMemo + 2, ++seed));
            ads.push_back(note);
            // The contact a New form joins, at its longest and one over it.
            const int joined = s.contactMemo == std::string("fCON1") ? kPairContact : kSingleContact;
            for (const Act act : {Act::ShortenContact, Act::ShortenLongContact}) {
                AdCase contact;
                contact.section = s.section;
                contact.act = act;
                contact.id = CopyDemoAd(db, s.section);
                // (Its ends are no blanks, which the store leaves off a typed text.)
                contact.contact = TextOf(act == Act::ShortenContact ? joined : joined + 2, ++seed);
                contact.contact.front() = QLatin1Char('N');
                contact.contact[contact.contact.size() - 2] = QLatin1Char('e');
                Store(db, s.section, contact.id, QStringLiteral("contact"), contact.contact);
                ads.push_back(contact);
            }
        }
    }
    std::vector<std::map<QString, QString>> before;
    for (const AdCase& ad : ads)
        before.push_back(RowBytes(folder.dbPath(), ad.section, ad.id));

    ProgramRun run;
    run.modal = ShowEditorsOnly;
    run.waitForLists = true;
    run.onReady = [&] {
        for (AdCase& ad : ads) {
            const SectionTexts& s = TextsOf(ad.section);
            if (!MakeCurrent(ad.section, ad.id))
                continue;
            MainHooks().openAdEditor(*FrmMain, ad.section, true);
            TAdEditor* form = FindEditor(ad.section, true);
            if (!form || !form->isVisible())
                continue;
            ad.opened = true;
            if (ad.act != Act::ShortenContact && ad.act != Act::ShortenLongContact)
                ChangeOther(*form, s.changed);
            if (ad.act == Act::ShortenNote)
                TakeLastOff(form->Control<QPlainTextEdit>(QStringLiteral("fNOTE")));
            if (ad.act == Act::ShortenContact || ad.act == Act::ShortenLongContact)
                TakeLastOff(form->Control<QPlainTextEdit>(QString::fromLatin1(s.contactMemo)));
            const std::size_t shown = messages.messages().size();
            ad.saved = form->SaveClick();
            ad.openAfter = form->isVisible();
            ad.words = messages.texts().mid(qsizetype(shown));
            if (form->isVisible())
                form->CancelClick();
        }
        FrmMain->close();
    };
    const ProgramRunResult result = RunProgram(run);
    EXPECT_EQ(result.exitCode, 0);
    ASSERT_TRUE(result.ready);

    SecondConnection db(folder.dbPath());
    const QStringList stamped{QStringLiteral("datein"), QStringLiteral("l_ktuser"), QStringLiteral("local_param"),
                              QStringLiteral("local_value")};
    for (std::size_t i = 0; i < ads.size(); ++i) {
        const AdCase& ad = ads[i];
        const SectionTexts& s = TextsOf(ad.section);
        SCOPED_TRACE(testing::Message() << "section " << ad.section << ", ad " << ad.id << ", case " << i);
        EXPECT_TRUE(ad.opened);
        if (!ad.opened)
            continue;
        const std::map<QString, QString> after = RowBytes(folder.dbPath(), ad.section, ad.id);
        switch (ad.act) {
        case Act::ChangeAnother: {
            EXPECT_TRUE(ad.saved) << ad.words.join(QLatin1Char('\n')).toStdString();
            EXPECT_FALSE(ad.openAfter);
            ExpectSameBytes(after, before[i], stamped + QStringList{QString::fromLatin1(s.changedColumn)});
            EXPECT_NE(after.at(QString::fromLatin1(s.changedColumn)), before[i].at(QString::fromLatin1(s.changedColumn)));
            // The ad's newest version holds the same bytes.
            if (HasHistory(ad.section))
                for (const TextColumn& t : s.texts) {
                    const QString column = QString::fromLatin1(t.column);
                    const QString version =
                        db.scalar(QStringLiteral("select typeof(\"%1\") || ':' || hex(\"%1\") from %2 "
                                                 "where par_id = %3 order by id desc limit 1")
                                      .arg(column, ToQString(ResTables[ad.section]))
                                      .arg(ad.id));
                    EXPECT_TRUE(version == before[i].at(column))
                        << "history: " << Differs(column, version, before[i].at(column));
                }
            break;
        }
        case Act::ShortenNote:
        case Act::ShortenLongContact: {
            const bool note = ad.act == Act::ShortenNote;
            const int room = note ? kMemo : (s.contactMemo == std::string("fCON1") ? kPairContact : kSingleContact);
            EXPECT_FALSE(ad.saved);
            EXPECT_TRUE(ad.openAfter);
            ExpectSameBytes(after, before[i], {});
            EXPECT_EQ(ad.words, QStringList{QStringLiteral("\"%1\" holds %2 characters, more than the %3 the field has "
                                                           "room for: shorten it, then save again. The ad is not saved; "
                                                           "what you entered stays in this window.")
                                                .arg(note ? QStringLiteral("Additional data") : QStringLiteral("Contacts"))
                                                .arg(room + 1)
                                                .arg(room)});
            break;
        }
        case Act::ShortenContact: {
            EXPECT_TRUE(ad.saved) << ad.words.join(QLatin1Char('\n')).toStdString();
            const QString contact =
                db.scalar(QStringLiteral("select contact from %1 where id = %2").arg(TableOf(ad.section)).arg(ad.id));
            EXPECT_TRUE(contact == ad.contact.chopped(1)) << contact.size() << " characters of " << ad.contact.size();
            break;
        }
        }
    }
}

} // namespace
} // namespace kt::test
