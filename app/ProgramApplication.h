#pragma once
// The program's application object: a QApplication whose event delivery
// lets no exception out. An exception thrown by any event handler, timer or
// slot of the program is shown in the program's message box ("Unexpected
// error: ...") and the program keeps running; without this, one escaping
// exception would end the program and lose whatever the user had typed.
// Every window it shows opens normal and in front (core/widgets/WindowOpening.h).
// A close that comes to a window while its own close is under way is
// refused before Qt handles it (core/widgets/CloseUnderWay.h), and a click
// or close that a modal run keeps out brings that run's window forward
// (core/widgets/ModalRunForward.h).

#include <QApplication>

namespace kt {

class ProgramApplication : public QApplication {
public:
    ProgramApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;
};

// Reports an exception that reached the application level.
void ReportUnexpectedError(const QString& what);

} // namespace kt
