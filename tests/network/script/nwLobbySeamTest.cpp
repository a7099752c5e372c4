// The seam that puts a test lobby in the lobby's place or removes it for scripts.
#include "network/nwLobby.h"

#include <gtest/gtest.h>

namespace {

TEST(LobbySeam, ReplacesAndRemovesTheLobby) {
    ResetLobbySeams();
    nwILobby* instance = &GetLobby();
    EXPECT_EQ(FindLobby(), instance);
    nwLobbyLan other;
    ReplaceLobby(&other);
    EXPECT_EQ(&GetLobby(), &other);
    EXPECT_EQ(FindLobby(), &other);
    RemoveLobby(true);
    EXPECT_EQ(FindLobby(), nullptr);
    EXPECT_EQ(&GetLobby(), &other) << "callers that need a lobby keep one";
    ResetLobbySeams();
    EXPECT_EQ(FindLobby(), instance);
}

}  // namespace
