#pragma once
// The photo block of an ad editor form: up to six rows, each a read-only
// field with the full path of one photo and three buttons (browse, view,
// delete), an "Add" button for another row, and a row for a video link
// under the photos. The form supplies row 1 ("fPHOTO_1", "ReView_1",
// "View_1", "DelPhoto_1"), "Add" and the caption "Photo_lbl"; the list
// takes over their clicks and clones further rows from them.
//
// Saving turns the rows into the stored photo list text (file names joined
// by ";") and copies every newly chosen file into the section's photo folder
// under a new counter name; opening an ad fills the rows from that text.
// An ad with more photos than rows keeps the ones it cannot show: they stay
// in the text the list gives back, after the shown ones.
//
// The section's photo folder and file-name prefix are given by the editor.
// The file dialog, the photo viewer and the opening of links sit behind
// seams that tests (and the main window) fill.

#include "core/photos/PhotoUploader.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <vector>

namespace kt {

class Database;

// --- seams ----------------------------------------------------------------------

// The open dialog for photos: multi-selection of JPEG files; canClose is
// asked with the chosen files and keeps the dialog open when it says no.
// The answer is the chosen files, or none when the user cancelled.
struct PhotoDialogRequest {
    QWidget* parent = nullptr;
    QString initialDir;   // empty: the dialog's own choice
    QString filter = QStringLiteral("Формат JPEG |*.jpg;*.jpeg");
    std::function<bool(const QStringList&)> canClose;
};
using PhotoDialogImpl = std::function<QStringList(const PhotoDialogRequest&)>;
// Returns the previous implementation; an empty one brings back the real dialog.
PhotoDialogImpl SetPhotoDialogImpl(PhotoDialogImpl impl);
QStringList ChoosePhotoFiles(const PhotoDialogRequest& request);

// Warns once for every file that is missing or not a JPEG picture ("The file
// "<name>" does not correspond to format JPEG. Choose other file.") or that
// ReadPhotoFile refuses ("The file "<name>" cannot be taken as a photo: it
// is a named pipe, not a regular file. ...") and answers whether all of
// them are photos.
bool RefuseNonJpegFiles(const QStringList& files);

// Shows one photo file (the main window installs its viewer at start).
using SinglePhotoViewer = std::function<void(const QString& path)>;
SinglePhotoViewer SetSinglePhotoViewer(SinglePhotoViewer viewer);

// Opens a web address with the desktop's services; tests install their own.
using LinkOpener = std::function<bool(const QUrl&)>;
LinkOpener SetLinkOpener(LinkOpener opener);

// The characters the video link's column holds (video_url, varchar(256)).
inline constexpr int kVideoLinkRoom = 256;

// "http://" in front unless the trimmed text begins (in any case) with
// "http://", "https://" or "ftp://".
QString NormalizeVideoLink(const QString& text);
// The address a video text opens: the normalised link when it is a valid
// http, https or ftp address with a host; an invalid QUrl otherwise.
QUrl VideoLinkUrl(const QString& text);

// --- the rows ---------------------------------------------------------------------

// Where a section's photos go: its stored folder ("photo\auto\") and the
// prefix of its photo file names ("auto").
struct PhotoPlace {
    QString storedDir;
    QString prefix;
};

class TPhotoList : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxRows = 6;

    // rows: rows to show at once (1..6; the editors pass 1); kind "classic",
    // or "iphoto" for the uploader link under "Photo_lbl".
    TPhotoList(QWidget* form, int rows, const QString& kind, const PhotoPlace& place);
    // Removes what the list added: the form keeps row 1 and "Add", no video row.
    ~TPhotoList() override;

    // The connection photo numbers come from (the program's by default).
    void SetDatabase(Database* db) { m_db = db; }

    QPointer<QWidget> Form;
    int RowCount = 1;
    TIPhoto* IPhoto = nullptr;

    void Clear();
    void AddRow();
    void RemoveLastRow();

    // Fills the rows from an ad's stored photo text (the photo column of the
    // current row); names that are not plain file names are left out.
    void LoadFromStored(const QString& stored);
    // Fills the rows from full paths, used as they are.
    void LoadFromList(const QStringList& paths);
    // Row 1's field, then ";" and each later non-empty field (then the
    // photos the rows could not show).
    QString GetPhotoText() const;
    // A stored photo text as full paths joined by ";"; "" for an empty text.
    QString StoredToPaths(const QString& stored) const;
    // Copies the photos not among oldPaths (full paths, ";"-joined; letter
    // case ignored) into the photo folder and returns the text to store.
    // Throws PhotoError, naming the photo and why, when one cannot be kept
    // (its file gone or refused, the folder not made, the copy or the
    // photo counter failed); the copies made before it are removed then.
    QString SavePhotos(const QString& oldPaths);

    // Handlers of the row buttons (row = 1..6).
    void BrowseClick(int row);
    void ViewClick(int row);
    void DeleteRowClick(int row);
    void VideoViewClick();
    // Puts files into the rows from row on, adding rows up to six; the
    // files the rows cannot take are left out, and the user is told which.
    void PutFiles(const QStringList& files, int row);

    // Controls (null when absent).
    QLineEdit* Field(int row) const;
    QAbstractButton* BrowseButton(int row) const;
    QAbstractButton* ViewButton(int row) const;
    QAbstractButton* DeleteButton(int row) const;
    QAbstractButton* AddButton() const { return m_add; }
    QLineEdit* VideoField() const { return m_videoField; }
    QLabel* VideoLabel() const { return m_videoLabel; }
    QAbstractButton* VideoButton() const { return m_videoButton; }
    // The photos of the loaded ad that have no row (beyond the sixth).
    const QStringList& UnshownPaths() const { return m_unshown; }

private:
    struct Row {
        QPointer<QLineEdit> field;
        QPointer<QAbstractButton> browse, view, del;
    };
    void Bind(const Row& row);
    Row CloneRow(const Row& from, int n, int fieldTop, int browseDy);
    void FillRows(const QStringList& paths);
    void CreateVideoRow();
    void PlaceVideoRow();
    void FreeVideoRow();
    void PlaceAdd();
    QWidget* FindOnForm(const QString& name) const;

    PhotoPlace m_place;
    Database* m_db = nullptr;
    std::vector<Row> m_rows;   // m_rows[0] is row 1
    QPointer<QAbstractButton> m_add;
    QPointer<QLabel> m_caption;
    QPointer<QLabel> m_videoLabel;
    QPointer<QLineEdit> m_videoField;
    QPointer<QAbstractButton> m_videoButton;
    QStringList m_unshown;
};

} // namespace kt
