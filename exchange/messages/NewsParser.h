#pragma once
// The reader of the site's server-messages document.
//
// The document is an XML text with the root element "torvane_messages";
// each child of the root ("message", with the attributes id, type, title
// and date) holds a "note" element (attribute type) with the body as one
// CDATA section, and optionally an element with a "link" attribute whose
// only content is the source line. Every child of the root that has
// children becomes one item: a column list built from fixed pieces and the
// values that go with them, in document order, duplicates kept.
//
// The walk is the one the site's documents were written for: element,
// CDATA and processing-instruction nodes in document order (text and
// comments count only through their parent; whitespace-only text is no
// node). Names are compared without regard to case. The document's declared
// encoding decides what is read: "utf-8" and "windows-1251" are read, any
// other encoding, or none declared, gives no item. A document that is not
// well-formed (broken, or with an undeclared or runaway entity)
// gives no item either: nothing of it is trusted.

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <vector>

namespace kt {

// The declared encoding of a document: 0 "utf-8", 1 "windows-1251", 2 any
// other or none (compared in lower case).
int NewsEncoding(const QByteArray& document);

// One parsed message.
struct NewsItem {
    int Id = 0;                // the "id" attribute as a number, 0 when it is not one
    QString Columns;           // the column list of its INSERT into news
    std::vector<QVariant> Values;  // one value per column, in order
};

// The items of a document (see above). Never throws.
std::vector<NewsItem> ParseNewsReply(const QByteArray& document);

// A message date "d.m.y" as a day number (days since 1899-12-30); 0 when
// the text is not such a date. Two-digit years are years of this century.
double NewsDayNumber(const QString& text);

} // namespace kt
