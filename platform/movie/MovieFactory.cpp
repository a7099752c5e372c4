/*
 * Hands out reference-counted graphs and renderers built from one set of options, and silences the
 * codec library's own log when the first factory is made. Both creation calls share one counter,
 * so that a chosen creation can be made to fail.
 */
#include "platform/movie/MovieFactory.h"

#include "platform/movie/Movie_Local.h"

extern "C" {
#include <libavutil/log.h>
}

#include <mutex>

namespace platform {

namespace {

class CodecMovieFactory final : public MovieFactory {
public:
    explicit CodecMovieFactory(const MovieFactoryOptions& options) : options(options) {
        // Failures reach the video log as one line each; the libraries stay quiet.
        static std::once_flag quiet;
        std::call_once(quiet, [] { av_log_set_level(AV_LOG_QUIET); });
    }
    MovieResult CreateGraph(MovieGraphBuilder** outGraph) override {
        if (outGraph == nullptr) return MovieResult::Pointer;
        *outGraph = nullptr;
        if (FailsNow()) return MovieResult::Fail;
        *outGraph = new MovieGraphObject(options.soundDevice, options.unpaced, options.maxSide);
        return MovieResult::Ok;
    }
    MovieResult CreateRenderer(MovieRenderer** outRenderer) override {
        if (outRenderer == nullptr) return MovieResult::Pointer;
        *outRenderer = nullptr;
        if (FailsNow()) return MovieResult::Fail;
        *outRenderer = new MovieRendererObject(options.rendererFormat);
        return MovieResult::Ok;
    }

private:
    // Counts from 1: with failCreation 2 the first creation succeeds, the second fails and the
    // third succeeds, whether graph or renderer. A null out pointer returns before this and is not
    // counted.
    bool FailsNow() { return ++creations == options.failCreation; }

    const MovieFactoryOptions options;
    uint32_t creations = 0;
};

}  // namespace

std::unique_ptr<MovieFactory> CreateMovieFactory(const MovieFactoryOptions& options) {
    return std::make_unique<CodecMovieFactory>(options);
}

}  // namespace platform
