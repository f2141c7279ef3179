// Every ad editor of the fourteen sections, New and Edit (a single form in
// both of its modes), after a refused save: no shown control, caption or
// validation message covers another, and everything stays inside its tab.

#include "tests/editors/forms/SectionEditorFixture.h"

#include "editors/forms/FrmCarPair.h"
#include "editors/forms/FrmPartsMoto.h"
#include "editors/forms/FrmPartsSpec.h"
#include "editors/forms/FrmSound.h"
#include "editors/forms/FrmTuning.h"
#include "editors/forms/FrmTyre.h"
#include "editors/forms/FrmTyreWheel.h"
#include "editors/forms/FrmWheel.h"
#include "sections/SectionRegistry.h"

#include <set>

namespace kt::test {
namespace {

class EditorLayoutTest : public SectionEditorTest {
protected:
    void SetUp() override
    {
        SectionEditorTest::SetUp();
        if (HasFatalFailure())
            return;
        others.push_back(std::make_unique<TFrmNewHalf>());
        others.push_back(std::make_unique<TFrmEditHalf>());
        others.push_back(std::make_unique<TFrmNewHlam>());
        others.push_back(std::make_unique<TFrmEditHlam>());
        others.push_back(std::make_unique<TFrmNewConstr>());
        others.push_back(std::make_unique<TFrmEditConstr>());
        others.push_back(std::make_unique<TFrmTuning>());
        others.push_back(std::make_unique<TFrmTyre>());
        others.push_back(std::make_unique<TFrmWheel>());
        others.push_back(std::make_unique<TFrmTyreWheel>());
        others.push_back(std::make_unique<TFrmSound>());
        others.push_back(std::make_unique<TFrmPartsSpec>());
        others.push_back(std::make_unique<TFrmPartsMoto>());
        LoadDictionaries();
    }
    void TearDown() override
    {
        others.clear();
        SectionEditorTest::TearDown();
    }

    std::vector<std::unique_ptr<QWidget>> others;
};

std::string Name(const QWidget* w)
{
    QString text;
    if (auto* label = qobject_cast<const QLabel*>(w))
        text = label->text();
    const QRect r = w->geometry();
    return (w->objectName() + QLatin1Char('[') + text + QLatin1Char(']')).toStdString() + " at "
           + std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) + "x"
           + std::to_string(r.height());
}

TEST_F(EditorLayoutTest, RefusedSaveMessagesCoverNothingOnAnyEditor)
{
    // The Additional tab of these sections' forms says how a line is broken in its memo.
    const std::set<int> lineBreakLabel{0, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13};
    for (int section = 0; section < kSectionCount; ++section)
        for (const bool edit : {false, true}) {
            SCOPED_TRACE(testing::Message() << "section " << section << (edit ? " edit" : " new"));
            if (edit) {
                StoreAd(section, QString::fromLatin1(BaseTables[static_cast<size_t>(section)]),
                        {{QStringLiteral("note"), QStringLiteral("n")}});
                ASSERT_TRUE(OpenEditAdEditor(section));
            } else {
                ASSERT_TRUE(OpenNewAdEditor(section));
            }
            TAdEditor& f = *FindEditor(section, edit);
            ASSERT_TRUE(f.isVisible());
            for (QLineEdit* e : f.findChildren<QLineEdit*>())
                if (!e->isReadOnly() && e->isVisibleTo(&f))
                    e->clear();
            if (QAbstractButton* add = f.Box(QStringLiteral("Add"))) {
                add->click();   // two more photo rows
                add->click();
            }
            f.SaveButton()->click();
            ASSERT_TRUE(f.isVisible());

            int messages = 0;
            for (int t = 0; t < f.PageControl()->count(); ++t)
                messages += CheckTabLayout(f, t, Name, "tab " + std::to_string(t));
            EXPECT_GT(messages, 0);
            QLabel* label = f.Label(QStringLiteral("lNoteCtrlEnter"));
            EXPECT_EQ(label && label->parentWidget() == f.Page(1) && label->isVisibleTo(f.Page(1)),
                      lineBreakLabel.count(section) == 1);
            f.CancelClick();
        }
}

} // namespace
} // namespace kt::test
