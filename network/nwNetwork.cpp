/*
 * Owns the networks and their connections, and finds them by handle. Create puts a network into a
 * table entry and Destroy closes and deletes it; all networks share one memory pool made on first
 * need. Update first receives datagrams, which ReadDatagram splits into chunks for the sender's
 * connection or for the handshake, then updates the connections and removes the closed ones.
 * Handlers and callbacks may end a network while its own methods run, so those methods keep the
 * handle and look it up again before touching members.
 */
#include "network/nwNetwork.h"

#include "cCore/cBitStream.h"
#include "cCore/cGUID.h"
#include "cCore/cLogChannel.h"
#include "cCore/cMemPool.h"
#include "network/nwConfigBase.h"
#include "network/nwLobby.h"
#include "network/nwSession.h"
#include "network/nwTransport.h"

#include <cstring>
#include <new>

namespace {

// Bytes beside each connection's two queues.
constexpr uint64_t kNetworkPoolExtraBytes = 77824;

// Made on the first call of nwGetNetworkPool and kept until nwReleaseNetworkPool.
cDynamicMemPool* networkPool = nullptr;
// Indexed by bits 8 to 15 of a network or connection handle; null marks a free entry.
nwNetwork* networkTable[nwNetwork::kTableSize] = {};
nwBlockSink blockSink = nwReadMessages;

// Setting the lowest bit before the shift keeps the upper half from being zero, so 0 is free to
// mean "no handle". A word of 0x12345678 becomes 0x12345679 and, shifted, 0x56790000; the empty
// lower half takes the table entry and the connection slot.
uint32_t NewHandleWord() {
    return (NewUniqueWord() | 1u) << 16;
}

// Falls back to default values while no configuration is set, so callers need no null test.
const nwConfigValues& Configuration() {
    static const nwConfigValues defaults;
    const nwConfigBase* config = GetNetworkConfiguration();
    return config != nullptr ? static_cast<const nwConfigValues&>(*config) : defaults;
}

// Must run while the transport still exists, since the datagram counters live there; without one
// they print as 0. A network that dropped nothing and sent no rejects logs nothing.
void LogDrops(const nwNetwork& network) {
    const uint32_t* c = network.chunkDrops;
    const uint32_t* m = network.messageDrops;
    const uint32_t* d = network.transport != nullptr ? network.transport->dropped : nullptr;
    uint64_t total = network.rejectsSent;
    for (uint32_t n : network.chunkDrops) total += n;
    for (uint32_t n : network.messageDrops) total += n;
    if (d != nullptr) total += uint64_t(d[0]) + d[1] + d[2];
    if (total == 0) return;
    CoreLog("network %08X dropped: %u foreign, %u empty, %u oversized datagrams; %u unknown chunk types, "
            "%u from strangers, %u to closed connections, %u cut chunks, %u failed checks, %u ignored requests; "
            "%u unknown, %u refused, %u cut messages; %u rejects sent",
            network.handle, d ? d[0] : 0u, d ? d[1] : 0u, d ? d[2] : 0u, c[0], c[1], c[2], c[3], c[4], c[5], m[0],
            m[1], m[2], network.rejectsSent);
}

}  // namespace

cMemPool* nwGetNetworkPool() {
    if (networkPool != nullptr) return networkPool;
    // Computed in 64 bits, so that a large poolSize cannot wrap around before the limit is tested.
    // A poolSize of 1000 gives 2 * 1000 + 77824 = 79824 bytes, times kMemoryScale. The size is
    // fixed by the first success: a later change of poolSize counts only after the pool is
    // released.
    const uint64_t bytes = (2 * uint64_t(Configuration().poolSize) + kNetworkPoolExtraBytes) * kMemoryScale;
    if (bytes > kMaxRegionBytes / 2) {  // the allocator reserves a little more than it is asked for
        CoreLog("the network pool of %llu bytes cannot be reserved", (unsigned long long)bytes);
        return nullptr;
    }
    auto* pool = new cDynamicMemPool("nwNetwork", uint32_t(bytes), 0);
    if (pool->allocator == nullptr || pool->allocator->base == nullptr) {
        CoreLog("the network pool of %llu bytes cannot be reserved", (unsigned long long)bytes);
        delete pool;
        return nullptr;
    }
    // Stored only on success, so a call after a failure tries again.
    networkPool = pool;
    return networkPool;
}

