// The preset save dialog on GTK 3: a GtkFileChooserDialog in save mode,
// modal to the host window, run in a nested main loop (the host's loop keeps
// drawing the editor meanwhile). GTK confirms overwriting the typed name;
// a name typed without the extension gets it appended here, and when that
// longer name already exists the replacement is confirmed here too, so no
// file is ever replaced unasked.

#include "host_menus.hpp"

#include <fmt/format.h>

namespace quelm_standalone {

namespace {

bool has_extension(const std::string& name, const std::string& extension) {
    const std::string suffix = "." + extension;
    if (name.size() <= suffix.size()) return false;
    return g_ascii_strcasecmp(name.c_str() + (name.size() - suffix.size()), suffix.c_str()) == 0;
}

// Asks whether `path` may be replaced; true for yes.
bool confirm_replace(GtkWindow* parent, const std::filesystem::path& path) {
    GtkWidget* ask = gtk_message_dialog_new(
        parent, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
        GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE,
        "A file named \xE2\x80\x9C%s\xE2\x80\x9D already exists. "
        "Do you want to replace it?",
        path.filename().string().c_str());
    gtk_dialog_add_buttons(GTK_DIALOG(ask), "_Cancel", GTK_RESPONSE_CANCEL, "_Replace",
                           GTK_RESPONSE_ACCEPT, nullptr);
    gtk_dialog_set_default_response(GTK_DIALOG(ask), GTK_RESPONSE_CANCEL);
    const gint answer = gtk_dialog_run(GTK_DIALOG(ask));
    gtk_widget_destroy(ask);
    return answer == GTK_RESPONSE_ACCEPT;
}

}  // namespace

SaveDialog gtk_save_dialog(GtkWindow* parent) {
    return [parent](const SaveDialogRequest& request) -> std::optional<std::filesystem::path> {
        GtkWidget* dialog = gtk_file_chooser_dialog_new(
            request.title.c_str(), parent, GTK_FILE_CHOOSER_ACTION_SAVE, "_Cancel",
            GTK_RESPONSE_CANCEL, "_Save", GTK_RESPONSE_ACCEPT, nullptr);
        GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
        gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
        gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
        gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);

        GtkFileFilter* filter = gtk_file_filter_new();
        gtk_file_filter_set_name(filter, request.filter_name.c_str());
        gtk_file_filter_add_pattern(filter, fmt::format("*.{}", request.extension).c_str());
        gtk_file_chooser_add_filter(chooser, filter);  // takes the floating reference
        gtk_file_chooser_set_filter(chooser, filter);

        if (request.folder) gtk_file_chooser_set_current_folder(chooser, request.folder->c_str());
        gtk_file_chooser_set_current_name(chooser, request.default_name.c_str());

        std::optional<std::filesystem::path> chosen;
        while (gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) {
            gchar* file = gtk_file_chooser_get_filename(chooser);
            if (file == nullptr) break;
            std::string path(file);
            g_free(file);
            if (!has_extension(path, request.extension)) {
                path += "." + request.extension;
                // GTK confirmed only the name as typed.
                if (g_file_test(path.c_str(), G_FILE_TEST_EXISTS) &&
                    !confirm_replace(GTK_WINDOW(dialog), path)) {
                    continue;
                }
            }
            chosen = std::filesystem::path(path);
            break;
        }
        gtk_widget_destroy(dialog);
        return chosen;
    };
}

}  // namespace quelm_standalone
