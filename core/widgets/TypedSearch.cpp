#include "core/widgets/TypedSearch.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>

#include <algorithm>

namespace kt {

namespace {

const char* const kSearchName = "kt_typed_search";

class TypedSearch : public QObject {
public:
    explicit TypedSearch(QAbstractItemView* view)
        : QObject(view), m_view(view)
    {
        setObjectName(QString::fromLatin1(kSearchName));
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != m_view || event->type() != QEvent::KeyPress)
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        const QString text = key->text();
        // The keys the list's own type-ahead takes: a character, no command.
        if (text.isEmpty() || (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
            || std::any_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7F; }))
            return false;
        const quint64 typedAt = key->timestamp();
        const qint64 interval = QApplication::keyboardInputInterval();
        const bool inRow = typedAt != 0 && m_typedAt != 0
                               ? typedAt >= m_typedAt && typedAt - m_typedAt <= static_cast<quint64>(interval)
                               : m_searched.isValid() && m_searched.elapsed() <= interval;
        search(inRow ? m_text + text : text, !inRow);
        m_typedAt = typedAt;
        m_searched.start();
        key->accept();
        return true;
    }

private:
    // As the list's own type-ahead: a new text is searched from the item
    // after the chosen one, a text of one letter repeated too (the next item
    // of that letter), a text typed on from the chosen one; round the list,
    // the first enabled item found.
    void search(const QString& text, bool fresh)
    {
        m_text = text;
        QAbstractItemModel* model = m_view->model();
        const QModelIndex root = m_view->rootIndex();
        if (!model || model->rowCount(root) == 0 || model->columnCount(root) == 0)
            return;
        const QModelIndex chosen = m_view->currentIndex();
        QModelIndex start = chosen.isValid() ? chosen : model->index(0, 0, root);
        const bool sameKey = text.size() > 1 && text.count(text.back()) == text.size();
        if ((fresh && chosen.isValid()) || sameKey)
            start = model->index(start.row() + 1 < model->rowCount(root) ? start.row() + 1 : 0, start.column(), root);
        QModelIndex from = start;
        QModelIndex firstFound;
        QModelIndexList previous;
        do {
            const QModelIndexList found = model->match(from, Qt::DisplayRole, text);
            if (found.isEmpty() || found == previous)
                return;
            previous = found;
            const QModelIndex item = found.first();
            if (item.flags() & Qt::ItemIsEnabled) {
                m_view->setCurrentIndex(item);
                return;
            }
            if (!firstFound.isValid())
                firstFound = item;
            else if (item == firstFound)
                return;   // every item found is disabled
            from = model->index(item.row() + 1 < model->rowCount(root) ? item.row() + 1 : 0, item.column(), root);
        } while (from != start);
    }

    QAbstractItemView* m_view;
    QString m_text;            // the text typed in a row so far
    quint64 m_typedAt = 0;     // the window system's time of the last key (0: none)
    QElapsedTimer m_searched;  // since the last key's search ended
};

} // namespace

void SearchTypedText(QAbstractItemView* view)
{
    if (!view || view->findChild<QObject*>(QString::fromLatin1(kSearchName), Qt::FindDirectChildrenOnly))
        return;
    view->installEventFilter(new TypedSearch(view));
}

} // namespace kt