// The networks' memory comes from the pool, so they have to be destroyed before it is deleted.
void nwReleaseNetworkPool() {
    for (nwNetwork*& entry : networkTable) {
        if (entry != nullptr) nwNetwork::Destroy(entry->handle);
    }
    delete networkPool;
    networkPool = nullptr;
}

// Because it is noexcept, a new expression that gets null here skips the constructor and yields
// null, which is what Create tests for.
void* nwNetwork::operator new(size_t bytes) noexcept {
    return PoolAllocAligned(bytes, alignof(nwNetwork), nwGetNetworkPool());
}

void nwNetwork::operator delete(void* address) {
    MemFree(address);
}

// Gives 0 on failure, with what was made so far deleted again. An occupied entry is refused rather
// than replaced, so its network must be destroyed first.
uint32_t nwNetwork::Create(uint32_t transportKind, uint16_t hostPort, uint32_t version, int32_t maxConnections,
                           uint32_t queueCapacity, uint32_t entry) {
    if (entry >= kTableSize || networkTable[entry] != nullptr) return 0;
    if (maxConnections < 0 || maxConnections > kMaxConnections) {
        CoreLog("a network of %d connections cannot be made: at most %d", maxConnections, kMaxConnections);
        return 0;
    }
    if (nwGetNetworkPool() == nullptr) return 0;
    nwTransport* transport = nwCreateTransport(transportKind, hostPort);
    if (transport == nullptr) return 0;
    auto* network = new nwNetwork;
    if (network == nullptr) {
        delete transport;
        return 0;
    }
    network->transport = transport;
    network->queueCapacity = queueCapacity;
    network->maxConnections = maxConnections;
    network->version = version;
    network->handshakeConstant = nwHandshakeConstant();
    if (maxConnections > 0) {
        const size_t bytes = sizeof(nwConnection*) * size_t(maxConnections);
        network->connections =
            static_cast<nwConnection**>(PoolAllocAligned(bytes, alignof(nwConnection*), nwGetNetworkPool()));
        if (network->connections == nullptr) {
            delete transport;
            delete network;
            return 0;
        }
        // A null slot means free to CreateConnection and to each loop over the connections, so the
        // array must start zeroed.
        std::memset(network->connections, 0, bytes);
    }
    network->handle = NewHandleWord() | (entry << 8);
    // The table is written last: until then no handle leads to the unfinished network.
    networkTable[entry] = network;
    return network->handle;
}

// A zero or outdated handle is ignored, so callers may pass one without testing it.
void nwNetwork::Destroy(uint32_t networkHandle) {
    nwNetwork* network = nwGetNetwork(networkHandle);
    if (network == nullptr) return;
    network->CloseAll();
    delete network;
}

uint32_t nwNetwork::GetConnectionHandle(int32_t slot) const {
    if (slot < 0 || slot >= maxConnections || connections[slot] == nullptr) return 0;
    return connections[slot]->handle;
}

uint32_t nwNetwork::FindConnectionByAddress(const nwAddress& address) const {
    for (int32_t i = 0; i < maxConnections; ++i) {
        if (connections[i] != nullptr && connections[i]->address == address) return connections[i]->handle;
    }
    return 0;
}

// Takes the lowest free slot and gives 0 when the slots are full or memory runs out. It does not
// check whether the address already has a connection.
uint32_t nwNetwork::CreateConnection(const nwAddress& address, nwClosedCallback closed) {
    for (int32_t i = 0; i < maxConnections; ++i) {
        if (connections[i] != nullptr) continue;
        auto* connection = new nwConnection;
        if (connection == nullptr) return 0;
        connection->network = this;
        // The connection gets a unique word of its own, not its network's. With the word
        // 0x56790000, table entry 0 and slot 3 the handle is 0x56790003.
        connection->handle = NewHandleWord() | (TableIndex() << 8) | uint32_t(i);
        connection->address = address;
        connection->onClosed = closed;
        connection->queueCapacity = queueCapacity;
        connections[i] = connection;
        return connection->handle;
    }
    return 0;
}

