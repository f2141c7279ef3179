/*
 * Builds the roll-up message list out of nested widgets: TMesseger owns a root TNewPanel set as
 * the scroll box's widget, and AddMessage hangs one message panel under it holding a source label,
 * a read-only body and a date label. Each panel paints its own caption and toggles its content on
 * a caption click. When it does, its parent panel stacks the children again and resizes the root,
 * and so the scrolled area. While a panel is expanded, each left release restarts a single-shot
 * timer whose timeout passes through the panel's OnRead and then the list's OnRead. Link clicks go
 * to one opener shared by the whole process.
 */
#include "exchange/messages/Messeger.h"

#include "exchange/messages/RtfText.h"
#include "platform/Skin.h"
#include "platform/TextCodec.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTextEdit>

namespace kt {

namespace {

MessageLinkOpener& LinkOpener()
{
    // One opener per process, made on first use; SetMessageLinkOpener replaces it for every label,
    // including those already made.
    static MessageLinkOpener opener;
    return opener;
}

QString ItemValue(const QStringList& item, const char* name)
{
    const QString wanted = QLatin1String(name);
    for (const QString& line : item) {
        // Only the first "=" splits a line, so "title=a=b" gives "a=b"; the first matching line
        // wins, and a missing name gives an empty string.
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq >= 0 && line.left(eq).compare(wanted, Qt::CaseInsensitive) == 0)
            return line.mid(eq + 1);
    }
    return QString();
}

// The source and date labels: a source with a link turns into a link under
// the mouse and opens it when clicked.
class TNewLabel : public QLabel {
public:
    TNewLabel(const QString& text, QWidget* parent, QColor linkColor, QString link)
        : QLabel(text, parent)
        , m_linkColor(linkColor)
        , m_link(std::move(link))
    {
        if (!m_link.isEmpty()) {
            setToolTip(m_link);
            setCursor(Qt::PointingHandCursor);
        }
    }

protected:
    void enterEvent(QEnterEvent* e) override
    {
        // The link colour and underline appear only while the mouse is over a label that has a
        // link; leaving clears the style sheet again.
        if (!m_link.isEmpty())
            setStyleSheet(QStringLiteral("color: %1; text-decoration: underline;").arg(m_linkColor.name()));
        QLabel::enterEvent(e);
    }
    void leaveEvent(QEvent* e) override
    {
        if (!m_link.isEmpty())
            setStyleSheet(QString());
        QLabel::leaveEvent(e);
    }
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        // The link opens only when the left button is released inside the label, so dragging off
        // cancels; nothing happens while no opener is set, and the opener's result is not used.
        if (!m_link.isEmpty() && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())
            && LinkOpener())
            LinkOpener()(QUrl(m_link));
        QLabel::mouseReleaseEvent(e);
    }

private:
    QColor m_linkColor;
    QString m_link;
};

// The body: read-only, no frame, no caret, as tall as its text.
class TNewRichEdit : public QTextEdit {
public:
    explicit TNewRichEdit(QWidget* parent) : QTextEdit(parent)
    {
        setReadOnly(true);
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setTextInteractionFlags(Qt::TextSelectableByMouse);
        viewport()->setCursor(Qt::ArrowCursor);
    }
    void fitHeight(int width)
    {
        // The text width is set first so the document wraps at the given width; the height is then
        // the wrapped text height plus 2 pixels.
        document()->setTextWidth(width);
        resize(width, static_cast<int>(document()->size().height()) + 2);
    }
};

} // namespace

void SetMessageLinkOpener(MessageLinkOpener opener)
{
    LinkOpener() = std::move(opener);
}

const MessageLinkOpener& GetMessageLinkOpener()
{
    return LinkOpener();
}

// --- TNewPanel ------------------------------------------------------------

TNewPanel::TNewPanel(QWidget* parent, TNewPanel* parentPanel)
    : QWidget(parent)
    , m_parentPanel(parentPanel)
{
    setMouseTracking(true);
    // The timer fires once per start; a later start restarts the full interval.
    ReadTimer.setSingleShot(true);
    connect(&ReadTimer, &QTimer::timeout, this, [this] {
        ReadTimer.stop();
        if (OnRead)
            OnRead(*this);
    });
    if (parentPanel) {
        Level = parentPanel->Level + 1;
        // Only panels with a parent panel paint a caption and react to clicks. The root keeps
        // NoIcons true, so it draws nothing itself.
        NoIcons = false;
        Images = parentPanel->Images;
        CaptionFont = parentPanel->CaptionFont;
        SetSkinElement(this, SkinElementOf(parentPanel));
    }
}

