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

// Whether a number typed as text (a decimal number, "," or "." as its
// separator, an exponent allowed) is kept as typed by a real column and
// read back as the same number in RealToText's form: at most 15
// significant digits, and a value that form writes without an exponent
// (0, or 0.0001 <= |value| < 10^15). "1500,5" is; "1" followed by 23
// zeros (written "1E+23") and "0,00001" ("1E-05") are not. A text that is
// no number gives false.
bool RealKeepsText(const QString& text);

} // namespace kt