void nwNetwork::RemoveConnection(uint32_t connectionHandle) {
    nwConnection* connection = nwGetConnection(connectionHandle);
    // The low byte of the handle is a slot in its own network's array, so a connection of another
    // network must not be removed here.
    if (connection == nullptr || connection->network != this) return;
    connections[connectionHandle & 0xFF] = nullptr;
    connection->FreeQueues();
    delete connection;
}

// Reads chunk after chunk until the datagram is used up or a chunk ends it. False means that this
// network no longer exists, and the caller must not touch its members; a bad chunk still returns
// true.
bool nwNetwork::ReadDatagram(cBitStream& stream, const nwAddress& sender, int32_t length) {
    // A copy on the stack stays readable when the network is deleted; the later lookups compare it
    // through the table without reading this object.
    const uint32_t self = handle;
    uint32_t from = FindConnectionByAddress(sender);
    while ((stream.position + 7) / 8 < length) {
        uint32_t type = 0;
        stream.ReadUInt(&type, 4, false);
        nwConnection* connection = nwGetConnection(from);
        // A known sender's connection sees the chunk first. Taken goes on to the next chunk,
        // EndDatagram drops the rest, and a remaining result passes the chunk on to the
        // connectionless handling below.
        if (connection != nullptr) {
            const nwConnection::ChunkResult taken = connection->HandleChunk(type, stream, length);
            // A delivered block may have run anything, this network's end included.
            if (nwGetNetwork(self) != this) return false;
            if (taken == nwConnection::ChunkResult::Taken) continue;
            if (taken == nwConnection::ChunkResult::EndDatagram) return true;
        }
        bool goOn = false;
        if (type <= kChunkConnectionless) {
            if (type == kChunkConnectRequest) {
                goOn = HandleConnectRequest(stream, sender, from);
            } else if (type == kChunkReject) {
                goOn = HandleReject(stream, from);
            } else {
                goOn = HandleConnectionless(stream, sender, from);
            }
            if (nwGetNetwork(self) != this) return false;
            from = FindConnectionByAddress(sender);  // the handshake may have made or removed it
        } else {
            // The chunk belongs to a connection the sender does not have, or to no known type.
            // goOn stays false, so the rest of the datagram is dropped with it.
            ++chunkDrops[uint32_t(type <= kChunkBlock2 ? nwChunkDrop::Stranger : nwChunkDrop::UnknownType)];
        }
        if (!goOn || stream.overflow) return true;
    }
    return true;
}

bool nwNetwork::ReceiveAll() {
    const uint32_t self = handle;
    // The limit keeps a flood of datagrams from holding up the update; what is left waits in the
    // transport for the next call.
    for (int32_t n = 0; n < kMaxDatagramsPerUpdate; ++n) {
        uint8_t buffer[kMaxDatagramBytes];
        cBitStream stream(buffer, kMaxDatagramBytes);
        nwAddress sender;
        int32_t length = 0;
        if (!transport->Receive(stream, &sender, &length)) return true;
        if (!ReadDatagram(stream, sender, length)) return false;
        if (nwGetNetwork(self) != this) return false;
    }
    return true;
}

void nwNetwork::Update(uint32_t ticks) {
    const uint32_t self = handle;
    if (!ReceiveAll()) return;
    for (int32_t i = 0; i < maxConnections; ++i) {
        nwConnection* connection = connections[i];
        if (connection == nullptr) continue;
        const uint32_t connectionHandle = connection->handle;
        connection->Update(ticks);
        // onClosed may have ended the network, or removed or replaced the connection.
        if (nwGetNetwork(self) != this) return;
        connection = nwGetConnection(connectionHandle);
        // The lookup by handle keeps a new connection in the same slot from being mistaken for the
        // one just updated. Closed connections leave their slot here, after their own Update has
        // returned.
        if (connection != nullptr && connection->state == nwConnection::kClosed) RemoveConnection(connectionHandle);
    }
}

