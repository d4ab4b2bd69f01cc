/*
 * Three level objects that start media and then mostly remove themselves. MovieTrigger waits for
 * the hero to enter a volume and requests a movie; IntroMovie requests one on its first update and
 * holds display and sound off around it; PositionalSound plays once or loops while the hero is
 * inside its area. For both movie objects the state byte is the movie's letter, checked against
 * the seen bits in the game state at Init. The Init functions settle links and sounds, and the
 * updates use them without further tests.
 */
#include "MOBYS/MovieTrigger/MovieTrigger.h"

#include "CORE/Player/player.h"
#include "CORE/gamestate_accessors.h"
#include "CORE/gamestate_block.h"
#include "ENGINE/moby_services.h"
#include "ENGINE/sound/sound.h"
#include "ENGINE/trigger.h"
#include "ENGINE/video.h"
#include "MOBYS/plain_class.h"
#include "SHARED/WAD/loader.h"
#include "SHARED/error.h"
#include "SHARED/signature.h"
#include "platform/gu/gu.h"

namespace {

constexpr const char* kTriggerPath = "MOBYS/MovieTrigger/MovieTrigger";
constexpr const char* kIntroPath = "MOBYS/IntroMovie/IntroMovie";
constexpr const char* kSoundPath = "MOBYS/PositionalSound/PositionalSound";
constexpr uint32_t kLetters = 16;  // bits of the seen word

void Nothing(Moby*) {}

// A null volume counts as outside.
bool HeroInside(const TriggerVolume* v) {
  const VEC3 hero{heroObject.matrix.m[12], heroObject.matrix.m[13], heroObject.matrix.m[14]};
  return v && TRIGGER_IsPointInside(v, &hero) != 0;
}

// The line is passed in so that the report points at the caller and not at this helper.
void Warn(int severity, const char* function, const char* path, int line, const char* text, const Moby* m) {
  ERR_SetContext(severity, function, path, line, "");
  ERR_Report(text, BOG_SignatureName(m->uid));
}

// Without a game state the level falls back to 0, but the result is false anyway, because
// MOVIE_IsSeen needs the block as well.
bool Seen(uint32_t letter) { return MOVIE_IsSeen(GS_GetBlock() ? GS_GetCurrentLevel() : 0, letter); }

void MediaOff() {
  sceGuDisplay(0);
  SND_StopSoundThread();
}

constexpr MobyClass Media(const char* name, MobyInitFn init, MobyUpdateFn update, const char* pvars, uint32_t size) {
  return MOBY_PlainClass(name, init, Nothing, update, pvars, size);
}

}  // namespace

const MobyClass MovieTrigger_Class = Media("MovieTrigger", MovieTrigger_Init, MovieTrigger_Update,
                                           "TriggerLink trigger; u32 pad[ 3 ];", sizeof(MovieTriggerPvars));
const MobyClass IntroMovie_Class =
    Media("IntroMovie", IntroMovie_Init, IntroMovie_Update, "u32 fromLevel; u32 pad[ 3 ];", sizeof(IntroMoviePvars));
const MobyClass PositionalSound_Class =
    Media("PositionalSound", PositionalSound_Init, PositionalSound_Update,
          "u32 soundSig; TriggerLink activeArea; GDE_Sound *pGDESound; SND_Positional *pSound; f32 nearRadius; "
          "f32 farRadius; Toggle bIsLooping; u8 pad[15];",
          sizeof(PositionalSoundPvars));

// Each level has a 16-bit word, starting at byte 2. Level 5 gives 12; level 22 shares the word of
// level 3 at byte 8, and level 23 that of level 6 at byte 14.
uint32_t MOVIE_SeenFlagByte(int32_t level) {
  const int32_t l = level == 22 ? 3 : level == 23 ? 6 : level;
  return uint32_t(2 * l + 2);
}

bool MOVIE_IsSeen(int32_t level, uint32_t letter) {
  // The order guards the read: the letter must fit the 16-bit word and the block must exist before
  // the flag is fetched.
  return letter < kLetters && GS_GetBlock() && GS_GetFlagBit16(MOVIE_SeenFlagByte(level), letter) != 0;
}

// ---- MovieTrigger ------------------------------------------------------------------------------

int32_t MovieTrigger_Init(Moby* m) {
  auto* pv = static_cast<MovieTriggerPvars*>(m->pvars);
  // The link must be fixed before it is tested or used as a volume.
  if (pv) MOBY_FixTriggerLink(&pv->trigger);
  if (!pv || !pv->trigger) {
    Warn(ERR_FATAL, "MovieTrigger_Init", kTriggerPath, __LINE__,
         "Movie trigger \"%s\" is missing a trigger. Failing creation.", m);
    return 0;
  }
  // The letter is a bit of a 16-bit word: a larger state byte names no movie.
  if (m->state >= kLetters) {
    Warn(ERR_WARNING, "MovieTrigger_Init", kTriggerPath, __LINE__, "Movie trigger \"%s\" names no movie letter.", m);
    return 0;
  }
  // A movie already seen gets no trigger at all, so the update need not ask again.
  return Seen(m->state) ? 0 : 1;
}

