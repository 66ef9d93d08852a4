#pragma once
// Lecture media made in the tests, as the program's recorder writes it: wmav2 sound (and wmv2
// pictures) in an ASF file.
#include <QColor>
#include <QString>

#include <functional>
#include <vector>

namespace fixtures {

struct TMediaRecipe {
    double Seconds = 3.0;
    int SampleRate = 44100;
    int Channels = 2;
    double ToneHz = 440.0;
    double Amplitude = 0.5;
    // With pictures (a ".wmv"): the camera's picture of this size, one plain colour per
    // second from Colours (cycled).
    bool Video = false;
    int Width = 320;
    int Height = 240;
    int Fps = 15;
    std::vector<QColor> Colours{Qt::red, Qt::green, Qt::blue};
};

// Writes the file; false (with a reason in `why`) when the encoders are missing.
bool WriteAsf(const QString& path, const TMediaRecipe& recipe, QString* why = nullptr);

// The tone's ideal sample at time t.
double Tone(const TMediaRecipe& recipe, double t);

} // namespace fixtures
