// Every section's "Create new ad" and "Edit current ad" through the real
// program on the demo database with its ads: the command shows the
// section's own editor, in the mode asked for. The table names each
// section's form; a section whose editor is not part of the program yet is
// listed without one and must answer without showing a form.

#include "core/Section.h"
#include "editors/frame/AdEditor.h"
#include "editors/frame/EditorRegistry.h"
#include "mainwin/FormMain.h"
#include "mainwin/MainWindowHooks.h"
#include "tests/app/ProgramRun.h"
#include "tests/support/TestSupport.h"

#include "sections/SectionRegistry.h"
#include "store/AdStore.h"

#include <QAbstractItemModel>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <string>
#include <vector>

namespace kt::test {
namespace {

struct SectionEditorCase {
    int section;
    const char* newForm;    // the editor's object name for "Create new ad"
    const char* editForm;   // and for "Edit current ad" (a single form serves both)
};

constexpr std::array<SectionEditorCase, kSectionCount> kCases{{
    {0, "FrmNewAuto", "FrmEditAuto"},
    {1, "FrmNewSpec", "FrmEditSpec"},
    {2, "FrmNewMoto", "FrmEditMoto"},
    {3, "FrmNewWater", "FrmEditWater"},
    {4, "FrmNewHalf", "FrmEditHalf"},
    {5, "FrmNewHlam", "FrmEditHlam"},
    {6, "FrmNewConstr", "FrmEditConstr"},
    {7, "FrmTuning", "FrmTuning"},
    {8, "FrmTyre", "FrmTyre"},
    {9, "FrmWheel", "FrmWheel"},
    {10, "FrmTyreWheel", "FrmTyreWheel"},
    {11, "FrmSound", "FrmSound"},
    {12, "FrmPartsSpec", "FrmPartsSpec"},
    {13, "FrmPartsMoto", "FrmPartsMoto"},
}};

struct Seen {
    QString newForm;
    QString editForm;
    QString editCaption;
    bool hadAd = false;
};

TEST(SectionEditors, EverySectionOpensItsOwnEditorForNewAndEdit)
{
    TempProgramFolder folder(QStringLiteral(KT_PROGRAM_DEMO_DB));
    MessageRecorder messages(mrNo);
    QString shown;
    QString shownCaption;
    ProgramRun run;
    run.modal = [&](QDialog& d) {
        if (!qobject_cast<TAdEditor*>(&d))
            return int(mrNo);
        shown = d.objectName();
        shownCaption = d.windowTitle();
        return 0;   // closed at once
    };

    std::array<Seen, kSectionCount> seen;
    run.waitForLists = true;
    run.onReady = [&] {
        const MainWindowHooks& hooks = MainHooks();
        for (int s = 0; s < kSectionCount; ++s) {
            Seen& out = seen[static_cast<size_t>(s)];
            shown.clear();
            if (hooks.hasAdEditor && hooks.hasAdEditor(s, false))
                hooks.openAdEditor(*FrmMain, s, false);
            out.newForm = shown;
            QTableView* grid = FrmMain->SectionGrid(s);
            out.hadAd = grid && grid->model() && grid->model()->rowCount() > 0;
            if (!out.hadAd)
                continue;
            grid->setCurrentIndex(grid->model()->index(0, 1));
            shown.clear();
            shownCaption.clear();
            if (hooks.hasAdEditor && hooks.hasAdEditor(s, true))
                hooks.openAdEditor(*FrmMain, s, true);
            out.editForm = shown;
            out.editCaption = shownCaption;
        }
        FrmMain->close();
    };
    const ProgramRunResult result = RunProgram(run);
    EXPECT_EQ(result.exitCode, 0);

    ASSERT_TRUE(result.ready);
    for (const SectionEditorCase& c : kCases) {
        const Seen& s = seen[static_cast<size_t>(c.section)];
        EXPECT_EQ(s.newForm, QString::fromLatin1(c.newForm)) << "section " << c.section;
        EXPECT_TRUE(s.hadAd) << "section " << c.section;   // the demo has an ad in every section
        const QString editForm = QString::fromLatin1(c.editForm);
        EXPECT_EQ(s.editForm, editForm) << "section " << c.section;
        EXPECT_TRUE(s.editCaption.startsWith(QLatin1String("Edit ad"))) << "section " << c.section;
    }
}

// The number fields of each section's editor: every one refuses a number
// that it could not keep as typed (23 digits: a real column would keep
// 1.0e+23, and the list and the site would get "1E+23"), in the words its
// other refusals use, and the ad stays as it was. The price takes the
// largest number it keeps as typed (15 digits) and the list shows it so.
struct NumberFieldsCase {
    int section;
    std::vector<const char*> fields;
    const char* price;         // the price field, or nullptr
    const char* priceColumn;
};

const NumberFieldsCase kNumberFields[] = {
    {0, {"fPRICEIN", "fVOLUME", "fRUN"}, "fPRICEIN", "pricein"},
    {1, {"fPRICEIN", "fVOLUME", "fWEIGHT", "fLIFTALT", "fLIFTWEIGHT", "fTONNAGE", "fUSEFULCAPACITY", "fMOTORES"},
     "fPRICEIN", "price"},
    {2, {"fPRICEIN", "fVOLUME"}, "fPRICEIN", "price"},
    {3, {"fPRICEIN", "fVOLUME", "fPOWER", "fLEN"}, "fPRICEIN", "price"},
    {4, {}, nullptr, nullptr},
    {5, {}, nullptr, nullptr},
    {6, {}, nullptr, nullptr},
    {7, {"fPricein"}, "fPricein", "pricein"},
    {8, {"fPricein"}, "fPricein", "pricein"},
    {9, {"fPricein", "fHole", "fFlanec", "fOff"}, "fPricein", "pricein"},
    {10, {"fPricein", "fHole", "fFlanec", "fOff"}, "fPricein", "pricein"},
    {11, {"fPricein"}, "fPricein", "pricein"},
    {12, {"fPricein"}, "fPricein", "pricein"},
    {13, {"fPricein"}, "fPricein", "pricein"},
};

// What the form shows under a field after a refused save.
QString MessageUnder(const TAdEditor& form, const QString& field)
{
    const TErrorBox* box = form.ErrorBox();
    for (int h = 0; box && h < box->HandlerCount(); ++h) {
        const TErrorHandler* handler = box->Handler(h);
        for (int c = 0; c < handler->ControlCount(); ++c)
            if (handler->ControlKey(c) == field && handler->MessageLabel && !handler->MessageLabel->isHidden())
                return handler->MessageLabel->text();
    }
    return QString();
}

TEST(SectionEditors, EveryNumberFieldRefusesANumberItCannotKeepAsTyped)
{
    static_assert(std::size(kNumberFields) == kSectionCount);
    TempProgramFolder folder(QStringLiteral(KT_PROGRAM_DEMO_DB));
    MessageRecorder messages(mrNo);
    const QString tooLong = QStringLiteral("100000000000000000000000");   // 23 digits
    const QString kept = QStringLiteral("123456789012345");

    struct Seen {
        qint64 id = 0;
        std::map<std::string, QString> under;   // field -> the message under it
        std::map<std::string, bool> saved;      // field -> whether the save went through
        std::vector<QStringList> before;         // the ad's row before the refused saves
        std::vector<QStringList> afterRefused;   // and after them
        bool keptSaved = false;
        QString keptListed;
    };
    std::array<Seen, kSectionCount> seen;
    const auto adRow = [&](int section, qint64 id) {
        return SecondConnection(folder.dbPath())
            .rows(QStringLiteral("select * from %1 where id = %2").arg(ToQString(BaseTables[section])).arg(id));
    };

    ProgramRun run;
    run.modal = ShowEditorsOnly;
    run.waitForLists = true;
    run.onReady = [&] {
        const MainWindowHooks& hooks = MainHooks();
        for (const NumberFieldsCase& c : kNumberFields) {
            Seen& out = seen[size_t(c.section)];
            QTableView* grid = FrmMain->SectionGrid(c.section);
            if (c.fields.empty() || !grid || grid->model()->rowCount() == 0)
                continue;
            grid->setCurrentIndex(grid->model()->index(0, 1));
            out.id = AdStore::Program().currentAdId(c.section);
            out.before = adRow(c.section, out.id);
            hooks.openAdEditor(*FrmMain, c.section, true);
            TAdEditor* form = FindEditor(c.section, true);
            if (!form || !form->isVisible())
                continue;
            for (const char* field : c.fields) {
                QLineEdit* edit = form->Edit(QString::fromLatin1(field));
                if (!edit)
                    continue;
                const QString was = edit->text();
                edit->setText(tooLong);
                out.saved[field] = form->SaveClick();
                out.under[field] = MessageUnder(*form, QString::fromLatin1(field));
                edit->setText(was);
            }
            out.afterRefused = adRow(c.section, out.id);
            if (c.price) {
                form->Edit(QString::fromLatin1(c.price))->setText(kept);
                out.keptSaved = form->SaveClick();
            }
            if (form->isVisible())
                form->CancelClick();
            const QAbstractItemModel* model = grid->model();
            // Listed as typed (where the list writes the price with its
            // currency, its digits in groups).
            for (int r = 0; r < model->rowCount(); ++r)
                for (int col = 0; col < model->columnCount(); ++col) {
                    const QString cell = model->index(r, col).data().toString().remove(QLatin1Char(' '));
                    if (cell.startsWith(kept) && (cell.size() == kept.size() || !cell[kept.size()].isDigit()))
                        out.keptListed = kept;
                }
        }
        FrmMain->close();
    };
    const ProgramRunResult result = RunProgram(run);
    EXPECT_EQ(result.exitCode, 0);
    ASSERT_TRUE(result.ready);

    SecondConnection db(folder.dbPath());
    for (const NumberFieldsCase& c : kNumberFields) {
        SCOPED_TRACE("section " + std::to_string(c.section));
        const Seen& s = seen[size_t(c.section)];
        for (const char* field : c.fields) {
            SCOPED_TRACE(field);
            ASSERT_EQ(s.saved.count(field), 1u) << "the field is not on the form";
            EXPECT_FALSE(s.saved.at(field));
            EXPECT_EQ(s.under.at(field), QStringLiteral("incorrect value"));
        }
        if (!c.price)
            continue;
        // Nothing of the refused numbers reached the file; the kept price did.
        const QString table = ToQString(BaseTables[c.section]);
        EXPECT_EQ(s.afterRefused.size(), 1u);
        EXPECT_EQ(s.afterRefused, s.before);
        EXPECT_TRUE(s.keptSaved);
        EXPECT_EQ(s.keptListed, kept);
        EXPECT_EQ(db.scalar(QStringLiteral("select %1 from %2 where id = %3").arg(c.priceColumn, table).arg(s.id)),
                  QStringLiteral("123456789012345.0"));
        EXPECT_EQ(db.count(QStringLiteral("select id from %1 where %2 > 1e15").arg(table, c.priceColumn)), 0);
    }
}

} // namespace
} // namespace kt::test
