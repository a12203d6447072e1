// Stands between the test's bus and a real Secret Service that runs on a bus of its own (the wallet's): it takes the
// Secret Service's name on the test's bus once the real one owns it on its own bus, passes every call to it and its
// answer back, and its signals on. It spoils the encrypted sessions the file named by MIVOLK_SPOILED_SESSIONS asks for,
// as the wallet spoils some on its own: the file holds how many sessions to spoil from now on, and how:
// - "key": the client's public key reaches the service with one bit changed, so the service derives another key
//   than the client (its secrets decrypt to nothing, and it cannot decrypt the client's);
// - "short": the key reaches it one byte short, as libsecret sends a key with a leading zero, which the wallet
//   refuses.
// Each spoiled session counts one down; every session that opens adds a line to the file's name with ".opened" added.
// Ends when the real service leaves its bus.
#include <gio/gio.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

constexpr const char *kServiceName = "org.freedesktop.secrets";
constexpr const char *kDhAlgorithm = "dh-ietf1024-sha256-aes128-cbc-pkcs7";

GDBusConnection *g_outer = nullptr; // the test's bus, where the clients are
GDBusConnection *g_inner = nullptr; // the real service's own bus
std::string g_innerService;         // the real service's unique name there
GMainLoop *g_loop = nullptr;

std::string spoiledFile()
{
    const char *file = std::getenv("MIVOLK_SPOILED_SESSIONS");
    return file != nullptr ? file : "";
}

// How to spoil the session opening now ("" none), counted down in the file.
std::string takeSpoiling()
{
    const std::string file = spoiledFile();
    if (file.empty()) {
        return {};
    }
    std::ofstream(file + ".opened", std::ios::app) << "session\n";
    long count = 0;
    std::string how;
    {
        std::ifstream in(file);
        in >> count >> how;
    }
    if (count <= 0) {
        return {};
    }
    std::ofstream(file, std::ios::trunc) << (count - 1) << ' ' << how << '\n';
    return how;
}

// The OpenSession call as the real service gets it: the client's key changed where the file asks.
GVariant *spoiledOpenSession(GVariant *body)
{
    const gchar *algorithm = nullptr;
    GVariant *input = nullptr;
    g_variant_get(body, "(&sv)", &algorithm, &input);
    GVariant *result = nullptr;
    if (g_strcmp0(algorithm, kDhAlgorithm) == 0 && g_variant_is_of_type(input, G_VARIANT_TYPE_BYTESTRING)) {
        const std::string how = takeSpoiling();
        gsize size = 0;
        const auto *bytes = static_cast<const guint8 *>(g_variant_get_fixed_array(input, &size, 1));
        std::string key(reinterpret_cast<const char *>(bytes), size);
        if (how == "key" && size > 64) {
            key[64] = char(key[64] ^ 0x01);
        } else if (how == "short" && size > 0) {
            key.erase(0, 1);
        }
        if (!how.empty()) {
            std::fprintf(stderr, "spoiling_secret_service: session spoiled (%s)\n", how.c_str());
            GVariant *changed = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, key.data(), key.size(), 1);
            result = g_variant_new("(sv)", algorithm, changed);
        }
    }
    g_variant_unref(input);
    return result;
}

void onAnswered(GObject *, GAsyncResult *result, gpointer data)
{
    auto *call = static_cast<GDBusMessage *>(data);
    GError *error = nullptr;
    GDBusMessage *answer = g_dbus_connection_send_message_with_reply_finish(g_inner, result, &error);
    GDBusMessage *reply = nullptr;
    if (answer == nullptr) {
        reply = g_dbus_message_new_method_error_literal(call, "org.freedesktop.DBus.Error.NoReply", error->message);
        g_error_free(error);
    } else {
        reply = g_dbus_message_copy(answer, nullptr);
        g_object_unref(answer);
        g_dbus_message_set_sender(reply, nullptr);
        g_dbus_message_set_destination(reply, g_dbus_message_get_sender(call));
        g_dbus_message_set_reply_serial(reply, g_dbus_message_get_serial(call));
    }
    g_dbus_connection_send_message(g_outer, reply, G_DBUS_SEND_MESSAGE_FLAGS_NONE, nullptr, nullptr);
    g_object_unref(reply);
    g_object_unref(call);
}

