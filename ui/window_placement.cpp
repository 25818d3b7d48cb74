// SPDX-FileCopyrightText: 2026 The Lanternmoss developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "ui/window_placement.h"

#include <QAbstractNativeEventFilter>
#include <QEvent>
#include <QGuiApplication>
#include <QList>
#include <QMargins>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cstdlib>
#include <optional>

#include <xcb/xcb.h>

namespace {

// The X server's connection and the atoms the frame is asked and told by;
// nothing where the windows are not X11's.
struct X11 {
    xcb_connection_t* connection = nullptr;
    xcb_window_t root = XCB_NONE;
    xcb_atom_t requestFrameExtents = XCB_NONE;
    xcb_atom_t frameExtents = XCB_NONE;
    xcb_atom_t moveResize = XCB_NONE;
    xcb_atom_t supported = XCB_NONE;
};

xcb_atom_t Atom(xcb_connection_t* connection, const char* name)
{
    const xcb_intern_atom_cookie_t cookie = xcb_intern_atom(connection, 0, static_cast<uint16_t>(strlen(name)), name);
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    const xcb_atom_t atom = reply ? reply->atom : XCB_NONE;
    std::free(reply);
    return atom;
}

const X11* Connection()
{
    static const std::optional<X11> x11 = []() -> std::optional<X11> {
        const auto* native = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
        if (!native || !native->connection())
            return std::nullopt;
        X11 x;
        x.connection = native->connection();
        x.root = xcb_setup_roots_iterator(xcb_get_setup(x.connection)).data->root;
        x.requestFrameExtents = Atom(x.connection, "_NET_REQUEST_FRAME_EXTENTS");
        x.frameExtents = Atom(x.connection, "_NET_FRAME_EXTENTS");
        x.moveResize = Atom(x.connection, "_NET_WM_MOVERESIZE");
        x.supported = Atom(x.connection, "_NET_SUPPORTED");
        return x;
    }();
    return x11 ? &*x11 : nullptr;
}

// The frame the window manager put, or will put, around the window, in the
// X server's pixels.
std::optional<QMargins> FrameExtents(const X11& x, xcb_window_t window)
{
    const xcb_get_property_cookie_t cookie
        = xcb_get_property(x.connection, 0, window, x.frameExtents, XCB_ATOM_CARDINAL, 0, 4);
    xcb_get_property_reply_t* reply = xcb_get_property_reply(x.connection, cookie, nullptr);
    std::optional<QMargins> margins;
    if (reply && reply->format == 32 && xcb_get_property_value_length(reply) == 16) {
        const auto* value = static_cast<const uint32_t*>(xcb_get_property_value(reply));
        // left, right, top, bottom
        margins = QMargins(int(value[0]), int(value[2]), int(value[1]), int(value[3]));
    }
    std::free(reply);
    return margins;
}

// The rectangle moved, as little as it can be, to lie inside the area; its
// top left corner stays inside when it is the larger.
QRect InsideArea(QRect rect, const QRect& area)
{
    if (rect.right() > area.right())
        rect.moveRight(area.right());
    if (rect.bottom() > area.bottom())
        rect.moveBottom(area.bottom());
    if (rect.left() < area.left())
        rect.moveLeft(area.left());
    if (rect.top() < area.top())
        rect.moveTop(area.top());
    return rect;
}

// Places the window each time it is shown: centred with the frame the
// window manager reports, as soon as it reports it. Asked for before the
// window is mapped, the frame is often known by then; otherwise the window
// is moved when it comes, and kept centred while it sizes itself. Nothing
// polls, and a window the user moved is never moved again.
class FramePlacement : public QObject, public QAbstractNativeEventFilter {
public:
    FramePlacement(QWidget* window, std::function<void(const QMargins&)> onFrame)
        : QObject(window), m_window(window), m_onFrame(std::move(onFrame))
    {
        window->installEventFilter(this);
    }
    ~FramePlacement() override
    {
        if (m_listening)
            qGuiApp->removeNativeEventFilter(this);
    }
    FramePlacement(const FramePlacement&) = delete;
    FramePlacement& operator=(const FramePlacement&) = delete;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::Show:  // sent before the window is mapped
            m_frame.reset();
            m_reported.reset();
            m_placedAt.reset();
            m_seen = {m_window->geometry().topLeft()};
            m_settled = false;
            m_movedByOthers = false;
            AskForFrame();
            break;
        case QEvent::Hide:
            StopListening();
            break;
        case QEvent::Move: {
            // Once it has arrived where it was placed, a move to anywhere
            // it has not been (late news of earlier moves come too) is the
            // user's, or the window manager's.
            const QPoint at = m_window->geometry().topLeft();
            if (m_placedAt && at == *m_placedAt)
                m_settled = true;
            else if (m_settled && !m_seen.contains(at))
                m_movedByOthers = true;
            else if (!m_settled)
                m_seen.append(at);
            break;
        }
        case QEvent::Resize:
            // A box that sizes itself to its text once shown: kept centred,
            // unless it was moved.
            if (m_frame)
                PlaceSoon();
            break;
        default:
            break;
        }
        return false;
    }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override
    {
        if (eventType != "xcb_generic_event_t")
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7F) != XCB_PROPERTY_NOTIFY)
            return false;
        const auto* property = reinterpret_cast<const xcb_property_notify_event_t*>(event);
        const X11* x = Connection();
        if (x && property->window == m_id && property->atom == x->frameExtents
            && property->state == XCB_PROPERTY_NEW_VALUE) {
            m_reported = Logical(FrameExtents(*x, m_id));
            PlaceSoon();
        }
        return false;
    }

