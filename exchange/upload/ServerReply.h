#pragma once
// The site's reply to one ad, and what the program does with it.
//
// The reply is plain text: a first line "Ok" (any case, blanks around it
// allowed) and lines holding "Msg:" with the tokens "user:" (the program ID),
// "start:" (the section's type code and the ad's local id, "auto123"),
// "act:" twice (the action, then the status: "no" is a refusal), "ktn:" (the
// site's number for the ad); a refusal's text follows the action and ":" on a
// line holding "Error:", a message for the user on a line holding "Message:".
// Every token is found without regard to case; a value runs to the end of
// its line.

#include <QByteArray>
#include <QString>

namespace kt {

struct RServerAns {
    bool Error = false;       // the ad was not accepted
    QString ErrorText;        // what the log shows when Error and no Id
    bool HasMessage = false;  // the reply holds a "Message:" line
    QString Message;          // the message for the user (may be empty)
    qint32 Id = -1;           // the local row id the reply names; -1 for none
};

// The answer and the values the row update needs.
struct ServerReply {
    RServerAns answer;
    QString user;         // "user:"
    QString digits;       // the id part of "start:"
    QString typeCode;     // its letters: the type code of the ad's section
    QString siteNumber;   // "ktn:" ("" when it is malformed)
    int section = -1;     // the section whose type code "start:" names (the last of equal codes)
    // Why an accepted reply cannot be used ("" when it can): its site number
    // holds control characters or is longer than kSiteNumberMaxLength.
    QString malformed;
};

// The longest site number taken; the site's numbers are a few digits.
inline constexpr qsizetype kSiteNumberMaxLength = 64;

// Why a site number cannot be stored ("" when it can): longer than
// kSiteNumberMaxLength, or holding a control character.
QString SiteNumberFault(const QString& number);

inline constexpr const char* kNoAnswerText = "There is no answer from a server";
inline constexpr const char* kCantConnectText = "Can't connect to server";

// Reads a reply (bytes as received: UTF-8, else windows-1251).
ServerReply ParseReply(const QByteArray& reply);

// Appends one reply to the reply log: a CR byte, then the reply in blocks of
// 76 bytes, the last block filled up with "*".
void AppendReplyLog(QByteArray& log, const QByteArray& reply);

} // namespace kt
