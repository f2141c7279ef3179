// The car-audio editor and its options window on the demo database: the
// matching and joining of options as case tables, an ad saved and edited
// with its option rows (read through a second connection), a failure while
// writing an option that leaves neither the ad nor any option row, and the
// class and size lists of a type.

#include "tests/editors/EditorFixture.h"

#include "editors/forms/FrmSound.h"
#include "editors/forms/FrmSoundOptions.h"
#include "sections/UploadMaps.h"

#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyledItemDelegate>

namespace kt::test {
namespace {

std::shared_ptr<TSoundOption> Opt(int id, const char* name, int type, bool checked = false)
{
    return std::make_shared<TSoundOption>(TSoundOption{id, QString::fromUtf8(name), checked, type});
}

// Where the list draws an item's check box, in its viewport.
QRect CheckBoxOf(const QListWidget& list, int row)
{
    struct ItemOption : QStyledItemDelegate {
        using QStyledItemDelegate::initStyleOption;
    };
    const QModelIndex index = list.model()->index(row, 0);
    QStyleOptionViewItem option;
    option.initFrom(list.viewport());
    option.rect = list.visualRect(index);
    ItemOption().initStyleOption(&option, index);
    return list.style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, &list);
}

QStringList Names(const SoundOptionList& list)
{
    QStringList names;
    for (const auto& o : list)
        names << (o->Checked ? QStringLiteral("+") : QStringLiteral("-")) + o->Name;
    return names;
}

TEST(SoundOptions, ChosenOptionsAreMatchedByTypeAndNameWithoutCase)
{
    struct Case {
        const char* what;
        SoundOptionList chosen;
        QStringList ticked;
    };
    const Case cases[] = {
        {"nothing chosen", {}, {"-Bluetooth", "-USB", "-usb", "-CD"}},
        {"one name in another case", {Opt(9, "bluetooth", 1, true)}, {"+Bluetooth", "-USB", "-usb", "-CD"}},
        {"names differing only in case are both ticked", {Opt(2, "USB", 1, true)}, {"-Bluetooth", "+USB", "+usb", "-CD"}},
        {"the same name of another type", {Opt(3, "CD", 2, true)}, {"-Bluetooth", "-USB", "-usb", "-CD"}},
        {"an option no longer listed", {Opt(0, "", 0, true)}, {"-Bluetooth", "-USB", "-usb", "-CD"}},
    };
    for (const Case& c : cases) {
        SoundOptionList listed{Opt(1, "Bluetooth", 1), Opt(2, "USB", 1), Opt(5, "usb", 1), Opt(3, "CD", 1)};
        MarkChosen(listed, c.chosen);
        EXPECT_EQ(Names(listed), c.ticked) << c.what;
    }
}

TEST(SoundOptions, NamesAreJoinedInListOrderAndOtherTypesDropped)
{
    SoundOptionList list{Opt(3, "CD", 1, true), Opt(4, "tweeters", 2, true), Opt(1, "Bluetooth", 1, false),
                         Opt(2, "USB", 1, true)};
    const std::pair<int, const char*> joins[] = {{1, "CD / USB"}, {2, "tweeters"}, {3, ""}};
    for (const auto& [type, text] : joins)
        EXPECT_EQ(JoinChosenNames(list, type), QString::fromUtf8(text)) << type;
    EXPECT_EQ(JoinChosenNames({}, 1), QString());
    DropOtherTypes(list, 1);
    EXPECT_EQ(Names(list), (QStringList{"+CD", "-Bluetooth", "+USB"}));
    DropOtherTypes(list, 7);
    EXPECT_TRUE(list.empty());
}

class FrmSoundTest : public EditorTest {
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        form = std::make_unique<TFrmSound>();
        LoadDictionaries();
    }
    void TearDown() override
    {
        form.reset();
        EditorTest::TearDown();
    }

