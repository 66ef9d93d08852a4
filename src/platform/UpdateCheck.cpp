/*
 * Fetches a short text describing a program package, compares its version with the running one
 * and, when asked, downloads the package and keeps it only if its SHA-256 matches. Check leads
 * through descriptionFinished to Offered or UpToDate; Download starts only from Offered and runs
 * through packageData and packageFinished to saveVerified. One reply at a time is current, in
 * m_reply, and m_state decides which calls and delayed steps still count. Once an https address
 * has been used, m_httpsOnly binds later redirects and the package address. Failure and Cancel
 * both drop the reply and the part file.
 */
#include "platform/UpdateCheck.h"

#include "ChalkonVersion.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QTemporaryFile>
#include <QTimer>

#include <algorithm>
#include <thread>

#include <unistd.h>

namespace {

constexpr int kMaxVersionParts = 8;
// Nine digits reach at most 999999999, which fits a quint32; ten digits could overflow it.
constexpr int kMaxVersionDigits = 9;
constexpr int kMaxNotesLength = 500;
constexpr int kMaxFileNameLength = 200;
constexpr int kMaxNumberedNames = 1000;

bool isLoopbackHost(const QString& host) {
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

// The parts of a valid version, or an empty list.
QList<quint32> versionParts(QStringView version) {
    QList<quint32> parts;
    const auto pieces = version.split(u'.');
    // "4.10" gives 4 and 10. Empty pieces are kept by split, so "", "4." and "4..1" all fail in
    // the loop, as do "v4" and "4.1-beta".
    if (pieces.size() > kMaxVersionParts) return {};
    for (QStringView piece : pieces) {
        if (piece.isEmpty() || piece.size() > kMaxVersionDigits) return {};
        quint32 n = 0;
        for (QChar c : piece) {
            // Only ASCII digits pass: QChar::isDigit would also take digits of other scripts, for
            // which the subtraction below gives wrong numbers.
            if (c < u'0' || c > u'9') return {};
            n = n * 10 + quint32(c.unicode() - u'0');
        }
        parts << n;
    }
    return parts;
}

// The environment's proxy, read once per request (see UpdateProxyFor).
class TUpdateProxyFactory : public QNetworkProxyFactory {
public:
    QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery& query) override {
        return {UpdateProxyFor(query.url(), QProcessEnvironment::systemEnvironment())};
    }
};

// Removes a partly downloaded file at once. Freeing the blocks of a large file takes the file
// system a while (a tenth of a second for a few hundred MB): the name goes now, and the last
// descriptor, whose closing frees them, is closed on a thread of its own, so that Cancel and
// the window never wait for it.
void discardPartFile(std::unique_ptr<QTemporaryFile>& file) {
    if (!file) return;
    // The second descriptor keeps the blocks in use after the name and the object are gone. If
    // there is none, the file is simply removed here.
    const int fd = file->isOpen() ? ::dup(int(file->handle())) : -1;
    file->remove();
    file.reset();
    if (fd >= 0) std::thread([fd] { ::close(fd); }).detach();
}

} // namespace

