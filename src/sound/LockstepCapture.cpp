#include "sound/LockstepCapture.h"

#include <SDL.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <thread>

#include "sound/WavWriter.h"

namespace corvanne::sound {

namespace {

// How long the mixer may take to deliver a block before the capture gives up rather than hang.
constexpr int kStallMilliseconds = 5000;
constexpr int kPipeBytes = 4096;

std::string SystemError(const std::string& what) { return what + ": " + std::strerror(errno); }

// Sets environment variables for the life of the object and puts back what was there.
class ScopedEnvironment {
public:
    void Set(const char* name, const std::string& value) {
        const char* old = std::getenv(name);
        saved_.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
        setenv(name, value.c_str(), 1);
    }
    ~ScopedEnvironment() {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->second)
                setenv(it->first, it->second->c_str(), 1);
            else
                unsetenv(it->first);
        }
    }

private:
    std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

} // namespace

double LockstepCapture::MaxSeconds(int frequency) {
    return static_cast<double>(0xFFFFFFFFu - kWavHeaderBytes) / kFrameBytes / frequency;
}

LockstepCapture::OpenResult LockstepCapture::Open(const std::string& wavPath, const SdlMixerConfig& config) {
    std::unique_ptr<LockstepCapture> capture(new LockstepCapture());
    capture->frequency_ = config.frequency;
    capture->buffer_.resize(16384);

    capture->file_ = std::fopen(wavPath.c_str(), "wb");
    if (!capture->file_) return {nullptr, SystemError("cannot create " + wavPath)};
    if (std::string error = capture->writeHeader(0); !error.empty()) return {nullptr, error};

    const char* tmp = std::getenv("TMPDIR");
    std::string directory = std::string(tmp && *tmp ? tmp : "/tmp") + "/corvanne-audio-XXXXXX";
    if (!mkdtemp(directory.data())) return {nullptr, SystemError("cannot create a directory for the audio pipe")};
    const std::string pipePath = directory + "/mix";
    SdlMixerConfig blockConfig = config;
    blockConfig.chunkFrames = 2 * kPipeBytes / kFrameBytes;
    capture->blockFrames_ = blockConfig.chunkFrames;
    std::string error;
    if (mkfifo(pipePath.c_str(), 0600) != 0) {
        error = SystemError("cannot create the audio pipe");
    } else {
        // Opened for reading first, without waiting, so that the driver's open for writing finds a reader
        // and does not block.
        capture->pipeFd_ = open(pipePath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (capture->pipeFd_ < 0) {
            error = SystemError("cannot open the audio pipe");
        } else {
            // One page, the least a pipe holds, and blocks of twice that (see the header).
            fcntl(capture->pipeFd_, F_SETPIPE_SZ, kPipeBytes);
            if (fcntl(capture->pipeFd_, F_GETPIPE_SZ) != kPipeBytes) error = "cannot make the audio pipe small enough";
        }
        if (error.empty()) {
            ScopedEnvironment environment;
            environment.Set("SDL_AUDIODRIVER", "disk");
            environment.Set("SDL_DISKAUDIOFILE", pipePath);
            environment.Set("SDL_DISKAUDIODELAY", "0"); // the pipe paces the driver, not a timer
            // The driver announces itself at critical priority; here it is the point, not a warning.
            const SDL_LogPriority logPriority = SDL_LogGetPriority(SDL_LOG_CATEGORY_AUDIO);
            SDL_LogSetPriority(SDL_LOG_CATEGORY_AUDIO, SDL_NUM_LOG_PRIORITIES);
            SdlMixerOutput::OpenResult opened = SdlMixerOutput::Open(blockConfig);
            SDL_LogSetPriority(SDL_LOG_CATEGORY_AUDIO, logPriority);
            if (!opened.output)
                error = "cannot open the audio output: " + opened.error;
            else
                capture->output_ = std::move(opened.output);
        }
        unlink(pipePath.c_str());
    }
    rmdir(directory.c_str());
    // The first block is mixed while the output opens; taking its first frame settles it before the
    // caller's first update, as for every later block.
    if (error.empty()) error = capture->takeBytes(kFrameBytes);
    if (!error.empty()) return {nullptr, error};
    return {std::move(capture), {}};
}

LockstepCapture::~LockstepCapture() {
    closeOutput();
    if (pipeFd_ >= 0) close(pipeFd_);
    if (file_) std::fclose(file_);
}

std::string LockstepCapture::AdvanceTo(double seconds) {
    if (finished_) return "the capture is finished";
    if (!(seconds > 0)) return {};
    if (seconds > MaxSeconds(frequency_)) return "the recording is too long for a WAV file";
    // The first frame of the last block that starts before `seconds`.
    const double lastBlock = std::ceil(seconds * frequency_ / blockFrames_) - 1;
    return takeBytes((static_cast<std::uint64_t>(lastBlock) * blockFrames_ + 1) * kFrameBytes);
}

std::string LockstepCapture::Finish(double seconds) {
    if (finished_) return "the capture is finished";
    if (!(seconds >= 0) || seconds > MaxSeconds(frequency_)) return "the recording is too long for a WAV file";
    const std::uint64_t total = static_cast<std::uint64_t>(std::floor(seconds * frequency_)) * kFrameBytes;
    std::string error = takeBytes(total);
    finished_ = true;
    // Only a recording shorter than the first frame taken at opening ends before what was taken.
    if (error.empty() && total < bytesTaken_) {
        if (std::fflush(file_) != 0 || ftruncate(fileno(file_), static_cast<off_t>(kWavHeaderBytes + total)) != 0)
            error = SystemError("cannot write the WAV file");
        bytesTaken_ = total;
    }
    if (error.empty()) error = writeHeader(static_cast<std::uint32_t>(bytesTaken_));
    if (std::fclose(file_) != 0 && error.empty()) error = SystemError("cannot write the WAV file");
    file_ = nullptr;
    return error;
}

std::string LockstepCapture::takeBytes(std::uint64_t total) {
    while (bytesTaken_ < total) {
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(total - bytesTaken_, buffer_.size()));
        const ssize_t got = read(pipeFd_, buffer_.data(), want);
        if (got > 0) {
            if (std::fwrite(buffer_.data(), 1, static_cast<std::size_t>(got), file_) != static_cast<std::size_t>(got))
                return SystemError("cannot write the WAV file");
            bytesTaken_ += static_cast<std::uint64_t>(got);
            continue;
        }
        if (got == 0) return "the audio output stopped delivering sound";
        if (errno == EINTR) continue;
        if (errno != EAGAIN) return SystemError("cannot read the audio pipe");
        pollfd wait{pipeFd_, POLLIN, 0};
        const int ready = poll(&wait, 1, kStallMilliseconds);
        if (ready == 0) return "the audio output stalled";
        if (ready < 0 && errno != EINTR) return SystemError("cannot wait for the audio pipe");
    }
    return {};
}

