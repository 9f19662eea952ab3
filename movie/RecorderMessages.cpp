/*
 * Routes the recorder library's message requests to Qt message boxes. RecorderMessageProc is the
 * handler that InstallRecorderMessageHandler registers. On whatever thread it is called, it ends
 * in ShowRecorderMessage on the application's thread, which turns the flags into an icon and
 * buttons and turns the clicked button back into a ZAV answer.
 */
#include "movie/RecorderMessages.h"

#include "recorder/ZavSv.h"

#include <QApplication>
#include <QMessageBox>
#include <QMetaObject>
#include <QThread>

int32_t RecorderMessageProc(const char* Text, const char* Caption, int32_t Flags) {
    QCoreApplication* app = QCoreApplication::instance();
    // With no application object no box can be shown, so a question is answered No and anything
    // else OK.
    if (!app)
        return (Flags & ZAV_MB_YESNO) ? ZAV_IDNO : ZAV_IDOK;
    if (QThread::currentThread() == app->thread())
        return ShowRecorderMessage(Text, Caption, Flags);
    // Copies: the library's strings live only for this call, and this call waits.
    const QString text = QString::fromLocal8Bit(Text ? Text : "");
    const QString caption = QString::fromLocal8Bit(Caption ? Caption : "");
    int answer = ZAV_IDOK;
    // BlockingQueuedConnection runs the lambda on the application's thread and returns only after
    // it has finished, so answer and the captured copies are still alive when the lambda writes.
    QMetaObject::invokeMethod(
        app,
        [&] {
            answer = ShowRecorderMessage(text.toLocal8Bit().constData(),
                                         caption.toLocal8Bit().constData(), Flags);
        },
        Qt::BlockingQueuedConnection);
    return answer;
}

int ShowRecorderMessage(const char* Text, const char* Caption, int Flags) {
    QMessageBox::Icon icon = QMessageBox::Information;
    if ((Flags & 0xF0) == ZAV_MB_ICONERROR)
        icon = QMessageBox::Critical;
    else if ((Flags & 0xF0) == ZAV_MB_ICONWARNING)
        icon = QMessageBox::Warning;
    const bool question = (Flags & 0x0F) == ZAV_MB_YESNO;
    QString caption = QString::fromLocal8Bit(Caption ? Caption : "");
    if (caption.isEmpty())
        caption = QApplication::applicationDisplayName();
    QMessageBox box(icon, caption, QString::fromLocal8Bit(Text ? Text : ""),
                    question ? QMessageBox::Yes | QMessageBox::No : QMessageBox::Ok);
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
    const int result = box.exec();
    if (question)
        return result == QMessageBox::Yes ? ZAV_IDYES : ZAV_IDNO;
    return ZAV_IDOK;
}

void InstallRecorderMessageHandler() {
    ZAVMessageHandler(&RecorderMessageProc);
}
