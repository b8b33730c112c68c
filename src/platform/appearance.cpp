// The desktop portal's appearance setting over D-Bus.
#include "platform/appearance.hpp"

#include <gio/gio.h>

namespace platform {
namespace {

constexpr const char* kPortal = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kSettings = "org.freedesktop.portal.Settings";
constexpr const char* kNamespace = "org.freedesktop.appearance";
constexpr const char* kKey = "color-scheme";
// A portal that is not running yet is started by the bus on the first call;
// give it a moment, but never hold up start-up for long.
constexpr int kCallTimeoutMs = 1000;

// "color-scheme": 0 no preference, 1 dark, 2 light. Older portals wrap the
// value of Read in one variant more than ReadOne does, so unwrap them all.
std::optional<bool> scheme_dark(GVariant* value) {
    GVariant* v = g_variant_ref(value);
    while (g_variant_is_of_type(v, G_VARIANT_TYPE_VARIANT)) {
        GVariant* inner = g_variant_get_variant(v);
        g_variant_unref(v);
        v = inner;
    }
    std::optional<bool> dark;
    if (g_variant_is_of_type(v, G_VARIANT_TYPE_UINT32)) {
        const guint32 scheme = g_variant_get_uint32(v);
        if (scheme == 1) dark = true;
        if (scheme == 2) dark = false;
    }
    g_variant_unref(v);
    return dark;
}

GVariant* call_read(GDBusConnection* bus, const char* method) {
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(bus, kPortal, kPortalPath, kSettings, method,
                                                  g_variant_new("(ss)", kNamespace, kKey), G_VARIANT_TYPE("(v)"),
                                                  G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, &error);
    if (error) g_error_free(error);
    return reply;
}

}  // namespace

Appearance::Appearance() {
    GError* error = nullptr;
    bus_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (error) {
        g_error_free(error);
        bus_ = nullptr;
        return;
    }
    // Subscribed before the first read so that no change falls between them.
    subscription_ =
        g_dbus_connection_signal_subscribe(bus_, kPortal, kSettings, "SettingChanged", kPortalPath, kNamespace,
                                           G_DBUS_SIGNAL_FLAGS_NONE, &Appearance::on_setting_changed, this, nullptr);
}

Appearance::~Appearance() {
    if (bus_ && subscription_) g_dbus_connection_signal_unsubscribe(bus_, subscription_);
    if (bus_) g_object_unref(bus_);
}

std::optional<bool> Appearance::initial_dark() {
    if (!bus_) return std::nullopt;
    GVariant* reply = call_read(bus_, "ReadOne");
    if (!reply) reply = call_read(bus_, "Read");
    if (!reply) return std::nullopt;
    GVariant* value = nullptr;
    g_variant_get(reply, "(v)", &value);
    const auto dark = scheme_dark(value);
    g_variant_unref(value);
    g_variant_unref(reply);
    return dark;
}

std::optional<bool> Appearance::poll_change() {
    if (bus_) {
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
    }
    if (changes_.empty()) return std::nullopt;
    const bool dark = changes_.front();
    changes_.pop_front();
    return dark;
}

void Appearance::on_setting_changed(GDBusConnection*, const char*, const char*, const char*, const char*,
                                    GVariant* parameters, void* self) {
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ssv)"))) return;
    const char* name_space = nullptr;
    const char* key = nullptr;
    GVariant* value = nullptr;
    g_variant_get(parameters, "(&s&sv)", &name_space, &key, &value);
    if (g_strcmp0(name_space, kNamespace) == 0 && g_strcmp0(key, kKey) == 0) {
        if (auto dark = scheme_dark(value)) static_cast<Appearance*>(self)->changes_.push_back(*dark);
    }
    g_variant_unref(value);
}

}  // namespace platform
