// Native dialogs through GTK 3.
//
// The file choosers are GtkFileChooserNative: where the desktop runs a file
// chooser portal the desktop's own chooser is shown, elsewhere GTK's. GTK
// runs no main loop of its own here: each dialog is run modally and, once
// destroyed, the pending GTK events are pumped and GTK's requests seen
// through by the X server, so that the window has really gone from the
// screen. GTK is told not to touch the process locale,
// so numbers in project files and drawings keep the C locale's decimal point.
#include "platform/dialogs.hpp"

#include <gtk/gtk.h>

namespace platform {

namespace {

bool gtk_ready() {
    static const bool ready = [] {
        gtk_disable_setlocale();
        return gtk_init_check(nullptr, nullptr) != FALSE;
    }();
    return ready;
}

// Runs what GTK has pending, then waits until the X server has had every
// request GTK made, the dialog's unmapping and destruction among them. GTK
// sends its requests when it looks for events, and it does not look while
// a frame of its own is under way (GDK pauses its events from a frame's
// start to its paint): should the pending events run out with the close
// still in its buffer, nothing would send it before the next dialog, since
// no main loop of GTK's runs after one. The chooser would stay on screen
// over the main window, drawn and answering nothing.
void pump() {
    while (gtk_events_pending()) gtk_main_iteration();
    if (GdkDisplay* display = gdk_display_get_default()) gdk_display_sync(display);
    while (gtk_events_pending()) gtk_main_iteration();
}

// GTK takes UTF-8 only; anything else is shown with replacement characters.
std::string utf8(const std::string& text) {
    gchar* valid = g_utf8_make_valid(text.c_str(), static_cast<gssize>(text.size()));
    std::string out(valid);
    g_free(valid);
    return out;
}

// GTK's filters compare names case-sensitively, so an extension becomes a
// pattern that matches it in any mix of letter case: "pack" gives
// "*.[pP][aA][cC][kK]".
std::string case_blind_pattern(const std::string& extension) {
    std::string pattern = "*.";
    for (char c : extension) {
        const bool lower = c >= 'a' && c <= 'z';
        const bool upper = c >= 'A' && c <= 'Z';
        if (lower || upper) {
            const char l = lower ? c : static_cast<char>(c - 'A' + 'a');
            const char u = static_cast<char>(l - 'a' + 'A');
            pattern += '[';
            pattern += l;
            pattern += u;
            pattern += ']';
        } else if (c == '*' || c == '?' || c == '[' || c == ']' || c == '\\') {
            pattern += '\\';
            pattern += c;
        } else {
            pattern += c;
        }
    }
    return pattern;
}

void add_filter(GtkFileChooser* chooser, const engine::FileFilter& filter) {
    GtkFileFilter* f = gtk_file_filter_new();
    gtk_file_filter_set_name(f, utf8(filter.name).c_str());
    for (const auto& extension : filter.extensions) {
        gtk_file_filter_add_pattern(f, case_blind_pattern(extension).c_str());
    }
    gtk_file_chooser_add_filter(chooser, f);
}

// Runs a file chooser and returns the chosen file's name as the file system
// spells it (bytes, not necessarily UTF-8).
std::optional<std::filesystem::path> run_chooser(GtkFileChooserNative* dialog) {
    std::optional<std::filesystem::path> chosen;
    if (gtk_native_dialog_run(GTK_NATIVE_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) {
        if (gchar* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))) {
            chosen = std::filesystem::path(name);
            g_free(name);
        }
    }
    g_object_unref(dialog);
    pump();
    return chosen;
}

// A chooser asked for with no title would carry the program's name; it says
// what it is for instead.
std::string chooser_title(const std::string& title, const engine::FileFilter& filter, bool save) {
    if (!title.empty()) return utf8(title);
    const bool project = filter.extensions.size() == 1 && filter.extensions[0] == "pack";
    if (project) return save ? "Save project" : "Open project";
    return save ? "Save file" : "Open file";
}

}  // namespace

std::optional<std::filesystem::path> NativeDialogs::open_file(const std::string& title,
                                                              const engine::FileFilter& filter,
                                                              const std::optional<std::filesystem::path>& folder) {
    if (!gtk_ready()) return std::nullopt;
    GtkFileChooserNative* dialog = gtk_file_chooser_native_new(chooser_title(title, filter, false).c_str(), nullptr,
                                                               GTK_FILE_CHOOSER_ACTION_OPEN, "_Open", "_Cancel");
    add_filter(GTK_FILE_CHOOSER(dialog), filter);
    if (folder) gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(dialog), folder->c_str());
    return run_chooser(dialog);
}

std::optional<std::filesystem::path> NativeDialogs::save_file(const std::string& title,
                                                              const engine::FileFilter& filter,
                                                              const std::string& proposed_name,
                                                              const std::optional<std::filesystem::path>& folder) {
    if (!gtk_ready()) return std::nullopt;
    GtkFileChooserNative* dialog = gtk_file_chooser_native_new(chooser_title(title, filter, true).c_str(), nullptr,
                                                               GTK_FILE_CHOOSER_ACTION_SAVE, "_Save", "_Cancel");
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    add_filter(chooser, filter);
    // The dialog would ask about the name as typed, before the caller adds
    // its extension: every caller asks itself about the name it writes
    // ("Replace project?", "Replace file?"), and the drawing export never
    // writes over a file at all.
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, FALSE);
    if (folder) gtk_file_chooser_set_current_folder(chooser, folder->c_str());
    gtk_file_chooser_set_current_name(chooser, utf8(proposed_name).c_str());
    return run_chooser(dialog);
}

bool NativeDialogs::yes_no(const std::string& title, const std::string& text) {
    if (!gtk_ready()) return false;
    GtkWidget* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_INFO, GTK_BUTTONS_YES_NO, "%s",
                                               utf8(text).c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), utf8(title).c_str());
    gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);
    const bool yes = gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_YES;
    gtk_widget_destroy(dialog);
    pump();
    return yes;
}

}  // namespace platform