int TNewPanel::captionHeight() const
{
    // The caption is the font height plus 6, but at least 22 pixels: a font 13 pixels high gives
    // 22, and one 20 high gives 26.
    return std::max(QFontMetrics(CaptionFont).height() + 6, 22);
}

TNewPanel* TNewPanel::AddItem(bool expanded)
{
    auto* child = new TNewPanel(this, this);
    child->setObjectName(QStringLiteral("Message%1").arg(ChildPanels.size()));
    ChildPanels.push_back(child);
    // Set directly, without setExpanded, so no relayout runs here; AddMessage sets the real state
    // at its end.
    child->m_expanded = expanded;
    // Placed below the last child; the others stay where they are.
    const int top = ChildPanels.size() > 1 ? ChildPanels[ChildPanels.size() - 2]->geometry().bottom() + 1 + Gap : Gap;
    // The panel is Gap from the left and 10 narrower than its parent; with the root's Gap of 3,
    // that leaves 7 pixels on the right.
    child->setGeometry(Gap, top, std::max(0, width() - 10), child->captionHeight() + 1);
    child->show();
    resize(width(), top + child->height() + Gap);
    return child;
}

void TNewPanel::relayout()
{
    int top = Gap;
    for (TNewPanel* child : ChildPanels) {
        // A collapsed panel, or one whose content was never measured, is its caption plus 1 pixel
        // high.
        const int h = child->isExpanded() && child->ExpandedHeight > 0 ? child->ExpandedHeight : child->captionHeight() + 1;
        child->setGeometry(Gap, top, std::max(0, width() - 10), h);
        top += h + Gap;
    }
    resize(width(), top);
}

void TNewPanel::setExpanded(bool expanded)
{
    const bool changed = expanded != m_expanded;
    m_expanded = expanded;
    // Only non-panel children (the labels and the body) are shown or hidden; nested panels keep
    // their visibility.
    for (QObject* o : children())
        if (auto* w = qobject_cast<QWidget*>(o); w && !qobject_cast<TNewPanel*>(w))
            w->setVisible(expanded);
    // The parent restacks even when the state is unchanged but expanded, so a call that re-expands
    // a panel still takes its current height.
    if (m_parentPanel && (changed || expanded))
        m_parentPanel->relayout();
    update();
}

void TNewPanel::SetRead(bool read)
{
    IsRead = read;
    update();
}

void TNewPanel::paintEvent(QPaintEvent*)
{
    if (NoIcons)
        return;
    QPainter p(this);
    const int capH = captionHeight();
    CaptionRect = QRect(0, 0, width(), capH);
    p.setPen(palette().color(QPalette::Mid));
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    const int imageSize = 16;
    const int y = (capH + 1) / 2 - imageSize / 2;
    int x = 5;
    if (Images.size() >= 2) {
        // Two marks per level, closed then open: level 0 uses 0 or 1, and level 1 uses 2 or 3. A
        // level past the list falls back to the last pair.
        size_t index = static_cast<size_t>(2 * std::max(Level, 0) + (m_expanded ? 1 : 0));
        if (index >= Images.size())
            index = Images.size() - 2 + (m_expanded ? 1 : 0);
        p.drawPixmap(x, y, Images[index]);
    }
    x += imageSize + 6;
    p.drawPixmap(x, y + 1, TMesseger::IconPixmap(TypeIcon));
    x += imageSize + 5;
    QFont font = CaptionFont;
    // Unread messages have a bold title; SetRead redraws the caption in normal weight.
    font.setBold(!IsRead);
    p.setFont(font);
    p.setPen(palette().color(QPalette::WindowText));
    const QFontMetrics fm(font);
    // While expanded, the date sits in the content instead, so the title may use the whole caption
    // width.
    const int dateWidth = m_expanded ? 0 : QFontMetrics(CaptionFont).horizontalAdvance(DateText) + 10;
    const int titleRoom = std::max(0, width() - x - dateWidth - 6);
    p.drawText(QRect(x + 1, 0, titleRoom, capH), Qt::AlignVCenter | Qt::AlignLeft,
               fm.elidedText(TitleText, Qt::ElideRight, titleRoom));
    if (!m_expanded && !DateText.isEmpty()) {
        p.setFont(CaptionFont);
        p.drawText(QRect(width() - dateWidth, 0, dateWidth - 5, capH), Qt::AlignVCenter | Qt::AlignRight, DateText);
    }
}

