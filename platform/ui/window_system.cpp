// SPDX-License-Identifier: MIT
#include "platform/ui/window_system.h"

#include <QApplication>
#include <QByteArray>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QVariant>
#include <QWidget>
#include <QWindow>
#include <QtGlobal>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace zorven::qt {

namespace {

// Whether the compositor has the activation protocol: asked once, on a connection of our own,
// through the Wayland client library Qt's Wayland platform has loaded (no build dependency).
struct wl_display;
struct wl_proxy;
struct wl_interface;

struct RegistryListener {
    void (*global)(void* data, wl_proxy* registry, std::uint32_t name, const char* interface,
                   std::uint32_t version);
    void (*global_remove)(void* data, wl_proxy* registry, std::uint32_t name);
};

bool ask_compositor_for_activation() {
    void* lib = dlopen("libwayland-client.so.0", RTLD_NOW | RTLD_NOLOAD);
    if (lib == nullptr) lib = dlopen("libwayland-client.so.0", RTLD_NOW);
    if (lib == nullptr) return false;
    auto connect = reinterpret_cast<wl_display* (*)(const char*)>(dlsym(lib, "wl_display_connect"));
    auto disconnect = reinterpret_cast<void (*)(wl_display*)>(dlsym(lib, "wl_display_disconnect"));
    auto roundtrip = reinterpret_cast<int (*)(wl_display*)>(dlsym(lib, "wl_display_roundtrip"));
    auto marshal =
        reinterpret_cast<wl_proxy* (*)(wl_proxy*, std::uint32_t, const wl_interface*, ...)>(
            dlsym(lib, "wl_proxy_marshal_constructor"));
    auto add_listener = reinterpret_cast<int (*)(wl_proxy*, void (**)(), void*)>(
        dlsym(lib, "wl_proxy_add_listener"));
    auto destroy = reinterpret_cast<void (*)(wl_proxy*)>(dlsym(lib, "wl_proxy_destroy"));
    const auto* registry_interface =
        static_cast<const wl_interface*>(dlsym(lib, "wl_registry_interface"));
    bool found = false;
    if (connect && disconnect && roundtrip && marshal && add_listener && destroy &&
        registry_interface) {
        if (wl_display* display = connect(nullptr)) {
            constexpr std::uint32_t get_registry = 1;  // wl_display.get_registry
            wl_proxy* registry = marshal(reinterpret_cast<wl_proxy*>(display), get_registry,
                                         registry_interface, nullptr);
            static const RegistryListener listener = {
                [](void* data, wl_proxy*, std::uint32_t, const char* interface, std::uint32_t) {
                    if (std::strcmp(interface, "xdg_activation_v1") == 0) {
                        *static_cast<bool*>(data) = true;
                    }
                },
                [](void*, wl_proxy*, std::uint32_t) {}};
            if (registry != nullptr) {
                add_listener(
                    registry,
                    reinterpret_cast<void (**)()>(const_cast<RegistryListener*>(&listener)),
                    &found);
                roundtrip(display);
                destroy(registry);
            }
            disconnect(display);
        }
    }
    dlclose(lib);
    return found;
}

bool compositor_activates() {
    static const bool has = ask_compositor_for_activation();
    return has;
}

const char* const no_keyboard = "zorven_takes_no_keyboard";
QPointer<QWidget> last_keyboard_window;

// Qt 6.4's Wayland activation asks for its token through the focus window and crashes when
// that window has just lost its platform window (a message box that has closed, before the
// compositor has moved the keyboard on).
bool activation_safe() {
    const QWindow* focus = QGuiApplication::focusWindow();
    return focus == nullptr || focus->handle() != nullptr;
}

void activate(QWidget* window) {
    if (on_wayland() && !wait_until(activation_safe, activation_grace_ms())) return;
    window->activateWindow();
}

}  // namespace

void set_takes_keyboard(QWidget* window, bool takes) {
    window->setProperty(no_keyboard, !takes);
}

bool takes_keyboard(const QWidget* window) {
    return !window->property(no_keyboard).toBool();
}

void note_keyboard_window(QWidget* window) {
    last_keyboard_window = window;
}

QWidget* keyboard_owner() {
    if (QWidget* box = QApplication::activeModalWidget()) return box;
    QWidget* active = QApplication::activeWindow();
    if (active != nullptr && takes_keyboard(active)) return active;
    if (last_keyboard_window && last_keyboard_window->isVisible()) return last_keyboard_window;
    return nullptr;
}

