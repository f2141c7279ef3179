#include "platform/Skin.h"

#include "platform/RegularFile.h"

#include <QRegularExpression>

#include <QtGui/QFontDatabase>
#include <QtWidgets/QApplication>
#include <QtWidgets/QStyle>
#include <QtWidgets/QStyleFactory>
#include <QtWidgets/QWidget>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <QMetaEnum>

#include "platform/TextCodec.h"

#include <algorithm>

namespace kt {
namespace {

const QString kElementPrefix = QStringLiteral("element:");
const QString kQssPrefix = QStringLiteral("qss:");

bool SameName(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// "color" -> ("", "color"); ":hover.background-color" -> (":hover", "background-color").
std::pair<QString, QString> SplitRuleKey(const QString& key)
{
    if (!key.startsWith(QLatin1Char(':')))
        return {QString(), key};
    const int dot = key.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return {QString(), key};
    return {key.left(dot), key.mid(dot + 1)};
}

bool PaletteRole(const QString& name, QPalette::ColorRole* role)
{
    const QMetaEnum roles = QMetaEnum::fromType<QPalette::ColorRole>();
    for (int i = 0; i < roles.keyCount(); ++i) {
        if (SameName(QLatin1String(roles.key(i)), name)) {
            *role = static_cast<QPalette::ColorRole>(roles.value(i));
            return true;
        }
    }
    return false;
}

// An image a style sheet names by url(): where the url() stands, and what
// keeps its file from being used ("" when nothing does, or when there is
// no such file: Qt passes over a missing image without waiting).
struct ImageUse {
    qsizetype start = 0;
    qsizetype length = 0;
    QString refusal;
};

QList<ImageUse> ImageUses(const QString& qss, QStringList* refused)
{
    static const QRegularExpression url(QStringLiteral("url\\(\\s*[\"']?([^)\"']+)[\"']?\\s*\\)"));
    QList<ImageUse> uses;
    for (auto it = url.globalMatch(qss); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        QString file = m.captured(1).trimmed();
        // Qt's own resources (":/...") are no files.
        if (file.startsWith(QLatin1Char(':')) || file.startsWith(QLatin1String("qrc:")))
            continue;
        if (file.startsWith(QLatin1String("file:")))
            file = QUrl(file).toLocalFile();
        const QString why = RegularFileRefusal(file, SkinData::kMaxSkinImageBytes, true);
        uses.push_back({m.capturedStart(), m.capturedLength(), why});
        const QString told = QStringLiteral("The skin image %1 is not used: %2.").arg(QDir::toNativeSeparators(file), why);
        if (!why.isEmpty() && !refused->contains(told))
            *refused << told;
    }
    return uses;
}

} // namespace

SkinData::SkinData() = default;

QString SkinData::FileRefusal(const QString& path, bool* missing)
{
    return RegularFileRefusal(path, kMaxSkinFileBytes, true, missing);
}

SkinData::LoadError SkinData::loadFromFile(const QString& path)
{
    // The extension decides, exactly as written: ".INI" is not a skin file.
    const bool packed = path.endsWith(QLatin1String(".skn"));
    if (!packed && !path.endsWith(QLatin1String(".ini")))
        return LoadError::BadExtension;
    QByteArray bytes;
    QString why;
    if (ReadWholeRegularFile(path, kMaxSkinFileBytes, &bytes, &why) != WholeFileRead::Read)
        return LoadError::Unreadable;
    if (packed) {
        // The first four bytes give the unpacked size (big-endian), and the
        // unpacking reserves that much before it starts: a damaged header
        // must not make it reserve gigabytes. No skin text comes near the bound.
        if (bytes.size() < 4)
            return LoadError::Damaged;
        const quint32 claimed = (quint32(quint8(bytes[0])) << 24) | (quint32(quint8(bytes[1])) << 16)
                                | (quint32(quint8(bytes[2])) << 8) | quint32(quint8(bytes[3]));
        if (claimed > kMaxSkinTextBytes)
            return LoadError::Damaged;
        bytes = qUncompress(bytes);
        if (bytes.isEmpty())
            return LoadError::Damaged;
    }
    if (!loadFromText(DecodeStoredText(bytes)))
        return LoadError::Damaged;
    m_fileName = QFileInfo(path).absoluteFilePath();
    return LoadError::None;
}

bool SkinData::loadFromText(const QString& text)
{
    std::vector<Section> sections;
    Section* current = nullptr;
    for (QString line : text.split(QLatin1Char('\n'))) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')) || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            const QString name = line.mid(1, line.size() - 2).trimmed();
            current = nullptr;
            for (Section& s : sections)
                if (SameName(s.name, name))
                    current = &s;
            if (!current) {
                sections.push_back(Section{name, {}});
                current = &sections.back();
            }
            continue;
        }
        const int eq = line.indexOf(QLatin1Char('='));
        if (eq <= 0 || !current)
            continue;
        current->entries.push_back(Entry{line.left(eq).trimmed(), line.mid(eq + 1).trimmed()});
    }
    // A skin names itself; a text without [Skin] is not one.
    const bool isSkin = std::any_of(sections.begin(), sections.end(),
                                    [](const Section& s) { return SameName(s.name, QStringLiteral("Skin")); });
    if (!isSkin)
        return false;
    m_sections = std::move(sections);
    m_loaded = true;
    m_fileName.clear();
    return true;
}

