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

// How long after showing a window its frame is waited for, and how often
// it is looked at meanwhile.
constexpr int kFrameWaitMs = 1000;
constexpr int kFrameLookMs = 20;

class FrameCentring : public QObject {
public:
    FrameCentring(QWidget* window, std::function<QRect()> area)
        : QObject(window), m_window(window), m_area(std::move(area))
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
            m_look.start();
        } else if (event->type() == QEvent::Hide) {
            m_look.stop();
        }
        return false;
    }

private:
    // Until a second after showing, the window manager may still be placing
    // the window: each look puts its frame back in the middle if it is not.
    void Look()
    {
        const QRect frame = m_window->frameGeometry();
        if (frame.size() != m_window->size()) {
            QRect centred = frame;
            centred.moveCenter(m_area().center());
            if (centred.topLeft() != frame.topLeft())
                m_window->move(centred.topLeft());  // a window's position is its frame's
        }
        if (m_shownAt.hasExpired(kFrameWaitMs))
            m_look.stop();  // and without a frame, Qt's centring stands
    }

    QWidget* m_window;
    std::function<QRect()> m_area;
    QTimer m_look;
    QElapsedTimer m_shownAt;
};

}  // namespace

void CentreWithFrame(QWidget* window, std::function<QRect()> area)
{
    new FrameCentring(window, std::move(area));
}

QRect ScreenAreaOf(const QWidget* window)
{
    const QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    return screen->availableGeometry();
}
