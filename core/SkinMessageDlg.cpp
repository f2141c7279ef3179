/*
 * Routes every message dialog through one place. SkinMessageDlg copies the shared handler and
 * dialog implementation under a lock, then answers through the handler if one is set, else through
 * the implementation, else through a built-in fallback. The fallback prints to stderr when no
 * widget application exists, otherwise it shows a QMessageBox, turning button bits into standard
 * buttons and the pressed button back into a result code.
 */
#include "core/SkinMessageDlg.h"

#include <QApplication>
#include <QMessageBox>
#include <QMutex>

#include <cstdio>

namespace kt {
namespace {

// Guards g_handler and g_impl; readers copy them under it and call them after releasing it.
QMutex g_lock;
MessageHandler g_handler;
MessageDialogImpl g_impl;

int FallbackDialog(const MessageRecord& m, const SkinData*)
{
    // Without a QApplication the answer is OK if offered, else Yes, else Cancel; for example
    // mbYes|mbNo gives mrYes.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
        std::fprintf(stderr, "%s\n", m.text.toUtf8().constData());
        if (m.buttons & mbOK) return mrOk;
        if (m.buttons & mbYes) return mrYes;
        return mrCancel;
    }
    QMessageBox box;
    box.setText(m.text);
    switch (m.type) {
    case MsgDlgType::Warning: box.setIcon(QMessageBox::Warning); break;
    case MsgDlgType::Error: box.setIcon(QMessageBox::Critical); break;
    case MsgDlgType::Information: box.setIcon(QMessageBox::Information); break;
    case MsgDlgType::Confirmation: box.setIcon(QMessageBox::Question); break;
    case MsgDlgType::Custom: break;
    }
    struct Map { unsigned bit; QMessageBox::StandardButton sb; int mr; };
    const Map maps[] = {{mbYes, QMessageBox::Yes, mrYes},       {mbNo, QMessageBox::No, mrNo},
                        {mbOK, QMessageBox::Ok, mrOk},          {mbCancel, QMessageBox::Cancel, mrCancel},
                        {mbAbort, QMessageBox::Abort, mrAbort}, {mbRetry, QMessageBox::Retry, mrRetry},
                        {mbIgnore, QMessageBox::Ignore, mrIgnore}, {mbAll, QMessageBox::YesToAll, mrAll},
                        {mbNoToAll, QMessageBox::NoToAll, mrNoToAll}, {mbYesToAll, QMessageBox::YesToAll, mrYesToAll}};
    QMessageBox::StandardButtons sbs;
    for (const Map& mp : maps)
        if (m.buttons & mp.bit)
            sbs |= mp.sb;
    // With no mapped bit set, the box still gets a single Ok button.
    box.setStandardButtons(sbs ? sbs : QMessageBox::Ok);
    const int pressed = box.exec();
    for (const Map& mp : maps)
        if (pressed == mp.sb)
            return mp.mr;
    // A pressed button that no entry maps ends as mrCancel.
    return mrCancel;
}

} // namespace

int SkinMessageDlg(const QString& text, MsgDlgType type, MsgDlgButtons buttons, int, const SkinData* skin)
{
    // The copies let a handler call SetMessageHandler without waiting on the non-recursive lock.
    MessageHandler handler;
    MessageDialogImpl impl;
    {
        QMutexLocker guard(&g_lock);
        handler = g_handler;
        impl = g_impl;
    }
    const MessageRecord record{text, type, buttons};
    // A set handler wins over the implementation and never sees the skin.
    if (handler)
        return handler(record);
    return impl ? impl(record, skin) : FallbackDialog(record, skin);
}

void PlainMessage(const QString& text)
{
    SkinMessageDlg(text, MsgDlgType::Information, mbOK);
}

MessageHandler SetMessageHandler(MessageHandler handler)
{
    QMutexLocker guard(&g_lock);
    std::swap(g_handler, handler);
    // Returns the previous handler so the caller can put it back.
    return handler;
}

void SetMessageDialogImpl(MessageDialogImpl impl)
{
    QMutexLocker guard(&g_lock);
    g_impl = std::move(impl);
}

} // namespace kt