    // Opens the options window from "Add", ticks the named options (the
    // others unticked) and closes it with "Add" or "Cancel".
    void PickOptions(const QStringList& names, bool add = true)
    {
        form->btOptionChangeClick();
        TSoundOptionsFrm& picker = *form->OptionsWindow();
        ASSERT_TRUE(picker.isVisible());
        for (int i = 0; i < picker.lbSoundOptions->count(); ++i) {
            QListWidgetItem* item = picker.lbSoundOptions->item(i);
            item->setCheckState(names.contains(item->text()) ? Qt::Checked : Qt::Unchecked);
        }
        (add ? picker.SaveBtn : picker.CancelBtn)->click();
    }
    void Fill()
    {
        TFrmSound& f = *form;
        Choose(Combo(f, "cbType"), "head unit");
        Type(Edit(f, "fModel"), QStringLiteral("DEH \"80\""));
        Box(f, "cb_use_new")->click();
        Box(f, "rb_present")->click();
        Edit(f, "fMAINCON")->setText(QStringLiteral("+7 900"));
        Edit(f, "fCON2")->setText(QStringLiteral("s@x.ru"));
    }
    QStringList StoredOptions() const
    {
        QStringList ids;
        for (const QStringList& row : db2.rows(QStringLiteral(
                 "select o.id_s_sound_options from basesound_options o join basesound b on b.hash = o.hash_basesound "
                 "order by o.id")))
            ids << row.front();
        return ids;
    }

    std::unique_ptr<TFrmSound> form;
};

TEST_F(FrmSoundTest, AnAdIsSavedAndEditedWithItsOptionRows)
{
    ASSERT_TRUE(OpenNewAdEditor(11));
    TFrmSound& f = *form;
    EXPECT_EQ(f.windowTitle(), QStringLiteral("New ad \"Autosound\""));
    Fill();
    PickOptions({"CD", "Bluetooth", "USB"});
    EXPECT_EQ(Edit(f, "fOptions")->text(), QStringLiteral("Bluetooth / USB / CD"));   // in list order
    Enter(Edit(f, "fModel"));
    EXPECT_EQ(Row(QStringLiteral("select id_s_sound_type, id_s_sound_class, id_s_sound_size, model, id_a_firms, "
                                 "id_s_firms, use_ from basesound")),
              (QStringList{"1", "0", "0", "DEH \"80\"", "0", "0", "0"}));
    EXPECT_EQ(StoredOptions(), (QStringList{"1", "2", "3"}));
    // The upload's options entry reads them by the ad's hash.
    const QString hash = Row(QStringLiteral("select hash from basesound")).value(0);
    EXPECT_EQ(SoundOptionsOf(TDtModMain::Instance().DB1)(hash), (QStringList{"1", "2", "3"}));
    EXPECT_EQ(Edit(f, "fOptions")->text(), QString());   // cleared for the next ad
    f.CancelClick();

    // Edit: the options come back ticked; "Cancel" in the window keeps them.
    ASSERT_TRUE(OpenEditAdEditor(11));
    EXPECT_EQ(f.windowTitle(), QStringLiteral("Edit ad \"Autosound\""));
    EXPECT_EQ(Edit(f, "fOptions")->text(), QStringLiteral("Bluetooth / USB / CD"));
    PickOptions({"CD"}, false);
    EXPECT_EQ(Edit(f, "fOptions")->text(), QStringLiteral("Bluetooth / USB / CD"));
    PickOptions({"USB"});
    EXPECT_EQ(Edit(f, "fOptions")->text(), QStringLiteral("USB"));
    Enter(Edit(f, "fModel"));
    EXPECT_FALSE(f.isVisible());
    EXPECT_EQ(StoredOptions(), QStringList{"2"});

    // Another type: the options of the first are not stored.
    ASSERT_TRUE(OpenEditAdEditor(11));
    Choose(Combo(f, "cbType"), "speakers");
    EXPECT_EQ(Edit(f, "fOptions")->text(), QString());
    Enter(Edit(f, "fModel"));
    EXPECT_EQ(StoredOptions(), QStringList());
    EXPECT_EQ(db2.rows(QStringLiteral("select pr from basesound_res order by id")),
              (std::vector<QStringList>{{"add"}, {"edit"}, {"edit"}}));
}