// Reads lines of the form "key = value" in any order. Unknown keys are passed over, and the first
// bad line ends the reading. The offer may be half filled by then, so callers must look at Ok
// before they use it.
TUpdateDescription ParseUpdateDescription(const QByteArray& text) {
    TUpdateDescription out;
    auto bad = [&out](const QString& why) {
        out.Ok = false;
        out.Error = why;
        return out;
    };

    // Stateless means that no more input is expected: a character cut off at the end counts as an
    // error instead of being kept for a next piece.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString decoded = decoder.decode(text);
    if (decoder.hasError()) return bad(QStringLiteral("the description is not UTF-8 text"));

    bool haveVersion = false, havePackage = false, haveSha = false, haveNotes = false, haveSize = false;
    const QStringList lines = decoded.split(u'\n');
    for (int i = 0; i < lines.size(); ++i) {
        QString line = lines[i].trimmed();
        // A byte order mark still in front would become part of the first key, which would then be
        // unknown.
        if (i == 0 && line.startsWith(QChar(0xFEFF))) line = line.mid(1).trimmed();
        if (line.isEmpty() || line.startsWith(u'#')) continue;
        const qsizetype eq = line.indexOf(u'=');
        if (eq < 0) return bad(QStringLiteral("line %1 has no \"=\"").arg(i + 1));
        const QString key = line.left(eq).trimmed().toLower();
        const QString value = line.mid(eq + 1).trimmed();
        // Returns true for the first use of a key only. A second version, package, sha256 or size
        // is an error, so that it is never in doubt which one holds.
        auto once = [&](bool& seen) {
            if (seen) return false;
            seen = true;
            return true;
        };
        if (key == u"version") {
            if (!once(haveVersion)) return bad(QStringLiteral("\"version\" is given twice"));
            if (!IsValidVersion(value)) return bad(QStringLiteral("\"%1\" is not a version").arg(value.left(40)));
            out.Offer.Version = value;
        } else if (key == u"package") {
            if (!once(havePackage)) return bad(QStringLiteral("\"package\" is given twice"));
            // StrictMode refuses a malformed address instead of repairing it. Plain http still
            // passes here; descriptionFinished applies the stricter rule, because it knows how the
            // text arrived.
            const QUrl url(value, QUrl::StrictMode);
            const QString scheme = url.scheme().toLower();
            if (!url.isValid() || url.isRelative() || url.host().isEmpty() ||
                (scheme != u"https" && scheme != u"http"))
                return bad(QStringLiteral("\"%1\" is not a web address").arg(value.left(200)));
            out.Offer.Package = url;
        } else if (key == u"sha256") {
            if (!once(haveSha)) return bad(QStringLiteral("\"sha256\" is given twice"));
            // Checked digit by digit because fromHex silently skips what is not hexadecimal. The
            // 64 digits become the 32 raw bytes that saveVerified compares with the hash.
            const bool hex = value.size() == 64 && std::all_of(value.begin(), value.end(), [](QChar c) {
                return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
            });
            if (!hex) return bad(QStringLiteral("\"sha256\" is not 64 hexadecimal digits"));
            out.Offer.Sha256 = QByteArray::fromHex(value.toLatin1());
        } else if (key == u"size") {
            if (!once(haveSize)) return bad(QStringLiteral("\"size\" is given twice"));
            // Twelve digits always fit a qint64, and testing each character keeps out signs,
            // blanks and points, so "+5" is no size.
            bool number = !value.isEmpty() && value.size() <= 12 &&
                          std::all_of(value.begin(), value.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
            const qint64 size = number ? value.toLongLong(&number) : -1;
            if (!number || size <= 0 || size > TUpdateCheck::MaxPackageBytes)
                return bad(QStringLiteral("\"size\" is not a number of bytes from 1 to %1").arg(TUpdateCheck::MaxPackageBytes));
            // The size may be left out, unlike the three keys checked after the loop; the download
            // tests Size >= 0 before it relies on it.
            out.Offer.Size = size;
        } else if (key == u"notes") {
            // The first notes line counts; a one-line text needs no more.
            if (once(haveNotes)) out.Offer.Notes = value.left(kMaxNotesLength);
        }
    }
    if (!haveVersion) return bad(QStringLiteral("\"version\" is missing"));
    if (!havePackage) return bad(QStringLiteral("\"package\" is missing"));
    if (!haveSha) return bad(QStringLiteral("\"sha256\" is missing"));
    out.Ok = true;
    return out;
}

bool IsValidVersion(QStringView version) { return !versionParts(version).isEmpty(); }

// Compares part by part as numbers, with missing parts as 0: "4.10" is newer than "4.9", and "4.1"
// equals "4.1.0". An invalid version has no parts and compares like 0, so callers check
// IsValidVersion first.
int CompareVersions(QStringView a, QStringView b) {
    const QList<quint32> pa = versionParts(a);
    const QList<quint32> pb = versionParts(b);
    const qsizetype n = std::max(pa.size(), pb.size());
    for (qsizetype i = 0; i < n; ++i) {
        const quint32 x = i < pa.size() ? pa[i] : 0;
        const quint32 y = i < pb.size() ? pb[i] : 0;
        if (x != y) return x < y ? -1 : 1;
    }
    return 0;
}

QString ProgramVersion() { return QStringLiteral(CHALKON_VERSION_TEXT); }

bool AllowedUpdateAddress(const QUrl& url, bool httpsOnly) {
    if (!url.isValid() || url.isRelative() || url.host().isEmpty()) return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == u"https") return true;
    // Plain http is for this machine only, and not even there once httpsOnly is set.
    return scheme == u"http" && !httpsOnly && isLoopbackHost(url.host());
}