bool on_wayland() {
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

bool offscreen() {
    return QGuiApplication::platformName() == QLatin1String("offscreen");
}

bool wait_until(const std::function<bool()>& done, int ms) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        const qint64 left = ms - clock.elapsed();
        if (left <= 0) return false;
        // Woken by the next event or after a short while, whichever comes first.
        QEventLoop loop;
        QTimer::singleShot(static_cast<int>(qMin<qint64>(left, 10)), &loop, &QEventLoop::quit);
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    return true;
}

int activation_grace_ms() {
    return 300;
}

namespace {
bool sway_focus(QWidget* window);
}  // namespace

void request_activation(QWidget* window) {
    if (!offscreen()) window->raise();
    if (sway_focus(window)) return;
    if (!on_wayland() || compositor_activates()) activate(window);
}

namespace {
void hold_fixed_until_mapped(QWidget* window);

// One request over sway's IPC socket (the i3 protocol: "i3-ipc", the payload's length and the
// message type, then the payload) and its answer; empty when there is none.
QByteArray ask_sway(std::uint32_t type, const QByteArray& payload) {
    const char* path = std::getenv("SWAYSOCK");
    if (path == nullptr || std::strlen(path) >= sizeof(sockaddr_un::sun_path)) return {};
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return {};
    // sway answers at once; the bound keeps a stuck socket from holding the game.
    timeval bound{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof bound);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &bound, sizeof bound);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, path);
    QByteArray answer;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        QByteArray message("i3-ipc");
        const auto length = static_cast<std::uint32_t>(payload.size());
        message.append(reinterpret_cast<const char*>(&length), 4);
        message.append(reinterpret_cast<const char*>(&type), 4);
        message.append(payload);
        const auto all = [fd](char* data, qsizetype size, bool out) {
            while (size > 0) {
                const ssize_t n =
                    out ? ::send(fd, data, static_cast<std::size_t>(size), MSG_NOSIGNAL)
                        : ::recv(fd, data, static_cast<std::size_t>(size), 0);
                if (n <= 0) return false;
                data += n;
                size -= n;
            }
            return true;
        };
        char header[14];
        if (all(message.data(), message.size(), true) && all(header, sizeof header, false) &&
            std::memcmp(header, "i3-ipc", 6) == 0) {
            std::uint32_t size = 0;
            std::memcpy(&size, header + 6, 4);
            if (size < (64u << 20)) {
                answer.resize(size);
                if (!all(answer.data(), answer.size(), false)) answer.clear();
            }
        }
    }
    ::close(fd);
    return answer;
}

// The id of sway's container that holds this process's window with exactly this title.
qint64 sway_container(const QJsonObject& node, const QString& title) {
    if (node.value(QLatin1String("pid")).toInteger() == ::getpid() &&
        node.value(QLatin1String("name")).toString() == title) {
        return node.value(QLatin1String("id")).toInteger();
    }
    for (const char* children : {"nodes", "floating_nodes"}) {
        for (const QJsonValue child : node.value(QLatin1String(children)).toArray()) {
            if (const qint64 id = sway_container(child.toObject(), title)) return id;
        }
    }
    return 0;
}

const char* const place_property = "zorven_place";

}  // namespace

void set_place(QWidget* window, int x, int y) {
    window->setProperty(place_property, QPoint(x, y));
}

namespace {

// sway's container of the window, 0 when sway does not show it (or this is not sway).
qint64 sway_container_of(QWidget* window) {
    if (window->windowHandle() == nullptr) return 0;
    constexpr std::uint32_t get_tree = 4;
    const QJsonDocument tree = QJsonDocument::fromJson(ask_sway(get_tree, {}));
    return sway_container(tree.object(), window->windowHandle()->title());
}

// sway takes an activation only as a mark of urgency; its own IPC focuses the window at once.
bool sway_focus(QWidget* window) {
    if (!compositor_takes_places()) return false;
    const qint64 id = sway_container_of(window);
    if (id == 0) return false;
    constexpr std::uint32_t run_command = 0;
    return ask_sway(run_command, QStringLiteral("[con_id=%1] focus").arg(id).toUtf8())
        .contains("\"success\": true");
}

}  // namespace

bool compositor_takes_places() {
    return on_wayland() && std::getenv("SWAYSOCK") != nullptr;
}