void TNewPanel::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        PressedInCaption = true;
    QWidget::mousePressEvent(event);
}

void TNewPanel::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && !NoIcons) {
        const QRect inner = CaptionRect.adjusted(1, 1, -1, -1);
        // The click counts only when the panel saw a left press since the mouse last left it, and
        // the release lies inside the caption minus its 1-pixel border.
        if (PressedInCaption && inner.contains(event->position().toPoint()))
            setExpanded(!m_expanded);
        // Each left release on an expanded panel restarts the read countdown, and collapsing
        // cancels it, so the message must stay open for the full interval.
        if (m_expanded)
            ReadTimer.start(ReadInterval);
        else
            ReadTimer.stop();
    }
    QWidget::mouseReleaseEvent(event);
}

void TNewPanel::mouseMoveEvent(QMouseEvent* event)
{
    if (!NoIcons)
        setCursor(CaptionRect.adjusted(1, 1, -1, -1).contains(event->position().toPoint()) ? Qt::PointingHandCursor
                                                                                            : Qt::ArrowCursor);
    QWidget::mouseMoveEvent(event);
}

void TNewPanel::resizeEvent(QResizeEvent* event)
{
    // Kept in step with the width, so clicks before the first paint test the right area.
    CaptionRect = QRect(0, 0, width(), captionHeight());
    QWidget::resizeEvent(event);
}

void TNewPanel::leaveEvent(QEvent* event)
{
    PressedInCaption = false;
    QWidget::leaveEvent(event);
}

// --- TMesseger ------------------------------------------------------------

TMesseger::TMesseger(QScrollArea* scrollBox, QWidget* owner)
    : ScrollBox(scrollBox)
{
    (void)owner;
    const QFont tahoma = PixelFont(11);
    SourceFont = CaptionFont = BodyFont = tahoma;
    DateFont = QApplication::font();
    // Made without a parent; setWidget below hands it to the scroll box.
    RootPanel = new TNewPanel(nullptr, nullptr);
    RootPanel->setObjectName(QStringLiteral("RootPanel"));
    SetSkinElement(RootPanel, ItemSkin);
    RootPanel->Gap = 3;
    RootPanel->CaptionFont = CaptionFont;
    QStyle* style = scrollBox->style();
    // Two pairs of marks: level 0 gets the folder icons, and level 1 gets the arrows.
    for (QStyle::StandardPixmap sp : {QStyle::SP_DirClosedIcon, QStyle::SP_DirOpenIcon, QStyle::SP_ArrowRight,
                                      QStyle::SP_ArrowDown})
        RootPanel->Images.push_back(style->standardIcon(sp).pixmap(16, 16));
    // The room of the vertical bar is kept, so that a long list never needs
    // the horizontal one.
    const int bar = scrollBox->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, scrollBox);
    // When the vertical bar is hidden, its width is taken off now, so the panels still fit once
    // the list grows and the bar appears. The width is never below 40.
    const int room = scrollBox->verticalScrollBar()->isVisible() ? scrollBox->viewport()->width()
                                                                  : scrollBox->viewport()->width() - bar;
    RootPanel->resize(std::max(40, room), RootPanel->Gap);
    scrollBox->setWidget(RootPanel);
}

TMesseger::~TMesseger()
{
    if (ScrollBox && ScrollBox->widget() == RootPanel)
        delete ScrollBox->takeWidget();
}

int TMesseger::TypeIcon(const QString& typeWord)
{
    // Matching ignores case; any other word, including an empty one, gives the information icon.
    const QString w = typeWord.toLower();
    if (w == QLatin1String("warning"))
        return IconWarning;
    if (w == QLatin1String("application"))
        return IconApplication;
    if (w == QLatin1String("error"))
        return IconError;
    if (w == QLatin1String("question"))
        return IconQuestion;
    if (w == QLatin1String("winlogo"))
        return IconWinLogo;
    return IconInformation;
}

