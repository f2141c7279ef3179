#pragma once
// The graphics shell ("skin") of the program.
//
// A skin file is an INI text ("*.ini") or the same text compressed with
// qCompress ("*.skn"). It names the palette, the program font, values that
// custom-drawn controls read (the list grids' colours, for one), and style
// rules per skin element: the name that a skinned control carries in its
// "skinElement" property ("kt_stdlabel_r", "kt_combobox", ...). Loading a
// skin turns it into one Qt style sheet and one palette for the whole
// application.
//
// Sections of the text:
//   [Skin]      Name, Style (a Qt style name such as "Fusion")
//   [Palette]   a QPalette colour role per key (Window=#ECECEC); a key
//               "Disabled.<role>" sets the role of the disabled group only
//   [Font]      Family (several separated by ","), PixelSize
//   [Grid] ...  any other plain section holds values read with value()
//               (the list grids read [Grid])
//   [element:<name>]  style rules for the controls carrying that element
//               name: "color=#333" for the control itself,
//               ":hover.background-color=#EEE" for a state,
//               "::drop-down.width=18px" for a sub-control
//   [qss:<selector>]  style rules, in the same form, for a Qt selector
// Keys and section names are matched without regard to case; values are
// used as written.

#include <QtGui/QColor>
#include <QtGui/QFont>
#include <QtGui/QPalette>
#include <QString>
#include <QStringList>

#include <vector>

class QApplication;
class QWidget;

namespace kt {

class SkinData {
public:
    enum class LoadError { None, BadExtension, Unreadable, Damaged };
    // The largest unpacked text a ".skn" file may claim (its size header).
    static constexpr quint32 kMaxSkinTextBytes = 16u * 1024 * 1024;
    // No skin file, and no image a skin names, comes near these: a larger
    // one is refused unread.
    static constexpr qint64 kMaxSkinFileBytes = kMaxSkinTextBytes;
    static constexpr qint64 kMaxSkinImageBytes = 64LL * 1024 * 1024;

    SkinData();

    // Loads the skin file, chosen by its extension exactly as written:
    // ".ini" is the text, ".skn" the compressed text; anything else is
    // BadExtension. A file that cannot be read is Unreadable, a ".skn"
    // that does not decompress or a text that is no skin is Damaged. On
    // failure the previous skin stays.
    LoadError loadFromFile(const QString& path);
    // What keeps the file at path from being read as a skin file: it is no
    // regular file ("it is a named pipe, not a regular file"), larger than
    // kMaxSkinFileBytes, or cannot be read; "" when none of these, or when
    // there is no file (*missing set).
    static QString FileRefusal(const QString& path, bool* missing = nullptr);
    // Loads a skin from its text (used by loadFromFile and by tests).
    bool loadFromText(const QString& text);

    // The compressed form of a skin text, as a ".skn" file holds it.
    static QByteArray Compress(const QString& text);

    bool isLoaded() const { return m_loaded; }
    const QString& fileName() const { return m_fileName; }
    QString name() const { return value(QStringLiteral("Skin"), QStringLiteral("Name")); }

    // A plain value of the skin ("" when absent).
    QString value(const QString& section, const QString& key, const QString& def = QString()) const;
    QColor color(const QString& section, const QString& key, const QColor& def) const;
    int number(const QString& section, const QString& key, int def) const;

    QPalette palette() const;
    // The program font of the skin; keeps the base font where the skin says nothing.
    QFont font(const QFont& base) const;
    // The style sheet. An image it names that is there but is no regular
    // file, or is larger than kMaxSkinImageBytes, is left out (as "none"),
    // never handed to Qt to wait on or read whole.
    QString styleSheet() const;
    // The images the style sheet leaves out, each "The skin image <file>
    // is not used: <why>."
    QStringList refusedImages() const;
    QString styleName() const { return value(QStringLiteral("Skin"), QStringLiteral("Style")); }

    // Sets style, palette, font and style sheet of the whole application.
    void applyTo(QApplication& app) const;

private:
    // The style sheet with every image it names, as the skin names them.
    QString sheetNamingImages() const;

    struct Entry {
        QString key;
        QString value;
    };
    struct Section {
        QString name;
        std::vector<Entry> entries;
    };
    const Section* section(const QString& name) const;

    bool m_loaded = false;
    QString m_fileName;
    std::vector<Section> m_sections;
};

// The property through which a control names its skin element.
inline constexpr const char* kSkinElementProperty = "skinElement";

// Gives a control its skin element name (the style sheet's rules for that
// element then apply to it).
void SetSkinElement(QWidget* widget, const QString& element);
QString SkinElementOf(const QWidget* widget);

// A font of the given family list at a pixel height, as the forms ask for
// "Tahoma, height -11": the first family that exists is used.
QFont PixelFont(int pixelHeight, const QString& families = QStringLiteral("Tahoma,DejaVu Sans,Liberation Sans"));

} // namespace kt