QByteArray SkinData::Compress(const QString& text)
{
    return qCompress(text.toUtf8(), 9);
}

const SkinData::Section* SkinData::section(const QString& name) const
{
    for (const Section& s : m_sections)
        if (SameName(s.name, name))
            return &s;
    return nullptr;
}

QString SkinData::value(const QString& sectionName, const QString& key, const QString& def) const
{
    if (const Section* s = section(sectionName))
        for (auto it = s->entries.rbegin(); it != s->entries.rend(); ++it)
            if (SameName(it->key, key))
                return it->value;
    return def;
}

QColor SkinData::color(const QString& sectionName, const QString& key, const QColor& def) const
{
    const QColor c = QColor::fromString(value(sectionName, key));
    return c.isValid() ? c : def;
}

int SkinData::number(const QString& sectionName, const QString& key, int def) const
{
    bool ok = false;
    const int n = value(sectionName, key).toInt(&ok);
    return ok ? n : def;
}

QPalette SkinData::palette() const
{
    QPalette pal;
    const Section* s = section(QStringLiteral("Palette"));
    if (!s)
        return pal;
    // Every group first, then the disabled group's own colours over them.
    for (const bool disabledPass : {false, true}) {
        for (const Entry& e : s->entries) {
            QString roleName = e.key;
            const bool disabledKey = roleName.startsWith(QLatin1String("Disabled."), Qt::CaseInsensitive);
            if (disabledKey != disabledPass)
                continue;
            if (disabledKey)
                roleName = roleName.mid(9);
            const QColor c = QColor::fromString(e.value);
            QPalette::ColorRole role;
            if (!c.isValid() || !PaletteRole(roleName, &role))
                continue;
            if (disabledKey)
                pal.setColor(QPalette::Disabled, role, c);
            else
                pal.setColor(role, c);
        }
    }
    return pal;
}

QFont SkinData::font(const QFont& base) const
{
    QFont f = base;
    const QString families = value(QStringLiteral("Font"), QStringLiteral("Family"));
    if (!families.isEmpty()) {
        QStringList list;
        for (const QString& fam : families.split(QLatin1Char(',')))
            if (!fam.trimmed().isEmpty())
                list << fam.trimmed();
        f.setFamilies(list);
    }
    const int px = number(QStringLiteral("Font"), QStringLiteral("PixelSize"), 0);
    if (px > 0)
        f.setPixelSize(px);
    return f;
}

