/*
 * Sends printf-style lines through one shared channel, made on first use so that static
 * initialisers can log too.
 */
#include "game/data/gcDataLog.h"

#include "cCore/cLogChannel.h"

namespace {
cLogChannel& Channel() {
    static cLogChannel channel;
    return channel;
}
}  // namespace

void SetDataLogSink(DataLogSink sink) { Channel().SetSink(std::move(sink)); }

void DataLog(const char* format, ...) {
    va_list args;
    va_start(args, format);
    Channel().WriteV(format, args);
    va_end(args);
}
