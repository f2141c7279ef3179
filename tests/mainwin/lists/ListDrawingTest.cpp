// The cells and header marks of a list, checked by pixel on the grid's
// grabbed image (colours and images only; never glyphs).

#include "tests/mainwin/lists/ListFixture.h"

#include "mainwin/FormMain.h"
#include "mainwin/lists/ColumnFilterEditors.h"
#include "mainwin/lists/ListCellDelegate.h"
#include "sections/ListColumns.h"

#include <QHeaderView>
#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QStyleOptionViewItem>

#include <vector>

using namespace kt;
using namespace kt::test;

namespace {

QImage Grab(QTableView* grid)
{
    grid->viewport()->repaint();
    return grid->viewport()->grab().toImage();
}

QRect Cell(QTableView* grid, int row, int column)
{
    return grid->visualRect(grid->model()->index(row, column));
}

QRgb At(const QImage& image, QPoint p)
{
    return image.pixel(p) & 0xFFFFFF;
}

// Pixels of exactly this colour inside the rectangle.
int Count(const QImage& image, const QRect& r, QRgb colour)
{
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            n += At(image, QPoint(x, y)) == colour;
    return n;
}

// A paint device that keeps the texts painted on it, each with where its
// baseline starts and its font, and paints nothing else: what a list
// shows of a cell's text, read without reading glyphs.
class TextRecorder : public QPaintDevice {
public:
    struct Drawn {
        QString text;
        QPointF at;
        QFont font;
    };
    const std::vector<Drawn>& texts() const { return m_engine.texts; }
    QPaintEngine* paintEngine() const override { return &m_engine; }

protected:
    int metric(PaintDeviceMetric m) const override
    {
        switch (m) {
        case PdmWidth: return 4000;
        case PdmHeight: return 2000;
        case PdmWidthMM: return 1058;
        case PdmHeightMM: return 529;
        case PdmNumColors: return 0x7FFFFFFF;
        case PdmDepth: return 32;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY: return 96;
        case PdmDevicePixelRatio: return 1;
        case PdmDevicePixelRatioScaled: return int(devicePixelRatioFScale());
        default: return 0;
        }
    }

private:
    struct Engine : QPaintEngine {
        Engine() : QPaintEngine(QPaintEngine::AllFeatures) {}
        bool begin(QPaintDevice*) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState&) override {}
        void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
        void drawRects(const QRect*, int) override {}
        void drawRects(const QRectF*, int) override {}
        void drawLines(const QLine*, int) override {}
        void drawLines(const QLineF*, int) override {}
        void drawPath(const QPainterPath&) override {}
        void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
        void drawPolygon(const QPoint*, int, PolygonDrawMode) override {}
        void drawImage(const QRectF&, const QImage&, const QRectF&, Qt::ImageConversionFlags) override {}
        void drawTextItem(const QPointF& p, const QTextItem& item) override
        {
            texts.push_back({item.text(), painter()->transform().map(p), item.font()});
        }
        Type type() const override { return QPaintEngine::User; }
        std::vector<Drawn> texts;
    };
    mutable Engine m_engine;
};

} // namespace

class ListDrawingTest : public ListTest {
protected:
    // Auto list: row 0 sold with photos, row 1 unsold with photos, row 2 unsold without.
    TFrmMain& drawn(bool load = true)
    {
        addAd(Auto, {{"saled", 1}, {"photo", "a.jpg;"}});
        addAd(Auto, {{"saled", 0}, {"photo", "b.jpg;"}});
        addAd(Auto, {{"saled", 0}, {"photo", ""}});
        TFrmMain& w = shownWindow();
        // Every column on screen.
        QTableView* grid = w.SectionGrid(Auto);
        for (int c = 0; c + 1 < grid->model()->columnCount(); ++c)
            grid->setColumnWidth(c, 50);
        if (load) {
            EXPECT_TRUE(w.Lists->ReloadSections("1"));
            EXPECT_TRUE(w.Lists->WaitForLists());
        }
        return w;
    }
};

