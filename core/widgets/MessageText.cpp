/*
 * Fits message text to bounded room. BreakableText puts zero-width spaces into words too wide to
 * wrap. LayOutMessageText measures the wrapped result and decides whether it scrolls.
 * PlaceMessageText puts the label in place directly or inside a new scroll area, first taking it
 * out of any earlier one. SetPlainMessageText cuts the text down for a plain message box.
 */
#include "core/widgets/MessageText.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>

#include <algorithm>

namespace kt {

QString BreakableText(const QString& text, const QFontMetrics& fm, int width)
{
    QString out;
    qsizetype start = 0;
    const auto flush = [&](qsizetype end) {
        const QStringView word = QStringView(text).mid(start, end - start);
        // A word of few characters cannot be wider than a line; the rest is measured.
        if (word.size() * fm.maxWidth() <= width || fm.horizontalAdvance(word.toString()) <= width) {
            out += word;
            return;
        }
        out.reserve(out.size() + 2 * word.size());
        for (const QChar c : word) {
            out += c;
            // No break is put after a high surrogate, so a surrogate pair is never split.
            if (!c.isHighSurrogate())
                out += QChar(0x200B);
        }
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        // Each whitespace character ends a word and is copied as it is; runs of spaces give empty
        // words, which pass unchanged.
        if (text[i].isSpace()) {
            flush(i);
            out += text[i];
            start = i + 1;
        }
    }
    flush(text.size());
    return out;
}

MessageTextLayout LayOutMessageText(const QString& text, const QFontMetrics& fm, int width, int maxHeight,
                                    const QStyle& style)
{
    MessageTextLayout layout;
    layout.shown = BreakableText(text, fm, width);
    layout.size = fm.boundingRect(QRect(0, 0, width, 0), Qt::AlignLeft | Qt::TextWordWrap | Qt::TextExpandTabs,
                                  layout.shown)
                      .size();
    layout.scrolls = layout.size.height() > maxHeight;
    // Room for the scroll bar plus 4 pixels, only when the text scrolls.
    const int scrollBar = layout.scrolls ? style.pixelMetric(QStyle::PM_ScrollBarExtent) + 4 : 0;
    layout.area = QSize(layout.size.width() + scrollBar, std::min(layout.size.height(), maxHeight));
    return layout;
}

QScrollArea* PlaceMessageText(QLabel* label, QWidget* parent, const MessageTextLayout& layout, const QPoint& topLeft)
{
    // A label in a viewport sits in the scroll area of an earlier text.
    QWidget* viewport = label->parentWidget();
    if (auto* earlier = qobject_cast<QScrollArea*>(viewport ? viewport->parentWidget() : nullptr);
        earlier && earlier->widget() == label) {
        // The label is taken out before the old area is deleted, so it survives and goes back to
        // parent.
        earlier->takeWidget();
        label->setParent(parent);
        label->show();
        delete earlier;
    }
    label->setText(layout.shown);
    if (!layout.scrolls) {
        label->setGeometry(QRect(topLeft, layout.size));
        return nullptr;
    }
    auto* scroll = new QScrollArea(parent);
    scroll->setObjectName(QStringLiteral("MessageScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll->setWidgetResizable(false);
    label->setGeometry(QRect(QPoint(0, 0), layout.size));
    scroll->setWidget(label);
    scroll->setGeometry(QRect(topLeft, layout.area));
    return scroll;
}

bool SetPlainMessageText(QMessageBox& box, const QString& text)
{
    constexpr qsizetype kShownCharacters = 1000;
    constexpr qsizetype kShownLines = 20;
    QString part = text.left(kShownCharacters);
    // Counts newlines; at the 20th the text is cut just before it, e.g. 25 lines keep their first
    // 20.
    for (qsizetype at = 0, line = 0; (at = part.indexOf(QLatin1Char('\n'), at)) >= 0; ++at)
        if (++line == kShownLines) {
            part.truncate(at);
            break;
        }
    // Whole only when neither cut shortened the text.
    const bool whole = part.size() == text.size();
    if (!whole)
        part += QStringLiteral("…");
    const QRect screen = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->geometry()
                                                          : QRect(0, 0, 1024, 768);
    box.setText(BreakableText(part, QFontMetrics(QApplication::font("QMessageBox")), screen.width() / 3));
    return whole;
}

} // namespace kt
