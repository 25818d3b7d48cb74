// SPDX-FileCopyrightText: 2026 The Lanternmoss developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "ui/window_placement.h"

#include <QElapsedTimer>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWidget>

namespace {

// How long a window's frame is waited for after the window is shown (a busy
// machine's window manager may take a while; without one, it never comes),
// how long the window is kept centred once it is known (the window manager
// may still be placing it), and how often it is looked at meanwhile.
constexpr int kFrameWaitMs = 5000;
constexpr int kSettleMs = 1500;
constexpr int kFrameLookMs = 20;

class FrameCentring : public QObject {
public:
    explicit FrameCentring(QWidget* window) : QObject(window), m_window(window)
    {
        window->installEventFilter(this);
        m_look.setInterval(kFrameLookMs);
        connect(&m_look, &QTimer::timeout, this, &FrameCentring::Look);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Show) {
            m_shownAt.start();
            m_framedAt.invalidate();
            m_look.start();
        } else if (event->type() == QEvent::Hide) {
            m_look.stop();
        } else if (event->type() == QEvent::Move && m_look.isActive()) {
            Look();  // the window manager has framed or placed it
        }
        return false;
    }

private:
    void Look()
    {
        const QRect frame = m_window->frameGeometry();
        if (frame.size() != m_window->size()) {
            if (!m_framedAt.isValid())
                m_framedAt.start();
            QRect centred = frame;
            const QWidget* parent = m_window->parentWidget();
            centred.moveCenter((parent ? parent->window()->frameGeometry() : ScreenAreaOf(m_window)).center());
            if (centred.topLeft() != frame.topLeft())
                m_window->move(centred.topLeft());  // a window's position is its frame's
        }
        if (m_framedAt.isValid() ? m_framedAt.hasExpired(kSettleMs) : m_shownAt.hasExpired(kFrameWaitMs))
            m_look.stop();  // without a frame, Qt's centring stands
    }

    QWidget* m_window;
    QTimer m_look;
    QElapsedTimer m_shownAt;
    QElapsedTimer m_framedAt;
};

}  // namespace

void CentreWithFrame(QWidget* window)
{
    new FrameCentring(window);
}

QRect ScreenAreaOf(const QWidget* window)
{
    const QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    return screen->availableGeometry();
}
