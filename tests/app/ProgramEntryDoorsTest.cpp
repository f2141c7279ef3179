// The entry rule at the doors of the running program that lie outside the
// ad editors' own fields, on the demo database with the site stand-in:
// the Video row of an ad's editor (what the save stores and the upload
// sends), Connection setup (what reaches KtOffline.ini), and the quick
// search, a column's filter and the Extended search (the rows found). Each
// door takes its text by every way it comes in: one line (a tab or a line
// break one blank, no other control character), no more than its room, a
// search without a copied line's end.

#include "core/db/Database.h"
#include "core/net/FrmParam.h"
#include "core/net/ProxyParam.h"
#include "core/text/StoredText.h"
#include "editors/frame/AdEditor.h"
#include "editors/frame/EditorRegistry.h"
#include "exchange/uploadwin/FrmPump.h"
#include "mainwin/FormMain.h"
#include "mainwin/MainWindowHooks.h"
#include "mainwin/lists/ColumnFilterEditors.h"
#include "mainwin/lists/FrmExSearch.h"
#include "mainwin/lists/ListSearchWiring.h"
#include "mainwin/lists/SectionPage.h"
#include "platform/TextCodec.h"
#include "store/AdStore.h"
#include "tests/app/ProgramRun.h"
#include "tests/app/ProgramSite.h"
#include "tests/support/EntryWays.h"
#include "tests/support/fakesite/UploadService.h"
#include "tests/support/TestSupport.h"

#include <QCheckBox>
#include <QFile>
#include <QPushButton>
#include <QTableView>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace kt::test {
namespace {

constexpr int kCars = 0;
constexpr int kOrderCodeColumn = 2;   // the cars list's "Order code"
const QChar kEsc(0x1B);

// The ids the cars list shows now.
QStringList ListedIds()
{
    QStringList ids;
    const SectionRows& rows = FrmMain->States[kCars].rows;
    for (int r = 0; r < rows.count(); ++r)
        ids << rows.cell(r, 1);
    return ids;
}

// The value of a key of the settings file as its line holds it.
QString IniLine(const QString& path, const QString& key)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("<no file>");
    for (const QByteArray& line : file.readAll().split('\n'))
        if (line.startsWith(key.toUtf8() + '='))
            return QString::fromUtf8(line.mid(key.size() + 1)).remove(QLatin1Char('\r'));
    return QStringLiteral("<no line>");
}

struct Case {
    Case(QString p, QString t, QString k = QString()) : put(std::move(p)), taken(std::move(t)), typed(std::move(k)) {}
    QString put;
    QString taken;   // what the door holds after it
    QString typed;   // the same by keys, which bring no control character (null: as taken)
};

QString Expected(const Case& c, const EntryWay& way)
{
    return way.keys && !c.typed.isNull() ? c.typed : c.taken;
}