QString SkinData::sheetNamingImages() const
{
    QString qss;
    // Class rules first, element rules after them, so that an element's rule
    // wins where both set the same property.
    for (const QString& prefix : {kQssPrefix, kElementPrefix}) {
        for (const Section& s : m_sections) {
            if (!s.name.startsWith(prefix, Qt::CaseInsensitive))
                continue;
            const QString rest = s.name.mid(prefix.size()).trimmed();
            if (rest.isEmpty())
                continue;
            const QString base = prefix == kQssPrefix
                                     ? rest
                                     : QStringLiteral("*[%1=\"%2\"]").arg(QLatin1String(kSkinElementProperty), rest);
            // One rule per state or sub-control, in the order first named.
            std::vector<std::pair<QString, QString>> rules;
            for (const Entry& e : s.entries) {
                // Plain names, not a structured binding: the lambda below captures
                // suffix, and clang before 16 cannot capture a structured binding.
                const auto split = SplitRuleKey(e.key);
                const QString& suffix = split.first;
                const QString& property = split.second;
                auto it = std::find_if(rules.begin(), rules.end(), [&](const auto& r) { return r.first == suffix; });
                if (it == rules.end()) {
                    rules.emplace_back(suffix, QString());
                    it = rules.end() - 1;
                }
                it->second += QStringLiteral("    %1: %2;\n").arg(property, e.value);
            }
            for (const auto& [suffix, body] : rules) {
                // A selector list ("A, B") takes the state on each of its members.
                QStringList selectors;
                for (const QString& one : base.split(QLatin1Char(',')))
                    selectors << one.trimmed() + suffix;
                qss += selectors.join(QStringLiteral(", ")) + QStringLiteral(" {\n") + body + QStringLiteral("}\n");
            }
        }
    }
    // Images named by a relative url() lie beside the skin file.
    if (!m_fileName.isEmpty()) {
        static const QRegularExpression relativeUrl(QStringLiteral("url\\((?![a-zA-Z]+:|/)([^)]+)\\)"));
        const QString folder = QFileInfo(m_fileName).absolutePath() + QLatin1Char('/');
        qss.replace(relativeUrl, QStringLiteral("url(") + folder + QStringLiteral("\\1)"));
    }
    return qss;
}

QString SkinData::styleSheet() const
{
    // Qt opens the images it is handed as it paints, waiting on what it
    // opens: each goes through the door first, and one refused is left out.
    QString qss = sheetNamingImages();
    QStringList refused;
    const QList<ImageUse> uses = ImageUses(qss, &refused);
    for (auto use = uses.crbegin(); use != uses.crend(); ++use)
        if (!use->refusal.isEmpty())
            qss.replace(use->start, use->length, QStringLiteral("none"));
    return qss;
}

QStringList SkinData::refusedImages() const
{
    QStringList refused;
    ImageUses(sheetNamingImages(), &refused);
    return refused;
}

void SkinData::applyTo(QApplication& app) const
{
    if (!styleName().isEmpty() && app.style()->name().compare(styleName(), Qt::CaseInsensitive) != 0) {
        if (QStyle* style = QStyleFactory::create(styleName()))
            QApplication::setStyle(style);
    }
    QApplication::setPalette(palette());
    QApplication::setFont(font(QApplication::font()));
    app.setStyleSheet(styleSheet());
}

void SetSkinElement(QWidget* widget, const QString& element)
{
    if (!widget)
        return;
    widget->setProperty(kSkinElementProperty, element);
    // Rules that test a property are matched when the control is polished:
    // a control that was polished already is polished again.
    if (widget->testAttribute(Qt::WA_WState_Polished)) {
        widget->style()->unpolish(widget);
        widget->style()->polish(widget);
        widget->update();
    }
}

QString SkinElementOf(const QWidget* widget)
{
    return widget ? widget->property(kSkinElementProperty).toString() : QString();
}

QFont PixelFont(int pixelHeight, const QString& families)
{
    QFont f;
    QStringList list;
    for (const QString& fam : families.split(QLatin1Char(',')))
        if (!fam.trimmed().isEmpty())
            list << fam.trimmed();
    f.setFamilies(list);
    f.setPixelSize(pixelHeight);
    return f;
}

} // namespace kt