TEST_F(FrmSoundTest, AFailedOptionRowLeavesNeitherTheAdNorItsOptions)
{
    TDtModMain::Instance().DB1.exec(QStringLiteral(
        "create trigger refuse_third before insert on basesound_options when new.id_s_sound_options = 3 "
        "begin select raise(abort, 'refused'); end"));
    ASSERT_TRUE(OpenNewAdEditor(11));
    TFrmSound& f = *form;
    Fill();
    PickOptions({"Bluetooth", "USB", "CD"});
    Enter(Edit(f, "fModel"));
    EXPECT_EQ(messages.texts().size(), 1);
    EXPECT_TRUE(f.isVisible());
    EXPECT_EQ(Edit(f, "fOptions")->text(), QStringLiteral("Bluetooth / USB / CD"));   // the input is kept
    EXPECT_EQ(Count(QStringLiteral("basesound")), 0);
    EXPECT_EQ(Count(QStringLiteral("basesound_res")), 0);
    EXPECT_EQ(Count(QStringLiteral("basesound_options")), 0);

    // The same on an edit: the ad and its rows stay as they were.
    PickOptions({"Bluetooth"});
    Enter(Edit(f, "fModel"));
    EXPECT_EQ(StoredOptions(), QStringList{"1"});
    f.CancelClick();
    ASSERT_TRUE(OpenEditAdEditor(11));
    Replace(Edit(f, "fModel"), QStringLiteral("Other"));
    PickOptions({"Bluetooth", "CD"});
    Enter(Edit(f, "fModel"));
    EXPECT_TRUE(f.isVisible());
    EXPECT_EQ(Row(QStringLiteral("select model from basesound")), QStringList{"DEH \"80\""});
    EXPECT_EQ(StoredOptions(), QStringList{"1"});
    EXPECT_EQ(Count(QStringLiteral("basesound_res")), 1);
}

TEST_F(FrmSoundTest, EnterInTheNoteAndContactMemosDoesNothingCtrlEnterBreaksTheLine)
{
    for (const bool edit : {false, true}) {
        SCOPED_TRACE(edit ? "edit" : "new");
        if (edit) {
            StoreAd(11, QStringLiteral("basesound"), {{QStringLiteral("model"), QStringLiteral("M")}});
            ASSERT_TRUE(OpenEditAdEditor(11));
        } else {
            ASSERT_TRUE(OpenNewAdEditor(11));
            Fill();
        }
        TFrmSound& f = *form;
        const int stored = Count(QStringLiteral("basesound"));
        // The note, and the contact memo of the mode (add: additional information; edit: the contact).
        for (const char* name : {"fNOTE", "fCON3"}) {
            QPlainTextEdit* memo = Memo(f, name);
            memo->setPlainText(QStringLiteral("a"));
            memo->moveCursor(QTextCursor::End);
            Enter(memo);
            EXPECT_EQ(memo->toPlainText(), QStringLiteral("a")) << name;
            QTest::keyClick(memo, Qt::Key_Return, Qt::ControlModifier);
            QTest::keyClick(memo, 'b');
            EXPECT_EQ(memo->toPlainText(), QStringLiteral("a\nb")) << name;
        }
        EXPECT_TRUE(f.isVisible());
        EXPECT_EQ(Count(QStringLiteral("basesound")), stored);
        f.CancelClick();
    }
}

TEST_F(FrmSoundTest, AnAdWithoutAProperHashSavesItsFieldsAndRefusesOnlyItsOptions)
{
    // An ad whose stored hash is not 32 hexadecimal digits, with an option
    // row of another ad under the empty hash.
    const QString town = Row(QStringLiteral("select id from s_town order by id limit 1")).value(0);
    const QString currency = Row(QStringLiteral("select id from s_typecurrency order by id limit 1")).value(0);
    StoreAd(11, QStringLiteral("basesound"),
            {{QStringLiteral("model"), QStringLiteral("Old")}, {QStringLiteral("hash"), QString()},
             {QStringLiteral("id_s_town"), town}, {QStringLiteral("id_s_typecurrency"), currency},
             {QStringLiteral("id_s_sound_type"), QStringLiteral("1")}, {QStringLiteral("use_"), QStringLiteral("0")},
             {QStringLiteral("id_s_presence"), QStringLiteral("1")}, {QStringLiteral("maincontact"), QStringLiteral("+7")},
             {QStringLiteral("contact"), QStringLiteral("Ivan")}});
    TDtModMain::Instance().DB1.exec(
        QStringLiteral("insert into basesound_options (hash_basesound, id_s_sound_options) values ('', 3)"));
    TFrmSound& f = *form;

    // No option chosen (the row under the empty hash is not this ad's): the ad saves as usual.
    ASSERT_TRUE(OpenEditAdEditor(11));
    EXPECT_EQ(Edit(f, "fOptions")->text(), QString());
    Replace(Edit(f, "fModel"), QStringLiteral("New"));
    Enter(Edit(f, "fModel"));
    EXPECT_FALSE(f.isVisible());
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join('\n').toStdString();
    EXPECT_EQ(Row(QStringLiteral("select model from basesound")), QStringList{"New"});

    // Options chosen: the ad's fields save, the options are refused and a message says why.
    ASSERT_TRUE(OpenEditAdEditor(11));
    Replace(Edit(f, "fModel"), QStringLiteral("Newer"));
    PickOptions({"USB"});
    Enter(Edit(f, "fModel"));
    EXPECT_FALSE(f.isVisible());
    EXPECT_EQ(Row(QStringLiteral("select model from basesound")), QStringList{"Newer"});
    ASSERT_EQ(messages.texts().size(), 1);
    EXPECT_TRUE(messages.texts().front().contains(QStringLiteral("without its options"))) << messages.texts().front().toStdString();
    EXPECT_EQ(db2.rows(QStringLiteral("select hash_basesound, id_s_sound_options from basesound_options")),
              (std::vector<QStringList>{{"", "3"}}));
}

