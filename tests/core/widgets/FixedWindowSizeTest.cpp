#include "core/widgets/FixedWindowSize.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace kt {
namespace {

// A window fixed at its size: as small as it is large.
::testing::AssertionResult FixedAt(const QWidget& w, const QSize& size)
{
    if (w.minimumSize() == size && w.maximumSize() == size && w.size() == size)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "size " << w.width() << "x" << w.height() << ", from "
                                         << w.minimumWidth() << "x" << w.minimumHeight() << " to " << w.maximumWidth()
                                         << "x" << w.maximumHeight() << ", not " << size.width() << "x" << size.height();
}

// A window of one label, kept at that design size.
struct LabelWindow {
    explicit LabelWindow(const QString& text, const QSize& design)
    {
        label = new QLabel(text, &window);
        (new QVBoxLayout(&window))->addWidget(label);
        KeepFixedSize(window, design);
        window.show();
        QApplication::processEvents();
    }
    // What the layout needs at the least for the label as it stands.
    QSize needed() const { return window.layout()->totalMinimumSize(); }

    QDialog window;
    QLabel* label = nullptr;
};

TEST(FixedWindowSize, AWindowKeepsItsDesignSizeOrWhatItsContentsNeedAtTheLeast)
{
    const QSize design(264, 80);
    const struct {
        const char* name;
        QString text;
    } cases[] = {
        {"contents smaller than the design", QStringLiteral("Send ads?")},
        {"contents wider than the design", QString(120, QLatin1Char('W'))},
        {"contents taller than the design", QStringLiteral("a\nb\nc\nd\ne\nf\ng\nh\ni")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const LabelWindow w(c.text, design);
        EXPECT_TRUE(FixedAt(w.window, design.expandedTo(w.needed())));
    }
}

TEST(FixedWindowSize, AWindowGrowsWithItsContentsAndStaysFixed)
{
    const QSize design(264, 80);
    LabelWindow w(QStringLiteral("Not started"), design);
    ASSERT_TRUE(FixedAt(w.window, design));
    w.label->setText(QString(120, QLatin1Char('W')));
    QApplication::processEvents();
    ASSERT_GT(w.needed().width(), design.width());
    const QSize grown = design.expandedTo(w.needed());
    EXPECT_TRUE(FixedAt(w.window, grown));
    // Back to a short text: the window keeps its size.
    w.label->setText(QStringLiteral("Done"));
    QApplication::processEvents();
    EXPECT_TRUE(FixedAt(w.window, grown));
}

} // namespace
} // namespace kt
