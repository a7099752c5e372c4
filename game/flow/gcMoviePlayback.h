#pragma once
// A full-screen movie in a loop of its own: the game's frame stops while the
// movie player shows the movie; the loop keeps input, the controller events
// and an accompanying cinematic instance going, watches for a skip or a coin,
// and fades the screen to a texture before and back after. The instance's
// line dialogs are drawn over each movie frame by the player's presenter
// thread. Main thread, except the overlay's draw.
#include "cCore/cGUID.h"
#include "cCore/cObjectHandle.h"

#include <cstdint>

class gcCinematic;
class gcGame;
struct HeldDialogRef;

enum gcMovieResult : int32_t {
    kMovieNotOpened = 0,
    kMoviePlayedToEnd = 1,
    kMovieSkipped = 2,    // or ended by a coin
    kMovieNotPlayed = 3,  // input suspended, or another movie plays
};

// Input control of the skip press, read once the skip delay has passed.
inline constexpr int32_t kMovieSkipControl = 40;
inline constexpr double kMovieSkipDelaySeconds = 1.5;

// Plays the movie of the name with the cinematic (chained behind the
// subject's running one, else started) or the streamed cinematic of the id
// (zero: none) beside it; the fade over fadeTicks with the texture.
int32_t PlayMovie(gcGame* game, const char* name, bool skippable, gcCinematic* cinematic, const cGUID& streamedId,
                  cObjectHandle subject, float argument, int32_t fadeTicks, cObjectHandle fadeTexture);

// The full-screen interface's transition fade run to its end (rising: towards
// the texture), a frame drawn each turn; nothing for ticks below 1 or a
// handle that is not a texture.
void RunBlockingFade(bool rising, int32_t ticks, cObjectHandle texture);

// A peer's play-movie message: the external cinematic's embedded cinematic
// accompanies the movie (a handle of another class: none), the texture only
// when it is one.
struct gcPlayMovieFields {
    const char* name = "";
    bool skippable = false;
    cObjectHandle externalCinematic;
    cObjectHandle subject;
    float argument = 0.0f;
    int32_t fadeTicks = 0;
    cObjectHandle fadeTexture;
};
int32_t ApplyPlayMovie(const gcPlayMovieFields& fields);

// A movie loop is running (a second one is refused).
bool IsMovieLoopRunning();

// Test seam: the modal wait run while input is suspended (null: WaitForInputResume).
void SetMovieModalWait(void (*wait)(HeldDialogRef& record));