QString PackageFileName(const QUrl& package) {
    // The last segment is taken before decoding, so that an encoded "/" cannot make a path.
    const QString path = package.path(QUrl::FullyEncoded);
    const QString last = path.mid(path.lastIndexOf(u'/') + 1);
    const QString decoded = QUrl::fromPercentEncoding(last.toUtf8());
    QString name;
    // "a%2Fb.deb" has become "a/b.deb" by now and leaves as "a_b.deb". Control and format
    // characters are dropped; among the latter are the direction marks that can make a name show a
    // different ending.
    for (QChar c : decoded) {
        if (c == u'/' || c == u'\\')
            name += u'_';
        else if (c.category() != QChar::Other_Control && c.category() != QChar::Other_Format)
            name += c;
    }
    // No ".." anywhere, so that no tool ever reads the name as a step up.
    while (name.contains(QLatin1String(".."))) name.replace(QLatin1String(".."), QLatin1String("."));
    // Blanks and leading dots are taken off in turn, since removing one can uncover the other: ".
    // .a.deb" ends as "a.deb". A name with a leading dot would be a hidden file.
    name = name.trimmed();
    while (name.startsWith(u'.')) name = name.mid(1).trimmed();
    // The cut can put a dot or a blank in front again, so the same trimming is repeated inside.
    if (name.size() > kMaxFileNameLength) {
        // Keep the end: it holds the extension the system needs to open the file.
        name = name.right(kMaxFileNameLength).trimmed();
        while (name.startsWith(u'.')) name = name.mid(1).trimmed();
    }
    // An address that ends in "/" leaves no name, and the fixed one is used.
    return name.isEmpty() ? QStringLiteral("chalkon-update") : name;
}

QString NumberedFileName(const QString& name, int n) {
    if (n <= 1) return name;
    qsizetype dot = name.lastIndexOf(u'.');
    if (dot > 0) {
        // "chalkon-4.1.tar.gz" becomes "chalkon-4.1 (2).tar.gz".
        const qsizetype tar = name.lastIndexOf(QLatin1String(".tar."), -1, Qt::CaseInsensitive);
        // In "chalkon-4.1.tar.gz" the last dot is at 15 and ".tar." starts at 11, so 11 + 4
        // matches and the number goes before ".tar". In "a.tar.b.c" it does not match, and only
        // ".c" is the extension.
        if (tar > 0 && tar + 4 == dot) dot = tar;
    }
    // Without an extension, or with a dot only at the very front, the number goes to the end:
    // "package" becomes "package (2)".
    if (dot <= 0) dot = name.size();
    return name.left(dot) + QStringLiteral(" (%1)").arg(n) + name.mid(dot);
}

QString DownloadsFolder() {
    QString d = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    if (d.isEmpty()) d = QDir::homePath() + QStringLiteral("/Downloads");
    while (d.size() > 1 && d.endsWith(u'/')) d.chop(1);
    return d;
}

