// SPDX-FileCopyrightText: 2026 The Lanternmoss developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "x_session.h"

#include <QElapsedTimer>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QThread>

// Starts an X server on a free display and drives it by running command-line tools against it. The
// constructor stores the display name in m_display, and Run passes it to each tool as DISPLAY and
// hands back the tool's output, which the other methods parse. Callers need to check isRunning()
// first, since a failed start leaves m_display empty. Keystrokes go to whatever has the focus, so
// a test waits for a window, focuses it and then sends keys or text.
XSession::XSession()
{
    // -displayfd picks a free display and tells its number once it is ready.
    // -noreset keeps the server up between clients: by default it resets
    // when the last one leaves, and refuses whoever connects meanwhile.
    m_server.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"),
                                            QStringLiteral("-screen"), QStringLiteral("0"),
                                            QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"),
                                            QStringLiteral("tcp"), QStringLiteral("-noreset")});
    if (!m_server.waitForStarted(10000))
        return;
    // Output can arrive in pieces, so wait for a whole line; half a number would name the wrong
    // display. The loop also ends when nothing comes for 10 seconds or the server exits.
    while (!m_server.canReadLine() && m_server.waitForReadyRead(10000)) {
    }
    const QString number = QString::fromLatin1(m_server.readLine()).trimmed();
    // A server that reports "99" gives ":99". No number leaves the name empty, which isRunning()
    // reports as false.
    if (!number.isEmpty())
        m_display = QLatin1Char(':') + number;
}

XSession::~XSession()
{
    // The window manager is a client of the server, so it has to go while the server is still up.
    StopWindowManager();
    m_server.terminate();
    m_server.waitForFinished(5000);
}

// A program that fails to start, one that times out and one that prints nothing all give an empty
// string, and the exit code is not looked at. Output loses its leading and trailing whitespace.
QString XSession::Run(const QString& program, const QStringList& arguments, int timeoutMs)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), m_display);
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        // Reap the killed process before its QProcess is destroyed.
        process.waitForFinished();
        return {};
    }
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// With --sync xdotool itself blocks until a match appears, so the timeout is that of Run. Empty
// output splits into one empty string, which converts to 0. Of several matches the first is taken.
qulonglong XSession::WaitForWindow(const QString& titlePattern, int timeoutMs)
{
    const QString found = Run(QStringLiteral("xdotool"),
                              {QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--onlyvisible"),
                               QStringLiteral("--name"), titlePattern},
                              timeoutMs);
    return found.split(QLatin1Char('\n')).constFirst().toULongLong();
}

// Without --sync the search answers for this moment only.
bool XSession::IsWindowShown(const QString& titlePattern)
{
    return !Run(QStringLiteral("xdotool"),
                {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"), titlePattern})
                .isEmpty();
}

bool XSession::WaitForWindowCount(qint64 pid, int count, int timeoutMs)
{
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        const QString found = Run(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                              QStringLiteral("--pid"), QString::number(pid)});
        // Skipping empty parts makes empty output count as 0 windows, not 1.
        if (found.split(QLatin1Char('\n'), Qt::SkipEmptyParts).size() >= count)
            return true;
        if (waited.elapsed() > timeoutMs)
            return false;
        QThread::msleep(50);
    }
}

// --sync holds the call until the focus has moved, so that keys sent next reach this window.
void XSession::Focus(qulonglong window)
{
    Run(QStringLiteral("xdotool"), {QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::number(window)});
}

void XSession::Keys(const QStringList& keys)
{
    Run(QStringLiteral("xdotool"), QStringList{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("40")} + keys);
}

// At 30 ms a character, about 500 characters use up Run's default 15 seconds, after which xdotool
// is killed partway through the text.
void XSession::Type(const QString& text)
{
    Run(QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"), text});
}

QString XSession::CopyFocusedField()
{
    // Put a marker on the clipboard first, so that a copy still under way is
    // never mistaken for an earlier one.
    static const QString kMarker = QStringLiteral("(nothing copied yet)");
    QProcess marker;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), m_display);
    marker.setProcessEnvironment(environment);
    marker.start(QStringLiteral("xclip"), {QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-i")});
    marker.write(kMarker.toUtf8());
    // xclip reads its input to the end, so it takes over the clipboard only once this channel is
    // closed.
    marker.closeWriteChannel();
    marker.waitForFinished(5000);

    Keys({QStringLiteral("ctrl+a"), QStringLiteral("ctrl+c")});
    QString copied;
    for (int attempt = 0; attempt < 50; ++attempt) {
        copied = Run(QStringLiteral("xclip"), {QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-o")});
        if (copied != kMarker)
            return copied;
        QThread::msleep(50);
    }
    // After 50 tries, at least 2.5 seconds, the marker itself is returned, as when nothing was
    // selected to copy.
    return copied;
}

// Returning false after the wait leaves the process running; StopWindowManager or the destructor
// ends it.
bool XSession::StartWindowManager()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), m_display);
    m_windowManager.setProcessEnvironment(environment);
    m_windowManager.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The server outlives its clients (-noreset): a window manager that ran
    // before left its mark on the root window, which must not pass for the
    // new one's.
    Run(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("-remove"),
                                  QStringLiteral("_NET_SUPPORTING_WM_CHECK")});
    m_windowManager.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
    if (!m_windowManager.waitForStarted(10000))
        return false;
    // Ready once it has named itself on the root window.
    for (int attempt = 0; attempt < 200; ++attempt) {
        if (Run(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")})
                .contains(QStringLiteral("window id")))
            return true;
        QThread::msleep(50);
    }
    return false;
}

void XSession::StopWindowManager()
{
    if (m_windowManager.state() == QProcess::NotRunning)
        return;
    m_windowManager.terminate();
    m_windowManager.waitForFinished(5000);
}

QRect XSession::FrameGeometry(qulonglong window)
{
    const QString id = QString::number(window);
    const QString info = Run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), id});
    // A label that is not found captures nothing and gives 0. The minus sign is allowed because a
    // window can lie partly off the screen.
    const auto number = [&info](const QString& label) {
        return QRegularExpression(label + QStringLiteral(":\\s+(-?\\d+)")).match(info).captured(1).toInt();
    };
    QRect frame(number(QStringLiteral("Absolute upper-left X")), number(QStringLiteral("Absolute upper-left Y")),
                number(QStringLiteral("Width")), number(QStringLiteral("Height")));
    const QString extents = Run(QStringLiteral("xprop"), {QStringLiteral("-id"), id, QStringLiteral("_NET_FRAME_EXTENTS")});
    const auto match = QRegularExpression(QStringLiteral("= (\\d+), (\\d+), (\\d+), (\\d+)")).match(extents);
    // The extents come as left, right, top, bottom, while adjust takes left, top, right, bottom. A
    // 300x200 window at (100, 100) with extents 1, 1, 20, 5 gives a 302x225 frame at (99, 80).
    if (match.hasMatch())
        frame.adjust(-match.captured(1).toInt(), -match.captured(3).toInt(), match.captured(2).toInt(),
                     match.captured(4).toInt());
    return frame;
}
