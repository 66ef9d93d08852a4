#pragma once
// The capture devices a lecture can be recorded from: the sound server's inputs and the
// system's video capture devices, the selectable inputs of a video device (its crossbar) and
// its capture formats. Positions in these lists are the device indexes the settings store.
#include <QList>
#include <QString>
#include <QStringList>

struct TCaptureDevice {
    QString FriendlyName; // what the user sees: the input's description, the camera's card name
    QString Id;           // the sound server's source name, or the device node "/dev/videoN"
    bool operator==(const TCaptureDevice&) const = default;
};

// The audio inputs (PulseAudio sources), real inputs first in the server's order, then the
// monitors of the outputs: a teacher records a microphone, but a monitor is still useful for
// recording what the computer plays. Empty when there is no sound server (fails at once) or
// it does not answer within two seconds.
QList<TCaptureDevice> EnumerateAudioCaptureDevices();

// The video inputs: the nodes /dev/videoN, in N order, whose capabilities (the node's own when
// the driver reports them) include single-planar video capture; a camera's metadata node and
// output-only nodes are left out. Empty when there are none. When the environment variable
// CHALKON_VIDEO_SOURCE is set, its value is the one device ("Test picture"), whose Id is that
// value: the capture records that source instead of a camera.
QList<TCaptureDevice> EnumerateVideoCaptureDevices();
// The same over another folder of device nodes.
QList<TCaptureDevice> EnumerateVideoCaptureDevices(const QString& deviceFolder);

// The selectable inputs of a video device, in the driver's input order (a position is the
// index RouteCrossbarInput takes), named with the crossbar type names below. A device with a
// single camera input has nothing to route: empty list. Empty also when the device cannot be
// opened.
QStringList CrossbarInputNames(const QString& deviceId);
// Routes input `index` of the device; false on failure.
bool RouteCrossbarInput(const QString& deviceId, int index);

// --- the pieces behind them -----------------------------------------------------------------

// Physical connector types of crossbar inputs and their names ("Video Tuner", "S-Video", ...);
// any number not in the table is "Unknown Type".
enum TCrossbarConnector {
    ccUnknown = 0,
    ccVideoTuner = 1,
    ccVideoComposite = 2,
    ccVideoSVideo = 3,
    ccVideoRGB = 4,
    ccVideoYRYBY = 5,
    ccVideoSerialDigital = 6,
    ccVideoParallelDigital = 7,
    ccVideoSCSI = 8,
    ccVideoAUX = 9,
    ccVideo1394 = 10,
    ccVideoUSB = 11,
    ccVideoDecoder = 12,
    ccVideoEncoder = 13,
    ccAudioTuner = 4096,
    ccAudioLine = 4097,
    ccAudioMicrophone = 4098,
    ccAudioAESDigital = 4099,
    ccAudioSPDIF = 4100,
    ccAudioSCSI = 4101,
    ccAudioAUX = 4102,
    ccAudio1394 = 4103,
    ccAudioUSB = 4104,
    ccAudioDecoder = 4105,
};
QString CrossbarTypeName(int connectorType);

// The connector type of a V4L2 input, from its type, its name and the device's bus:
//   tuner input                                              -> Video Tuner
//   camera input whose name says (case-insensitive, whole words where short)
//     "composite", "CVBS"                                    -> Video Composite
//     "S-Video", "SVideo", "S Video", "Y/C"                  -> S-Video
//     "component", "YPbPr"                                   -> Video YRYBY
//     "RGB", "VGA"                                           -> Video RGB
//     "SDI", "HDMI", "DVI", "DisplayPort" (serial digital links) -> Video Serial Digital
//     "1394", "FireWire"                                     -> Video 1394
//     "SCSI"                                                 -> Video SCSI
//     "AUX"                                                  -> Video AUX
//     "tuner", "television", "TV"                            -> Video Tuner
//   any other camera input on a USB device ("usb-..." bus)   -> Video USB
//   anything else (a camera input that says nothing, a touch sensor) -> Unknown Type
// The name is looked at before the bus, so that a USB grabber's "Composite" and "S-Video"
// inputs keep their names apart.
int CrossbarConnectorType(quint32 v4l2InputType, const QString& inputName,
                          const QString& busInfo);

// A node is listed as a video input when its capabilities include single-planar capture:
// `deviceCaps` counts when `capabilities` says the driver reports per-node capabilities.
bool IsVideoCaptureNode(quint32 capabilities, quint32 deviceCaps);


// The paths of the entries "videoN" (N decimal) of a folder, in N order.
QStringList VideoDeviceNodes(const QString& deviceFolder);