QNetworkProxy UpdateProxyFor(const QUrl& target, const QProcessEnvironment& env) {
    const QNetworkProxy direct(QNetworkProxy::NoProxy);
    const QString host = target.host().toLower();
    // Requests to this machine go direct whatever the environment says.
    if (host.isEmpty() || isLoopbackHost(host)) return direct;
    auto value = [&env](const char* name) {
        const QString lower = QString::fromLatin1(name);
        // The lower-case variable wins. The upper-case one is read only when the other is not set
        // at all, so an empty "https_proxy" hides "HTTPS_PROXY".
        const QString v = env.value(lower, env.value(lower.toUpper())).trimmed();
        return v;
    };
    for (const QString& entry : value("no_proxy").split(u',', Qt::SkipEmptyParts)) {
        QString rule = entry.trimmed().toLower();
        if (rule == u"*") return direct;
        // ".example.org" and "example.org" mean the same: the host itself and all names below it.
        // The dot put in front for the comparison keeps "myexample.org" from matching.
        if (rule.startsWith(u'.')) rule = rule.mid(1);
        if (!rule.isEmpty() && (host == rule || host.endsWith(u'.' + rule))) return direct;
    }
    // The target's scheme picks the variable, not the proxy's own, and "all_proxy" fills in when
    // that one is empty.
    const bool https = target.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
    QString proxy = value(https ? "https_proxy" : "http_proxy");
    if (proxy.isEmpty()) proxy = value("all_proxy");
    if (proxy.isEmpty()) return direct;
    // Without a scheme, "proxy:3128" would be read as an address whose scheme is "proxy".
    if (!proxy.contains(QLatin1String("://"))) proxy.prepend(QLatin1String("http://"));
    const QUrl url(proxy);
    const QString scheme = url.scheme().toLower();
    // A setting that cannot be read as an address leads to a direct connection, not to an error.
    if (!url.isValid() || url.host().isEmpty()) return direct;
    QNetworkProxy::ProxyType type = QNetworkProxy::HttpProxy;
    if (scheme == u"socks5" || scheme == u"socks5h")
        type = QNetworkProxy::Socks5Proxy;
    else if (scheme != u"http")
        return direct; // a kind of proxy we cannot speak to
    // When the setting names no port, 8080 is used for an HTTP proxy and 1080 for SOCKS. A user
    // name and password come from the address, decoded.
    return QNetworkProxy(type, url.host(), quint16(url.port(type == QNetworkProxy::HttpProxy ? 8080 : 1080)),
                         url.userName(QUrl::FullyDecoded), url.password(QUrl::FullyDecoded));
}

QString UpdateAddress(const QString& stored) {
    // Being set is what counts: an empty variable also overrides the stored address.
    if (qEnvironmentVariableIsSet("CHALKON_UPDATE_URL")) return qEnvironmentVariable("CHALKON_UPDATE_URL").trimmed();
    return stored.trimmed();
}

// ---------------------------------------------------------------------------------------------

TUpdateCheck::TUpdateCheck(QObject* parent) : QObject(parent), m_currentVersion(ProgramVersion()) {}

TUpdateCheck::~TUpdateCheck() {
    dropReply();
    discardPartFile(m_temp); // a partly downloaded file goes with the check
}

void TUpdateCheck::SetTimeouts(int descriptionMs, int packageMs) {
    m_descriptionTimeout = descriptionMs;
    m_packageTimeout = packageMs;
}

namespace {
// Without an answer from a server the attribute is missing and this gives 0, which is neither a
// success nor a redirect.
int httpStatus(const QNetworkReply* reply) {
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}
bool isSuccess(int status) { return status >= 200 && status <= 299; }
} // namespace

