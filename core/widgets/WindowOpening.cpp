#include "core/widgets/WindowOpening.h"

#include <QHideEvent>
#include <QShowEvent>

namespace kt {

bool WindowOpening::opens(const QShowEvent* e)
{
    if (m_open || e->spontaneous())
        return false;
    m_open = true;
    return true;
}

void WindowOpening::hidden(const QHideEvent* e)
{
    if (!e->spontaneous())
        m_open = false;
}

} // namespace kt