TEST_F(ListDrawingTest, BandsOfTheCurrentRowBySoldFlag)
{
    TFrmMain& w = drawn();
    QTableView* grid = w.SectionGrid(Auto);
    struct Case { int row; QRgb band; QRgb cell; } cases[] = {
        {0, kSoldBandColor, kBandColor},   // sold: #F5F5F5 band, #F0F0F0 current cell
        {1, kBandColor, kSoldBandColor},   // unsold: the reverse
    };
    for (const Case& c : cases) {
        grid->setCurrentIndex(grid->model()->index(c.row, 2));
        const QImage image = Grab(grid);
        const QRect current = Cell(grid, c.row, 2);
        const QRect other = Cell(grid, c.row, 6);
        EXPECT_EQ(At(image, {other.left() + 2, other.center().y()}), c.band) << c.row;
        EXPECT_EQ(At(image, {current.left() + 2, current.center().y()}), c.cell) << c.row;
        EXPECT_EQ(At(image, {current.left() + 2, current.top() + 1}), c.band) << c.row;   // the frame
        // Every other row is white, sold or not.
        for (int r = 0; r < 3; ++r) {
            if (r == c.row)
                continue;
            const QRect cell = Cell(grid, r, 6);
            EXPECT_EQ(At(image, {cell.left() + 2, cell.center().y()}), 0xFFFFFFu) << c.row << "/" << r;
        }
    }
}

TEST_F(ListDrawingTest, CameraGreyOutsideTheCurrentRowAndBlackInIt)
{
    TFrmMain& w = drawn();
    QTableView* grid = w.SectionGrid(Auto);
    const int photo = PhotoCols[Auto];
    grid->setCurrentIndex(grid->model()->index(0, 2));
    QImage image = Grab(grid);
    EXPECT_GT(Count(image, Cell(grid, 0, photo), 0x000000), 10);   // current row: black camera
    EXPECT_EQ(Count(image, Cell(grid, 0, photo), 0x808080), 0);
    EXPECT_GT(Count(image, Cell(grid, 1, photo), 0x808080), 10);   // other row with photos: grey camera
    EXPECT_EQ(Count(image, Cell(grid, 2, photo), 0x808080), 0);    // no photos: the text "No", no camera

    grid->setCurrentIndex(grid->model()->index(1, 2));
    image = Grab(grid);
    EXPECT_GT(Count(image, Cell(grid, 0, photo), 0x808080), 10);
    EXPECT_GT(Count(image, Cell(grid, 1, photo), 0x000000), 10);
}

TEST_F(ListDrawingTest, NothingIsPaintedBeforeTheFirstLoad)
{
    TFrmMain& w = drawn(false);
    QTableView* grid = w.SectionGrid(Auto);
    ASSERT_TRUE(w.Lists->LoadSection(Auto));   // one section loaded, not the lists
    grid->setCurrentIndex(grid->model()->index(0, 2));
    const QImage before = Grab(grid);
    const QRect cell = Cell(grid, 0, 6);
    EXPECT_NE(At(before, {cell.left() + 2, cell.center().y()}), kSoldBandColor);
    EXPECT_EQ(Count(before, Cell(grid, 1, PhotoCols[Auto]), 0x808080), 0);
    ListsLoaded = true;
    const QImage after = Grab(grid);
    EXPECT_EQ(At(after, {cell.left() + 2, cell.center().y()}), kSoldBandColor);
}

TEST_F(ListDrawingTest, HeaderShowsSortDirectionsAndFilterMarks)
{
    TFrmMain& w = drawn();
    QTableView* grid = w.SectionGrid(Auto);
    auto* header = static_cast<SectionHeaderView*>(grid->horizontalHeader());
    w.States[Auto].sortList = {"0C01000001", "0800000002"};   // saled descending, ayear ascending
    const auto grab = [&] {
        header->viewport()->repaint();
        return header->viewport()->grab().toImage();
    };
    const auto markPixel = [&](const QImage& image, int column, int y) {
        return At(image, {header->sectionViewportPosition(column) + 2 + 9, 1 + y});
    };
    QImage image = grab();
    // The bars shrink downwards for descending and grow for ascending.
    EXPECT_EQ(markPixel(image, 12, 3), 0x464646u);
    EXPECT_NE(markPixel(image, 12, 11), 0x464646u);
    EXPECT_NE(markPixel(image, 8, 3), 0x464646u);
    EXPECT_EQ(markPixel(image, 8, 11), 0x464646u);
    EXPECT_NE(markPixel(image, 6, 3), 0x464646u);
    EXPECT_NE(markPixel(image, 6, 11), 0x464646u);

    // Pressing a filter mark draws it pressed.
    const auto chevronBox = [&](const QImage& img, int column) {
        const int right = header->sectionViewportPosition(column) + header->sectionSize(column);
        return Count(img, QRect(right - ListImages::kSize, 1, ListImages::kSize, ListImages::kSize), 0xDDE2E8);
    };
    EXPECT_EQ(chevronBox(image, 3), 0);
    header->setPressedColumn(3);
    image = grab();
    EXPECT_GT(chevronBox(image, 3), 20);
    header->setPressedColumn(-1);

    // An empty list shows no sort marks.
    db().exec("delete from autobase");
    ASSERT_TRUE(w.Lists->LoadSection(Auto));
    image = grab();
    EXPECT_NE(markPixel(image, 12, 3), 0x464646u);
}