// Starts one request and makes it the current one. The handlers are passed as member pointers so
// that followRedirect can send the next request with the same pair. The caller must have dropped
// an earlier reply, because m_reply is overwritten.
void TUpdateCheck::get(const QUrl& url, int timeoutMs, void (TUpdateCheck::*onData)(), void (TUpdateCheck::*onFinished)()) {
    if (!m_net) {
        m_net = new QNetworkAccessManager(this);
        // The manager takes ownership of the factory.
        m_net->setProxyFactory(new TUpdateProxyFactory);
    }
    QNetworkRequest request(url);
    // This limits the time without any data, not the whole transfer: a large package may take
    // longer as long as bytes keep coming.
    request.setTransferTimeout(timeoutMs);
    // Redirects are followed here, one request each, so that every address is checked
    // against the same rules as the first (see followRedirect).
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("Chalkon/") + ProgramVersion());
    // The bytes as the server keeps them, so that the progress matches the announced length.
    request.setRawHeader("Accept-Encoding", "identity");
    m_reply = m_net->get(request);
    // Qt's network thread stops reading the socket while this much waits for us: an endless
    // answer cannot fill the memory faster than it is written out.
    m_reply->setReadBufferSize(ReadBufferBytes);
    connect(m_reply, &QNetworkReply::readyRead, this, onData);
    connect(m_reply, &QNetworkReply::finished, this, onFinished);
}

// Returns false when the reply is no redirect and the caller should go on with it. After true the
// reply has been replaced or the check has failed, so the caller must return at once.
bool TUpdateCheck::followRedirect(int timeoutMs, void (TUpdateCheck::*onData)(), void (TUpdateCheck::*onFinished)()) {
    const int status = httpStatus(m_reply);
    const QUrl target = m_reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
    if (status < 300 || status > 399 || target.isEmpty()) return false;
    const QUrl next = m_reply->url().resolved(target);
    if (++m_redirects > MaxRedirects) {
        fail(QStringLiteral("more than %1 redirects").arg(MaxRedirects));
    } else if (!AllowedUpdateAddress(next, m_httpsOnly)) {
        fail(QStringLiteral("redirect to %1 refused").arg(next.toDisplayString().left(200)));
    } else {
        // Once on https, never back to plain http.
        if (next.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0) m_httpsOnly = true;
        dropReply();
        get(next, timeoutMs, onData, onFinished);
    }
    return true;
}

void TUpdateCheck::Check(const QUrl& address) {
    if (m_state == TState::Checking || m_state == TState::Downloading) return;
    m_offer = {};
    m_savedPath.clear();
    m_description.clear();
    m_abortReason.clear();
    m_redirects = 0;
    // Set before the address is tested, because failLater remembers this state and reports only
    // while it still holds.
    m_state = TState::Checking;
    if (!AllowedUpdateAddress(address, false)) {
        failLater(QStringLiteral("the address \"%1\" is not https").arg(address.toDisplayString().left(200)));
        return;
    }
    // After the test above this is false only for plain http to this machine.
    m_httpsOnly = address.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
    get(address, m_descriptionTimeout, &TUpdateCheck::descriptionData, &TUpdateCheck::descriptionFinished);
}

void TUpdateCheck::descriptionData() {
    if (!m_reply) return;
    // Read in every case, also when the text is thrown away below: the read buffer is limited, and
    // a full one would stop the transfer.
    const QByteArray chunk = m_reply->readAll();
    // The text of a redirect or an error page is not the description.
    if (!isSuccess(httpStatus(m_reply))) return;
    m_description += chunk;
    if (m_description.size() > MaxDescriptionBytes && m_abortReason.isEmpty()) {
        // The reason has to be stored before abort, which emits finished at once:
        // descriptionFinished then runs inside this call and reports it in place of Qt's own text.
        // A finished reply is not aborted, and descriptionFinished looks at the reason itself.
        m_abortReason = QStringLiteral("the description is larger than %1 bytes").arg(MaxDescriptionBytes);
        if (!m_reply->isFinished()) m_reply->abort();
    }
}

