/*
 * Checks the photo upload window and the list's link to it in "iphoto" mode. A factory hook gives
 * each window a FakePicker with a fixed file count, a main file and further entries. The window
 * reads these on upload and reports through OnResult. The list's WindowResult then puts the
 * accepted files into rows.
 */
#include "core/photos/PhotoList.h"
#include "core/photos/PhotoUploader.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace kt;

namespace {

// Returns the given count text and main file, then hands out the entries one per GetNextFile call,
// and an empty string once they run out. begun counts BeginSelection calls.
class FakePicker : public PhotoUploadControl {
public:
    FakePicker(QWidget* parent, QString count, QString main, QStringList entries)
        : m_widget(new QWidget(parent)), m_count(std::move(count)), m_main(std::move(main)), m_entries(std::move(entries))
    {
    }
    QWidget* widget() override { return m_widget; }
    void BeginSelection() override { ++begun; }
    QString GetFileCount() override { return m_count; }
    QString GetMainFile() override { return m_main; }
    QString GetNextFile() override { return m_entries.isEmpty() ? QString() : m_entries.takeFirst(); }
    int begun = 0;

private:
    QWidget* m_widget;
    QString m_count, m_main;
    QStringList m_entries;
};

struct Picks {
    QString count, main;
    QStringList entries;
    PhotoUploadControlFactory previous;
    explicit Picks(QString c, QString m, QStringList e) : count(std::move(c)), main(std::move(m)), entries(std::move(e))
    {
        // Each window asks the factory for a control, so every window gets its own picker with a
        // fresh copy of the entries. The destructor restores the previous factory.
        previous = SetPhotoUploadControlFactory([this](QWidget* parent) {
            return std::make_unique<FakePicker>(parent, count, main, entries);
        });
    }
    ~Picks() { SetPhotoUploadControlFactory(previous); }
};

struct Result {
    int reports = 0;
    bool accepted = false;
};

} // namespace

TEST(PhotoUploader, UploadTakesTheMainFileThenTheEntries)
{
    struct Case {
        const char* count;
        const char* main;
        QStringList entries;
        bool accepted;
        QStringList files;
    } cases[] = {
        {"2", "/p/A.jpg", {"main", "/p/B.jpg"}, true, {"/p/A.jpg", "/p/B.jpg"}},
        {"0", "", {}, true, {""}},
        {"3", "/p/A.jpg", {"", "/p/C.jpg", "Main"}, true, {"/p/A.jpg", "/p/C.jpg", "Main"}},
        {"two", "/p/A.jpg", {}, false, {}},
    };
    // The expected lists start with the main file, even when it is empty, followed by count - 1
    // entries. An empty entry and one spelled exactly "main" are passed over, while "Main" is
    // kept. "two" is not a number, so nothing is accepted.
    for (const Case& c : cases) {
        Picks picks(c.count, c.main, c.entries);
        QWidget owner;
        TPhotoWindow window(&owner);
        Result result;
        window.OnResult = [&](TPhotoWindow*, bool accepted) {
            ++result.reports;
            result.accepted = accepted;
        };
        window.FormShow();
        window.UploadClick();
        EXPECT_EQ(window.Files, c.files) << c.count;
        EXPECT_EQ(window.Accepted, c.accepted) << c.count;
        if (c.accepted) {
            EXPECT_EQ(result.reports, 1);
            EXPECT_TRUE(result.accepted);
            // An accepted upload reports once and releases both the form and the picker control.
            EXPECT_EQ(window.Form, nullptr);
            EXPECT_EQ(window.Control, nullptr);
        } else {
            EXPECT_EQ(result.reports, 0);   // a count that is no number: the window stays open
            EXPECT_NE(window.Form, nullptr);
            // Cancelling the window that is still open then reports once, as not accepted.
            window.CancelClick();
            EXPECT_EQ(result.reports, 1);
            EXPECT_FALSE(result.accepted);
        }
    }
}

TEST(PhotoUploader, AcceptedPhotosReachTheRowsCancelChangesNothing)
{
    QWidget form;
    auto* caption = new QLabel("Photo", &form);
    caption->setObjectName("Photo_lbl");
    caption->setGeometry(10, 10, 60, 16);
    auto* field = new QLineEdit(&form);
    field->setObjectName("fPHOTO_1");
    field->setGeometry(10, 60, 200, 20);
    for (const char* n : {"ReView_1", "View_1", "DelPhoto_1", "Add"})
        (new QPushButton(&form))->setObjectName(n);
    TPhotoList list(&form, 1, "iphoto", PhotoPlace{"photo\\auto\\", "auto"});
    ASSERT_TRUE(list.IPhoto);
    ASSERT_TRUE(list.IPhoto->Link);
    EXPECT_EQ(list.IPhoto->Link->text(), "Добавить фотографии с помощью KtPhoto");
    EXPECT_EQ(list.IPhoto->GetTop(), 30);

    Picks picks("2", "/p/A.jpg", {"main", "/p/B.jpg"});
    // The test creates the window itself and routes its result to the list's WindowResult.
    list.IPhoto->Window = new TPhotoWindow(&form);
    TPhotoWindow* w = list.IPhoto->Window;
    w->OnResult = [&](TPhotoWindow* win, bool ok) { list.IPhoto->WindowResult(win, ok); };
    w->FormShow();
    w->CancelClick();
    EXPECT_EQ(list.Field(1)->text(), "");
    EXPECT_EQ(list.IPhoto->Window, w);   // kept until the next click

    // The cancelled window is deleted here by the test before the next one is made.
    delete list.IPhoto->Window;
    list.IPhoto->Window = new TPhotoWindow(&form);
    w = list.IPhoto->Window;
    w->OnResult = [&](TPhotoWindow* win, bool ok) { list.IPhoto->WindowResult(win, ok); };
    w->FormShow();
    w->UploadClick();
    EXPECT_EQ(list.IPhoto->Window, nullptr);
    // The two accepted files fill row 1 and a new row 2, in order.
    EXPECT_EQ(list.RowCount, 2);
    EXPECT_EQ(list.Field(1)->text(), "/p/A.jpg");
    EXPECT_EQ(list.Field(2)->text(), "/p/B.jpg");

    // The link is underlined while the mouse is over it.
    QEvent enter(QEvent::Enter);
    QCoreApplication::sendEvent(list.IPhoto->Link, &enter);
    EXPECT_TRUE(list.IPhoto->Link->font().underline());
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(list.IPhoto->Link, &leave);
    EXPECT_FALSE(list.IPhoto->Link->font().underline());
}

TEST(PhotoUploader, TheBuiltInPickerSaysWhatItCannotDo)
{
    QWidget owner;
    TPhotoWindow window(&owner);
    // With no Picks installed, the window builds its own 800 by 600 form with a note saying
    // picking is not available. Uploading then yields only the empty main path.
    ASSERT_TRUE(window.Form);
    EXPECT_EQ(window.Form->size(), QSize(800, 600));
    auto* note = window.Form->findChild<QLabel*>("standInNote");
    ASSERT_TRUE(note);
    EXPECT_TRUE(note->text().contains("not available"));
    window.FormShow();
    window.UploadClick();   // nothing picked: the main path is empty
    EXPECT_EQ(window.Files, QStringList({""}));
}