void MovieTrigger_Update(Moby* m, float) {
  auto* pv = static_cast<MovieTriggerPvars*>(m->pvars);
  if (!HeroInside(pv->trigger)) return;
  VID_RequestLevelMovie(m->state, true, nullptr, nullptr, nullptr, -1, true);
  // Destroying the trigger right after the request keeps it from asking again while the hero stays
  // inside.
  MOBY_DestroyMoby(m, 1);
}

// ---- IntroMovie --------------------------------------------------------------------------------

int32_t IntroMovie_Init(Moby* m) {
  m->unk46 = 0;
  // Both refusals come before MediaOff, because an object that is not created has no update to
  // turn display and sound on again.
  if (m->state >= kLetters || Seen(m->state)) return -1;
  const auto* pv = static_cast<const IntroMoviePvars*>(m->pvars);
  const GameStateBlock* gs = GS_GetBlock();
  // A fromLevel of 0 accepts any previous level. Any other value must equal the level just left,
  // and fails when there is no game state to compare with.
  if (pv && pv->fromLevel != 0 && (!gs || int32_t(pv->fromLevel) != gs->levelLeft)) return -1;
  // Only the update turns display and sound on again: it must run wherever the hero stands.
  m->updateDistance = 0;
  MediaOff();
  return 1;
}

void IntroMovie_Update(Moby* m, float) {
  // unk46 separates the two phases: 0 until the movie is requested, then 1 while unk70 counts down
  // the updates until display and sound return.
  if (m->unk46 == 0) {
    VID_RequestLevelMovie(m->state, false, nullptr, nullptr, nullptr, -1, true);
    MediaOff();
    m->unk46 = 1;
    m->unk70 = float(INTROMOVIE_RESTORE_FRAMES);
    return;
  }
  m->unk70 -= 1.0f;
  if (m->unk70 > 0.0f) return;
  // Both must be restored before the object goes, as nothing else here does it.
  sceGuDisplay(1);
  SND_StartSoundThread();
  MOBY_DestroyMoby(m, 1);
}

// ---- PositionalSound ---------------------------------------------------------------------------

int32_t PositionalSound_Init(Moby* m) {
  auto* pv = static_cast<PositionalSoundPvars*>(m->pvars);
  if (!pv) return 0;
  MOBY_FixTriggerLink(&pv->activeArea);
  pv->pGDESound = LOADER_FixupSound(pv->soundSig);
  if (!pv->pGDESound) {
    Warn(ERR_WARNING, "PositionalSound_Init", kSoundPath, __LINE__,
         "PositionalSound moby \"%s\" listed an invalid signature!", m);
    return 0;
  }
  // The update tests the area every frame: without one the object could never play.
  if (!pv->activeArea) {
    Warn(ERR_WARNING, "PositionalSound_Init", kSoundPath, __LINE__, "PositionalSound moby \"%s\" has no active area.",
         m);
    return 0;
  }
  // A zero radius keeps the sound's own distance. Other values are written into the record the
  // loader returned, and the update reads them from there.
  if (pv->nearRadius != 0.0f) pv->pGDESound->nearDist = pv->nearRadius;
  if (pv->farRadius != 0.0f) pv->pGDESound->farDist = pv->farRadius;
  // The update takes a null handle to mean that no loop is running, so the value from the level
  // data must not survive.
  pv->pSound = nullptr;
  return 1;
}

void PositionalSound_Update(Moby* m, float) {
  auto* pv = static_cast<PositionalSoundPvars*>(m->pvars);
  GDE_Sound* s = pv->pGDESound;
  const bool inside = HeroInside(pv->activeArea);
  if (inside && !pv->bIsLooping) {
    MOBY_PlaySound(m, s, nullptr, 0, 0, 0, 0, 0, s->volume, s->nearDist, s->farDist, s->pitch);
    MOBY_DestroyMoby(m, 1);
  } else if (inside) {
    // The handle stops a new loop from being started on every update inside the area. It is
    // cleared after the stop on leaving, so coming back starts the loop again.
    if (!pv->pSound) MOBY_PlaySound(m, s, &pv->pSound, 0, 0, 0, 0, 0, s->volume, s->nearDist, s->farDist, s->pitch);
  } else if (pv->bIsLooping && pv->pSound) {
    MOBY_StopSound(pv->pSound);
    pv->pSound = nullptr;
  }
}
