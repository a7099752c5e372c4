/*
 * Runs a connection's life: its memory and queues from the network pool, its clock, its link
 * figures and its end. Update drives the rest from elapsed ticks, repeating connect requests and
 * turning long silence into a close. CloseWithReason records why and flushes, while Close sends a
 * disconnect datagram instead.
 */
#include "network/nwConnection.h"

#include "cCore/cMemPool.h"
#include "network/nwNetwork.h"
#include "network/nwTimings.h"
#include "network/nwTransport.h"

namespace {

// Differences of connection times are signed 32-bit values.
int32_t Since(uint32_t now, uint32_t then) {
    // The unsigned subtraction wraps, so intervals survive the clock's overflow: now 5 and then
    // 0xFFFFFFFB give 10.
    return int32_t(now - then);
}

}  // namespace

void* nwConnection::operator new(size_t bytes) noexcept {
    // As this operator is noexcept, a null result makes the new expression yield null without
    // running the constructor.
    void* memory = PoolAllocAligned(bytes, alignof(nwConnection), nwGetNetworkPool());
    return memory;
}

void nwConnection::operator delete(void* address) {
    MemFree(address);
}

bool nwConnection::IsLive() const {
    return nwGetConnection(handle) == this;
}

bool nwConnection::AllocateQueues() {
    FreeQueues();
    cMemPool* pool = nwGetNetworkPool();
    if (queueCapacity > 0 && pool != nullptr) {
        holdQueue = static_cast<uint8_t*>(PoolAllocAligned(queueCapacity, 4, pool));
        resendQueue = static_cast<uint8_t*>(PoolAllocAligned(queueCapacity, 4, pool));
    }
    // The queues exist as a pair or not at all; a capacity of zero also ends here.
    if (holdQueue == nullptr || resendQueue == nullptr) {
        FreeQueues();
        CloseWithReason(kCloseCannotAccept);
        return false;
    }
    return true;
}

void nwConnection::FreeQueues() {
    MemFree(holdQueue);
    MemFree(resendQueue);
    holdQueue = resendQueue = nullptr;
    holdUsed = resendUsed = resendEntries = 0;
}

void nwConnection::CloseWithReason(uint32_t reason) {
    if (closeReason != 0) return;
    // Set before the flush, so a send that fails during it finds a reason and starts no second
    // close.
    closeReason = reason;
    // Inside a flush the flush under way is the last one; it closes when it ends.
    if (flushing) return;
    Flush();
    state = kClosed;
}

void nwConnection::Close() {
    if (state == kConnectedThroughLobby) {
        state = kClosed;  // the local-network lobby has nothing to close
        return;
    }
    if (state != kConnecting && state != kConnected) return;
    uint8_t buffer[8] = {};
    cBitStream stream(buffer, sizeof buffer);
    nwTransport* transport = network->transport;
    transport->BeginPacket(stream);
    stream.WriteInt(kChunkDisconnect, 4, false);
    transport->EndPacket(stream);
    transport->Send(address, stream);
    state = kClosed;
}

void nwConnection::Update(uint32_t ticks) {
    now += ticks;
    if (state == kConnecting && Since(now, lastConnectRequest) > int32_t(nwResendIntervalTicks)) {
        network->SendConnectRequest(address, password);
        lastConnectRequest = now;
    }
    if (state == kConnected && ticks >= 1) {
        UpdatePing(ticks);
        UpdateSendRate(ticks);
    }
    if (Since(now, lastHeard) > int32_t(nwConnectionTimeoutTicks) && closeReason == 0) {
        CloseWithReason(kCloseTimedOut);
    }
    if (closeReason != 0 && onClosed != nullptr) onClosed(handle, closeReason);
}

void nwConnection::UpdatePing(uint32_t) {
    // An overdue pong adds its delay to the last round trip, so silence raises the ping: round
    // trip 60 and 240 ticks overdue sample 300, or 0.5 after scaling.
    const int32_t overdue = Since(now, lastPongReceived) - int32_t(nwPingIntervalTicks);
    int64_t sample = overdue > 0 ? int64_t(roundTrip) + overdue : int64_t(roundTrip);
    if (sample > 600) sample = 600;
    const float a = overdue > 0 ? 0.97f : 0.99f;
    smoothedPing = a * smoothedPing + (1.0f - a) * float(sample) / 600.0f;
}

void nwConnection::UpdateSendRate(uint32_t ticks) {
    // Bytes per 600 ticks: 100 bytes in 20 ticks give 3000. Update passes at least 1 tick, which
    // keeps the division defined.
    const float rate = float(bytesSent) / (float(ticks) / 600.0f);
    const float b = rate <= sendRate ? 0.985f : 0.965f;
    sendRate = b * sendRate + (1.0f - b) * rate;
    bytesSent = 0;
}

float nwConnection::GetQuality() const {
    // Quality is full up to a ping of 0.25 and zero from 0.6; 0.425 gives one half.
    const float x = smoothedPing - 0.25f;
    if (x < 0.0f) return 1.0f;
    if (x / 0.35f > 1.0f) return 0.0f;
    return 1.0f - x / 0.35f;
}

bool nwConnection::IsOverBudget() const {
    // The allowance runs from 2000 at quality 0 to 5000 at quality 1.
    return sendRate > 2000.0f + 3000.0f * GetQuality();
}
