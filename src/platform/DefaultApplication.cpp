// SPDX-License-Identifier: GPL-3.0-or-later
// The desktop's default program for a type of document, through GIO: the
// menu entries of the data folders and the choices of mimeapps.list, read as
// GNOME, Xfce and the other GIO-based desktops read them.
#include "platform/Process.h"

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

#include <memory>
#include <string>
#include <unistd.h>

namespace kelvanor::platform {

namespace {

struct ObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
struct Free {
    void operator()(gpointer memory) const { g_free(memory); }
};
template <typename T> using GObjectPtr = std::unique_ptr<T, ObjectUnref>;
using GText = std::unique_ptr<gchar, Free>;

// What the started program's process does before it runs (after GLib's own
// set-up, in the new process): a session of its own, as every program the
// program starts, and the working directory asked for. Only calls that are
// safe between fork and exec.
struct ChildSetup {
    const char* directory = nullptr;
};

void SetUpChild(gpointer data) {
    const auto* setup = static_cast<const ChildSetup*>(data);
    ::setsid();
    if (setup->directory != nullptr) {
        (void)!::chdir(setup->directory);
    }
}

// The desktop's default program for `mimeType`, as its menu entry.
GObjectPtr<GDesktopAppInfo> DefaultEntryFor(const std::string& mimeType) {
    GObjectPtr<GAppInfo> application(g_app_info_get_default_for_type(mimeType.c_str(), FALSE));
    if (!application) {
        return nullptr;
    }
    const char* id = g_app_info_get_id(application.get());
    // Every default program of a Unix desktop is a menu entry; one made up
    // without an ID (none of the data folders' entries) is no answer.
    return GObjectPtr<GDesktopAppInfo>(id != nullptr ? g_desktop_app_info_new(id) : nullptr);
}

// Starts the menu entry's program for the file; false when it could not be
// started.
bool LaunchEntry(GDesktopAppInfo* entry, const std::string& file, const std::string& directory) {
    // An entry that names its program's folder (Path=) keeps it.
    const GText path(g_desktop_app_info_get_string(entry, "Path"));
    ChildSetup setup;
    if (!path || *path == '\0') {
        setup.directory = directory.c_str();
    }
    GObjectPtr<GFile> document(g_file_new_for_path(file.c_str()));
    const GText uri(g_file_get_uri(document.get()));
    GList uris{};
    uris.data = uri.get();
    GError* error = nullptr;
    // Without G_SPAWN_DO_NOT_REAP_CHILD GLib starts the program through an
    // intermediate process that ends at once: nothing is left to wait for.
    const gboolean launched = g_desktop_app_info_launch_uris_as_manager(
        entry, &uris, nullptr, G_SPAWN_SEARCH_PATH, SetUpChild, &setup, nullptr, nullptr, &error);
    if (error != nullptr) {
        g_error_free(error);
    }
    return launched != FALSE;
}

} // namespace

Outcome OpenDocumentAs(const Host& host, std::string_view documentPath, std::string_view mimeType,
                       std::string_view workingDirectory, std::function<void()> failed) {
    const auto document = host.HostPath(documentPath);
    const auto directory = host.HostPath(workingDirectory);
    if (!document || !directory) {
        return Outcome::Failed(EINVAL, !document ? documentPath : workingDirectory);
    }
    if (const auto entry = DefaultEntryFor(std::string(mimeType))) {
        if (LaunchEntry(entry.get(), *document, *directory)) {
            return Outcome();
        }
    }
    return OpenDocument(host, documentPath, workingDirectory, std::move(failed));
}

} // namespace kelvanor::platform
