#pragma once

#include "recorder/ZavSv.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <atomic>
#include <cstdint>

class QWidget;

// The recorder library's exports that the movie component calls; tests put their
// own functions in.
struct TRecorderApi {
    decltype(&::RecordStart) RecordStart;
    decltype(&::StopRecord) StopRecord;
    decltype(&::ZAVProcessor) ZAVProcessor;
    static TRecorderApi Library();
};

// The progress of the finishing recording, 0..100: written by MovieProgressCallback
// on the recorder's thread, read and reset by StopCapture on the user-interface
// thread.
extern std::atomic<int32_t> MovieProgressValue;

// The progress callback registered with the library: stores Percent and asks to go on.
int32_t MovieProgressCallback(int32_t Percent);

// Holds the recording options and drives the recorder library: StartCapture starts a
// recording, StopCapture asks it to end and waits for the library to finish the file.
// User-interface thread only.
class TZAV_SCRMOVIE : public QObject {
public:
    explicit TZAV_SCRMOVIE(QObject* Owner = nullptr, TRecorderApi Api = TRecorderApi::Library());

    int32_t FramesPerSec() const { return m_FramesPerSec; }
    void SetFramesPerSec(int32_t Value);
    int32_t Progress() const { return m_Progress; }
    void SetProgress(int32_t Value);
    bool CaptureCursor() const { return m_CaptureCursor; }
    void SetCaptureCursor(bool Value) { m_CaptureCursor = Value; }
    bool RecordAudio() const { return m_RecordAudio; }
    void SetRecordAudio(bool Value) { m_RecordAudio = Value; }
    bool ShowCaption() const { return m_ShowCaption; }
    void SetShowCaption(bool Value) { m_ShowCaption = Value; }
    bool CompressionOptions() const { return m_CompressionOptions; }
    void SetCompressionOptions(bool Value) { m_CompressionOptions = Value; }
    int32_t KeyFrameEvery() const { return m_KeyFrameEvery; }
    void SetKeyFrameEvery(int32_t Value) { m_KeyFrameEvery = Value; }
    const QString& AVIFilename() const { return m_AVIFilename; }
    void SetAVIFilename(const QString& Value) { m_AVIFilename = Value; }
    int32_t CaptureLeft() const { return m_CaptureLeft; }
    void SetCaptureLeft(int32_t Value) { m_CaptureLeft = Value; }
    int32_t CaptureTop() const { return m_CaptureTop; }
    void SetCaptureTop(int32_t Value) { m_CaptureTop = Value; }
    int32_t CaptureRight() const { return m_CaptureRight; }
    void SetCaptureRight(int32_t Value) { m_CaptureRight = Value; }
    int32_t CaptureBottom() const { return m_CaptureBottom; }
    void SetCaptureBottom(int32_t Value) { m_CaptureBottom = Value; }
    int32_t WaveFormat() const { return m_WaveFormat; }
    void SetWaveFormat(int32_t Value) { m_WaveFormat = Value; }

    // The window whose caption counts the progress while StopCapture waits.
    void SetCaptionWindow(QWidget* Window) { m_CaptionWindow = Window; }
    // How long StopCapture waits for 100, in milliseconds.
    void SetStopTimeout(int Milliseconds) { m_StopTimeout = Milliseconds; }

    // Registers MovieProgressCallback and starts the recording. 0, or 2 when the
    // start raised.
    int StartCapture();
    // Asks the recording to end and waits, processing user-interface events, until
    // the library reports 100 or the time-out passes. 0, or 3 when the wait raised.
    int StopCapture();

    // True from a start the library accepted until the next StopCapture.
    bool Recording() const { return m_Recording; }

private:
    TRecorderApi m_Api;
    int32_t m_FramesPerSec = 10;
    int32_t m_Progress = 0;
    bool m_CaptureCursor = true;
    bool m_RecordAudio = false;
    bool m_ShowCaption = true;
    bool m_CompressionOptions = true;
    int32_t m_KeyFrameEvery = 200;
    QString m_AVIFilename = "tmp.avi";
    int32_t m_CaptureLeft = 0;
    int32_t m_CaptureTop = 0;
    int32_t m_CaptureRight = 0;
    int32_t m_CaptureBottom = 0;
    int32_t m_WaveFormat = -1;
    QPointer<QWidget> m_CaptionWindow;
    int m_StopTimeout = 60000;
    bool m_Recording = false;
};
