// The video half of the capture devices: V4L2 nodes, their inputs and formats.
#include "platform/CaptureDevices.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// At most this many entries are asked of a driver for any one list, so that a driver that
// never says "no more" cannot keep the dialog waiting.
constexpr quint32 MaxEntries = 256;

// Repeats a driver call that a signal interrupted, so callers never take EINTR for a refusal.
// Other errors come back as a negative result with errno untouched.
int Ioctl(int fd, unsigned long request, void* arg) {
    int r;
    do {
        r = ::ioctl(fd, request, arg);
    } while (r < 0 && errno == EINTR);
    return r;
}

// An open device node; only character devices are opened at all.
class TNode {
public:
    // On failure m_fd simply stays -1; callers learn of it when QueryCap returns false.
    explicit TNode(const QString& path) {
        const QByteArray p = QFile::encodeName(path);
        struct stat st{};
        // The type is tested before opening, because opening something else, such as a FIFO, can
        // have effects of its own. stat follows symbolic links, so a link to a device node is
        // accepted.
        if (p.isEmpty() || ::stat(p.constData(), &st) != 0 || !S_ISCHR(st.st_mode)) return;
        // O_NONBLOCK keeps later calls from waiting for frames; O_CLOEXEC keeps the descriptor out
        // of programs started while the node is open.
        m_fd = ::open(p.constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    }
    ~TNode() {
        if (m_fd >= 0) ::close(m_fd);
    }
    // A copy would close the same descriptor a second time.
    TNode(const TNode&) = delete;
    TNode& operator=(const TNode&) = delete;
    int fd() const { return m_fd; }
    // Also serves as the test for an opened node. The structure is cleared first, so it holds
    // zeros, not stack garbage, when the query fails.
    bool QueryCap(v4l2_capability& cap) const {
        std::memset(&cap, 0, sizeof cap);
        return m_fd >= 0 && Ioctl(m_fd, VIDIOC_QUERYCAP, &cap) == 0;
    }

private:
    int m_fd = -1;
};

// A fixed-size text field of a V4L2 structure (not always NUL-terminated).
template <size_t N>
QString FieldText(const __u8 (&field)[N]) {
    const auto* s = reinterpret_cast<const char*>(field);
    // strnlen stops at N, so a name that fills the whole field is not read past its end.
    return QString::fromUtf8(s, qsizetype(strnlen(s, N))).trimmed();
}

// Leaves the driver's answer in cap, from which callers then take the card name or bus info.
bool IsCaptureDevice(const TNode& node, v4l2_capability& cap) {
    return node.QueryCap(cap) && IsVideoCaptureNode(cap.capabilities, cap.device_caps);
}

struct TInput {
    quint32 type;
    QString name;
};

// Asks for index 0, 1, 2 and so on until the driver refuses one. An input's place in the list is
// therefore its driver index, which RouteCrossbarInput relies on.
QList<TInput> Inputs(const TNode& node) {
    QList<TInput> inputs;
    for (quint32 i = 0; i < MaxEntries; ++i) {
        v4l2_input in{};
        in.index = i;
        if (Ioctl(node.fd(), VIDIOC_ENUMINPUT, &in) != 0) break;
        inputs.append({in.type, FieldText(in.name)});
    }
    return inputs;
}

} // namespace

QString CrossbarTypeName(int connectorType) {
    switch (connectorType) {
    case ccVideoTuner: return QStringLiteral("Video Tuner");
    case ccVideoComposite: return QStringLiteral("Video Composite");
    case ccVideoSVideo: return QStringLiteral("S-Video");
    case ccVideoRGB: return QStringLiteral("Video RGB");
    case ccVideoYRYBY: return QStringLiteral("Video YRYBY");
    case ccVideoSerialDigital: return QStringLiteral("Video Serial Digital");
    case ccVideoParallelDigital: return QStringLiteral("Video Parallel Digital");
    case ccVideoSCSI: return QStringLiteral("Video SCSI");
    case ccVideoAUX: return QStringLiteral("Video AUX");
    case ccVideo1394: return QStringLiteral("Video 1394");
    case ccVideoUSB: return QStringLiteral("Video USB");
    case ccVideoDecoder: return QStringLiteral("Video Decoder");
    case ccVideoEncoder: return QStringLiteral("Video Encoder");
    case ccAudioTuner: return QStringLiteral("Audio Tuner");
    case ccAudioLine: return QStringLiteral("Audio Line");
    case ccAudioMicrophone: return QStringLiteral("Audio Microphone");
    case ccAudioAESDigital: return QStringLiteral("Audio AES/EBU Digital");
    case ccAudioSPDIF: return QStringLiteral("Audio S/PDIF");
    case ccAudioSCSI: return QStringLiteral("Audio SCSI");
    case ccAudioAUX: return QStringLiteral("Audio AUX");
    case ccAudio1394: return QStringLiteral("Audio 1394");
    case ccAudioUSB: return QStringLiteral("Audio USB");
    case ccAudioDecoder: return QStringLiteral("Audio Decoder");
    default: return QStringLiteral("Unknown Type");
    }
}