void TUpdateCheck::descriptionFinished() {
    if (followRedirect(m_descriptionTimeout, &TUpdateCheck::descriptionData, &TUpdateCheck::descriptionFinished))
        return;
    if (m_reply->error() != QNetworkReply::NoError) {
        fail(m_abortReason.isEmpty() ? m_reply->errorString() : m_abortReason);
        return;
    }
    // Takes what came in after the last readyRead. This can still pass the size limit, which is
    // why the reason is tested again below.
    descriptionData();
    const int status = httpStatus(m_reply);
    if (!isSuccess(status)) {
        fail(QStringLiteral("the server answered %1").arg(status));
        return;
    }
    if (!m_abortReason.isEmpty()) {
        fail(m_abortReason);
        return;
    }
    dropReply();

    const TUpdateDescription parsed = ParseUpdateDescription(m_description);
    if (!parsed.Ok) {
        fail(QStringLiteral("bad update description: ") + parsed.Error);
        return;
    }
    // A description that came over https (also after a redirect) only offers https packages.
    if (!AllowedUpdateAddress(parsed.Offer.Package, m_httpsOnly)) {
        fail(QStringLiteral("bad update description: the package address \"%1\" is not https")
                 .arg(parsed.Offer.Package.toDisplayString().left(200)));
        return;
    }
    m_offer = parsed.Offer;
    // A running version that cannot be read counts as older than any offer. With 4.1 running,
    // "4.1.0" is up to date and "4.1.1" is offered.
    if (!IsValidVersion(m_currentVersion) || CompareVersions(m_offer.Version, m_currentVersion) > 0) {
        // The state changes before the signal, so a slot may call Download right away.
        m_state = TState::Offered;
        emit Offered();
    } else {
        m_state = TState::UpToDate;
        emit UpToDate(m_offer.Version);
    }
}

void TUpdateCheck::Download() {
    // After a failure, a cancel or a saved package a new Check has to come first.
    if (m_state != TState::Offered) return;
    m_abortReason.clear();
    m_savedPath.clear();
    m_state = TState::Downloading;
    // Settled once per download, so that the part file and the final name share one folder.
    m_targetFolder = m_folder.isEmpty() ? DownloadsFolder() : m_folder;
    if (!QDir().mkpath(m_targetFolder)) {
        failLater(QStringLiteral("cannot create the folder %1").arg(m_targetFolder));
        return;
    }
    m_fileName = PackageFileName(m_offer.Package);
    // Written beside its final place under a temporary name, so that the final name only ever
    // holds a complete, verified file.
    m_temp = std::make_unique<QTemporaryFile>(m_targetFolder + u'/' + m_fileName + QStringLiteral(".XXXXXX.part"));
    if (!m_temp->open()) {
        const QString why = m_temp->errorString();
        m_temp.reset();
        failLater(QStringLiteral("cannot write in %1: %2").arg(m_targetFolder, why));
        return;
    }
    m_hash = std::make_unique<QCryptographicHash>(QCryptographicHash::Sha256);
    m_received = 0;
    // The described size can lower the limit but not raise it: with 300 allowed, an offer of 500
    // is still stopped at 300.
    m_limit = m_offer.Size >= 0 ? std::min(m_offer.Size, m_maxPackage) : m_maxPackage;
    // The package gets its own count of redirects, but m_httpsOnly stays as the description left
    // it.
    m_redirects = 0;
    get(m_offer.Package, m_packageTimeout, &TUpdateCheck::packageData, &TUpdateCheck::packageFinished);
    const QString fileName = m_fileName;
    // Sent on the next turn of the event loop, after Download has returned, and not at all if the
    // download has ended by then.
    QTimer::singleShot(0, this, [this, fileName] {
        if (m_state == TState::Downloading) emit DownloadStarted(fileName);
    });
}