// The band marks the current row, the one every command acts on, also
// while an in-grid filter editor is open and after it closes.
TEST_F(ListDrawingTest, BandFollowsTheCurrentRowWhileAFilterEditorIsOpen)
{
    TFrmMain& w = drawn();
    QTableView* grid = w.SectionGrid(Auto);
    int filtered = -1;
    for (int c = 0; c + 1 < grid->model()->columnCount() && filtered < 0; ++c)
        if (ColumnConvert(Auto, c).FilterEditor != FilterKind::None)
            filtered = c;
    ASSERT_GE(filtered, 0);
    auto bandAt = [grid](const QImage& image, int row) {
        const QRect cell = Cell(grid, row, 6);
        return At(image, {cell.left() + 2, cell.center().y()}) != 0xFFFFFFu;
    };
    Database db;
    db.open(folder.dbPath());
    ColumnFilterEditors editors(w.Lists->states(), db, [grid](int) { return grid; }, [](int) { return true; });
    grid->setCurrentIndex(grid->model()->index(0, 2));
    editors.OpenFilterEditor(Auto, filtered);
    ASSERT_TRUE(editors.isOpen());
    grid->setCurrentIndex(grid->model()->index(1, 2));
    QImage image = Grab(grid);
    EXPECT_FALSE(bandAt(image, 0));
    EXPECT_TRUE(bandAt(image, 1));

    editors.CloseFilterEditor();
    image = Grab(grid);
    EXPECT_FALSE(bandAt(image, 0));
    EXPECT_TRUE(bandAt(image, 1));
}

// A cell whose text is wider than its column shows the text's beginning and
// an ellipsis, inside the cell; a text that fits shows whole. In every
// section's list, at the columns' widths as the list makes them: the site
// number of 60 digits is wider than any column the list makes.
TEST_F(ListDrawingTest, ACutCellShowsThatItIsCutInEverySectionsList)
{
    const QString siteNumber(60, QLatin1Char('9'));
    for (int section = 0; section < kSectionCount; ++section)
        addAd(section, {{"id_trv", siteNumber}});
    TFrmMain& w = shownWindow();
    ASSERT_TRUE(w.Lists->ReloadSections("1"));
    ASSERT_TRUE(w.Lists->WaitForLists());
    for (int section = 0; section < kSectionCount; ++section) {
        SCOPED_TRACE("section " + std::to_string(section));
        QTableView* grid = w.SectionGrid(section);
        grid->setCurrentIndex(QModelIndex());
        const QAbstractItemModel* model = grid->model();
        // Every cell painted as the list paints it, also those the window
        // would show only after a scroll.
        TextRecorder recorder;
        {
            QPainter painter(&recorder);
            for (int row = 0; row < model->rowCount(); ++row)
                for (int column = 0; column < model->columnCount(); ++column) {
                    QStyleOptionViewItem option;
                    option.initFrom(grid->viewport());
                    option.font = grid->font();
                    option.rect = Cell(grid, row, column);
                    grid->itemDelegate()->paint(&painter, option, model->index(row, column));
                }
        }
        int cut = 0;
        for (int row = 0; row < model->rowCount(); ++row)
            for (int column = 0; column + 1 < model->columnCount(); ++column) {
                const QString text = model->index(row, column).data().toString();
                const QRect cell = Cell(grid, row, column);
                if (text.isEmpty() || cell.isEmpty() || (column == PhotoCols[section] && text != QLatin1String("No")))
                    continue;
                SCOPED_TRACE(text.toStdString());
                std::vector<TextRecorder::Drawn> inCell;
                for (const TextRecorder::Drawn& d : recorder.texts())
                    if (cell.contains(d.at.toPoint() + QPoint(1, -2)))
                        inCell.push_back(d);
                ASSERT_EQ(inCell.size(), 1u) << "row " << row << ", column " << column;
                const TextRecorder::Drawn& d = inCell.front();
                const QFontMetrics fm(d.font);
                if (fm.horizontalAdvance(text) < cell.width() - 1) {
                    EXPECT_EQ(d.text, text);
                    continue;
                }
                ++cut;
                ASSERT_TRUE(d.text.endsWith(QChar(0x2026))) << d.text.toStdString();
                EXPECT_TRUE(text.startsWith(d.text.chopped(1))) << d.text.toStdString();
                EXPECT_GT(d.text.size(), 1);
                EXPECT_GE(d.at.x(), cell.left());
                EXPECT_LE(d.at.x() + fm.horizontalAdvance(d.text), cell.right() + 1);
            }
        EXPECT_GE(cut, 1);   // the site number at least
    }
}