TEST(ProgramEntryDoors, EveryDoorTakesItsTextByTheOneRuleWhateverWayItComesIn)
{
    TempProgramFolder folder(QStringLiteral(KT_PROGRAM_DEMO_DB));
    ProgramSite site;
    ASSERT_TRUE(site.running());
    MessageRecorder messages(mrNo);
    const std::vector<EntryWay> ways = EntryWays();

    const std::vector<Case> videoCases{
        {QStringLiteral("youtu.be/a\tb\r\nc") + kEsc + QStringLiteral("d"), QStringLiteral("youtu.be/a b cd"),
         QStringLiteral("youtu.be/abcd")},
        {QStringLiteral("youtu.be/x|y"), QStringLiteral("youtu.be/xy")},
        {QString(300, QLatin1Char('v')), QString(256, QLatin1Char('v'))},
        {QStringLiteral("&#1041;"), QStringLiteral("&#1041;")},
    };
    const std::vector<Case> serverCases{
        {QStringLiteral("\tproxy.local\r\n"), QStringLiteral("proxy.local")},
        {QStringLiteral("proxy\t") + kEsc + QStringLiteral("local"), QStringLiteral("proxy local"),
         QStringLiteral("proxylocal")},
    };
    const std::vector<Case> portCases{
        {QStringLiteral(" 8080\r\n"), QStringLiteral("8080")},
        // Pasted, a text that is no port is refused whole; typed, each key
        // that is no digit, or finds no room, is.
        {QStringLiteral("80a"), QString(), QStringLiteral("80")},
        {QStringLiteral("1234567"), QString(), QStringLiteral("12345")},
    };
    // The texts a search is given: a copied line, and one with a control
    // character in it; each finds what its words find typed.
    const std::vector<Case> searchCases{
        {QStringLiteral("\tBeta Tourer\r\n"), QStringLiteral("Beta Tourer")},
        {QStringLiteral("Be") + kEsc + QStringLiteral("ta Tourer"), QStringLiteral("Beta Tourer")},
    };
    const std::vector<Case> filterCases{
        {QStringLiteral("\tA-002\r\n"), QStringLiteral("A-002")},
        {QStringLiteral("A-0") + kEsc + QStringLiteral("02"), QStringLiteral("A-002")},
    };

    struct Seen {
        QString shown;
        QString reached;   // the stored value, the settings line, or the ids found
    };
    std::map<std::string, Seen> seen;   // "door / way / case"
    const auto key = [](const char* door, const EntryWay& way, std::size_t c) {
        return std::string(door) + " / " + way.name + " / " + std::to_string(c);
    };

    // The doors driven inside a modal run: the put text of the case under way.
    std::function<void(QDialog&)> inDialog;
    std::vector<std::string> uploadIds;   // the ads sent with the first three video texts
    bool uploaded = false;
    QString uploadStatus;
    ProgramRun run;
    run.modal = [&](QDialog& d) {
        if (d.objectName() == QLatin1String("frmUpdate"))
            return 2;   // no upload at the start
        if (&d == Form1) {
            Form1->show();
            EXPECT_TRUE(QTest::qWaitFor([] { return Form1->CountsDone() > 0; }, 20000));
            Form1->BPumpWork->click();
            EXPECT_TRUE(QTest::qWaitFor([] { return !Form1->UploadRunning(); }, 60000));
            uploadStatus = Form1->SndProcLabel->text();
            uploaded = true;
            Form1->close();
            return 0;
        }
        if (qobject_cast<TAdEditor*>(&d))
            return ShowEditorsOnly(d);
        if (inDialog) {
            d.show();
            inDialog(d);
            d.hide();
            return d.result();
        }
        return int(mrNo);
    };
    run.waitForLists = true;
    run.onReady = [&] {
        SecondConnection db(folder.dbPath());
        QTableView* grid = FrmMain->SectionGrid(kCars);
        const auto editAd = [&](int row) -> TAdEditor* {
            grid->setCurrentIndex(grid->model()->index(row, 1));
            MainHooks().openAdEditor(*FrmMain, kCars, true);
            TAdEditor* form = FindEditor(kCars, true);
            return form && form->isVisible() ? form : nullptr;
        };

        // The Video row: saved, and what the save stored.
        for (const EntryWay& way : ways)
            for (std::size_t c = 0; c < videoCases.size(); ++c) {
                TAdEditor* form = editAd(0);
                if (!form)
                    continue;
                const qint64 id = AdStore::Program().currentAdId(kCars);
                auto* video = form->findChild<QLineEdit*>(QStringLiteral("fVideo"));
                if (!video) {
                    form->CancelClick();
                    continue;
                }
                TAdEditor::SetFieldText(video, QString());
                video->setFocus();
                way.put(video, videoCases[c].put);
                Seen& s = seen[key("video", way, c)];
                s.shown = video->text();
                if (form->SaveClick())
                    s.reached = ReadStoredText(
                        db.scalar(QStringLiteral("select video_url from autobase where id = %1").arg(id)));
                if (form->isVisible())
                    form->CancelClick();
            }
        // One ad each for the upload: what the site is sent.
        for (int row = 0; row < 3 && row < grid->model()->rowCount(); ++row) {
            if (TAdEditor* form = editAd(row)) {
                uploadIds.push_back(std::to_string(AdStore::Program().currentAdId(kCars)));
                if (auto* video = form->findChild<QLineEdit*>(QStringLiteral("fVideo"))) {
                    TAdEditor::SetFieldText(video, QString());
                    ways[1].put(video, videoCases[std::size_t(row)].put);   // Ctrl+V
                    form->SaveClick();
                }
                if (form->isVisible())
                    form->CancelClick();
            }
        }
        FrmMain->towwwBtn->click();

        // Connection setup: the server and the port, written by "Ok".
        for (const EntryWay& way : ways) {
            for (std::size_t c = 0; c < serverCases.size() + portCases.size(); ++c) {
                const bool server = c < serverCases.size();
                const Case& k = server ? serverCases[c] : portCases[c - serverCases.size()];
                QString shown;
                inDialog = [&](QDialog& d) {
                    auto* p = dynamic_cast<TFrmParam*>(&d);
                    if (!p)
                        return;
                    p->BLan->setChecked(true);
                    p->BProxyServer->setText(QStringLiteral("proxy.local"));
                    p->BProxyPort->setText(QStringLiteral("3128"));
                    QLineEdit* field = server ? p->BProxyServer : p->BProxyPort;
                    field->clear();
                    field->setFocus();
                    way.put(field, k.put);
                    shown = field->text();
                    if (!server && shown.isEmpty())
                        field->setText(QStringLiteral("3128"));   // a refused port: the one there stays
                    p->BOk->click();
                };
                FrmMain->N7->trigger();
                inDialog = nullptr;
                Seen& s = seen[key(server ? "server" : "port", way, server ? c : c - serverCases.size())];
                s.shown = shown;
                s.reached = IniLine(folder.iniPath(), server ? QStringLiteral("ProxyServer") : QStringLiteral("ProxyPort"));
            }
        }
        inDialog = [](QDialog& d) {   // no proxy again
            if (auto* p = dynamic_cast<TFrmParam*>(&d)) {
                p->BLan->setChecked(false);
                p->BOk->click();
            }
        };
        FrmMain->N7->trigger();
        inDialog = nullptr;

        // The searches: the quick search, the order code's filter, the
        // Extended search's order code.
        TSectionPage* page = FrmMain->Page(kCars);
        const auto clearSearch = [&] { emit page->ClearLbl->clicked(); };
        ColumnFilterEditors& filters = FrmMain->findChild<ListWiring*>()->editors();
        for (const EntryWay& way : ways) {
            for (std::size_t c = 0; c < searchCases.size(); ++c) {
                clearSearch();
                page->EditFind->setFocus();
                way.put(page->EditFind, searchCases[c].put);
                QTest::keyClick(page->EditFind, Qt::Key_Return);
                seen[key("quick search", way, c)] = {page->EditFind->text(), ListedIds().join(QLatin1Char(' '))};
            }
            for (std::size_t c = 0; c < filterCases.size(); ++c) {
                clearSearch();
                filters.OpenFilterEditor(kCars, kOrderCodeColumn);
                QLineEdit* edit = filters.edit();
                if (!edit)
                    continue;
                way.put(edit, filterCases[c].put);
                const QString shown = edit->text();
                QTest::keyClick(edit, Qt::Key_Return);
                seen[key("column filter", way, c)] = {shown, ListedIds().join(QLatin1Char(' '))};
                filters.CloseFilterEditor();
            }
            for (std::size_t c = 0; c < filterCases.size(); ++c) {
                clearSearch();
                QString shown;
                inDialog = [&](QDialog& d) {
                    auto* ex = dynamic_cast<TFrmExSearch*>(&d);
                    QLineEdit* edit = ex ? ex->rowEdit(QStringLiteral("origcode")) : nullptr;
                    if (!edit)
                        return;
                    edit->setFocus();
                    way.put(edit, filterCases[c].put);
                    shown = edit->text();
                    ex->Src_btnClick();
                };
                emit page->FindEx->clicked();
                inDialog = nullptr;
                seen[key("Extended search", way, c)] = {shown, ListedIds().join(QLatin1Char(' '))};
            }
        }
        clearSearch();
        FrmMain->close();
    };
    const ProgramRunResult result = RunProgram(run);
    EXPECT_EQ(result.exitCode, 0);
    ASSERT_TRUE(result.ready);

    EXPECT_TRUE(uploaded);
    EXPECT_EQ(uploadStatus, QStringLiteral("Sending of ads comleted"));

    SecondConnection db(folder.dbPath());
    const QString betaIds =
        db.scalar(QStringLiteral("select group_concat(id, ' ') from autobase where model = 'Beta Tourer' order by id"));
    const QString a002Ids =
        db.scalar(QStringLiteral("select group_concat(id, ' ') from autobase where origcode = 'A-002' order by id"));
    ASSERT_FALSE(betaIds.isEmpty());
    ASSERT_FALSE(a002Ids.isEmpty());
    const auto expect = [&](const char* door, const std::vector<Case>& cases,
                            const std::function<QString(const QString& shown)>& reached) {
        for (const EntryWay& way : ways)
            for (std::size_t c = 0; c < cases.size(); ++c) {
                const std::string name = key(door, way, c);
                SCOPED_TRACE(name);
                ASSERT_EQ(seen.count(name), 1u) << "the door was not reached";
                const Seen& s = seen.at(name);
                const QString shown = Expected(cases[c], way);
                EXPECT_EQ(s.shown, shown);
                EXPECT_EQ(s.reached, reached(shown));
            }
    };
    expect("video", videoCases, [](const QString& shown) { return shown; });
    expect("server", serverCases, [](const QString& shown) { return shown; });
    expect("port", portCases, [](const QString& shown) { return shown.isEmpty() ? QStringLiteral("3128") : shown; });
    expect("quick search", searchCases, [&](const QString&) { return betaIds; });
    expect("column filter", filterCases, [&](const QString&) { return a002Ids; });
    expect("Extended search", filterCases, [&](const QString&) { return a002Ids; });

    // What the site was sent as each car ad's video link.
    std::map<std::string, QString> sent;
    for (const fakesite::RecordedRequest& r : site->requests())
        if (r.path == fakesite::kUploadPath && fakesite::UploadService::field(r.body, "TYPE_DATA") == "auto")
            sent[fakesite::UploadService::field(r.body, "ID")] =
                FromCp1251(QByteArray::fromStdString(fakesite::UploadService::field(r.body, "VIDEO_URL")));
    ASSERT_EQ(uploadIds.size(), 3u);
    for (std::size_t i = 0; i < uploadIds.size(); ++i) {
        SCOPED_TRACE(uploadIds[i]);
        ASSERT_EQ(sent.count(uploadIds[i]), 1u) << "not sent";
        EXPECT_EQ(sent.at(uploadIds[i]), videoCases[i].taken);
    }
}

} // namespace
} // namespace kt::test
