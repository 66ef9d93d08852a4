// The main window lists the capture devices at its first show and again on request.
#include "shell/Canvas.h"

#include "PulseServer.h"

#include <gtest/gtest.h>

#include <QTest>

using testsupport::PulseServer;

TEST(CanvasCaptureDevices, FirstShowListsTheSoundInputsMicrophoneFirst) {
    if (PulseServer::binary().isEmpty()) GTEST_SKIP() << "pulseaudio is not installed";
    PulseServer server;
    QString why;
    ASSERT_TRUE(server.start(PulseServer::standardModules(), &why)) << why.toStdString();

    TfrmCanvas canvas({});
    EXPECT_TRUE(canvas.AudioDevices.isEmpty()); // nothing is asked before the first show
    canvas.show();
    QTRY_VERIFY_WITH_TIMEOUT(!canvas.FirstShowPending(), 5000);
    ASSERT_EQ(canvas.AudioDevices.size(), 2);
    EXPECT_EQ(canvas.AudioDevices[0].Id, QStringLiteral("loopmic"));
    EXPECT_EQ(canvas.AudioDevices[1].Id, QStringLiteral("spk.monitor"));
    EXPECT_EQ(canvas.VideoDevices, EnumerateVideoCaptureDevices()); // no camera here: empty

    // The sound server goes away: listing again leaves no stale entries behind.
    server.stop(/*keepAddress=*/true);
    canvas.RefreshCaptureDevices();
    EXPECT_TRUE(canvas.AudioDevices.isEmpty());
}
