#include "mainwin/dialogs/Splash.h"

#include "core/text/Translate.h"
#include "core/widgets/ApplicationTitle.h"
#include "core/widgets/SkinMessageDlg.h"
#include "platform/Skin.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QTextLayout>
#include <QThread>

#include <algorithm>
#include <cmath>

namespace kt {

TSplash* Splash = nullptr;

namespace {

QDateTime ProgramFileDate()
{
    return QFileInfo(QCoreApplication::applicationFilePath()).lastModified();
}

// The picture: a band with the program's sign on the left, its name at the
// top, and free white space where the version, the date and the status go.
QPixmap Artwork()
{
    QPixmap pm(TSplash::kWidth, TSplash::kHeight);
    pm.fill(Qt::white);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);

    QLinearGradient band(0, 0, 0, TSplash::kHeight);
    band.setColorAt(0, QColor(0x2B, 0x6C, 0xB0));
    band.setColorAt(1, QColor(0x1B, 0x45, 0x75));
    p.fillRect(0, 0, 96, TSplash::kHeight, band);

    // The sign: a price tag.
    QPainterPath tag;
    tag.moveTo(30, 40);
    tag.lineTo(62, 40);
    tag.lineTo(76, 58);
    tag.lineTo(62, 76);
    tag.lineTo(30, 76);
    tag.closeSubpath();
    p.fillPath(tag, Qt::white);
    p.setBrush(QColor(0x2B, 0x6C, 0xB0));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(62, 58), 4, 4);

    p.setPen(QColor(0x1B, 0x45, 0x75));
    QFont title = PixelFont(28);
    title.setBold(true);
    p.setFont(title);
    p.drawText(QRect(117, 14, 370, 38), Qt::AlignLeft | Qt::AlignVCenter, Tr("Ra Duduvez"));

    p.setPen(QColor(0x55, 0x7A, 0xA0));
    p.setFont(PixelFont(13));
    p.drawText(QRect(117, 200, 370, 18), Qt::AlignLeft | Qt::AlignVCenter, Tr("Ads for Torvane, prepared offline"));

    p.setPen(QColor(0xDD, 0xDD, 0xDD));
    p.drawLine(117, 246, TSplash::kWidth - 20, 246);
    return pm;
}

} // namespace

TSplash::TSplash(QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("Splash"));
    SetApplicationTitle(Tr("Ra Duduvez"));
    setFixedSize(kWidth, kHeight);
    m_base = Artwork();
    m_picture = m_base;
    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(0, 0, kWidth, kHeight);
    Image1->setAlignment(Qt::AlignCenter);
    Image1->setPixmap(m_picture);
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->geometry().center() - rect().center());
}

bool TSplash::NeedsResolutionWarning(const QSize& screen)
{
    return screen.width() < 800 && screen.height() < 600;
}

void TSplash::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    if (!m_opening.opens(e))
        return;
    const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (screen && NeedsResolutionWarning(screen->size()))
        PlainMessage(QStringLiteral("Разрешение не удовлетворяет минимальным требованиям программы"),
                     MsgDlgType::Warning);
    m_fadeCounter = 0;
    setAlpha(0);
}

void TSplash::hideEvent(QHideEvent* e)
{
    m_opening.hidden(e);
    QWidget::hideEvent(e);
}

void TSplash::setAlpha(int alpha)
{
    if (alpha == m_alpha)
        return;
    m_alpha = alpha;
    // A display without window opacity shows the splash at once.
    if (QGuiApplication::platformName() != QLatin1String("offscreen"))
        setWindowOpacity(alpha / 255.0);
}

void TSplash::FadeStep()
{
    setAlpha(std::min(m_fadeCounter, 255));
    m_fadeCounter += 4;
}

void TSplash::FadeIn()
{
    for (int i = 0; i < 256; ++i) {
        const bool rising = m_fadeCounter < 255;
        FadeStep();
        repaint();
        // Long enough per step for the eye to see the picture come up.
        if (rising && isVisible())
            QThread::msleep(3);
    }
}

void TSplash::DrawVersion()
{
    const QDateTime date = ProgramFileDate();
    QPainter p(&m_base);
    QFont f = PixelFont(11);
    p.setFont(f);
    p.setPen(QColor(0x66, 0x66, 0x66));
    p.drawText(QPoint(117, 57 + QFontMetrics(f).ascent()), QStringLiteral("3.1"));
    f = PixelFont(10);
    p.setFont(f);
    p.setPen(QColor(0x77, 0x77, 0x77));
    p.drawText(QPoint(116, 97 + QFontMetrics(f).ascent()), date.toString(QStringLiteral("dd.MM.yy")));
    p.drawText(QPoint(216, 261 + QFontMetrics(f).ascent()),
               date.toString(QStringLiteral("yyyy")) + Tr(" Torvane offline team"));
    p.end();
    drawStatus();
    updatePicture();
}

void TSplash::ShowStatus(const QString& text)
{
    if (!isVisible())
        return;
    m_status = text;
    drawStatus();
    updatePicture();
}

void TSplash::drawStatus()
{
    m_picture = m_base;
    m_statusRect = QRect();
    if (m_status.isEmpty())
        return;
    // The status reads whole: its lines wrap within StatusArea(), a word too
    // long for a line (a file's path) broken where the line ends.
    const QFont f = PixelFont(12);
    const QFontMetrics fm(f);
    const QRect area = StatusArea();
    QTextLayout layout(m_status, f);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    qreal y = 0;
    qreal width = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(area.width());
        line.setPosition(QPointF(0, y));
        y += fm.lineSpacing();
        width = std::max(width, line.naturalTextWidth());
    }
    layout.endLayout();
    // A pixel more than the advance: some letters reach past it.
    m_statusRect = QRect(area.topLeft(), QSize(std::min(int(std::ceil(width)) + 2, area.width()), int(std::ceil(y))));
    QPainter p(&m_picture);
    // Its rows cleared across the area: a status of many lines covers the
    // picture's line of words below the date.
    p.fillRect(QRect(area.left(), area.top(), area.width(), m_statusRect.height()), Qt::white);
    p.setPen(QColor(0x77, 0x77, 0x77));
    layout.draw(&p, area.topLeft());
}

QRect TSplash::StatusArea()
{
    return QRect(117, 151, kWidth - 117 - 12, 246 - 4 - 151);
}

void TSplash::updatePicture()
{
    Image1->setPixmap(m_picture);
    repaint();
}

} // namespace kt
