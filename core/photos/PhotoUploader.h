#pragma once
// The photo uploader: a link "Добавить фотографии с помощью KtPhoto" under
// the photo caption of a form (TIPhoto) that opens a modal window
// (TPhotoWindow) in which the user picks photos; "Загрузить" hands their
// paths to the photo rows, "Отмена" closes without a result.
//
// The picker inside the window was an outside control that does not exist
// on this platform. In its place sits a picker of our own with the same
// four operations (begin, count, main file, next file) that picks JPEG
// files from disk, and says so in the window. Only photo lists of the kind
// "iphoto" make the link; the editors use "classic".

#include <QDialog>
#include <QFrame>
#include <QLabel>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace kt {

// What the window needs of the picker.
class PhotoUploadControl {
public:
    virtual ~PhotoUploadControl() = default;
    // The picker's widget, placed in the window's client area.
    virtual QWidget* widget() = 0;
    // Called each time the window is shown, before the user works in it.
    virtual void BeginSelection() = 0;
    // The number of entries GetNextFile will give, as decimal text.
    virtual QString GetFileCount() = 0;
    // The first path of the result (also when empty).
    virtual QString GetMainFile() = 0;
    // The next entry: a full path; empty entries and "main" are skipped by the window.
    virtual QString GetNextFile() = 0;
};

// Makes the picker; tests install their own. Returns the previous factory;
// an empty factory brings back the built-in picker.
using PhotoUploadControlFactory = std::function<std::unique_ptr<PhotoUploadControl>(QWidget* parent)>;
PhotoUploadControlFactory SetPhotoUploadControlFactory(PhotoUploadControlFactory factory);

class TPhotoWindow : public QObject {
    Q_OBJECT
public:
    explicit TPhotoWindow(QWidget* owner);
    ~TPhotoWindow() override;

    QPointer<QDialog> Form;                                  // null once closed
    std::function<void(TPhotoWindow*, bool accepted)> OnResult;
    PhotoUploadControl* Control = nullptr;                   // null once closed
    QStringList Files;
    bool Accepted = false;

    // The window's result; none (nothing done) when the window is gone or
    // its run is under way.
    std::optional<int> ShowModal();
    void FormShow();
    // Reads the picked photos (a count that is no whole number leaves the
    // window open and nothing accepted), then closes the window.
    void UploadClick();
    void CancelClick();

private:
    void FormClose();
    std::unique_ptr<PhotoUploadControl> m_control;
    bool m_closed = false;
};

class TIPhoto : public QObject {
    Q_OBJECT
public:
    TIPhoto(QWidget* owner, QWidget* parent);
    ~TIPhoto() override;   // releases an open window and the panel

    QWidget* Owner;
    QWidget* Parent;
    QPointer<QFrame> Panel;       // "base_"
    QPointer<QLabel> Link;        // "kt_kt_kt_kt"
    TPhotoWindow* Window = nullptr;
    QStringList Files;
    std::function<void(TIPhoto*, const QStringList& files)> OnPhotos;

    int GetTop() const;
    void SetTop(int v);
    void SetLeft(int v);
    void SetWidth(int v);
    void SetHeight(int v);
    void SetSkinDataName(const QString& element);

    // Opens the window modally.
    void LinkClick();
    // The window's report: an accepted one passes its files on.
    void WindowResult(TPhotoWindow* window, bool accepted);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    const QObject* m_linkObject = nullptr;   // the link as the event filter compares it
};

} // namespace kt
