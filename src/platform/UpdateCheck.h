#pragma once
// The program update check: reads the maker's update description, compares the version it
// offers with ours and, when the user wants it, downloads the offered package into the user's
// Downloads folder. Nothing here installs anything or touches the program's own files: the
// package is saved for the user (or the school's administrator) to install with the system's
// own tools.
//
// The update description is a small UTF-8 text of key=value lines:
//
//   version=4.1.0                     the offered version: dotted numbers, compared part by part
//   package=https://.../chalkon.deb   where the package file is (see AllowedUpdateAddress)
//   sha256=<64 hex digits>            SHA-256 of the package file
//   size=<bytes>                      optional: the package file's exact size (at most 1 GiB);
//                                     without it, a package may have at most 1 GiB
//   notes=<one line>                  optional: what is new, shown with the question
//
// Blanks around keys and values are ignored, so are empty lines and lines starting with "#".
// Keys are matched without regard to case; unknown keys are ignored, so that later versions of
// the file may add some. The description is bad when it is not UTF-8, when a line has no "=",
// or when a required key (version, package, sha256) is missing, repeated or invalid.
#include <QByteArray>
#include <QCryptographicHash>
#include <QNetworkProxy>
#include <QObject>
#include <QProcessEnvironment>
#include <QString>
#include <QUrl>

#include <algorithm>
#include <memory>

class QNetworkAccessManager;
class QNetworkReply;
class QTemporaryFile;

struct TUpdateOffer {
    QString Version;   // dotted numbers, as written in the description
    QUrl Package;      // absolute http(s) address of the package file
    QByteArray Sha256; // the package's SHA-256, 32 bytes
    qint64 Size = -1;  // the package's size in bytes; -1 when the description does not say
    QString Notes;     // one line, may be empty
};

struct TUpdateDescription {
    bool Ok = false;
    TUpdateOffer Offer;
    QString Error; // why the description is bad (English, for the log)
};

// Reads an update description (the format above).
TUpdateDescription ParseUpdateDescription(const QByteArray& text);

// A version is 1 to 8 dotted parts of 1 to 9 digits each ("4", "4.1", "4.0.0.12").
bool IsValidVersion(QStringView version);
// Compares two valid versions number by number; missing parts count as 0, so "4.1" equals
// "4.1.0.0" and "4.10" is newer than "4.9". Returns <0, 0 or >0.
int CompareVersions(QStringView a, QStringView b);
// This program's version ("4.0.0.1").
QString ProgramVersion();

// Whether the update may fetch `url` (a description, a package or a redirect target): https
// with a host; plain http only to a loopback host (127.0.0.0/8, ::1, "localhost") and only when
// `httpsOnly` is false. Plain http to the machine itself exists so that the tests can serve
// descriptions and packages without TLS; nothing outside the machine can answer there.
bool AllowedUpdateAddress(const QUrl& url, bool httpsOnly);

// The name the package is saved under: the last segment of the address's path, decoded and
// flattened into one plain file name (no "/", no "\", no control characters, no "..", no
// leading dots); "chalkon-update" when nothing is left.
QString PackageFileName(const QUrl& package);
// The n-th candidate for saving `name` when earlier ones exist: n 1 is the name itself, then
// "name (2).ext", "name (3).ext", ... (".tar.gz" and the like stay together).
QString NumberedFileName(const QString& name, int n);

// The user's Downloads folder (the desktop's, else ~/Downloads). Not created here.
QString DownloadsFolder();

// The description address the program checks: the environment variable CHALKON_UPDATE_URL
// when it is set (a school's administrator can switch the check off for every user of a
// machine with an empty value, or point it at a mirror), otherwise the stored setting.
QString UpdateAddress(const QString& stored);

// The proxy for fetching `target`, from the environment as command-line tools read it:
// https_proxy (for https) or http_proxy (for http), else all_proxy, lower or upper case, with
// no_proxy (comma-separated host names or ".suffixes", "*" for all) as exceptions. Loopback
// hosts and an unset or unreadable proxy go direct. The desktop's proxy settings are not asked:
// that query may run a proxy script or a network search on the user's thread.
QNetworkProxy UpdateProxyFor(const QUrl& target, const QProcessEnvironment& env);

