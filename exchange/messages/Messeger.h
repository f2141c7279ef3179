#pragma once
// The roll-up list of the messages window: one panel per message, showing
// only its caption line (expand mark, type icon, title, and the date while
// collapsed) until the user clicks the caption; expanded, it shows the
// source line (a link when the message has one), the body and the date. A
// message kept expanded for ReadDelay seconds is reported as read.
//
// TMesseger is the list; TNewPanel the root panel and each message panel.
// Every panel, label and body belongs to the root panel.

#include <QFont>
#include <QPixmap>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <vector>

class QLabel;
class QScrollArea;
class QTextBrowser;

namespace kt {

class TNewPanel;

// How a message's link is opened; set by the program (web addresses only;
// the user is told when no web browser starts).
using MessageLinkOpener = std::function<bool(const QUrl&)>;
void SetMessageLinkOpener(MessageLinkOpener opener);
const MessageLinkOpener& GetMessageLinkOpener();

// The type icons of the messages.
enum MessageIcon { IconWarning = 0, IconApplication, IconError, IconInformation, IconQuestion, IconWinLogo };

class TNewPanel : public QWidget {
    Q_OBJECT
public:
    // The root panel (level -1) has no parent panel.
    TNewPanel(QWidget* parent, TNewPanel* parentPanel);

    // Adds a child panel at the end (the root's message panels).
    TNewPanel* AddItem(bool expanded);
    void SetRead(bool read);
    bool isExpanded() const { return m_expanded; }
    void setExpanded(bool expanded);
    int captionHeight() const;
    // Lays the children out one below the other and sizes the panel to them.
    void relayout();

    std::vector<TNewPanel*> ChildPanels;
    int ItemCount() const { return static_cast<int>(ChildPanels.size()); }
    int Gap = 5;
    std::vector<QPixmap> Images;   // expand marks: two per level (closed, open)
    int Level = -1;
    bool NoIcons = true;
    int TypeIcon = IconInformation;
    QString TitleText;
    QString DateText;
    bool IsRead = false;
    int MessageId = 0;
    QTimer ReadTimer;
    int ReadInterval = 2000;
    QRect CaptionRect;
    bool PressedInCaption = false;
    std::function<void(TNewPanel&)> OnRead;
    // The expanded height (content bottom + 5).
    int ExpandedHeight = 0;
    QFont CaptionFont;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    TNewPanel* m_parentPanel;
    bool m_expanded = false;
};

class TMesseger {
public:
    TMesseger(QScrollArea* scrollBox, QWidget* owner);
    ~TMesseger();
    TMesseger(const TMesseger&) = delete;
    TMesseger& operator=(const TMesseger&) = delete;

    // Adds one message panel at the end: item holds name=value lines
    // (title, type, date, source, source_link, id, content_type,
    // read_state; names without regard to case), body the stored body.
    TNewPanel* AddMessage(const QStringList& item, const QString& body, bool expanded);
    static int TypeIcon(const QString& typeWord);
    static QPixmap IconPixmap(int typeIcon);

    QScrollArea* ScrollBox;
    TNewPanel* RootPanel;
    QFont SourceFont, CaptionFont, DateFont, BodyFont;
    QColor LinkColor = QColor(0, 0, 255);
    QString DatePrefix = QStringLiteral("Date: ");
    QString SourcePrefix = QStringLiteral("Source:");
    QString SourceSkin = QStringLiteral("kt_label");
    QString DateSkin = QStringLiteral("kt_label");
    QString ItemSkin = QStringLiteral("RUpalnel");
    QString BodySkin = QStringLiteral("richedit");
    int ReadDelay = 2;
    std::function<void(TNewPanel&)> OnRead;
};

} // namespace kt