private:
    void AskForFrame()
    {
        const X11* x = Connection();
        if (!x || x->requestFrameExtents == XCB_NONE)
            return;
        m_id = static_cast<xcb_window_t>(m_window->winId());
        if (!m_listening) {
            qGuiApp->installNativeEventFilter(this);
            m_listening = true;
        }
        xcb_client_message_event_t request{};
        request.response_type = XCB_CLIENT_MESSAGE;
        request.format = 32;
        request.window = m_id;
        request.type = x->requestFrameExtents;
        xcb_send_event(x->connection, 0, x->root,
                       XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                       reinterpret_cast<const char*>(&request));
        xcb_flush(x->connection);
        // Known already (the window was framed before, or the window
        // manager was quick): placed before it is mapped.
        m_reported = Logical(FrameExtents(*x, m_id));
        PlaceWith(m_reported);
    }

    // Once the events at hand are handled: Qt has taken in the frame, and
    // a window that sizes itself in steps has its last size.
    void PlaceSoon()
    {
        if (m_placeSoon)
            return;
        m_placeSoon = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_placeSoon = false;
                PlaceWith(m_reported);
            },
            Qt::QueuedConnection);
    }

    void PlaceWith(const std::optional<QMargins>& frame)
    {
        if (!frame || m_movedByOthers || !m_window->isVisible())
            return;
        // Heard on while shown: a window manager may first report an
        // estimate, then the frame it drew.
        const bool news = m_frame != frame;
        m_frame = frame;
        if (news && m_onFrame)
            m_onFrame(*frame);  // may resize the window, which places it again
        const QWidget* parent = m_window->parentWidget();
        const QWidget* over = parent ? parent->window() : nullptr;
        const QRect area = ScreenAreaOf(over ? over : m_window);
        // A window that can be sized and is larger, frame and all, than the
        // work area is made to fit it first.
        const QSize fits = m_window->size().boundedTo(area.size().shrunkBy(*frame)).expandedTo(m_window->minimumSize());
        if (fits != m_window->size())
            m_window->resize(fits);
        QRect outer(QPoint(), m_window->size().grownBy(*frame));
        outer.moveCenter((over ? over->frameGeometry() : ScreenAreaOf(m_window)).center());
        // Then inside the work area, frame and all: an owner near a
        // screen's edge must not push its box's buttons off it.
        outer = InsideArea(outer, area);
        // The window inside the frame, placed by its own position: Qt may
        // not know the frame yet, and its frame position is a guess till then.
        const QPoint inside = outer.topLeft() + QPoint(frame->left(), frame->top());
        m_placedAt = inside;
        m_seen.append(inside);
        m_settled = inside == m_window->geometry().topLeft();
        if (!m_settled && m_window->windowHandle())
            m_window->windowHandle()->setPosition(inside);
    }

    // In the window's own pixels, which Qt scales (QT_SCALE_FACTOR=2).
    std::optional<QMargins> Logical(const std::optional<QMargins>& frame) const
    {
        const qreal ratio = m_window->devicePixelRatioF();
        if (!frame || ratio == 1.0)
            return frame;
        const auto scaled = [ratio](int side) { return qRound(side / ratio); };
        return QMargins(scaled(frame->left()), scaled(frame->top()), scaled(frame->right()), scaled(frame->bottom()));
    }

    void StopListening()
    {
        if (m_listening)
            qGuiApp->removeNativeEventFilter(this);
        m_listening = false;
    }

    QWidget* m_window;
    std::function<void(const QMargins&)> m_onFrame;
    xcb_window_t m_id = XCB_NONE;
    bool m_listening = false;
    std::optional<QMargins> m_frame;    // placed with
    std::optional<QMargins> m_reported; // last reported
    std::optional<QPoint> m_placedAt;   // the window inside its frame, where it was last put
    QList<QPoint> m_seen;               // where it was before, by Qt, the window manager or us
    bool m_settled = false;             // it has been there since
    bool m_movedByOthers = false;
    bool m_placeSoon = false;
};

}  // namespace

