#pragma once
// The lines of the upload window's log about an ad. The log names an ad's
// section by heading its lines with the section's title: the title before
// the first line of an ad of another section than the last line's, a blank
// line between two sections. The upload and its count write their lines so.

#include <QString>
#include <QStringList>

namespace kt {

class SectionHeadings {
public:
    // The lines that go before a line of an ad of section s, whose title
    // is given: none while the lines stay in one section.
    QStringList before(int s, const QString& title);

private:
    int m_last = -1;
};

// An ad's line: its row id, then what is said of it.
QString AdLogLine(const QString& id, const QString& what);

} // namespace kt
