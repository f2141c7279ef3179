#pragma once
// The site links: the site's dispatcher tells the program where the upload,
// the server messages, the dispatcher itself and the directories update
// currently live, and the program keeps those addresses in its settings
// file, so that every other request follows the site when it moves them.
//
// The dispatcher is asked with an empty POST to [COMMON] DISPATHER_PATH
// ("1" or missing: no request). Its reply is accepted only when its first
// line is "ok" in any case, exactly (no blanks around it); the other lines
// are name=value pairs. For each of notice_path, news_path, dispather_path
// and update_path the first line whose name matches without regard to case
// gives the value (everything after the first "=", untrimmed), written to
// [COMMON] NOTICE_PATH, NEWS_PATH, DISPATHER_PATH and [HANDBOOK]
// UPDATE_PATH. Absent names keep their keys. A value is stored only when it
// is an http or https address of at most kMaxLinkLength characters without
// control characters; otherwise the key keeps its value and the error output
// says why. Every failure is silent to the user.

#include "platform/IniFile.h"

#include <QByteArray>

namespace kt {

class Settings;

// The longest address stored: the longest value the settings file reads back.
inline constexpr int kMaxLinkLength = IniFile::kMaxValueLength;

// Reads a dispatcher reply into the settings; true when the reply was
// accepted (whether or not it named any address).
bool ApplyLinksReply(const QByteArray& reply, Settings& settings);

// Asks the dispatcher and stores the addresses in the program's settings
// file. Runs on the calling thread and blocks until the site answers.
void UpdateLinks();

} // namespace kt
