// The real photo file dialog (Qt's own, not the platform's), opened on a
// folder with a photo and a sub-folder: its detail view shows the Size, Type
// and Date columns whole at its first showing.

#include "core/photos/PhotoList.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using namespace kt;

namespace {

struct Column {
    int position = 0;   // left edge in the view
    int width = 0;      // what the column shows
    int needed = 0;     // what its caption and its widest cell need
};

TEST(PhotoFileDialog, OpensWideEnoughForItsDetailColumns)
{
    QTemporaryDir dir;
    QDir(dir.path()).mkdir(QStringLiteral("Summer photos"));
    QFile photo(dir.filePath(QStringLiteral("IMG_20240817_184512.jpg")));
    ASSERT_TRUE(photo.open(QIODevice::WriteOnly));
    photo.write(QByteArray(910'234, '\xFF'));   // "888.90 KiB"
    photo.close();

    // Qt keeps the dialog's folders and columns in the user's settings: here
    // in a folder of the test's own (the first such use fixes the folder).
    QTemporaryDir config;
    const QByteArray savedConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    const PhotoDialogImpl previous = SetPhotoDialogImpl({});   // the real dialog
    bool seen = false;
    int viewportWidth = 0;
    std::vector<Column> columns;
    QTimer::singleShot(0, [&] {
        auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!d)
            return;
        auto* view = d->findChild<QTreeView*>(QStringLiteral("treeView"));
        // The folder is read in the background: both entries, then their texts.
        QElapsedTimer waited;
        waited.start();
        while (view && view->model()->rowCount(view->rootIndex()) < 2 && waited.elapsed() < 20000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        for (int i = 0; i < 10; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        if (view && view->model()->rowCount(view->rootIndex()) == 2) {
            seen = true;
            const QHeaderView* header = view->header();
            viewportWidth = view->viewport()->width();
            const QAbstractItemView* items = view;
            for (int c = 1; c <= 3; ++c)
                columns.push_back({header->sectionViewportPosition(c), header->sectionSize(c),
                                   std::max(header->sectionSizeHint(c), items->sizeHintForColumn(c))});
        }
        d->reject();
    });
    PhotoDialogRequest request;
    request.initialDir = dir.path();
    EXPECT_TRUE(ChoosePhotoFiles(request).isEmpty());
    SetPhotoDialogImpl(previous);
    if (savedConfig.isNull())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", savedConfig);

    ASSERT_TRUE(seen);
    ASSERT_EQ(columns.size(), 3u);
    for (size_t i = 0; i < columns.size(); ++i) {
        const Column& c = columns[i];
        // Size and Type as wide as they need; the last, Date, within the view.
        EXPECT_GE(c.width, c.needed) << "column " << i + 1;
        EXPECT_LE(c.position + c.needed, viewportWidth) << "column " << i + 1;
    }
}

} // namespace