// One update check and, when asked, the download of its offer. Everything runs on the event
// loop of the thread that owns the object (Qt's network transfers do not block it); results
// arrive as signals, never before the call that started the work has returned (only Cancel
// answers at once).
class TUpdateCheck : public QObject {
    Q_OBJECT
public:
    enum class TState { Idle, Checking, Offered, UpToDate, Downloading, Saved, Failed, Cancelled };

    static constexpr int DescriptionTimeoutMs = 10000; // no answer for this long: give up
    static constexpr int PackageTimeoutMs = 60000;     // no data for this long: give up
    static constexpr int MaxRedirects = 5;
    static constexpr qint64 MaxDescriptionBytes = 64 * 1024;
    // The largest package, also when the description gives no size.
    static constexpr qint64 MaxPackageBytes = 1LL << 30;
    // What a transfer may hold in memory before it is written: the network is read only as
    // fast as the file is written, and each step of the window's thread stays short.
    static constexpr qint64 ReadBufferBytes = 64 * 1024;

    explicit TUpdateCheck(QObject* parent = nullptr);
    ~TUpdateCheck() override;

    // The version offers are compared with (default: ProgramVersion()).
    void SetCurrentVersion(const QString& version) { m_currentVersion = version; }
    // Where packages are saved (default: DownloadsFolder(), created when missing).
    void SetDownloadFolder(const QString& folder) { m_folder = folder; }
    void SetTimeouts(int descriptionMs, int packageMs);
    // A smaller largest package (tests only; never above MaxPackageBytes).
    void SetMaxPackageBytes(qint64 bytes) { m_maxPackage = std::clamp<qint64>(bytes, 0, MaxPackageBytes); }

    // Fetches and reads the description at `address`; answers with Offered, UpToDate or Failed.
    // Ignored while a check or a download runs.
    void Check(const QUrl& address);
    // After Offered: downloads the package (Progress), verifies it and saves it under a free
    // name (Saved), or Failed. Nothing is left behind unless it was saved.
    // The package is streamed to its file as it arrives, never held whole in memory, and
    // refused as soon as it grows past the size the description states (or MaxPackageBytes).
    void Download();
    // Stops a running check or download (Cancelled) at once; a partly downloaded file is removed.
    void Cancel();

    TState State() const { return m_state; }
    const TUpdateOffer& Offer() const { return m_offer; }
    QString SavedPath() const { return m_savedPath; }

signals:
    void Offered();                            // Offer() is newer than the current version
    void UpToDate(const QString& offeredVersion);
    void DownloadStarted(const QString& fileName);
    void Progress(qint64 received, qint64 total); // total is -1 while unknown
    void Saved(const QString& path);
    void Failed(const QString& reason);
    void Cancelled();

private:
    void get(const QUrl& url, int timeoutMs, void (TUpdateCheck::*onData)(), void (TUpdateCheck::*onFinished)());
    // When the finished reply is a redirect: follows it (or fails when it is not allowed) and
    // returns true.
    bool followRedirect(int timeoutMs, void (TUpdateCheck::*onData)(), void (TUpdateCheck::*onFinished)());
    void descriptionData();
    void descriptionFinished();
    void packageData();
    void packageFinished();
    bool saveVerified(QString& reason);
    void dropReply();
    void fail(const QString& reason);
    void failLater(const QString& reason);

    QNetworkAccessManager* m_net = nullptr;
    QNetworkReply* m_reply = nullptr;
    TState m_state = TState::Idle;
    QString m_currentVersion;
    QString m_folder;
    int m_descriptionTimeout = DescriptionTimeoutMs;
    int m_packageTimeout = PackageTimeoutMs;
    bool m_httpsOnly = false; // after https, only https
    int m_redirects = 0;
    QByteArray m_description;
    TUpdateOffer m_offer;
    std::unique_ptr<QTemporaryFile> m_temp;
    std::unique_ptr<QCryptographicHash> m_hash;
    qint64 m_received = 0;
    qint64 m_limit = 0; // the most the package may have
    qint64 m_maxPackage = MaxPackageBytes;
    QString m_fileName;
    QString m_targetFolder;
    QString m_savedPath;
    QString m_abortReason; // set when we stop a transfer ourselves, for the finished handler
};