void nwNetwork::FlushAll() {
    for (int32_t i = 0; i < maxConnections; ++i) {
        if (connections[i] != nullptr) connections[i]->Flush();
    }
}

// The connection stays in its slot during Close, so its handle can still be resolved there; the
// slot is emptied before the memory goes. The network itself leaves the table only at the end, and
// its object remains for Destroy to delete.
void nwNetwork::CloseAll() {
    LogDrops(*this);
    for (int32_t i = 0; i < maxConnections; ++i) {
        nwConnection* connection = connections[i];
        if (connection == nullptr) continue;
        connection->Close();
        connections[i] = nullptr;
        connection->FreeQueues();
        delete connection;
    }
    MemFree(connections);
    connections = nullptr;
    // With a count of 0, nwGetConnection and the loops stop before they reach the freed array.
    maxConnections = 0;
    delete transport;
    transport = nullptr;
    const uint32_t entry = TableIndex();
    if (entry < kTableSize && networkTable[entry] == this) networkTable[entry] = nullptr;
    if (CurrentNetworkHandle == handle) CurrentNetworkHandle = 0;
}

nwNetwork* nwGetNetwork(uint32_t networkHandle) {
    const uint32_t entry = (networkHandle >> 8) & 0xFF;
    if (networkHandle == 0 || entry >= nwNetwork::kTableSize) return nullptr;
    nwNetwork* network = networkTable[entry];
    // The entry only says where to look; the whole handle must match. If 0x56790000 has ended and
    // entry 0 now holds 0x12350000, the old handle gives null instead of the new network.
    return network != nullptr && network->handle == networkHandle ? network : nullptr;
}

nwConnection* nwGetConnection(uint32_t connectionHandle) {
    const uint32_t entry = (connectionHandle >> 8) & 0xFF;
    if (connectionHandle == 0 || entry >= nwNetwork::kTableSize) return nullptr;
    const nwNetwork* network = networkTable[entry];
    const int32_t slot = int32_t(connectionHandle & 0xFF);
    if (network == nullptr || slot >= network->maxConnections) return nullptr;
    nwConnection* connection = network->connections[slot];
    // As with networks, the full comparison turns away a handle whose slot has since been given to
    // another connection.
    return connection != nullptr && connection->handle == connectionHandle ? connection : nullptr;
}

uint32_t nwGetCurrentNetworkHandle() {
    return CurrentNetworkHandle;
}

uint32_t nwHostGame(int32_t maxConnections, uint16_t hostPort) {
    const nwConfigValues& config = Configuration();
    // 0xFFFF stands for the configured port.
    if (hostPort == 0xFFFF) hostPort = uint16_t(config.port);
    // The old network goes before the new one is made, since Create refuses an occupied entry. If
    // Create then fails, the current handle is 0 and the old network is not restored.
    nwNetwork::Destroy(CurrentNetworkHandle);
    CurrentNetworkHandle =
        nwNetwork::Create(nwAddress::kKindUdp, hostPort, config.version, maxConnections, config.poolSize);
    return CurrentNetworkHandle;
}

void nwNetworkUpdate(uint32_t ticks) {
    if (NetMode == kNetModeNone) return;
    GetLobby().Update(int32_t(ticks));
    // Only entry 0 is updated here. It is read after the lobby's update, so a network made or
    // ended during that update is seen as it now stands.
    if (nwNetwork* network = networkTable[0]) network->Update(ticks);
}

void FlushGameMessages() {
    if (nwNetwork* network = nwGetNetwork(CurrentNetworkHandle)) network->FlushAll();
}

void nwSetBlockSink(nwBlockSink sink) {
    blockSink = sink;
}

nwBlockSink nwGetBlockSink() {
    return blockSink;
}
