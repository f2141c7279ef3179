#pragma once
// A choice list's drop-down list is as wide as its box by default, so that a
// long item shows cut short in a narrow box: this makes the list at least as
// wide as its longest item (with room for its scroll bar). Called after the
// items are filled, or each time before the list opens.

class QComboBox;

namespace kt {

void FitListToItems(QComboBox* combo);

} // namespace kt
