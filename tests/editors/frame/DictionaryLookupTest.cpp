// The look-ups of an item by id or by name in a list that shows a
// dictionary (a New editor's remembered choice, an Edit editor's stored
// id): each finds what it finds in a plain copy of the list's items, the
// same item among duplicates, reading a few names of a large dictionary.

#include "core/text/PackedTexts.h"
#include "editors/frame/DictionaryModels.h"

#include <QComboBox>
#include <QStandardItemModel>

#include <gtest/gtest.h>

#include <memory>

namespace kt::test {
namespace {

// Sorted names, each in three letter cases, one id given to two rows.
std::shared_ptr<const DictionaryRows> Rows(int count)
{
    QStringList names;
    const char* stems[] = {"MIRNY-", "Mirny-", "mirny-"};
    for (int i = 0; i < count; ++i)
        names << QString::fromLatin1(stems[i % 3]) + QString::number(100000 + i / 3);
    names.sort();
    auto rows = std::make_shared<DictionaryRows>();
    for (int i = 0; i < count; ++i)
        rows->append(i == 2 || i == count - 1 ? 7 : 100 + i, names[i]);
    rows->fit();
    return rows;
}

// A list of the same items in a model of its own (each item read as asked).
void ShowPlainCopy(const QComboBox& from, QComboBox& to)
{
    auto* copy = new QStandardItemModel(0, 1, &to);
    for (int i = 0; i < from.count(); ++i) {
        auto* item = new QStandardItem(from.itemText(i));
        item->setData(from.itemData(i, Qt::UserRole), Qt::UserRole);
        copy->appendRow(item);
    }
    to.setModel(copy);
}

struct Lookup {
    const char* what;
    int id;            // for IndexOfId
    const char* text;  // for IndexOfText and LastIndexOfText
};

TEST(DictionaryLookup, AnItemIsFoundAsInAPlainCopyReadingAFewNames)
{
    const Lookup lookups[] = {
        {"a name in three letter cases", 100 + 3 * 1500 + 1, "mirny-101500"},
        {"a name of another letter case", 100 + 3 * 1500 + 2, "MiRnY-101500"},
        {"the first rows", 100, "MIRNY-100000"},
        {"an id two rows have", 7, "Mirny-100002"},
        {"the first item's id", -1, "<absent in the list>"},
        {"an own item's id and name", 3, "Own"},
        {"a name an own item repeats", 9, "mirny-100001"},
        {"an id and a name no item has", 99, "Mirny-999999"},
        {"the empty name", 0, ""},
    };
    for (const int count : {12, 60000}) {
        for (const bool own : {false, true}) {
            SCOPED_TRACE(testing::Message() << count << " rows" << (own ? ", with own items" : ""));
            DictionaryModel shared(DictLead::AbsentId);   // as the program's: no list owns it
            shared.setRows(Rows(count));
            QComboBox list;
            list.setModel(&shared);
            if (own) {
                const TDataEnum first{3, QStringLiteral("Own")};
                const TDataEnum second{9, QStringLiteral("mirny-100001")};
                AppendOwnItem(&list, first.Name, &first);
                AppendOwnItem(&list, second.Name, &second);
            }
            QComboBox plain;
            ShowPlainCopy(list, plain);
            for (const Lookup& l : lookups) {
                SCOPED_TRACE(l.what);
                const QString text = QString::fromUtf8(l.text);
                const quint64 before = PackedTexts::textsRead();
                const int byId = IndexOfId(&list, l.id);
                const int first = IndexOfText(&list, text);
                const int last = LastIndexOfText(&list, text);
                const quint64 read = PackedTexts::textsRead() - before;
                EXPECT_EQ(byId, IndexOfId(&plain, l.id));
                EXPECT_EQ(first, IndexOfText(&plain, text));
                EXPECT_EQ(last, LastIndexOfText(&plain, text));
                EXPECT_LE(read, 2000u) << "names read of " << count;
            }
        }
    }
}

} // namespace
} // namespace kt::test
