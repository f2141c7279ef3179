#pragma once
// A form kept in a global (FrmProgramcode, frmUpdate, ...) is made by the
// start-up; a window shown before the start-up has made it (a test, a
// window made on its own) makes it on first use. Either way the global is
// cleared when the form goes.

#include <QObject>
#include <QWidget>

namespace kt {

template <typename Form>
Form& EnsureForm(Form*& global, QWidget* parent)
{
    if (!global) {
        global = new Form(parent);
        QObject::connect(global, &QObject::destroyed, [&global] { global = nullptr; });
    }
    return *global;
}

} // namespace kt
