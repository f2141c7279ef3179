#pragma once
// The messages window's reader of rich-text (RTF) message bodies. The
// platform has no RTF reader, so this small one keeps what a message needs:
// the text, paragraphs and line breaks, tabs, bold, italic and underline,
// windows-1251 bytes (\'hh) and Unicode characters (\uN). Fonts, colours,
// sizes and layout are left out; pictures, embedded objects and tables
// cannot be shown, and the result says when the body held any of them.

#include <QByteArray>
#include <QString>

namespace kt {

struct RtfText {
    QString html;        // the body as simple HTML
    bool omitted = false; // a picture, object or table was left out
};

RtfText RtfToHtml(const QByteArray& rtf);

} // namespace kt