void LockstepCapture::closeOutput() {
    if (!output_) return;
    // The driver may be blocked writing into the full pipe; closing waits for its thread, so the pipe
    // is drained meanwhile until the driver closes its end.
    std::atomic<bool> closed{false};
    std::thread drain([&] {
        std::uint8_t sink[4096];
        for (;;) {
            const ssize_t got = read(pipeFd_, sink, sizeof sink);
            if (got > 0) continue;
            if (got == 0 && closed.load()) return;
            if (got < 0 && errno != EAGAIN && errno != EINTR) return;
            pollfd wait{pipeFd_, POLLIN, 0};
            poll(&wait, 1, 10);
        }
    });
    output_.reset();
    closed.store(true);
    drain.join();
}

std::string LockstepCapture::writeHeader(std::uint32_t dataBytes) {
    WavFormat format;
    format.encoding = SampleEncoding::SignedInt;
    format.channels = 2;
    format.sampleRate = static_cast<std::uint32_t>(frequency_);
    format.blockAlign = kFrameBytes;
    format.bitsPerSample = 16;
    std::vector<std::uint8_t> header;
    AppendWavHeader(header, format, dataBytes);
    if (std::fseek(file_, 0, SEEK_SET) != 0 || std::fwrite(header.data(), 1, header.size(), file_) != header.size() ||
        std::fseek(file_, 0, SEEK_END) != 0)
        return SystemError("cannot write the WAV file");
    return {};
}

} // namespace corvanne::sound
