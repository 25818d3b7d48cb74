// SPDX-FileCopyrightText: 2026 The Lanternmoss developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// A private X server (Xvfb) and the real input tools that drive programs in
// it: xdotool for keys and windows, xclip for reading what was copied, and
// on request a window manager, openbox.

#include <QProcess>
#include <QRect>
#include <QString>
#include <QStringList>

class XSession {
public:
    XSession();
    ~XSession();
    XSession(const XSession&) = delete;
    XSession& operator=(const XSession&) = delete;

    bool isRunning() const { return !m_display.isEmpty(); }
    const QString& display() const { return m_display; }

    // Waits for a shown window whose title matches the pattern; 0 on timeout.
    qulonglong WaitForWindow(const QString& titlePattern, int timeoutMs = 15000);
    bool IsWindowShown(const QString& titlePattern);
    // Waits until the process shows at least `count` windows, popup menus
    // included; false on timeout.
    bool WaitForWindowCount(qint64 pid, int count, int timeoutMs = 15000);
    void Focus(qulonglong window);
    // Key names as xdotool takes them: "Tab", "ctrl+a", "shift+Tab", "Return".
    void Keys(const QStringList& keys);
    void Type(const QString& text);
    // Selects the whole text of the focused field, copies it and returns it.
    QString CopyFocusedField();

    QString Run(const QString& program, const QStringList& arguments, int timeoutMs = 15000);

    // openbox, a window manager that reports its frames (_NET_FRAME_EXTENTS).
    bool StartWindowManager();
    void StopWindowManager();
    // The window's frame on the screen: the window and the frame extents
    // that the window manager put around it; the window alone without them.
    QRect FrameGeometry(qulonglong window);
    QSize ScreenSize() const { return {1280, 1024}; }

private:
    QProcess m_server;
    QProcess m_windowManager;
    QString m_display;
};
