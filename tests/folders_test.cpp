// The known folders read from the environment: the documents folder from the
// desktop's user-dirs.dirs file when that folder exists, else the home folder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "platform/folders.hpp"
#include "support/harness.hpp"

namespace folders_test {

namespace fs = std::filesystem;

// Sets an environment variable for the test's lifetime.
class Env {
public:
    // Copies the old value before changing it, because setenv or unsetenv may invalidate the
    // pointer getenv returned. A value of nullopt unsets the variable, which differs from setting
    // it to an empty string.
    Env(const char* name, const std::optional<std::string>& value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value) {
            ::setenv(name, value->c_str(), 1);
        } else {
            ::unsetenv(name);
        }
    }
    ~Env() {
        if (old_) {
            ::setenv(name_, old_->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }
    // A copy would restore the variable a second time, possibly over a newer value.
    Env(const Env&) = delete;
    Env& operator=(const Env&) = delete;

private:
    // Only the pointer is kept, so the name must outlive the object; the string literals used
    // below do.
    const char* name_;
    std::optional<std::string> old_;
};

TEST(KnownFolders, DocumentsComeFromUserDirsElseHome) {
    harness::ScratchDir scratch;
    const fs::path home = scratch.path() / "home";
    const fs::path config = home / ".config";
    fs::create_directories(config);
    // Exists so that the relative case, "Dokumente", shows that such an entry is not resolved
    // against the home folder.
    fs::create_directories(home / "Dokumente");
    fs::create_directories(scratch.path() / "elsewhere");
    struct Case {
        const char* what;
        std::optional<std::string> user_dirs;  // none: no file
        fs::path want;
    };
    const Case cases[] = {
        {"no user-dirs file", std::nullopt, home},
        {"under $HOME",
         "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n",
         home / "Dokumente"},
        {"an absolute folder", "XDG_DOCUMENTS_DIR=\"" + (scratch.path() / "elsewhere").string() + "\"\n",
         scratch.path() / "elsewhere"},
        {"a folder that does not exist", "XDG_DOCUMENTS_DIR=\"$HOME/Documents\"\n", home},
        {"the home folder itself", "XDG_DOCUMENTS_DIR=\"$HOME\"\n", home},
        {"a relative folder", "XDG_DOCUMENTS_DIR=\"Dokumente\"\n", home},
    };
    Env home_env("HOME", home.string());
    Env config_env("XDG_CONFIG_HOME", std::nullopt);
    // Built once for all cases, so documents() has to pick up the rewritten file and the changed
    // HOME on later calls.
    const platform::XdgFolders folders;
    for (const Case& c : cases) {
        fs::remove(config / "user-dirs.dirs");
        // The temporary stream is closed at the end of the statement, so the text is on file
        // before documents() reads it.
        if (c.user_dirs) std::ofstream(config / "user-dirs.dirs") << *c.user_dirs;
        EXPECT_EQ(folders.documents(), c.want) << c.what;
    }
    // Destroyed before home_env, so HOME returns first to the scratch folder and then to its value
    // before the test.
    Env no_home("HOME", std::nullopt);
    EXPECT_EQ(folders.documents(), std::nullopt) << "neither a home nor a configuration folder";
}

}  // namespace folders_test
