#pragma once

#include "platform/AudioDevices.h"

#include <QMap>

#include <functional>
#include <map>
#include <mutex>

namespace tevu {

class FakeMicrophoneStream;

// The machine's audio inputs, scripted by a test: sources come and go, fail in chosen ways, and deliver
// the blocks the test hands them on the test's own thread (standing in for the server's delivery thread).
class FakeAudioDevices final : public AudioDevices {
public:
    FakeAudioDevices();
    ~FakeAudioDevices() override;

    // --- the script ---
    // Adds a source (its id is the next free index unless given) and returns its id.
    quint32 addSource(const QString& uid, const QString& name, AudioFormat format,
                      std::optional<AudioTransport> transport = AudioTransport::BuiltIn);
    // Removes a source; a stream recording from it stops delivering.
    void removeSource(const QString& uid);
    // Changes the format a source runs at (streams bound earlier keep theirs until resynchronised).
    void setSourceFormat(const QString& uid, AudioFormat format);
    void setDefaultInput(std::optional<QString> uid);
    void setDefaultCaptureDevice(std::optional<AudioSource> device);
    void setAuthorization(MicrophoneAuthorization status);
    // Binding to the source fails with this status (a source the server refuses to record from).
    void failBinding(const QString& uid, AudioStatus status);
    // Reading the source's format fails with this status.
    void failFormatRead(const QString& uid, AudioStatus status);
    // The next `count` starts on the source fail with this status; wrongSource makes them land elsewhere.
    void failStarts(const QString& uid, int count, AudioStatus status, bool wrongSource = false);
    // A resynchronisation of a stream on the source fails, or succeeds without changing the format.
    void failResync(const QString& uid, AudioStatus status);
    void ignoreResync(const QString& uid);
    // Sends an event to the subscribers, as the server would on the main thread.
    void emitEvent(Event event);

    // --- what the code under test did ---
    int streamsBound() const;
    int startsOn(const QString& uid) const;
    int accessRequests() const;
    // The source a running stream records from, if any runs on it.
    bool isRecording(const QString& uid) const;
    int runningStreamCount() const;

    // Hands a block to every stream recording from the source, as the server's thread would. The block is
    // interleaved in the stream's format: `frame(i, channel)` gives each sample. Returns false when no
    // stream records from the source.
    bool deliver(const QString& uid, int frames, const std::function<float(int frame, int channel)>& sample);
    // The format a running stream on the source records in.
    std::optional<AudioFormat> recordingFormat(const QString& uid) const;

    // --- AudioDevices ---
    QList<AudioSource> inputs() override;
    std::optional<QString> defaultInputUID() override;
    std::optional<AudioSource> defaultCaptureDevice() override;
    std::optional<quint32> sourceID(const QString& uid) override;
    std::optional<AudioTransport> transport(const QString& uid) override;
    std::variant<AudioFormat, AudioStatus> sourceFormat(quint32 id) override;
    std::variant<std::unique_ptr<MicrophoneStream>, AudioStatus> bindStream(quint32 id) override;
    MicrophoneAuthorization microphoneAuthorization() override;
    void requestMicrophoneAccess(std::function<void(bool granted)> completion) override;
    int subscribe(EventHandler handler) override;
    void unsubscribe(int token) override;

private:
    friend class FakeMicrophoneStream;
    struct Source {
        AudioSource info;
        std::optional<AudioStatus> bindFailure;
        std::optional<AudioStatus> formatFailure;
        std::optional<AudioStatus> resyncFailure;
        bool resyncIgnored = false;
        int failingStarts = 0;
        AudioStatus startFailure;
        bool startsLandElsewhere = false;
        int starts = 0;
    };
    const Source* findLocked(quint32 id) const;
    Source* findLocked(const QString& uid);
    std::optional<MicrophoneStream::StartFailure> startLocked(FakeMicrophoneStream* stream);

    // Held while blocks are handed over; streams stop and go away only under it. Taken before `mutex`.
    std::mutex deliveryMutex;
    mutable std::mutex mutex;
    QList<Source> sources;
    quint32 nextID = 0;
    std::optional<QString> defaultUID;
    std::optional<AudioSource> defaultCapture;
    MicrophoneAuthorization authorization = MicrophoneAuthorization::Authorized;
    int accessRequestCount = 0;
    int bound = 0;
    QList<FakeMicrophoneStream*> streams;
    std::map<int, EventHandler> handlers;
    int nextToken = 1;
};

}  // namespace tevu