void CentreWithFrame(QWidget* window, std::function<void(const QMargins& frame)> onFrame)
{
    new FramePlacement(window, std::move(onFrame));
}

int WidestOpening(const QWidget* window)
{
    return ScreenAreaOf(window).width() * 9 / 10;
}

bool StartKeyboardMove(QWidget* window)
{
    const X11* x = Connection();
    if (!x || x->moveResize == XCB_NONE || !window->isVisible())
        return false;
    // Offered only where the window manager lists it as supported.
    const xcb_get_property_cookie_t cookie
        = xcb_get_property(x->connection, 0, x->root, x->supported, XCB_ATOM_ATOM, 0, 1024);
    xcb_get_property_reply_t* reply = xcb_get_property_reply(x->connection, cookie, nullptr);
    bool offered = false;
    if (reply && reply->format == 32) {
        const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply));
        offered = std::find(atoms, atoms + xcb_get_property_value_length(reply) / 4, x->moveResize)
            != atoms + xcb_get_property_value_length(reply) / 4;
    }
    std::free(reply);
    if (!offered)
        return false;

    constexpr uint32_t kMoveKeyboard = 10;  // _NET_WM_MOVERESIZE_MOVE_KEYBOARD
    constexpr uint32_t kNormalApplication = 1;
    const QPoint at = window->mapToGlobal(window->rect().center()) * window->devicePixelRatioF();
    xcb_client_message_event_t request{};
    request.response_type = XCB_CLIENT_MESSAGE;
    request.format = 32;
    request.window = static_cast<xcb_window_t>(window->winId());
    request.type = x->moveResize;
    request.data.data32[0] = static_cast<uint32_t>(at.x());
    request.data.data32[1] = static_cast<uint32_t>(at.y());
    request.data.data32[2] = kMoveKeyboard;
    request.data.data32[3] = 0;  // no button
    request.data.data32[4] = kNormalApplication;
    xcb_send_event(x->connection, 0, x->root, XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char*>(&request));
    xcb_flush(x->connection);
    return true;
}

QRect ScreenAreaOf(const QWidget* window)
{
    // The screen under the window's middle: Qt's screen of a window that is
    // not shown yet is the primary one.
    const QRect frame = window->isVisible() ? window->frameGeometry() : window->geometry();
    const QScreen* screen = QGuiApplication::screenAt(frame.center());
    if (!screen)
        screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    return screen->availableGeometry();
}
