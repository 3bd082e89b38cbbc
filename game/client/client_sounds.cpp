/*
 * Starts the engine's sound manager, keeps its listener on the player's object and plays the
 * pickup chime. StartSounds must succeed first: the other two functions test the flag it sets and
 * do nothing without it, so callers need no check of their own when the game runs silent.
 */
#include "game/client/client_sounds.h"

#include <cstdio>
#include <cstring>

#include "qv_client.h"
#include "qv_sound_info.h"
#include "qv_sound_mgr.h"

namespace game {

namespace {

QV_HOLDER(IQVClientSoundMgr, g_sounds, kClientSoundMgrName, kSoundMgrVersion);

bool g_started = false;
bool g_listenerPlaced = false;

constexpr std::uint16_t kVoices = 32;
constexpr std::uint16_t kSampleRate = 44100;
constexpr std::uint16_t kSampleBits = 16;
constexpr std::uint16_t kMasterVolume = 100;

// The first provider that opens, or none (2D voices only).
void ChooseProvider(QVSoundInitInfo& info) {
    QVSoundProvider* list = nullptr;
    if (g_sounds->GetProviderList(&list, true, 0) != QV_OK || !list) return;
    // The name is copied before the list is released, because it belongs to the list. A longer
    // name is cut to fit and stays terminated.
    std::snprintf(info.providerName, sizeof(info.providerName), "%s", list->name);
    g_sounds->ReleaseProviderList(list);
}

}  // namespace

bool StartSounds(IQVClient& client) {
    // Both flags are cleared first, so a failed restart leaves sound off and a good one makes the
    // listener jump to its place again.
    g_started = false;
    g_listenerPlaced = false;
    if (!g_sounds) {
        client.ConsolePrint("No sound manager; the game runs silent.\n");
        return false;
    }
    QVSoundInitInfo info;
    ChooseProvider(info);
    info.maxVoices = kVoices;
    info.sampleRate = kSampleRate;
    info.bitsPerSample = kSampleBits;
    info.masterVolume = kMasterVolume;
    info.distanceFactor = 1.0f;
    const QVResult started = g_sounds->InitSound(&info);
    if (started != QV_OK) {
        client.ConsolePrintf("Sound did not start (%d); the game runs silent.\n", static_cast<int>(started));
        return false;
    }
    g_started = true;
    return true;
}

void FollowListener(IQVClient& client) {
    if (!g_started || !client.GetClientObject) return;
    CQVObject* const own = client.GetClientObject();
    QVVector position;
    QVRotation rotation;
    if (!own || client.GetObjectPos(own, &position) != QV_OK || client.GetObjectRotation(own, &rotation) != QV_OK) {
        return;
    }
    // The first placing jumps there; later ones move it, so its speed counts.
    g_sounds->SetListener(false, &position, &rotation, !g_listenerPlaced);
    // Set only after a real placing; frames without an object leave the first jump still to come.
    g_listenerPlaced = true;
}

bool PlayPickupChime() {
    // Also keeps a missing sound manager from being used, as the flag is set only when there is
    // one.
    if (!g_started) return false;
    PlaySoundInfo info;
    info.flags = PLAYSOUND_CLIENT;
    std::snprintf(info.fileName, sizeof(info.fileName), "%s", kPickupChime);
    return g_sounds->PlaySound(&info, nullptr) == QV_OK;
}

}  // namespace game
