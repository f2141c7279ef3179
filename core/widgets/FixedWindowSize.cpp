#include "core/widgets/FixedWindowSize.h"

#include <QEvent>
#include <QLayout>
#include <QObject>
#include <QSize>
#include <QWidget>

namespace kt {
namespace {

// Fits the window again each time its layout has taken in a change of its
// contents (which reaches the window as a layout request).
class FixedSizeKeeper : public QObject {
public:
    FixedSizeKeeper(QWidget& window, const QSize& design) : QObject(&window), m_window(window), m_design(design)
    {
        window.installEventFilter(this);
        fit();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (watched == &m_window && e->type() == QEvent::LayoutRequest)
            fit();
        return false;
    }

private:
    void fit()
    {
        // Never smaller than it has been: a window does not shrink under
        // the user's eyes when a text in it gets shorter.
        const QLayout* layout = m_window.layout();
        QSize size = m_design.expandedTo(m_window.minimumSize());
        if (layout)
            size = size.expandedTo(layout->totalMinimumSize());
        if (m_window.minimumSize() != size || m_window.maximumSize() != size)
            m_window.setFixedSize(size);
    }

    QWidget& m_window;
    const QSize m_design;
};

} // namespace

void KeepFixedSize(QWidget& window, const QSize& design)
{
    new FixedSizeKeeper(window, design);
}

} // namespace kt
