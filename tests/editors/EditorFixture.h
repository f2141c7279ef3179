#pragma once
// A program folder with a copy of the demo database, a logged-in user, the
// program's store wired to lists and a window of the test's own, the
// dictionaries loaded, and the cars editors made as the start-up makes them.
// Editors are "shown modally" by a runner that only shows them, so the
// tests drive the forms through their widgets and nothing waits.

#include "core/db/DataModule.h"
#include "core/login/Login.h"
#include "core/photos/PhotoFiles.h"
#include "core/photos/PhotoList.h"
#include "core/settings/Settings.h"
#include "core/widgets/ModalRunner.h"
#include "editors/forms/FrmAuto.h"
#include "editors/frame/AdEditor.h"
#include "editors/frame/DictionaryModels.h"
#include "editors/frame/EditorRegistry.h"
#include "platform/Skin.h"
#include "sections/SectionState.h"
#include "store/AdStore.h"
#include "store/RowState.h"
#include "tests/support/TestSupport.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace kt::test {

// The main window as the store sees it: the current ad of a list is its
// last loaded row unless a test says otherwise.
class EditorHost : public AdStoreHost {
public:
    explicit EditorHost(SectionStates& states)
        : m_states(states)
    {
    }
    int currentRow(int section) const override
    {
        const auto it = current.find(section);
        return it != current.end() ? it->second : static_cast<int>(m_states[section].rows.size()) - 1;
    }
    int confirm(const QString&, const QString&) override { return mrOk; }
    void loadSection(int) override {}
    void reloadSections() override {}
    std::map<int, int> current;

private:
    SectionStates& m_states;
};

inline const QString kTestDisk = QStringLiteral("AB12CD34");

// An ad stored in one upload state and edited, with or without a photo
// added, and the state the edit leaves on its row.
struct SyncCase {
    const char* storedValue;
    const char* storedParam;
    bool photoAdded;
    const char* param;
    const char* value;
};

inline const SyncCase kEditSyncCases[] = {
    {"2", "add", false, "update", "0"},          // sent: a change to send
    {"1", "update", true, "update_photo", "0"},  // sent: photos to send
    {"0", "add", true, "add", "0"},              // never sent: stays new
    {"0", "update", true, "update_photo", "0"},  // a pending change gains its photos
    {"0", "update", false, "update", "0"},       // a pending change stays
};

class EditorTest : public ::testing::Test {
protected:
    EditorTest()
        : folder(QStringLiteral(KT_DEMO_DB))
        , states(std::make_unique<SectionStates>())
        , host(*states)
    {
    }

    void SetUp() override
    {
        TDtModMain& dm = TDtModMain::Instance();
        ASSERT_TRUE(OpenDatabase(Settings::Program(), dm));
        dm.DB1.exec(QStringLiteral("insert into users (id, login, pass, disk_ident, user_ident) values "
                                   "(1, 'boss', '', ?, '100a1_EN'), (2, 'clerk', '', ?, '200a2_EN')"),
                    {kTestDisk, kTestDisk});
        LogIn(1);
        previousClock = SetStoreClock([] { return QDateTime(QDate(2024, 1, 1), QTime(12, 0)); });
        for (int s = 0; s < kSectionCount; ++s)
            (*states)[s].rows.clear();
        AdStore& store = AdStore::Program();
        store.setLists(states.get());
        store.setHost(&host);
        previousRunner = SetModalRunner([this](QDialog& d) {
            d.show();
            ++modalShows;
            return 0;
        });
        previousDialog = SetPhotoDialogImpl([this](const PhotoDialogRequest& r) {
            QStringList files = chosenPhotos;
            if (r.canClose && !r.canClose(files))
                return QStringList();
            return files;
        });
        DictionaryModels::Program().reset();
        newAuto = std::make_unique<TFrmNewAuto>();
        editAuto = std::make_unique<TFrmEditAuto>();
        LoadDictionaries();
        source = folder.path(QStringLiteral("pictures/"));
        QDir().mkpath(source);
    }