// Moves at most one buffer from the reply to the hash and the file. The size is checked twice:
// first the length the server announces, then the bytes that really come, for a server that
// announces none or a wrong one.
void TUpdateCheck::packageData() {
    if (!m_reply || !m_temp || !m_abortReason.isEmpty()) return;
    // Only the package itself goes into the file, never the text of a redirect or an error.
    if (!isSuccess(httpStatus(m_reply))) {
        m_reply->readAll();
        return;
    }
    const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
    qint64 total = length.isValid() ? length.toLongLong() : -1;
    const auto stop = [this](const QString& reason) {
        // As in descriptionData, the reason must be in place before abort, which runs
        // packageFinished at once. That clears m_reply, so the callers return straight after stop.
        m_abortReason = reason;
        if (!m_reply->isFinished()) m_reply->abort();
    };
    // Refuses a wrong length before anything is written: with 100 bytes described, both 90 and 120
    // are stopped here.
    if (total > m_limit || (m_offer.Size >= 0 && total >= 0 && total != m_offer.Size)) {
        stop(QStringLiteral("the server announces %1 bytes, the description says %2")
                 .arg(total)
                 .arg(m_offer.Size >= 0 ? QString::number(m_offer.Size) : QStringLiteral("at most %1").arg(m_limit)));
        return;
    }
    const QByteArray chunk = m_reply->read(ReadBufferBytes);
    if (chunk.isEmpty()) return;
    // Tested before writing, so the part file never grows past the limit: with 90 of 100 bytes in,
    // a chunk of 20 is refused whole.
    if (m_received + chunk.size() > m_limit) {
        stop(m_offer.Size >= 0 ? QStringLiteral("the package is larger than the %1 bytes the description says").arg(m_limit)
                               : QStringLiteral("the package is larger than %1 bytes").arg(m_limit));
        return;
    }
    // The hash gets the same bytes in the same order as the file, so the file need not be read
    // again at the end.
    m_hash->addData(chunk);
    if (m_temp->write(chunk) != chunk.size()) {
        if (m_abortReason.isEmpty())
            m_abortReason = QStringLiteral("cannot write in %1: %2").arg(m_targetFolder, m_temp->errorString());
        if (!m_reply->isFinished()) m_reply->abort();
        return;
    }
    // Counted here rather than taken from the reply's own progress, which Qt thins out: the
    // last step before a stalled transfer would never be shown.
    m_received += chunk.size();
    // The described size stands in when the server gives no length. A total already passed by the
    // bytes received is reported as -1, unknown.
    if (total < 0 && m_offer.Size >= 0) total = m_offer.Size;
    if (total >= 0 && total < m_received) total = -1;
    // A slot may call Cancel here, which clears m_reply; it is therefore tested again before its
    // next use.
    emit Progress(m_received, total);
    // More than one step's worth waiting: the rest on the next turn of the event loop, so that
    // the window's own events (ink, a click on Cancel) come in between.
    if (m_reply && m_reply->bytesAvailable() > 0)
        QTimer::singleShot(0, this, [this, reply = QPointer<QNetworkReply>(m_reply)] {
            // By then the reply may have been deleted or another one may be current; data is taken
            // only for the one this step was planned for.
            if (reply && reply == m_reply) packageData();
        });
}

void TUpdateCheck::packageFinished() {
    if (followRedirect(m_packageTimeout, &TUpdateCheck::packageData, &TUpdateCheck::packageFinished)) return;
    if (m_reply->error() != QNetworkReply::NoError) {
        fail(m_abortReason.isEmpty() ? m_reply->errorString() : m_abortReason);
        return;
    }
    while (m_reply->bytesAvailable() > 0 && m_abortReason.isEmpty()) packageData();
    // The loop above can set a reason without causing another finished signal, because the reply
    // is already done, so it has to be reported here.
    if (!m_abortReason.isEmpty()) {
        fail(m_abortReason);
        return;
    }
    const int status = httpStatus(m_reply);
    if (!isSuccess(status)) {
        fail(QStringLiteral("the server answered %1").arg(status));
        return;
    }
    dropReply();
    // The limits only catch a package that is too large; this catches one that is too short.
    // Without a described size the checksum alone decides.
    if (m_offer.Size >= 0 && m_received != m_offer.Size) {
        fail(QStringLiteral("the package has %1 bytes, the description says %2").arg(m_received).arg(m_offer.Size));
        return;
    }
    QString reason;
    // When saving fails the part file is still in m_temp, and fail removes it.
    if (!saveVerified(reason)) {
        fail(reason);
        return;
    }
    m_state = TState::Saved;
    emit Saved(m_savedPath);
}

