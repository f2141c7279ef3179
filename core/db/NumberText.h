#pragma once
// How numbers read from the database, and the program's day-count dates,
// are written as text. The program's decimal separator is ",", applied
// explicitly: the process locale is never changed.

#include <QString>

#include <string>

namespace kt {

// General format with at most 15 significant digits, no trailing zeros,
// "," as the decimal separator: 0 -> "0", 1500 -> "1500", 1500.5 -> "1500,5".
QString RealToText(double value);
// The same text appended to out (UTF-8), for readers that pack many values.
void AppendRealText(std::string& out, double value);

// Parses a decimal number written with "," or "." as separator (blanks
// around it ignored); false when the text is not a number.
bool TextToReal(const QString& text, double* value);

} // namespace kt