    void TearDown() override
    {
        newAuto.reset();
        editAuto.reset();
        SetModalRunner(previousRunner);
        SetPhotoDialogImpl(previousDialog);
        SetStoreClock(previousClock);
        AdStore::Program().setHost(nullptr);
        AdStore::Program().setLists(nullptr);
        ClearLoggedUser();
        SetEditionCode(QStringLiteral("EN"));
        TDtModMain::Instance().DB1.close();
    }

    static void LogIn(int id)
    {
        LoggedUserId = QString::number(id);
        LoggedDiskIdent = kTestDisk;
        LoggedUserIdent = id == 1 ? QStringLiteral("100a1_EN") : QStringLiteral("200a2_EN");
    }

    void GrantClerk(const QStringList& idents)
    {
        for (const QString& ident : idents)
            TDtModMain::Instance().DB1.exec(
                QStringLiteral("insert into users_rule (id_users, id_users_point, bit_read, bit_write) "
                               "select 2, id, 'y', 'y' from users_point where ident = ?"),
                {ident});
    }

    // A real JPEG picture in the test's picture folder.
    QString MakeJpeg(const QString& name, QColor colour = Qt::red)
    {
        QImage image(40, 30, QImage::Format_RGB32);
        image.fill(colour);
        const QString path = source + name;
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(EncodeJpeg(image, 80));
        return path;
    }