bool TUpdateCheck::saveVerified(QString& reason) {
    // Pushes out buffered bytes, so that a full disk shows up before the file gets its final name.
    if (!m_temp->flush()) {
        reason = QStringLiteral("cannot write in %1: %2").arg(m_targetFolder, m_temp->errorString());
        return false;
    }
    const QByteArray got = m_hash->result();
    // Tested before the permissions and the name change, so a package with a wrong checksum never
    // appears under its final name.
    if (got != m_offer.Sha256) {
        reason = QStringLiteral("the package's checksum is %1, the description says %2")
                     .arg(QString::fromLatin1(got.toHex()), QString::fromLatin1(m_offer.Sha256.toHex()));
        return false;
    }
    // Temporary files are private to their owner; a downloaded package is not, as a browser's
    // downloads are not.
    m_temp->setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                           QFileDevice::ReadOther);
    // QTemporaryFile::rename never replaces an existing file (and gives an unnamed file its
    // first name): a name taken meanwhile tries the next.
    for (int n = 1; n <= kMaxNumberedNames; ++n) {
        const QString target = m_targetFolder + u'/' + NumberedFileName(m_fileName, n);
        if (QFileInfo::exists(target)) continue;
        if (m_temp->rename(target)) {
            // From here on the file is the user's: the temporary object must not remove it.
            m_temp->setAutoRemove(false);
            m_temp.reset();
            m_savedPath = target;
            return true;
        }
        // Tells the two kinds of failure apart: if the target exists now, somebody took the name
        // after the test above and the next number is tried. If it does not, the rename itself
        // failed and other numbers would not help.
        if (!QFileInfo::exists(target)) {
            reason = QStringLiteral("cannot save %1: %2").arg(target, m_temp->errorString());
            return false;
        }
    }
    reason = QStringLiteral("no free name for %1 in %2").arg(m_fileName, m_targetFolder);
    return false;
}

void TUpdateCheck::Cancel() {
    if (m_state != TState::Checking && m_state != TState::Downloading) return;
    // The reply goes first, which cuts off its signals before the file and the hash they write to
    // are gone.
    dropReply();
    discardPartFile(m_temp);
    m_hash.reset();
    m_state = TState::Cancelled;
    emit Cancelled();
}

void TUpdateCheck::dropReply() {
    if (!m_reply) return;
    QNetworkReply* reply = m_reply;
    // Cleared and disconnected before abort, because abort emits finished and packageFinished or
    // descriptionFinished would otherwise run again. deleteLater is needed since this is often
    // called from inside one of the reply's own signals.
    m_reply = nullptr;
    disconnect(reply, nullptr, this, nullptr);
    reply->abort();
    reply->deleteLater();
}

void TUpdateCheck::fail(const QString& reason) {
    dropReply();
    discardPartFile(m_temp); // nothing half-downloaded stays
    m_hash.reset();
    m_state = TState::Failed;
    emit Failed(reason);
}

// Reports an error found inside Check or Download only after that call has returned, so the caller
// does not get Failed in the middle of it. A Cancel in between changes the state, and the failure
// is then left unreported.
void TUpdateCheck::failLater(const QString& reason) {
    const TState expected = m_state;
    QTimer::singleShot(0, this, [this, reason, expected] {
        if (m_state == expected) fail(reason);
    });
}
