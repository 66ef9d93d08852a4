// Shared main of every test program.
//
// Each test process gets its own HOME (so the documents folder and Config.ini are private),
// its own TMPDIR (so the work area is private) and its own mode-0700 XDG_RUNTIME_DIR (so
// the copy-data sockets of one test never meet those of another or of a running Chalkon).
// The update check is switched off (CHALKON_UPDATE_URL empty) unless a test points it at its
// own server.
// Without a display the offscreen platform is used, so widget tests run anywhere.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QStandardPaths>

#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string makePrivateDir(const char* stem) {
    // CHALKON_TEST_PARENT lets a test run a test program with its root somewhere it watches.
    const char* parent = std::getenv("CHALKON_TEST_PARENT");
    std::string templ = std::string(parent && *parent ? parent : "/tmp") + "/" + stem + "-XXXXXX";
    char* made = mkdtemp(templ.data());
    if (!made) return {};
    chmod(made, 0700);
    return made;
}

// The private root this process made (children of a test share their parent's and leave it).
std::string g_root;

void isolateEnvironment() {
    if (!std::getenv("CHALKON_TEST_KEEP_ENV")) {
        const std::string root = makePrivateDir("chalkon-test");
        g_root = root;
        const std::string home = root + "/home";
        const std::string tmp = root + "/tmp";
        const std::string run = root + "/run";
        mkdir(home.c_str(), 0700);
        mkdir((home + "/Documents").c_str(), 0700);
        mkdir(tmp.c_str(), 0700);
        mkdir(run.c_str(), 0700);
        setenv("HOME", home.c_str(), 1);
        setenv("TMPDIR", tmp.c_str(), 1);
        setenv("XDG_RUNTIME_DIR", run.c_str(), 1);
        setenv("XDG_DOCUMENTS_DIR", (home + "/Documents").c_str(), 1);
        unsetenv("XDG_CONFIG_HOME");
        unsetenv("XDG_DATA_HOME");
        // No test asks the maker's server for updates; the update tests serve their own.
        setenv("CHALKON_UPDATE_URL", "", 1);
        setenv("CHALKON_TEST_KEEP_ENV", "1", 1); // child processes share this isolation
    }
    if (!std::getenv("QT_QPA_PLATFORM") && !std::getenv("DISPLAY"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
}

} // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    isolateEnvironment();
    int rc = 0;
    {
        QApplication app(argc, argv);
        rc = RUN_ALL_TESTS();
    }
    // Nothing of a run stays behind in the temporary folder.
    if (!g_root.empty()) QDir(QString::fromStdString(g_root)).removeRecursively();
    return rc;
}