void take_place(QWidget* window) {
    if (!compositor_takes_places()) return;
    const QVariant place = window->property(place_property);
    if (!place.isValid() || window->windowHandle() == nullptr) return;
    constexpr std::uint32_t run_command = 0;
    const qint64 id = sway_container_of(window);
    if (id == 0) {
        // Exposed before sway has mapped it: asked again shortly, a few times.
        const int tries = window->property("zorven_place_tries").toInt();
        if (tries < 20) {
            window->setProperty("zorven_place_tries", tries + 1);
            QPointer<QWidget> w = window;
            QTimer::singleShot(25, window, [w] {
                if (w && w->isVisible()) take_place(w);
            });
        }
        return;
    }
    window->setProperty("zorven_place_tries", 0);
    const QPoint p = place.toPoint();
    ask_sway(run_command, QStringLiteral("[con_id=%1] move absolute position %2 %3")
                              .arg(id)
                              .arg(p.x())
                              .arg(p.y())
                              .toUtf8());
}

void map_again(QWidget* window) {
    // A window not up yet gets the keyboard as it comes up.
    if (window->windowHandle() == nullptr || !window->windowHandle()->isExposed()) return;
    window->hide();
    // Mapped again, it floats again on a tiling compositor.
    if (on_wayland()) hold_fixed_until_mapped(window);
    window->show();
    // Where sway lets the window be placed, back at its place once mapped.
    if (compositor_takes_places()) {
        QPointer<QWidget> w = window;
        wait_until([w] { return !w || (w->windowHandle() && w->windowHandle()->isExposed()); },
                   activation_grace_ms());
        if (w) take_place(w);
    }
}

void bring_to_front(QWidget* window, bool may_map_again) {
    if (window == nullptr) return;
    // The offscreen platform stacks no windows and warns at every raise.
    if (!offscreen()) window->raise();
    if (window->isActiveWindow()) return;
    if (sway_focus(window)) return;
    if (!on_wayland() || compositor_activates()) {
        activate(window);
        if (!on_wayland() || !may_map_again) return;
        // A compositor may turn the request down (mutter takes it for the latest key, not for
        // a released button; sway only marks the window urgent): then mapped again, unless the
        // keyboard went to another window of the program meanwhile.
        QPointer<QWidget> w = window;
        QPointer<QWidget> asking = QApplication::activeWindow();
        QTimer::singleShot(activation_grace_ms(), window, [w, asking] {
            QWidget* active = QApplication::activeWindow();
            if (w && w->isVisible() && !w->isActiveWindow() &&
                (active == nullptr || !takes_keyboard(active) || active == asking)) {
                map_again(w);
            }
        });
        return;
    }
    if (may_map_again) map_again(window);
}

namespace {

const char* const lifting = "zorven_lifts_maximum";

// Lifts the maximum size of a window once it has painted its first picture (and so is mapped).
class LiftMaximumAfterMap final : public QObject {
public:
    explicit LiftMaximumAfterMap(QWidget* window) : QObject(window) {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() == QEvent::Paint) {
            auto* window = static_cast<QWidget*>(watched);
            window->removeEventFilter(this);
            window->setProperty(lifting, false);
            // After the picture has gone out with the fixed size.
            QTimer::singleShot(
                0, window, [window] { window->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX); });
            deleteLater();
        }
        return false;
    }
};

// Fixes the window's maximum size at its minimum until it is mapped.
void hold_fixed_until_mapped(QWidget* window) {
    window->setMaximumSize(window->minimumSize());
    if (window->property(lifting).toBool()) return;
    window->setProperty(lifting, true);
    new LiftMaximumAfterMap(window);
}

}  // namespace

void fix_size(QWidget* window, int width, int height) {
    if (!on_wayland()) {
        window->setFixedSize(width, height);
        return;
    }
    window->setMinimumSize(width, height);
    // A tiling compositor (sway) floats a window whose size is fixed as it is mapped, at that
    // size; tiled, the window would be cut or stretched. So the size is fixed until the window
    // is mapped.
    if (window->windowHandle() == nullptr || !window->windowHandle()->isExposed()) {
        hold_fixed_until_mapped(window);
        return;
    }
    // Then Qt would bound the size a compositor configures by the maximum size, and a maximised
    // window that keeps a smaller size is a protocol error that ends the connection.
    window->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    if ((window->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)) == 0) {
        window->resize(width, height);
    }
}

void hold_size(QWidget* window) {
    const Qt::WindowStates big = Qt::WindowMaximized | Qt::WindowFullScreen;
    if ((window->windowState() & big) == 0) return;
    // After the compositor's size has been taken: asked at once, the request would cross it.
    QTimer::singleShot(0, window, [window, big] {
        if ((window->windowState() & big) != 0) {
            window->setWindowState(window->windowState() & ~big);
        }
    });
}

}  // namespace zorven::qt