// V4L2 knows little more than "tuner" or "camera", so for the latter the connector is guessed from
// the input's name, then from the bus. Audio types are never returned.
int CrossbarConnectorType(quint32 v4l2InputType, const QString& inputName,
                          const QString& busInfo) {
    if (v4l2InputType == V4L2_INPUT_TYPE_TUNER) return ccVideoTuner;
    if (v4l2InputType != V4L2_INPUT_TYPE_CAMERA) return ccUnknown;
    // Composite first: "Composite over S-Video" carries a composite signal.
    struct TByName {
        QRegularExpression pattern;
        int type;
    };
    const auto rule = [](const char* pattern, int type) {
        return TByName{QRegularExpression(QString::fromLatin1(pattern),
                                          QRegularExpression::CaseInsensitiveOption),
                       type};
    };
    // The first matching rule wins, so the order matters: "Component RGB" gives ccVideoYRYBY, not
    // ccVideoRGB. In "Lens video" the "s" follows a letter, so it is not taken for S-Video.
    static const TByName byName[] = {
        // A short word counts only where no letter touches it ("TV1" is a TV input,
        // "TVideo" is not); "composite" and the like count anywhere.
        rule("composite|(?<![a-z])cvbs(?![a-z])", ccVideoComposite),
        rule("s-video|(?<![a-z])(s ?video|y/c)(?![a-z])", ccVideoSVideo),
        rule("component|(?<![a-z])ypbpr(?![a-z])", ccVideoYRYBY),
        rule("(?<![a-z])(rgb|vga)(?![a-z])", ccVideoRGB),
        rule("hdmi|displayport|(?<![a-z])(sdi|dvi)(?![a-z])", ccVideoSerialDigital),
        rule("1394|firewire", ccVideo1394),
        rule("(?<![a-z])scsi(?![a-z])", ccVideoSCSI),
        rule("(?<![a-z])aux(?![a-z])", ccVideoAUX),
        rule("tuner|television|(?<![a-z])tv(?![a-z])", ccVideoTuner),
    };
    for (const auto& entry : byName)
        if (entry.pattern.match(inputName).hasMatch()) return entry.type;
    // Comes after the names, so a USB grabber's "Composite" input stays composite while its
    // "Camera 1" becomes ccVideoUSB.
    if (busInfo.startsWith(QLatin1String("usb-"), Qt::CaseInsensitive)) return ccVideoUSB;
    return ccUnknown;
}

// One device may have several nodes, and capabilities covers them all. When the driver fills
// deviceCaps, that alone tells what this node does; a webcam's metadata node is turned down this
// way.
bool IsVideoCaptureNode(quint32 capabilities, quint32 deviceCaps) {
    const quint32 caps = (capabilities & V4L2_CAP_DEVICE_CAPS) ? deviceCaps : capabilities;
    return (caps & V4L2_CAP_VIDEO_CAPTURE) != 0;
}

QStringList VideoDeviceNodes(const QString& deviceFolder) {
    // Six digits at most keep the number within int.
    static const QRegularExpression re(QStringLiteral("^video(\\d{1,6})$"));
    QList<std::pair<int, QString>> found;
    const QDir dir(deviceFolder);
    // Qt lists device nodes as system entries; without QDir::System they would be missing.
    for (const QString& name : dir.entryList(QDir::System | QDir::Files | QDir::NoDotAndDotDot)) {
        const auto m = re.match(name);
        if (m.hasMatch()) found.append({m.captured(1).toInt(), dir.filePath(name)});
    }
    // Sorts by number, so video2 comes before video10; equal numbers, as in video1 and video01,
    // are ordered by path.
    std::sort(found.begin(), found.end());
    QStringList paths;
    for (const auto& f : found) paths << f.second;
    return paths;
}

// Nodes that cannot be opened or do not capture are left out silently, so an empty list is a
// normal result.
QList<TCaptureDevice> EnumerateVideoCaptureDevices(const QString& deviceFolder) {
    QList<TCaptureDevice> devices;
    for (const QString& path : VideoDeviceNodes(deviceFolder)) {
        TNode node(path);
        v4l2_capability cap;
        if (!IsCaptureDevice(node, cap)) continue;
        QString name = FieldText(cap.card);
        if (name.isEmpty()) name = path;
        devices.append({name, path});
    }
    return devices;
}

QList<TCaptureDevice> EnumerateVideoCaptureDevices() {
    // A machine without a camera records a generated picture in its place (record/VideoCap.h).
    const QString replacement = qEnvironmentVariable("CHALKON_VIDEO_SOURCE");
    if (!replacement.isEmpty()) return {{QStringLiteral("Test picture"), replacement}};
    return EnumerateVideoCaptureDevices(QStringLiteral("/dev"));
}

// The result is empty both when the device cannot be used and when there is nothing to choose.
QStringList CrossbarInputNames(const QString& deviceId) {
    TNode node(deviceId);
    v4l2_capability cap;
    if (!IsCaptureDevice(node, cap)) return {};
    const QList<TInput> inputs = Inputs(node);
    // A lone camera input, as webcams have, offers no choice. A lone tuner is still listed.
    if (inputs.size() == 1 && inputs[0].type == V4L2_INPUT_TYPE_CAMERA) return {};
    const QString bus = FieldText(cap.bus_info);
    QStringList names;
    for (const TInput& in : inputs)
        names << CrossbarTypeName(CrossbarConnectorType(in.type, in.name, bus));
    return names;
}

// The index is a position in the list from CrossbarInputNames. The choice belongs to the device,
// not to this descriptor, so it outlasts the node being closed on return.
bool RouteCrossbarInput(const QString& deviceId, int index) {
    if (index < 0) return false;
    TNode node(deviceId);
    v4l2_capability cap;
    if (!IsCaptureDevice(node, cap)) return false;
    // The request takes a pointer to int; an index beyond the last input is refused by the driver
    // and gives false.
    int input = index;
    return Ioctl(node.fd(), VIDIOC_S_INPUT, &input) == 0;
}

