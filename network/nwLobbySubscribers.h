#pragma once
// The interface's views onto the lobby's lists: one list subscriber class
// per list, each joining the lobby's ring of its list while active, and the
// subscriber of the local addresses. Each writes a chunk of version 1 around
// the list subscriber's own. Main thread only.
#include "cCore/cListSubscriber.h"

#include <cstdint>

// What the lobby's subscribers share: the ring, the chunk, activation.
class nwLobbySubscriber : public cListSubscriber {
public:
    static constexpr uint32_t kVersion = 1;

    nwLobbySubscriber(cBase* owner, uint32_t listRing) : cListSubscriber(owner), ring(listRing) {}
    // Leaves the ring, so the lobby never names a destroyed subscriber.
    ~nwLobbySubscriber() override;
    void Write(cObjectStream& stream) const override;                        // 4
    // Another version is skipped and gives false.
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override; // 5
    // The other's cursor, when it is of the same class; not its ring place.
    void CopyFrom(const cBase* other) override;                              // 12
    // Activates the cursor, then subscribes to the ring.
    void Activate() override;                                                // 14
    // Unsubscribes, then deactivates.
    void Deactivate() override;                                              // 15
    // The lists the lobby does not keep: index 0 and no item.
    int32_t GetItemPosition(uint32_t item) override;                         // 16
    uint32_t GetItemAt(int32_t position) override;                           // 17

private:
    uint32_t ring;
};

#define NW_LOBBY_SUBSCRIBER(Class, Ring, Mapped)                                       \
    class Class final : public nwLobbySubscriber {                                     \
    public:                                                                            \
        explicit Class(cBase* owner = nullptr) : nwLobbySubscriber(owner, Ring) {}     \
        BRZ_DECLARE_CLASS(Class);                                                      \
        Mapped                                                                         \
    }
#define NW_LOBBY_MAPPED                                      \
    int32_t GetItemPosition(uint32_t item) override;         \
    uint32_t GetItemAt(int32_t position) override;

// Found games (ring 0) by id, through the lobby's find and get.
NW_LOBBY_SUBSCRIBER(nwLobbyGameSubscriber, 0, NW_LOBBY_MAPPED);
NW_LOBBY_SUBSCRIBER(nwLobbyUserSubscriber, 1, );
NW_LOBBY_SUBSCRIBER(nwLobbyAccountSubscriber, 2, );
NW_LOBBY_SUBSCRIBER(nwLobbyFriendSubscriber, 3, );
NW_LOBBY_SUBSCRIBER(nwLobbyMailSubscriber, 5, );
// Scoreboards (ring 6) and the selected one's rows (ring 7) by id.
NW_LOBBY_SUBSCRIBER(nwLobbyScoreboardSubscriber, 6, NW_LOBBY_MAPPED);
NW_LOBBY_SUBSCRIBER(nwLobbyScoreboardRowSubscriber, 7, NW_LOBBY_MAPPED);

#undef NW_LOBBY_MAPPED
#undef NW_LOBBY_SUBSCRIBER

// The local addresses (nwGetLocalAddressCount) in a ring of its own; item id
// = index + 1, and activation tells of items 1 ... count.
class nwNetworkSubscriber final : public cListSubscriber {
public:
    explicit nwNetworkSubscriber(cBase* owner = nullptr) : cListSubscriber(owner) {}
    ~nwNetworkSubscriber() override;
    BRZ_DECLARE_CLASS(nwNetworkSubscriber);
    void CopyFrom(const cBase* other) override;
    void Activate() override;
    void Deactivate() override;
    int32_t GetItemPosition(uint32_t item) override;
    uint32_t GetItemAt(int32_t position) override;
};

// The eight classes' records, for the program's class registration.
void RegisterLobbySubscriberClasses();