TEST_F(FrmSoundTest, ClassesSizesAndOptionsFollowTheType)
{
    ASSERT_TRUE(OpenNewAdEditor(11));
    TFrmSound& f = *form;
    auto* button = f.findChild<QPushButton*>(QStringLiteral("btOptionChange"));
    ASSERT_NE(button, nullptr);
    struct Case {
        const char* type;
        QStringList classes;
        QStringList sizes;
        bool options;
    };
    const Case cases[] = {
        {"head unit", {"any", "1 DIN", "2 DIN"}, {"<no values >"}, true},
        {"speakers", {"any", "coaxial", "component"}, {"any", "13 cm", "16 cm"}, true},
        {"subwoofer", {"any", "passive", "active"}, {"any", "25 cm", "30 cm"}, false},
    };
    for (const Case& c : cases) {
        Choose(Combo(f, "cbType"), c.type);
        QStringList classes, sizes;
        for (int i = 0; i < Combo(f, "cbClass")->count(); ++i)
            classes << Combo(f, "cbClass")->itemText(i);
        for (int i = 0; i < Combo(f, "cbSize")->count(); ++i)
            sizes << Combo(f, "cbSize")->itemText(i);
        EXPECT_EQ(classes, c.classes) << c.type;
        EXPECT_EQ(sizes, c.sizes) << c.type;
        EXPECT_EQ(Combo(f, "cbSize")->isEnabled(), c.sizes.size() > 1) << c.type;
        EXPECT_EQ(button->isEnabled(), c.options) << c.type;
    }
    // "any" and "<no values >" store 0; a chosen class its id.
    Choose(Combo(f, "cbType"), "head unit");
    Choose(Combo(f, "cbClass"), "2 DIN");
    Fill();
    Choose(Combo(f, "cbClass"), "2 DIN");
    Enter(Edit(f, "fModel"));
    EXPECT_EQ(Row(QStringLiteral("select id_s_sound_class, id_s_sound_size from basesound")), (QStringList{"2", "0"}));
}

// The options stand in two columns, a row every 22 pixels; each box keeps
// the margin the list gives it on its left from the top of its row too, so
// that the first one stands clear of the list's top border.
TEST_F(FrmSoundTest, EachOptionsBoxKeepsTheListsMarginFromTheTopOfItsRow)
{
    ASSERT_TRUE(OpenNewAdEditor(11));
    Choose(Combo(*form, "cbType"), "head unit");
    form->btOptionChangeClick();
    TSoundOptionsFrm& picker = *form->OptionsWindow();
    ASSERT_TRUE(picker.isVisible());
    const QListWidget& list = *picker.lbSoundOptions;
    ASSERT_GE(list.count(), 2);
    const QRect first = CheckBoxOf(list, 0);
    EXPECT_GT(first.left(), 0);
    EXPECT_GE(first.top(), first.left()) << first.top() << " " << first.left();
    for (int row = 1; row < list.count(); ++row) {
        const QRect box = CheckBoxOf(list, row);
        EXPECT_EQ(box.left() - list.visualRect(list.model()->index(row, 0)).left(), first.left()) << row;
        EXPECT_EQ((box.top() - first.top()) % 22, 0) << row;
    }
    picker.CancelBtn->click();
}

} // namespace
} // namespace kt::test
