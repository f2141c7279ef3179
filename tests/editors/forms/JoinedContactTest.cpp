// The contact a New form joins from its fields (a pair form: name, e-mail
// and remark; a single form: name and remark), each at its room: the Edit
// form shows it whole, a save that changes another field leaves its bytes as
// they are, and a change of the contact itself is saved whole.

#include "tests/editors/forms/SectionEditorFixture.h"

#include "editors/forms/FrmTuning.h"

#include <QTextCursor>

namespace kt::test {
namespace {

class JoinedContactTest : public SectionEditorTest {
protected:
    void SetUp() override
    {
        SectionEditorTest::SetUp();
        if (HasFatalFailure())
            return;
        tuning = std::make_unique<TFrmTuning>();
        LoadDictionaries();
    }
    void TearDown() override
    {
        tuning.reset();
        SectionEditorTest::TearDown();
    }

    // A complete new tuning ad on the open form.
    void FillTuning(TAdEditor& f)
    {
        Type(Edit(f, "fORIGCODE"), QStringLiteral("T-1"));
        Type(Edit(f, "fName"), QStringLiteral("Wing"));
        Choose(Combo(f, "fcattuning"), "engine");
        Choose(Combo(f, "ftypetuning"), "exhaust");
        Replace(Edit(f, "fPricein"), QStringLiteral("1.5"));
        Box(f, "cb_use_use")->click();
        Type(Edit(f, "fMAINCON"), QStringLiteral("+7 900"));
    }

    std::unique_ptr<TFrmTuning> tuning;
};

struct JoinedCase {
    int section;
    const char* table;
    const char* price;
    const char* contactMemo;   // the Edit form's field of the contact
    int joined;                // its longest: the joined fields at their rooms
};

const JoinedCase kJoined[] = {
    {1, "specbase", "fPRICEIN", "fCON1", 255 + 1 + 255 + 1 + 4096},
    {7, "basetuning", "fPricein", "fCON3", 255 + 1 + 4096},
};

TEST_F(JoinedContactTest, TheEditFormTakesTheJoinedContactWhole)
{
    for (const JoinedCase& c : kJoined) {
        SCOPED_TRACE(c.table);
        const QString table = QString::fromLatin1(c.table);
        TAdEditor* add = nullptr;
        if (c.section == 7) {
            ASSERT_TRUE(OpenNewAdEditor(7));
            add = tuning.get();
            FillTuning(*add);
        } else {
            add = &FillNew(c.section);
        }
        Edit(*add, "fCON1")->setText(QString(255, QLatin1Char('n')));
        Edit(*add, "fCON2")->setText(QString(255, QLatin1Char('e')));
        Memo(*add, "fCON3")->setPlainText(QString(4096, QLatin1Char('r')));
        ASSERT_TRUE(add->SaveClick());
        add->CancelClick();
        const QString contact = db2.scalar(QStringLiteral("select contact from %1").arg(table));
        ASSERT_EQ(contact.size(), c.joined);

        // Shown whole; a save of another field leaves it as it is.
        ASSERT_TRUE(OpenEditAdEditor(c.section));
        TAdEditor& edit = *FindEditor(c.section, true);
        EXPECT_TRUE(Memo(edit, c.contactMemo)->toPlainText() == contact);
        Edit(edit, c.price)->setText(QStringLiteral("777"));
        ASSERT_TRUE(edit.SaveClick());
        EXPECT_TRUE(db2.scalar(QStringLiteral("select contact from %1").arg(table)) == contact)
            << db2.scalar(QStringLiteral("select length(contact) from %1").arg(table)).toStdString();

        // Changed by the user, within the room: saved whole.
        ASSERT_TRUE(OpenEditAdEditor(c.section));
        QPlainTextEdit* memo = Memo(edit, c.contactMemo);
        QTextCursor end = memo->textCursor();
        end.movePosition(QTextCursor::End);
        memo->setTextCursor(end);
        QTest::keyClick(memo, Qt::Key_Backspace);
        ASSERT_TRUE(edit.SaveClick());
        EXPECT_TRUE(db2.scalar(QStringLiteral("select contact from %1").arg(table)) == contact.chopped(1))
            << db2.scalar(QStringLiteral("select length(contact) from %1").arg(table)).toStdString();
    }
}

} // namespace
} // namespace kt::test
