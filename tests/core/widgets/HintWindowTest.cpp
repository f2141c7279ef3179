/*
 * Tests a hint window that shows the part of a field's tooltip before "|" under the field, without
 * taking focus. Its width is the text's advance plus 42, and its height is one font line. It
 * follows its owner when asked, keeps 5 pixels inside the desktop's right edge, and is freed
 * through a variable that the free call then empties.
 */
#include "core/widgets/HintWindow.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QLineEdit>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

using namespace kt;

namespace {

// The virtual desktop's right edge is its x plus its width, across all screens.
int DesktopRight()
{
    const QRect d = QGuiApplication::primaryScreen()->virtualGeometry();
    return d.x() + d.width();
}

struct PriceForm {
    QWidget form;
    QLineEdit* price;
    // The form is frameless and the field sits 20 inside it, so the field's left edge lands at
    // fieldScreenX on screen.
    explicit PriceForm(int fieldScreenX)
    {
        form.setWindowFlags(Qt::FramelessWindowHint);
        form.setGeometry(fieldScreenX - 20, 100, 150, 100);
        price = new QLineEdit(&form);
        price->setGeometry(20, 30, 100, 20);
        price->setToolTip("Price preview|long help");
        form.show();
    }
    QPoint FieldOrigin() const { return price->mapToGlobal(QPoint(0, 0)); }
};

} // namespace

TEST(HintWindow, UnderTheFieldFirstAtSixThenFiveAfterAMove)
{
    PriceForm f(200);
    TMyHintWindow* hint = ShowControlHint(f.price);
    ASSERT_TRUE(hint);
    EXPECT_EQ(hint->text(), "Price preview");
    EXPECT_FALSE(hint->isActiveWindow());
    // The hint goes below the field's 20-pixel height, 6 pixels further down at its first showing.
    EXPECT_EQ(hint->geometry().topLeft(), f.FieldOrigin() + QPoint(0, 20 + 6));
    const QFontMetrics fm(hint->font());
    EXPECT_EQ(hint->width(), fm.horizontalAdvance("Price preview") + 42);
    EXPECT_EQ(hint->height(), fm.height());

    hint->ShowText("");
    EXPECT_EQ(hint->width(), 42);

    f.form.move(f.form.pos() + QPoint(30, 40));
    hint->FollowOwner();
    EXPECT_EQ(hint->geometry().topLeft(), f.FieldOrigin() + QPoint(0, 20 + 5));
    FreeHintWindow(hint);
    EXPECT_EQ(hint, nullptr);
    FreeHintWindow(hint);   // an empty variable is left alone
}

TEST(HintWindow, StaysInsideTheDesktopAndFlushAtItsRightEdge)
{
    // The field starts 150 pixels short of the edge, so the long text below would run past it.
    PriceForm f(DesktopRight() - 150);
    TMyHintWindow* hint = ShowControlHint(f.price);
    hint->ShowText("1 500 000 000 000 roubles");
    EXPECT_EQ(hint->geometry().x() + hint->width(), DesktopRight() - 5);
    EXPECT_LT(hint->geometry().x(), f.FieldOrigin().x());

    // Shorter again: the right edge stays where it was.
    hint->ShowText("15 roubles");
    EXPECT_EQ(hint->geometry().x() + hint->width(), DesktopRight() - 5);
    FreeHintWindow(hint);
}
