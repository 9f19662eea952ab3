/*
 * Connects the movie component to the recorder library through a TRecorderApi table. StartCapture
 * registers MovieProgressCallback and passes the stored options to RecordStart. StopCapture calls
 * StopRecord, then polls MovieProgressValue, which the callback fills, until it reaches 100 or the
 * time-out passes.
 */
#include "movie/ZavScrMovie.h"

#include "platform/UiHooks.h"

#include <QWidget>

#include <chrono>
#include <cmath>
#include <thread>

std::atomic<int32_t> MovieProgressValue{0};

int32_t MovieProgressCallback(int32_t Percent) {
    MovieProgressValue.store(Percent);
    return 0;
}

TRecorderApi TRecorderApi::Library() {
    return {&::RecordStart, &::StopRecord, &::ZAVProcessor};
}

TZAV_SCRMOVIE::TZAV_SCRMOVIE(QObject* Owner, TRecorderApi Api) : QObject(Owner), m_Api(Api) {}

void TZAV_SCRMOVIE::SetFramesPerSec(int32_t Value) {
    if (Value != m_FramesPerSec)
        m_FramesPerSec = Value;
}

void TZAV_SCRMOVIE::SetProgress(int32_t Value) {
    if (Value != m_Progress)
        m_Progress = Value;
}

int TZAV_SCRMOVIE::StartCapture() {
    try {
        // Registered before the start so that the progress of this recording reaches
        // MovieProgressValue. Below, a rate of zero or less gives 0 ms per frame instead of a
        // division, and 10 frames per second gives 100.
        m_Api.ZAVProcessor(&MovieProgressCallback);
        // Halves go to the even neighbour: 62 for 16 frames per second.
        const int32_t msPerFrame =
            m_FramesPerSec > 0 ? int32_t(std::nearbyint(1000.0 / m_FramesPerSec)) : 0;
        const QByteArray fileName = m_AVIFilename.toLocal8Bit();
        const int32_t result = m_Api.RecordStart(
            m_FramesPerSec, msPerFrame, m_KeyFrameEvery, fileName.constData(),
            m_CompressionOptions ? 1 : 0, m_CaptureCursor ? 1 : 0, m_RecordAudio ? 1 : 0,
            m_CaptureLeft, m_CaptureTop, m_CaptureRight, m_CaptureBottom, m_WaveFormat);
        // 0: a recording was already running, and it goes on.
        if (result != 0)
            m_Recording = true;
        // Whatever the library returns counts as success here; only an exception gives 2.
        return 0;
    } catch (...) {
        return 2;
    }
}

int TZAV_SCRMOVIE::StopCapture() {
    int result = 0;
    platform::ShowBusyCursor(true);
    try {
        m_Api.StopRecord();
        using Clock = std::chrono::steady_clock;
        const auto start = Clock::now();
        for (;;) {
            SetProgress(MovieProgressValue.load());
            platform::ProcessMessages();
            if (m_ShowCaption && m_CaptionWindow)
                m_CaptionWindow->setWindowTitle(QString::number(m_Progress));
            const auto elapsed =
                std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
            // With the default time-out of 60000 the loop gives up after about a minute even if
            // the library never reports 100.
            if (m_Progress >= 100 || elapsed > m_StopTimeout)
                break;
            // Leaves the cores to the recorder while it finishes the file.
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    } catch (...) {
        result = 3;
    }
    // Reset so that the next StopCapture does not read this stop's 100 and leave at once.
    MovieProgressValue.store(0);
    m_Recording = false;
    platform::ShowBusyCursor(false);
    return result;
}
