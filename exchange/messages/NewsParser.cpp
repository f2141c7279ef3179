#include "exchange/messages/NewsParser.h"

#include "platform/TextCodec.h"

#include <QDate>
#include <QRegularExpression>
#include <QXmlStreamReader>

namespace kt {

namespace {

// One open element of the walk.
struct Node {
    qint64 id = 0;
    qint64 parent = 0;     // 0: the document
    QString name;          // lower case
    QString idAttr;
    QString linkAttr;
    int children = 0;      // element, CDATA, processing-instruction, comment and text children
    bool firstChildText = false;
    bool textOpen = false; // the last child is a text node that further text extends
    QString text;          // the first child's text when it is a text node
};

class Walk {
public:
    bool run(QXmlStreamReader& xml);
    std::vector<NewsItem> items;

private:
    void startElement(QXmlStreamReader& xml);
    void endElement();
    void cdata(const QString& text);
    void text(const QString& text);
    void otherChild();
    void processingInstruction(const QString& target);
    void addPair(qint64 parent, const QString& startWith, const QString& append, qint64 startParent,
                 const QVariant& a, const QVariant& b);

    std::vector<Node> m_stack;
    qint64 m_serial = 0;
    qint64 m_root = -1, m_message = -1, m_note = -1;
    QString m_noteType;
    QString m_columns;
    std::vector<QVariant> m_values;
};

QString Attr(const QXmlStreamReader& xml, const char* name)
{
    for (const QXmlStreamAttribute& a : xml.attributes())
        if (a.name().compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
            return a.value().toString();
    return QString();
}

bool Walk::run(QXmlStreamReader& xml)
{
    while (!xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::StartElement:
            startElement(xml);
            break;
        case QXmlStreamReader::EndElement:
            endElement();
            break;
        case QXmlStreamReader::Characters:
            if (xml.isCDATA())
                cdata(xml.text().toString());
            else if (!xml.isWhitespace())
                text(xml.text().toString());
            break;
        case QXmlStreamReader::Comment:
            otherChild();
            break;
        case QXmlStreamReader::ProcessingInstruction:
            processingInstruction(xml.processingInstructionTarget().toString());
            break;
        case QXmlStreamReader::EntityReference:
            // An entity the reader could not resolve: the text is not what the site wrote.
            return false;
        default:
            break;
        }
    }
    return !xml.hasError();
}

void Walk::otherChild()
{
    if (m_stack.empty())
        return;
    Node& parent = m_stack.back();
    ++parent.children;
    parent.textOpen = false;
}

void Walk::startElement(QXmlStreamReader& xml)
{
    const qint64 parent = m_stack.empty() ? 0 : m_stack.back().id;
    otherChild();
    Node n;
    n.id = ++m_serial;
    n.parent = parent;
    n.name = xml.name().toString().toLower();
    n.idAttr = Attr(xml, "id");
    n.linkAttr = Attr(xml, "link");
    if (n.name == QLatin1String("torvane_messages")) {
        m_root = n.id;
    } else if (n.name == QLatin1String("message")) {
        m_message = n.id;
        m_columns = QStringLiteral("n_id, n_type, n_title, n_datein");
        m_values = {n.idAttr, Attr(xml, "type"), Attr(xml, "title"), NewsDayNumber(Attr(xml, "date"))};
    } else if (n.name == QLatin1String("note")) {
        m_note = n.id;
        m_noteType = Attr(xml, "type");
    }
    m_stack.push_back(std::move(n));
}

void Walk::processingInstruction(const QString& target)
{
    otherChild();
    const qint64 id = ++m_serial;
    const QString name = target.toLower();
    if (name == QLatin1String("torvane_messages")) {
        m_root = id;
    } else if (name == QLatin1String("message")) {
        m_message = id;
    } else if (name == QLatin1String("note")) {
        m_note = id;
        m_noteType.clear();
    }
}

// Adds a pair of columns for a node whose parent is `parent`: the list
// starts with `startWith` when it is empty and that parent is `startParent`; otherwise `append` goes after
// what is there (and an empty list then starts with a comma, which makes
// the statement fail, as it always has).
void Walk::addPair(qint64 parent, const QString& startWith, const QString& append, qint64 startParent,
                   const QVariant& a, const QVariant& b)
{
    if (m_columns.isEmpty() && parent == startParent) {
        m_columns = startWith;
        m_values = {a, b};
    } else {
        m_columns += append;
        m_values.push_back(a);
        m_values.push_back(b);
    }
}

void Walk::cdata(const QString& text)
{
    otherChild();
    addPair(m_stack.empty() ? 0 : m_stack.back().id, QStringLiteral("note, note_type"), QStringLiteral(", note, note_type"), m_note, text, m_noteType);
}

void Walk::text(const QString& t)
{
    if (m_stack.empty())
        return;
    Node& parent = m_stack.back();
    if (parent.textOpen) {
        if (parent.children == 1)
            parent.text += t;
        return;
    }
    ++parent.children;
    parent.textOpen = true;
    if (parent.children == 1) {
        parent.firstChildText = true;
        parent.text = t;
    }
}

void Walk::endElement()
{
    if (m_stack.empty())
        return;
    Node n = std::move(m_stack.back());
    m_stack.pop_back();
    // An element whose only child is one text node is a source line. (A
    // message element sets the whole list again at its start, so as a
    // source line it would add nothing.)
    if (n.children == 1 && n.firstChildText && n.name != QLatin1String("message")) {
        addPair(n.parent, QStringLiteral("n_source, n_source_type"), QStringLiteral(",n_source, n_source_type"),
                m_message, n.text, n.linkAttr);
    }
    if (n.children > 0 && n.parent == m_root) {
        NewsItem item;
        bool ok = false;
        item.Id = n.idAttr.toInt(&ok);
        if (!ok)
            item.Id = 0;
        item.Columns = m_columns;
        item.Values = std::move(m_values);
        items.push_back(std::move(item));
        m_columns.clear();
        m_values.clear();
    }
}

} // namespace

int NewsEncoding(const QByteArray& document)
{
    static const QRegularExpression kDeclaration(
        QStringLiteral("^<\\?xml\\s[^>]*?encoding\\s*=\\s*[\"']([^\"']*)[\"']"));
    // The declaration is ASCII and at the very start (after a UTF-8 byte-order mark).
    QByteArray head = document.left(256);
    if (head.startsWith("\xEF\xBB\xBF"))
        head.remove(0, 3);
    const QRegularExpressionMatch m = kDeclaration.match(QString::fromLatin1(head));
    if (!m.hasMatch())
        return 2;
    const QString encoding = m.captured(1).toLower();
    if (encoding == QLatin1String("utf-8"))
        return 0;
    if (encoding == QLatin1String("windows-1251"))
        return 1;
    return 2;
}

std::vector<NewsItem> ParseNewsReply(const QByteArray& document)
{
    const int encoding = NewsEncoding(document);
    if (encoding == 2)
        return {};   // no name would be recognised: nothing is a message
    QXmlStreamReader xml;
    if (encoding == 0) {
        if (!IsValidUtf8(document))
            return {};
        xml.addData(document);
    } else {
        // Decoded here: the reader itself knows only the Unicode encodings for sure.
        xml.addData(FromCp1251(document));
    }
    Walk walk;
    if (!walk.run(xml))
        return {};
    return std::move(walk.items);
}

double NewsDayNumber(const QString& text)
{
    static const QRegularExpression kDate(QStringLiteral("^(\\d{1,2})\\.(\\d{1,2})\\.(\\d{1,4})$"));
    const QRegularExpressionMatch m = kDate.match(text);
    if (!m.hasMatch())
        return 0;
    int year = m.captured(3).toInt();
    if (m.captured(3).size() <= 2)
        year += 2000;
    const QDate date(year, m.captured(2).toInt(), m.captured(1).toInt());
    if (!date.isValid())
        return 0;
    return static_cast<double>(QDate(1899, 12, 30).daysTo(date));
}

} // namespace kt