gboolean forward(gpointer data)
{
    auto *call = static_cast<GDBusMessage *>(data);
    GDBusMessage *passed = g_dbus_message_copy(call, nullptr);
    g_dbus_message_set_sender(passed, nullptr);
    g_dbus_message_set_destination(passed, g_innerService.c_str());
    if (g_strcmp0(g_dbus_message_get_member(call), "OpenSession") == 0 &&
        g_strcmp0(g_dbus_message_get_interface(call), "org.freedesktop.Secret.Service") == 0) {
        if (GVariant *spoiled = spoiledOpenSession(g_dbus_message_get_body(call))) {
            g_dbus_message_set_body(passed, spoiled);
        }
    }
    if ((g_dbus_message_get_flags(call) & G_DBUS_MESSAGE_FLAGS_NO_REPLY_EXPECTED) != 0) {
        g_dbus_connection_send_message(g_inner, passed, G_DBUS_SEND_MESSAGE_FLAGS_NONE, nullptr, nullptr);
        g_object_unref(call);
    } else {
        // No time limit of its own: the client's is the one that counts.
        g_dbus_connection_send_message_with_reply(g_inner, passed, G_DBUS_SEND_MESSAGE_FLAGS_NONE, G_MAXINT, nullptr,
                                                  nullptr, onAnswered, call);
    }
    g_object_unref(passed);
    return G_SOURCE_REMOVE;
}

// On GDBus's own thread: calls for this name go to the main loop to be passed on.
GDBusMessage *takeCalls(GDBusConnection *, GDBusMessage *message, gboolean incoming, gpointer)
{
    if (!incoming || g_dbus_message_get_message_type(message) != G_DBUS_MESSAGE_TYPE_METHOD_CALL) {
        return message;
    }
    g_main_context_invoke(nullptr, forward, message); // takes the message
    return nullptr;
}

void passSignal(GDBusConnection *, const gchar *sender, const gchar *path, const gchar *interface, const gchar *member,
                GVariant *parameters, gpointer)
{
    if (g_innerService == sender) {
        g_dbus_connection_emit_signal(g_outer, nullptr, path, interface, member, parameters, nullptr);
    }
}

void onOwnerChanged(GDBusConnection *, const gchar *, const gchar *, const gchar *, const gchar *, GVariant *parameters,
                    gpointer)
{
    const gchar *newOwner = nullptr;
    g_variant_get(parameters, "(&s&s&s)", nullptr, nullptr, &newOwner);
    if (newOwner[0] == '\0') {
        g_main_loop_quit(g_loop);
    }
}

GDBusConnection *connectTo(const char *address)
{
    GError *error = nullptr;
    GDBusConnection *connection =
        g_dbus_connection_new_for_address_sync(address,
                                               GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                                    G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                                               nullptr, nullptr, &error);
    if (connection == nullptr) {
        std::fprintf(stderr, "spoiling_secret_service: %s\n", error->message);
        g_error_free(error);
    }
    return connection;
}

// The real service's unique name on its bus, waited for up to a minute ("" when it never came).
std::string innerOwner()
{
    for (int tries = 0; tries < 600; ++tries) {
        GVariant *reply = g_dbus_connection_call_sync(
            g_inner, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetNameOwner",
            g_variant_new("(s)", kServiceName), G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
        if (reply != nullptr) {
            const gchar *owner = nullptr;
            g_variant_get(reply, "(&s)", &owner);
            std::string value(owner);
            g_variant_unref(reply);
            return value;
        }
        g_usleep(100000);
    }
    return {};
}

} // namespace

int main()
{
    const char *outer = std::getenv("DBUS_STARTER_ADDRESS");
    const char *inner = std::getenv("MIVOLK_INNER_BUS");
    if (outer == nullptr || inner == nullptr) {
        std::fprintf(stderr, "spoiling_secret_service: DBUS_STARTER_ADDRESS and MIVOLK_INNER_BUS name the buses\n");
        return 2;
    }
    g_inner = connectTo(inner);
    if (g_inner == nullptr || (g_innerService = innerOwner()).empty()) {
        std::fprintf(stderr, "spoiling_secret_service: the real service never came\n");
        return 1;
    }
    g_outer = connectTo(outer);
    if (g_outer == nullptr) {
        return 1;
    }
    g_loop = g_main_loop_new(nullptr, FALSE);
    g_dbus_connection_signal_subscribe(g_inner, nullptr, nullptr, nullptr, nullptr, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
                                       passSignal, nullptr, nullptr);
    g_dbus_connection_signal_subscribe(g_inner, "org.freedesktop.DBus", "org.freedesktop.DBus", "NameOwnerChanged",
                                       "/org/freedesktop/DBus", kServiceName, G_DBUS_SIGNAL_FLAGS_NONE, onOwnerChanged,
                                       nullptr, nullptr);
    g_dbus_connection_add_filter(g_outer, takeCalls, nullptr, nullptr);
    GError *error = nullptr;
    GVariant *taken =
        g_dbus_connection_call_sync(g_outer, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                    "RequestName", g_variant_new("(su)", kServiceName, 4u /* DO_NOT_QUEUE */),
                                    G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
    if (taken == nullptr) {
        std::fprintf(stderr, "spoiling_secret_service: %s\n", error->message);
        return 1;
    }
    g_variant_unref(taken);
    g_main_loop_run(g_loop);
    return 0;
}