QPixmap TMesseger::IconPixmap(int typeIcon)
{
    QStyle::StandardPixmap sp = QStyle::SP_MessageBoxInformation;
    switch (typeIcon) {
    case IconWarning: sp = QStyle::SP_MessageBoxWarning; break;
    case IconApplication: sp = QStyle::SP_DesktopIcon; break;
    case IconError: sp = QStyle::SP_MessageBoxCritical; break;
    case IconQuestion: sp = QStyle::SP_MessageBoxQuestion; break;
    case IconWinLogo: sp = QStyle::SP_ComputerIcon; break;
    default: break;
    }
    return QApplication::style()->standardIcon(sp).pixmap(16, 16);
}

TNewPanel* TMesseger::AddMessage(const QStringList& item, const QString& body, bool expanded)
{
    TNewPanel* panel = RootPanel->AddItem(false);
    panel->CaptionFont = CaptionFont;
    // ReadDelay is in seconds: 2 gives 2000 ms.
    panel->ReadInterval = ReadDelay * 1000;
    bool ok = false;
    panel->MessageId = ItemValue(item, "id").toInt(&ok);
    if (!ok)
        panel->MessageId = 0;
    panel->TitleText = ItemValue(item, "title");
    panel->TypeIcon = TypeIcon(ItemValue(item, "type"));
    panel->IsRead = ItemValue(item, "read_state").toLower() == QLatin1String("read");
    // The list's OnRead is read when the timer fires, not here, so setting it later still takes
    // effect.
    panel->OnRead = [this](TNewPanel& p) {
        if (OnRead)
            OnRead(p);
    };

    const int inner = panel->width();
    // The content starts at x 27, in line with the type icon (5 + 16 + 6), and 3 pixels below the
    // caption.
    int y = panel->captionHeight() + 3;
    auto* source = new TNewLabel(SourcePrefix + QLatin1Char(' ') + ItemValue(item, "source"), panel, LinkColor,
                                 ItemValue(item, "source_link"));
    source->setObjectName(QStringLiteral("Source"));
    SetSkinElement(source, SourceSkin);
    source->setFont(SourceFont);
    const QFontMetrics sfm(SourceFont);
    source->setGeometry(27, y, sfm.horizontalAdvance(source->text()) + 5, sfm.height() + 4);
    y += source->height() + 3;

    auto* edit = new TNewRichEdit(panel);
    edit->setObjectName(QStringLiteral("Body"));
    SetSkinElement(edit, BodySkin);
    edit->setFont(BodyFont);
    edit->document()->setDefaultFont(BodyFont);
    if (ItemValue(item, "content_type").toLower() == QLatin1String("rtf")) {
        // An rtf body is turned back into windows-1251 bytes before conversion; when parts of it
        // were left out, a grey note says so under the text.
        RtfText rich = RtfToHtml(ToCp1251(body));
        if (rich.omitted)
            rich.html += QStringLiteral("<p style=\"color:gray\"><i>")
                         + QStringLiteral("Pictures, tables and embedded objects of this message cannot be shown here.")
                         + QStringLiteral("</i></p>");
        edit->setHtml(rich.html);
    } else {
        edit->setPlainText(body);
    }
    edit->move(27, y);
    // The body is 30 pixels narrower than the panel but at least 10 wide, and it is as tall as its
    // wrapped text.
    edit->fitHeight(std::max(10, inner - 30));

    const QString date = ItemValue(item, "date");
    auto* dateLabel = new TNewLabel(DatePrefix + QLatin1Char(' ') + date, panel, LinkColor, QString());
    dateLabel->setObjectName(QStringLiteral("Date"));
    SetSkinElement(dateLabel, DateSkin);
    dateLabel->setFont(DateFont);
    const QFontMetrics dfm(DateFont);
    const int dw = dfm.horizontalAdvance(dateLabel->text()) + 5;
    // The date label is right-aligned 10 pixels in from the panel's edge, 3 pixels below the body.
    dateLabel->setGeometry(inner - dw - 10, edit->geometry().bottom() + 1 + 3, dw, dfm.height() + 4);
    panel->DateText = date;
    // The expanded height reaches 5 pixels past the date label; relayout uses it whenever the
    // panel is open.
    panel->ExpandedHeight = dateLabel->geometry().bottom() + 1 + 5;

    // Also hides the labels and body of a collapsed message, because widgets added to an already
    // visible panel are shown only when set visible.
    panel->setExpanded(expanded);
    return panel;
}

} // namespace kt
