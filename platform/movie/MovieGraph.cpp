/*
 * Plays one movie file with two threads around a queue of decoded pictures. RenderFile needs a
 * renderer added first; it opens the source, has the renderer's surfaces made and ties the clock
 * to the sound. Run or Pause then starts the threads: the decoder fills the picture and sound
 * queues, and the presenter feeds the sound, waits for the front picture's time and hands it to
 * the renderer. The mutex guards the state, the picture queue and the end flags, while
 * presentMutex is held across a presentation so that Stop can wait for it.
 */
#include "platform/movie/Movie_Local.h"

#include "platform/audio/SoundDevice.h"
#include "platform/os/TextEncoding.h"
#include "platform/video/VideoLog.h"

#include <algorithm>

namespace platform {

namespace {

constexpr size_t kQueuedPictures = 8;
constexpr size_t kQueuedSoundBytes = 2 * kMovieSoundRate * kMovieSoundFrameBytes;  // two seconds
constexpr auto kPresenterTick = std::chrono::milliseconds(5);

}  // namespace

MovieGraphObject::MovieGraphObject(std::function<SoundDevice*()> soundDevice, bool unpaced, uint32_t maxSide)
    : soundDevice(std::move(soundDevice)), unpaced(unpaced), maxSide(std::min(maxSide, kMaxMovieSide)) {}

MovieGraphObject::~MovieGraphObject() {
    {
        std::lock_guard<std::mutex> hold(mutex);
        quit = true;
    }
    changed.notify_all();
    // Both threads use the source, the sound and the renderer, so they must end before anything is
    // freed. Pictures still queued own their frames, which are freed after the joins.
    if (decoder.joinable()) decoder.join();
    if (presenter.joinable()) presenter.join();
    for (MoviePicture& picture : pictures) av_frame_free(&picture.frame);
    // The clock can outlive the graph, since the renderer's GetSyncSource hands out references to
    // it, so it has to forget the sound before the sound is closed.
    clock->Follow(nullptr);
    sound.Close();
    if (renderer != nullptr) {
        renderer->LeaveGraph();
        renderer->Release();
    }
    clock->Release();
}

MovieResult MovieGraphObject::QueryInterface(MovieInterface id, void** out) {
    // The casts matter: with several bases the interface pointers can differ in address, and a
    // caller casts the void pointer straight back to the interface it asked for.
    return AnswerQueryInterface(static_cast<MovieGraphBuilder*>(this), id, out,
                                {{MovieInterface::Unknown, static_cast<MovieGraphBuilder*>(this)},
                                 {MovieInterface::MediaControl, static_cast<MovieMediaControl*>(this)},
                                 {MovieInterface::MediaEvent, static_cast<MovieMediaEvent*>(this)},
                                 {MovieInterface::BasicAudio, static_cast<MovieBasicAudio*>(this)}});
}

uint32_t MovieGraphObject::AddRef() {
    return refs.Add();
}

uint32_t MovieGraphObject::Release() {
    const uint32_t left = refs.Drop();
    if (left == 0) delete this;
    return left;
}

MovieResult MovieGraphObject::AddFilter(MovieRenderer* added, const char16_t*) {
    if (added == nullptr) return MovieResult::Pointer;
    auto* ours = dynamic_cast<MovieRendererObject*>(added);
    if (ours == nullptr) return MovieResult::NoInterface;
    std::lock_guard<std::mutex> hold(mutex);
    if (renderer != nullptr) return MovieResult::Fail;  // one renderer a graph
    ours->AddRef();
    ours->JoinGraph(clock);
    renderer = ours;
    return MovieResult::Ok;
}

MovieResult MovieGraphObject::RenderFile(const char16_t* path, const char16_t*) {
    if (path == nullptr) return MovieResult::Pointer;
    {
        std::lock_guard<std::mutex> hold(mutex);
        if (renderer == nullptr || source != nullptr) return MovieResult::Fail;
    }
    // Opening the file and making the surfaces run without the mutex, as Connect calls into the
    // program's allocator. The source is stored last, so a failure on the way leaves it null and
    // RenderFile may be called again.
    auto opened = std::make_unique<MovieSource>();
    if (!opened->Open(Utf16ToUtf8(path), maxSide)) return MovieResult::Fail;
    const MovieResult connected = renderer->Connect(opened->Width(), opened->Height());
    if (!Succeeded(connected)) {
        VideoLog("movie: its %u x %u surfaces could not be made", opened->Width(), opened->Height());
        return connected;
    }
    SoundDevice* device = soundDevice ? soundDevice() : nullptr;
    if (opened->HasSound() && device != nullptr && sound.Open(device)) {
        sound.SetVolume(volume);
        clock->Follow(&sound);
    }
    std::lock_guard<std::mutex> hold(mutex);
    source = std::move(opened);
    return MovieResult::Ok;
}

// The caller holds the mutex. The threads last until the destructor; Stop and Pause leave them
// alive, with nothing being presented.
void MovieGraphObject::StartThreads() {
    if (threadsStarted) return;
    threadsStarted = true;
    decoder = std::thread([this] { DecodeLoop(); });
    presenter = std::thread([this] { PresentLoop(); });
}

MovieResult MovieGraphObject::Run() {
    bool start = false;
    {
        std::lock_guard<std::mutex> hold(mutex);
        if (source == nullptr) return MovieResult::Fail;
        if (state == kMovieStateRunning) return MovieResult::Ok;
        start = !presentingStarted;
        presentingStarted = true;
    }
    // Runs outside the mutex because it calls the program's presenter, and before the state turns
    // to running, so that no PresentImage can come ahead of StartPresenting. A Run after Pause
    // finds presentingStarted set and does not repeat the call; a Run after Stop does.
    if (start) renderer->StartPresenting();
    {
        std::lock_guard<std::mutex> hold(mutex);
        StartThreads();
        state = kMovieStateRunning;
    }
    clock->Start();
    sound.Play();
    changed.notify_all();
    return MovieResult::Ok;
}

MovieResult MovieGraphObject::Pause() {
    {
        std::lock_guard<std::mutex> hold(mutex);
        if (source == nullptr) return MovieResult::Fail;
        StartThreads();  // decoding starts ahead of the first picture
        state = kMovieStatePaused;
    }
    clock->Pause();
    sound.Pause();
    changed.notify_all();
    return MovieResult::Ok;
}

// Keeps the position and the queued pictures, so a later Run goes on from where the movie stood.
// It must not be called from within PresentImage, which runs while presentMutex is held.
MovieResult MovieGraphObject::Stop() {
    bool stopPresenting = false;
    {
        std::lock_guard<std::mutex> hold(mutex);
        state = kMovieStateStopped;
        stopPresenting = presentingStarted;
        presentingStarted = false;
    }
    clock->Pause();
    sound.Pause();
    changed.notify_all();
    // A picture being presented finishes first; none follows.
    { std::lock_guard<std::mutex> waitForPresent(presentMutex); }
    if (stopPresenting && renderer != nullptr) renderer->StopPresenting();
    return MovieResult::Ok;
}

MovieResult MovieGraphObject::GetState(uint32_t, int32_t* outState) {
    if (outState == nullptr) return MovieResult::Pointer;
    std::lock_guard<std::mutex> hold(mutex);
    *outState = state;
    return MovieResult::Ok;
}

// Answers at once, whatever wait is asked for, so a caller polls it until it stops returning
// Abort.
MovieResult MovieGraphObject::WaitForCompletion(uint32_t, int32_t* outEventCode) {
    if (outEventCode != nullptr) *outEventCode = 0;
    bool shown = false;
    {
        // Decided here from the state, not by the presenter thread whenever it next looks: a busy
        // machine delays the end of the movie no more than its last picture.
        std::lock_guard<std::mutex> hold(mutex);
        // A picture leaves the queue after its presentation, in the same locked step that sets
        // lastEnd, so an empty queue here means the last one has been handed over. If it ends at
        // 50,000,000 units (5 s), the video counts as done once the clock reads that much, and
        // stays done.
        videoDone = videoDone || (sourceEnded && pictures.empty() && clock->Now() >= lastEnd);
        shown = videoDone;
    }
    if (!shown || !sound.Drained()) return MovieResult::Abort;
    if (outEventCode != nullptr) *outEventCode = 1;  // complete
    return MovieResult::Ok;
}

MovieResult MovieGraphObject::SetVolume(int32_t hundredthsDb) {
    if (hundredthsDb < kSoundVolumeSilent || hundredthsDb > kSoundVolumeFull) return MovieResult::InvalidArgument;
    {
        std::lock_guard<std::mutex> hold(mutex);
        // Kept even when no sound is open yet: RenderFile applies it to the sound it opens.
        volume = hundredthsDb;
    }
    sound.SetVolume(hundredthsDb);
    return MovieResult::Ok;
}

MovieResult MovieGraphObject::GetVolume(int32_t* outHundredthsDb) {
    if (outHundredthsDb == nullptr) return MovieResult::Pointer;
    std::lock_guard<std::mutex> hold(mutex);
    *outHundredthsDb = volume;
    return MovieResult::Ok;
}

void MovieGraphObject::DecodeLoop() {
    auto onPicture = [this](MoviePicture picture) {
        {
            std::lock_guard<std::mutex> hold(mutex);
            pictures.push_back(picture);
        }
        changed.notify_all();
    };
    auto onSound = [this](const uint8_t* bytes, size_t count) { sound.Queue(bytes, count); };
    for (;;) {
        {
            // The limits are tested before a step, not during it, so a step that yields several
            // pictures can pass them. The step itself runs unlocked, leaving the presenter free to
            // take pictures meanwhile.
            std::unique_lock<std::mutex> hold(mutex);
            // The sound queue drains without a signal: look again every tick.
            while (!quit && (pictures.size() >= kQueuedPictures || sound.QueuedBytes() >= kQueuedSoundBytes)) {
                changed.wait_for(hold, kPresenterTick);
            }
            if (quit) return;
        }
        if (!source->Step(onPicture, onSound)) break;
    }
    sound.SourceEnded();
    {
        std::lock_guard<std::mutex> hold(mutex);
        sourceEnded = true;
    }
    changed.notify_all();
}

void MovieGraphObject::PresentLoop() {
    for (;;) {
        sound.Pump();
        MoviePicture next;
        {
            std::unique_lock<std::mutex> hold(mutex);
            // Every tick at least, to keep the sound fed.
            changed.wait_for(hold, kPresenterTick,
                             [this] { return quit || (state == kMovieStateRunning && !pictures.empty()); });
            if (quit) return;
            if (state != kMovieStateRunning || pictures.empty()) continue;
            // Copied but left in the queue. This thread alone removes pictures while it runs, so
            // the front is still the same one when it is popped below.
            next = pictures.front();
        }
        // Times are in 100-ns units, hence the factor 100 to nanoseconds. A picture 400,000 units
        // (40 ms) early is slept for in steps of at most 5 ms, going round the loop between them
        // to pump the sound and look at the state again. A late picture has a wait of zero or less
        // and is shown at once, not dropped.
        const int64_t wait = unpaced ? 0 : next.start - clock->Now();
        if (wait > 0) {
            std::this_thread::sleep_for(std::min<std::chrono::nanoseconds>(std::chrono::nanoseconds(wait * 100),
                                                                            kPresenterTick));
            continue;
        }
        {
            std::lock_guard<std::mutex> presenting(presentMutex);
            bool running = false;
            {
                std::lock_guard<std::mutex> hold(mutex);
                running = state == kMovieStateRunning && !quit;
            }
            if (!running) continue;  // stopped or paused while waiting: the picture stays queued
            renderer->PresentPicture(next);
        }
        {
            std::lock_guard<std::mutex> hold(mutex);
            pictures.pop_front();
            lastEnd = unpaced ? 0 : next.end;
        }
        av_frame_free(&next.frame);
        changed.notify_all();
    }
}

}  // namespace platform
