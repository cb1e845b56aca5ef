/*
 * Asks for a save path on the window's thread while the calling worker blocks on a future. The
 * request, which holds the promise, moves from the worker into the posted job and from there to
 * the dialog's "response" handler. That handler answers with a path, an empty optional or a
 * failure, and then lets the dialog go. Calling ask_save_path on the window's thread would block
 * the loop that has to deliver the response.
 */
#include "save_dialog.hpp"

#include "gobject_ptr.hpp"
#include "window_thread.hpp"

#include <future>

namespace elvo::host {

namespace {

constexpr const char* NOT_LOCAL_FILE = "The chosen location is not a file on this computer";

struct SaveRequest {
    GtkWindow* parent;
    std::string name;
    std::promise<SaveChoice> answer{};
};

void on_save_response(GtkNativeDialog* dialog, gint response, gpointer data) {
    auto* request = static_cast<SaveRequest*>(data);
    // An empty optional stands for a dialog closed without accepting, which is not a failure.
    SaveChoice choice = std::optional<std::string>();
    if (response == GTK_RESPONSE_ACCEPT) {
        GObjectPtr<GFile> file(gtk_file_chooser_get_file(GTK_FILE_CHOOSER(dialog)));
        // The path is null for a location without a local path, such as some network mounts; that
        // becomes a failure, so it can't be mistaken for a cancelled dialog.
        char* path = file ? g_file_get_path(file.get()) : nullptr;
        if (path) {
            choice = std::optional<std::string>(path);
            g_free(path);
        } else {
            choice = fail(NOT_LOCAL_FILE);
        }
    }
    // This has to come before the unref, which can free the request together with its promise.
    request->answer.set_value(std::move(choice));
    g_object_unref(dialog); // the request goes with the dialog's handler
}

// The documents folder of the person's XDG folders when it exists, else their home: never the
// folder the program happened to be started from.
void start_in_documents(GtkFileChooser* chooser) {
    const char* documents = g_get_user_special_dir(G_USER_DIRECTORY_DOCUMENTS);
    if (documents && g_file_test(documents, G_FILE_TEST_IS_DIR) &&
        gtk_file_chooser_set_current_folder(chooser, documents))
        return;
    gtk_file_chooser_set_current_folder(chooser, g_get_home_dir());
}

void show_save_dialog(std::unique_ptr<SaveRequest> request) {
    // A native chooser is a plain GObject, not a widget, so no container owns it: the reference
    // made here keeps it alive until on_save_response drops it.
    GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
        SAVE_DIALOG_TITLE, request->parent, GTK_FILE_CHOOSER_ACTION_SAVE, nullptr, nullptr);
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    GtkFileFilter* csv = gtk_file_filter_new();
    gtk_file_filter_set_name(csv, "CSV");
    gtk_file_filter_add_pattern(csv, "*.csv");
    gtk_file_chooser_add_filter(chooser, csv);
    GtkFileFilter* all = gtk_file_filter_new();
    gtk_file_filter_set_name(all, "All files");
    gtk_file_filter_add_pattern(all, "*");
    gtk_file_chooser_add_filter(chooser, all);
    start_in_documents(chooser);
    gtk_file_chooser_set_current_name(chooser, request->name.c_str());
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    // The handler's closure takes over the request, and its destroy notice frees it even if no
    // response ever came.
    g_signal_connect_data(
        dialog, "response", G_CALLBACK(on_save_response), request.release(),
        [](gpointer data, GClosure*) {
            const std::unique_ptr<SaveRequest> owned(static_cast<SaveRequest*>(data));
        },
        GConnectFlags(0));
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

} // namespace

SaveChoice ask_save_path(GtkWindow* parent, const std::string& suggested_name) {
    auto request = std::make_unique<SaveRequest>(parent, suggested_name);
    // The future has to be taken before the request moves into the job.
    auto answer = request->answer.get_future();
    // GTK lives on the window's thread; this worker waits without blocking it.
    on_window_thread(
        [request = std::move(request)]() mutable { show_save_dialog(std::move(request)); });
    return answer.get();
}

} // namespace elvo::host