    // Widgets of a form by name.
    template <typename T>
    static T* W(TAdEditor& form, const char* name)
    {
        T* w = form.Control<T>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    static QLineEdit* Edit(TAdEditor& f, const char* n) { return W<QLineEdit>(f, n); }
    static QComboBox* Combo(TAdEditor& f, const char* n) { return W<QComboBox>(f, n); }
    static QAbstractButton* Box(TAdEditor& f, const char* n) { return W<QAbstractButton>(f, n); }
    static QPlainTextEdit* Memo(TAdEditor& f, const char* n) { return W<QPlainTextEdit>(f, n); }

    // Types text into a field key by key (the form's filters apply).
    static void Type(QWidget* w, const QString& text)
    {
        for (const QChar ch : text)
            QTest::keyClick(w, ch.toLatin1() ? ch.toLatin1() : '?');
    }
    static void Replace(QLineEdit* e, const QString& text)
    {
        e->selectAll();
        Type(e, text);
    }
    static void Enter(QWidget* w) { QTest::keyClick(w, Qt::Key_Return); }
    // Opens the New form of the cars and fills a complete ad without photos.
    TFrmNewAuto& FillNewCarWithoutPhotos(const QString& origcode)
    {
        EXPECT_TRUE(OpenNewAdEditor(0));
        TFrmNewAuto& f = *newAuto;
        Type(Edit(f, "fORIGCODE"), origcode);
        QTest::keyClick(Combo(f, "fAYEAR"), '2');
        Type(Edit(f, "fVOLUME"), QStringLiteral("1500"));
        Box(f, "cb_use_use")->click();
        Box(f, "cb_run_no")->click();
        Box(f, "rb_byorder")->click();
        Replace(Edit(f, "fCON1"), QStringLiteral("Ivan"));
        Replace(Edit(f, "fMAINCON"), QStringLiteral("+7 900"));
        return f;
    }
    // Selects the list's item with this text (it must be there).
    static void Choose(QComboBox* list, const char* text)
    {
        const int i = list->findText(QString::fromUtf8(text));
        ASSERT_GE(i, 0) << text;
        list->setCurrentIndex(i);
    }
    // The texts of a list's items.
    static QStringList Items(QComboBox* list)
    {
        QStringList items;
        for (int i = 0; i < list->count(); ++i)
            items << list->itemText(i);
        return items;
    }

    // The message shown under a control by the validation (empty: none).
    static QString MessageUnder(TAdEditor& form, const char* name)
    {
        TErrorBox* box = form.ErrorBox();
        if (!box)
            return QString();
        for (int i = 0; i < box->HandlerCount(); ++i) {
            TErrorHandler* h = box->Handler(i);
            for (int c = 0; c < h->ControlCount(); ++c)
                if (h->ControlKey(c).compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
                    return h->MessageLabel && !h->MessageLabel->isHidden() ? h->MessageLabel->text() : QString();
        }
        return QString();
    }
    static bool TabMarked(TAdEditor& form, int page)
    {
        TErrorBox* box = form.ErrorBox();
        for (int i = 0; box && i < box->TabMarkCount(); ++i)
            if (box->TabMarkPage(i) == form.Page(page))
                return true;
        return false;
    }

    // Stores an ad with these columns (the others as the table's defaults)
    // and makes it the current ad of the section's list.
    qint64 StoreAd(int section, const QString& table, const std::vector<std::pair<QString, QString>>& columns)
    {
        QStringList names, marks;
        SqlParams values;
        for (const auto& [name, value] : columns) {
            names << name;
            marks << QStringLiteral("?");
            values.push_back(value);
        }
        Database& db = TDtModMain::Instance().DB1;
        db.exec(QStringLiteral("insert into %1 (%2) values (%3)").arg(table, names.join(','), marks.join(',')), values);
        const qint64 id = db.lastInsertRowId();
        QStringList cells(20);
        cells[1] = QString::number(id);
        (*states)[section].rows.clear();
        (*states)[section].rows.push_back(cells);
        return id;
    }

    // What a control shows: a field's or list's text, "1"/"0" for a box.
    static QString Shown(TAdEditor& f, const char* name)
    {
        QWidget* w = f.Control(QString::fromLatin1(name));
        if (auto* box = qobject_cast<QAbstractButton*>(w))
            return box->isChecked() ? QStringLiteral("1") : QStringLiteral("0");
        if (auto* memo = qobject_cast<QPlainTextEdit*>(w))
            return memo->toPlainText();
        return w ? TAdEditor::FieldText(w) : QStringLiteral("<no control>");
    }

    // Shows the form's tab `t` and checks what a user reads on it: every
    // control shown lies inside the tab and stands over no other. Returns
    // how many validation messages the tab shows; `name` describes a
    // control and `where` the tab in a failure.
    static int CheckTabLayout(TAdEditor& f, int t, std::string (*name)(const QWidget*), const std::string& where)
    {
        QWidget* page = f.Page(t);
        f.PageControl()->setCurrentIndex(t);
        const QRect area = page->rect();
        std::vector<QWidget*> shown;
        for (QWidget* w : page->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            if (w->isVisibleTo(page) && !w->isWindow()
                && !(qobject_cast<QLabel*>(w) && static_cast<QLabel*>(w)->text().trimmed().isEmpty()))
                shown.push_back(w);
        int messages = 0;
        for (QWidget* w : shown) {
            if (auto* label = qobject_cast<QLabel*>(w); label && SkinElementOf(label) == QLatin1String("kt_stdlabel_r"))
                ++messages;
            EXPECT_TRUE(area.contains(w->geometry())) << where << ": " << name(w);
            for (QWidget* other : shown)
                if (w < other) {
                    EXPECT_FALSE(w->geometry().intersects(other->geometry()))
                        << where << ": " << name(w) << " " << name(other);
                }
        }
        return messages;
    }

    int Count(const QString& table) const { return db2.count(QStringLiteral("select id from %1").arg(table)); }
    QStringList Row(const QString& sql) const
    {
        const auto rows = db2.rows(sql);
        return rows.empty() ? QStringList() : rows.front();
    }
    QString Ini(const char* section, const char* key) const
    {
        return Settings::Program().ReadPlain(QString::fromLatin1(section), QString::fromLatin1(key), QStringLiteral("<none>"));
    }

    TempProgramFolder folder;
    SecondConnection db2{folder.dbPath()};
    std::unique_ptr<SectionStates> states;
    EditorHost host;
    MessageRecorder messages;
    StoreClock previousClock;
    ModalRunner previousRunner;
    PhotoDialogImpl previousDialog;
    std::unique_ptr<TFrmNewAuto> newAuto;
    std::unique_ptr<TFrmEditAuto> editAuto;
    QStringList chosenPhotos;
    QString source;
    int modalShows = 0;
};

} // namespace kt::test
