// Video capture devices: the machine's list, nodes that are not cameras, and the tables that
// name inputs and formats.
#include "platform/CaptureDevices.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <linux/videodev2.h>

// Checks how video capture devices are found and named, from listing nodes in a folder down to
// classifying one node or input. The first three tests touch the file system: a folder is scanned
// for node names, each candidate has to prove itself as a capture device, and an id that is no
// camera yields no inputs and no route. The remaining tests feed fixed tables to functions that
// need no hardware, so their results are the same on every machine.
TEST(VideoDevices, TheMachinesListHoldsOnlyCaptureNodes) {
    // No camera here: the list is empty; on a machine with one, every entry is a video node.
    const QStringList nodes = VideoDeviceNodes(QStringLiteral("/dev"));
    const QList<TCaptureDevice> devices = EnumerateVideoCaptureDevices();
    if (nodes.isEmpty()) {
        EXPECT_TRUE(devices.isEmpty());
    }
    // The check runs one way only: each device must come from a listed node, but a node may have
    // no device, as with a camera's metadata node.
    for (const TCaptureDevice& d : devices) {
        EXPECT_TRUE(nodes.contains(d.Id)) << d.Id.toStdString();
        EXPECT_FALSE(d.FriendlyName.isEmpty());
    }
}

TEST(VideoDevices, NodesAreTakenInNumberOrderAndNonCamerasAreLeftOut) {
    const QString dir = testsupport::freshTempDir(QStringLiteral("dev"));
    // Created out of numeric order, so the sorted result below can't come from creation order. The
    // last five names each break the pattern of "video" followed by digits alone: no number, a
    // letter for the number, a trailing letter, another prefix, a leading letter.
    for (const char* name : {"video10", "video2", "video0", "video", "videoX", "video1a",
                             "radio0", "xvideo3"}) {
        QFile f(dir + "/" + name);
        // ASSERT ends the test here, since the list comparison below means nothing if a file is
        // absent.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    // A character device that is not a V4L2 device at all.
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/null"), dir + "/video7"));
    // Order is by number, not by text: a plain string sort would put video10 before video2. The
    // listing goes by name alone, so ordinary files and the link to /dev/null are still in it.
    EXPECT_EQ(VideoDeviceNodes(dir),
              QStringList({dir + "/video0", dir + "/video2", dir + "/video7", dir + "/video10"}));
    // The same four nodes all drop out here, because none of them answers as a V4L2 device.
    EXPECT_TRUE(EnumerateVideoCaptureDevices(dir).isEmpty());
    EXPECT_TRUE(VideoDeviceNodes(dir + "/missing").isEmpty());
    QDir(dir).removeRecursively();
}

TEST(VideoDevices, ADeviceThatIsNoCameraHasNoInputsOrRoute) {
    // Four ways to fail: a character device that isn't V4L2, a node number not expected to exist,
    // an empty id and a regular file. Index 0 would be valid on a real device, so its refusal
    // comes from the id.
    for (const QString& id : {QStringLiteral("/dev/null"), QStringLiteral("/dev/video99"),
                              QString(), QStringLiteral("/etc/hostname")}) {
        SCOPED_TRACE(id.toStdString());
        EXPECT_TRUE(CrossbarInputNames(id).isEmpty());
        EXPECT_FALSE(RouteCrossbarInput(id, 0));
        EXPECT_FALSE(RouteCrossbarInput(id, -1));
    }
}

TEST(VideoDevices, CrossbarTypeNames) {
    // Video types run from 1 to 13 and audio types from 4096 to 4105. The last five rows sit just
    // outside those ranges, plus a negative, and must give the fallback name.
    const std::pair<int, const char*> table[] = {
        {1, "Video Tuner"},
        {2, "Video Composite"},
        {3, "S-Video"},
        {4, "Video RGB"},
        {5, "Video YRYBY"},
        {6, "Video Serial Digital"},
        {7, "Video Parallel Digital"},
        {8, "Video SCSI"},
        {9, "Video AUX"},
        {10, "Video 1394"},
        {11, "Video USB"},
        {12, "Video Decoder"},
        {13, "Video Encoder"},
        {4096, "Audio Tuner"},
        {4097, "Audio Line"},
        {4098, "Audio Microphone"},
        {4099, "Audio AES/EBU Digital"},
        {4100, "Audio S/PDIF"},
        {4101, "Audio SCSI"},
        {4102, "Audio AUX"},
        {4103, "Audio 1394"},
        {4104, "Audio USB"},
        {4105, "Audio Decoder"},
        {0, "Unknown Type"},
        {14, "Unknown Type"},
        {4095, "Unknown Type"},
        {4106, "Unknown Type"},
        {-1, "Unknown Type"},
    };
    for (const auto& [type, name] : table)
        EXPECT_EQ(CrossbarTypeName(type), QString::fromLatin1(name)) << type;
}

TEST(VideoDevices, InputsAreNamedByTypeNameAndBus) {
    const QString usb = QStringLiteral("usb-0000:00:14.0-1");
    const QString pci = QStringLiteral("PCI:0000:03:00.0");
    const QString platform = QStringLiteral("platform:camera");
    struct Case {
        quint32 type;
        const char* name;
        QString bus;
        const char* expect;
    };
    // For camera inputs the name is tried first and the bus is only a fallback: "HDMI" on USB
    // stays digital, while "Camera 1" becomes "Video USB" on USB and unknown on PCI. Order among
    // names matters too, as "Composite over S-Video" matches both and must count as composite.
    // Touch and unlisted types ignore name and bus alike.
    const Case table[] = {
        {V4L2_INPUT_TYPE_TUNER, "Television", pci, "Video Tuner"},
        {V4L2_INPUT_TYPE_TUNER, "Composite", pci, "Video Tuner"}, // the type decides
        {V4L2_INPUT_TYPE_CAMERA, "Composite1", pci, "Video Composite"},
        {V4L2_INPUT_TYPE_CAMERA, "Composite over S-Video", pci, "Video Composite"},
        {V4L2_INPUT_TYPE_CAMERA, "CVBS", platform, "Video Composite"},
        {V4L2_INPUT_TYPE_CAMERA, "S-Video", usb, "S-Video"},
        {V4L2_INPUT_TYPE_CAMERA, "SVideo1", pci, "S-Video"},
        {V4L2_INPUT_TYPE_CAMERA, "Y/C", pci, "S-Video"},
        {V4L2_INPUT_TYPE_CAMERA, "Component", pci, "Video YRYBY"},
        {V4L2_INPUT_TYPE_CAMERA, "YPbPr", pci, "Video YRYBY"},
        {V4L2_INPUT_TYPE_CAMERA, "VGA", pci, "Video RGB"},
        {V4L2_INPUT_TYPE_CAMERA, "RGB 1", pci, "Video RGB"},
        {V4L2_INPUT_TYPE_CAMERA, "HDMI", usb, "Video Serial Digital"},
        {V4L2_INPUT_TYPE_CAMERA, "DVI-D", pci, "Video Serial Digital"},
        {V4L2_INPUT_TYPE_CAMERA, "SDI 2", pci, "Video Serial Digital"},
        {V4L2_INPUT_TYPE_CAMERA, "IEEE1394", pci, "Video 1394"},
        {V4L2_INPUT_TYPE_CAMERA, "SCSI", pci, "Video SCSI"},
        {V4L2_INPUT_TYPE_CAMERA, "Aux", pci, "Video AUX"},
        {V4L2_INPUT_TYPE_CAMERA, "TV1", pci, "Video Tuner"},
        {V4L2_INPUT_TYPE_CAMERA, "Camera 1", usb, "Video USB"},
        {V4L2_INPUT_TYPE_CAMERA, "Input 1", usb, "Video USB"},
        {V4L2_INPUT_TYPE_CAMERA, "Camera 1", pci, "Unknown Type"},
        {V4L2_INPUT_TYPE_CAMERA, "Camera 0", platform, "Unknown Type"},
        {V4L2_INPUT_TYPE_CAMERA, "Subvideo", pci, "Unknown Type"}, // "video" alone says nothing
        {V4L2_INPUT_TYPE_TOUCH, "Touch", usb, "Unknown Type"},
        {99, "Composite", usb, "Unknown Type"},
    };
    for (const Case& c : table)
        EXPECT_EQ(CrossbarTypeName(CrossbarConnectorType(c.type, QString::fromLatin1(c.name), c.bus)),
                  QString::fromLatin1(c.expect))
            << c.type << " " << c.name << " " << c.bus.toStdString();
}

TEST(VideoDevices, OnlySinglePlanarCaptureNodesCount) {
    struct Case {
        quint32 caps, deviceCaps;
        bool expect;
    };
    // V4L2_CAP_DEVICE_CAPS in the first mask says the second one is valid and decides. In the
    // metadata row the first mask has the capture bit but the second lacks it, giving false.
    // Without that flag the first mask decides, so a second mask of 0 still gives true.
    const Case table[] = {
        {V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_META_CAPTURE | V4L2_CAP_DEVICE_CAPS,
         V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING, true},
        // A camera's metadata node: the driver as a whole captures video, this node does not.
        {V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_META_CAPTURE | V4L2_CAP_DEVICE_CAPS,
         V4L2_CAP_META_CAPTURE | V4L2_CAP_STREAMING, false},
        {V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING, 0, true}, // a driver without node caps
        {V4L2_CAP_VIDEO_OUTPUT | V4L2_CAP_DEVICE_CAPS, V4L2_CAP_VIDEO_OUTPUT, false},
        {V4L2_CAP_VIDEO_CAPTURE_MPLANE | V4L2_CAP_DEVICE_CAPS, V4L2_CAP_VIDEO_CAPTURE_MPLANE,
         false},
        {V4L2_CAP_RADIO | V4L2_CAP_TUNER, 0, false},
    };
    for (const Case& c : table)
        EXPECT_EQ(IsVideoCaptureNode(c.caps, c.deviceCaps), c.expect)
            << std::hex << c.caps << " " << c.deviceCaps;
}

