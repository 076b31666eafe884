#include "app/audio/audio_manager.hpp"
#include "app/shell/pop_message.hpp"
#include "app/shell/zorbel_manager.hpp"
#include "engine/core/log.hpp"
#include "tests/app/app_rig.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace zc::test {
namespace {

using app::AudioManager;

// The controller with the configuration, and in the "main scene" an audio manager with two
// entries of its own (clips "3" and "1"; its "1" comes before the configuration's), the toast
// spawner and the switches' icons.
struct Sounds : AppRig {
  Sounds() {
    write_config();
    file("templates/toast.json", R"({"name": "Toast", "components": [{"type": "RectTransform"},
        {"type": "Text"}]})");
    boot(R"([{"name": "ZorbelManager", "components": [{"type": "ZorbelManager",
        "zorbelConfig": "config/zorbel.json"}]}])",
         R"([{"name": "Audio", "components": [{"type": "AudioManager",
        "SoundIcon": "#soundIcon", "VibrationButton": "#vibrationIcon",
        "sound_on": "gen/ui/sound_on.png", "sound_off": "gen/ui/sound_off.png",
        "vibration_on": "gen/ui/vibration_on.png", "vibration_off": "gen/ui/vibration_off.png",
        "audioFiles": [{"audioClip": "gen/sounds/3.wav"}, {"audioClip": "gen/sounds/1.wav", "volume": 0.25}]}]},
      {"name": "Canvas", "components": [{"type": "Canvas"}, {"type": "RectTransform"}], "children": [
        {"name": "SoundIcon", "components": [{"type": "RectTransform"}, {"type": "Image", "id": "soundIcon",
           "sprite": "gen/ui/sound_on.png"}]},
        {"name": "VibrationIcon", "components": [{"type": "RectTransform"}, {"type": "Image", "id": "vibrationIcon",
           "sprite": "gen/ui/vibration_on.png"}]},
        {"name": "Toasts", "components": [{"type": "RectTransform"},
           {"type": "PopMessage", "popup_prefab": "templates/toast.json"}]}]}])");
    manager = AudioManager::instance.get();
  }
  AudioSource& source(const std::string& name, bool music = false) {
    for (const auto& e : music ? manager->musicFiles : manager->audioFiles) {
      if (e->audioName == name) return *e->source;
    }
    throw std::runtime_error("no entry " + name);
  }
  std::vector<std::string> toasts() {
    std::vector<std::string> texts;
    SceneObject& spawner = object("/Canvas/Toasts");
    for (std::size_t i = 0; i < spawner.child_count(); ++i) {
      texts.push_back(spawner.child(i).get_component<Text>()->text());
    }
    return texts;
  }
  AudioManager* manager = nullptr;
};

TEST(AudioManager, EveryEntryGetsItsOwnSourceNamedAfterItsClip) {
  Sounds s;
  ASSERT_NE(s.manager, nullptr);
  std::vector<std::string> names;
  for (const auto& e : s.manager->audioFiles) names.push_back(e->audioName);
  EXPECT_EQ(names, (std::vector<std::string>{"3", "1", "1", "2", "pop"}))
      << "scene entries first, then the configuration's; the configured audioName is replaced";
  const auto& config = *app::ZorbelManager::Instance->zorbelConfig;
  EXPECT_EQ(s.manager->audioFiles[2]->source->volume(), 0.8f);
  EXPECT_FALSE(config.audioFiles[0]->source) << "the shared configuration keeps no run-time state";
  EXPECT_EQ(config.audioFiles[0]->audioName, "ignored") << "nor a name the manager gave it";
  EXPECT_TRUE(s.manager->musicFiles[0]->source->loop());
  std::vector<AudioSource*> sources;
  s.manager->object().get_components_in_children(sources);
  EXPECT_EQ(sources.size(), 6u);
}

TEST(AudioManager, PlayStartsOnTheNextFrameAndTheFirstOfTwoEqualNamesWins) {
  Sounds s;
  s.manager->Play("1");
  EXPECT_FALSE(s.source("1").is_playing());
  s.world.frames(1);
  EXPECT_TRUE(s.source("1").is_playing());
  EXPECT_EQ(s.source("1").volume(), 0.25f) << "the scene's own entry answers first";
  EXPECT_FALSE(s.manager->audioFiles[2]->source->is_playing());
}

TEST(AudioManager, NamesAreExactAndListsAreSeparate) {
  struct Request {
    void (AudioManager::*call)(std::string);
    const char* name;
  };
  for (const Request& r :
       {Request{&AudioManager::Play, "POP"}, Request{&AudioManager::Play, "music"},
        Request{&AudioManager::PlayMusic, "pop"}, Request{&AudioManager::StopMusic, "1"},
        Request{&AudioManager::PlayRandomPitch, "ignored"}}) {
    Sounds s;
    log::Capture capture;
    (s.manager->*r.call)(r.name);
    s.world.frames(2);
    EXPECT_TRUE(
        capture.contains(log::Level::error, std::string("Sound name ") + r.name + " not found!"))
        << r.name;
    EXPECT_FALSE(s.source("pop").is_playing());
    EXPECT_FALSE(s.source("music", true).is_playing());
  }
}

TEST(AudioManager, RandomPitchStaysForLaterPlays) {
  Sounds s;
  s.manager->PlayRandomPitch("2");
  s.world.frames(1);
  const float pitch = s.source("2").pitch();
  EXPECT_GE(pitch, 0.9f);
  EXPECT_LE(pitch, 1.1f);
  s.manager->Play("2");
  s.world.frames(1);
  EXPECT_EQ(s.source("2").pitch(), pitch);
}

TEST(AudioManager, PlayMusicIgnoresTheConfiguredVolume) {
  Sounds s;
  EXPECT_EQ(s.source("music", true).volume(), 0.3f);
  s.manager->PlayMusic("music");
  s.world.frames(1);
  EXPECT_EQ(s.source("music", true).volume(), 1.0f);
  EXPECT_TRUE(s.source("music", true).is_playing());
  s.manager->StopAllMusic();
  EXPECT_FALSE(s.source("music", true).is_playing());
}

TEST(AudioManager, FadeOutFallsLinearlyStopsAndHoldsItsFlagForTheDuration) {
  Sounds s;
  AudioSource& music = s.source("music", true);
  music.set_volume(0.5f);
  music.play();
  s.manager->FadeOut("music", 0.2f);
  EXPECT_NEAR(music.volume(), 0.45f, 1e-5) << "the first step runs inside the call";
  s.world.frames(9);
  EXPECT_TRUE(music.is_playing());
  s.world.frames(1);
  EXPECT_FALSE(music.is_playing());
  EXPECT_EQ(music.volume(), 1.0f) << "back to 1, not to the starting volume";
  EXPECT_TRUE(s.manager->fading_out());
  log::Capture capture;
  music.play();
  s.manager->FadeOut("music", 0.2f);
  EXPECT_TRUE(capture.contains(
      log::Level::info,
      "Could not handle two fade outs at once : music , music! Stopped the music music"));
  s.world.frames(1);
  EXPECT_FALSE(music.is_playing()) << "the conflicting request stops the track on the next frame";
  s.world.frames(10);
  EXPECT_FALSE(s.manager->fading_out());
}

TEST(AudioManager, FadeInRisesAtOneOverDurationAndConflictsStopAndPlay) {
  Sounds s;
  AudioSource& music = s.source("music", true);
  s.manager->FadeIn("music", 0.5f, 1.0f);
  EXPECT_TRUE(music.is_playing());
  EXPECT_NEAR(music.volume(), 0.02f, 1e-5);
  s.world.frames(24);
  EXPECT_NEAR(music.volume(), 0.5f, 1e-4) << "the target of 0.5 takes half the duration";
  log::Capture capture;
  s.manager->FadeIn("music", 1.0f, 1.0f);
  EXPECT_TRUE(capture.contains(
      log::Level::info,
      "Could not handle two fade ins at once: music , music! Played the music music"));
  s.world.frames(1);
  EXPECT_TRUE(music.is_playing());
  EXPECT_EQ(music.volume(), 1.0f);
}

TEST(AudioManager, FadeInToZeroLeavesTheTrackSilent) {
  Sounds s;
  s.manager->FadeIn("music", 0, 0.5f);
  s.world.frames(5);
  EXPECT_EQ(s.source("music", true).volume(), 0.0f);
  EXPECT_TRUE(s.manager->fading_in());
}

TEST(AudioManager, AFadeOfNoDurationReachesItsTargetAtOnce) {
  for (const float duration : {0.0f, -1.0f}) {
    Sounds s;
    AudioSource& music = s.source("music", true);
    s.manager->FadeIn("music", 0.7f, duration);
    EXPECT_EQ(music.volume(), 0.7f) << duration;
    EXPECT_TRUE(music.is_playing());
    s.world.frames(3);
    EXPECT_EQ(music.volume(), 0.7f) << duration;
    s.manager->FadeOut("music", duration);
    EXPECT_FALSE(music.is_playing()) << duration;
    EXPECT_EQ(music.volume(), 1.0f) << duration;
    s.world.frames(3);
    EXPECT_FALSE(s.manager->fading_out()) << duration;
  }
}

// Starts a fade of the music track, either way; returns whether that fade's flag is up.
bool fade(AudioManager& manager, bool in) {
  if (in) {
    manager.FadeIn("music", 1, 1);
    return manager.fading_in();
  }
  manager.FadeOut("music", 1);
  return manager.fading_out();
}

bool refused(const log::Capture& capture) {
  const auto lines = capture.lines();
  return std::any_of(lines.begin(), lines.end(), [](const log::Line& line) {
    return line.text.starts_with("Could not handle two fade");
  });
}

TEST(AudioManager, AFadeStoppedMidwayLowersItsFlagSoTheNextOneRuns) {
  for (bool in : {false, true}) {
    Sounds s;
    s.source("music", true).play();
    ASSERT_TRUE(fade(*s.manager, in)) << in;
    s.world.frames(5);
    s.manager->object().set_active(false); // stops the manager's routines
    EXPECT_FALSE(in ? s.manager->fading_in() : s.manager->fading_out()) << in;
    s.manager->object().set_active(true);
    s.source("music", true).play();
    log::Capture capture;
    EXPECT_TRUE(fade(*s.manager, in)) << in;
    EXPECT_FALSE(refused(capture)) << in;
  }
}

TEST(AudioManager, AFadeWhoseTrackIsDestroyedEndsAndLowersItsFlag) {
  for (bool in : {false, true}) {
    Sounds s;
    AudioSource& music = s.source("music", true);
    music.play();
    ASSERT_TRUE(fade(*s.manager, in)) << in;
    s.world.frames(2);
    s.world.runtime.destroy(music); // gone at the end of this frame
    s.world.frames(3);
    EXPECT_EQ(s.manager->routine_count(), 0u) << in;
    EXPECT_FALSE(in ? s.manager->fading_in() : s.manager->fading_out()) << in;
  }
}

TEST(SoundSwitch, TwoTapsComeBackWithTwoToasts) {
  Sounds s;
  s.manager->Mute();
  EXPECT_EQ(s.audio->listener_volume(), 0.0f);
  EXPECT_EQ(s.get<Image>("/Canvas/SoundIcon").sprite.path, "gen/ui/sound_off.png");
  s.manager->Mute();
  EXPECT_EQ(s.audio->listener_volume(), 1.0f);
  EXPECT_EQ(s.get<Image>("/Canvas/SoundIcon").sprite.path, "gen/ui/sound_on.png");
  EXPECT_EQ(s.toasts(), (std::vector<std::string>{"Sound off", "Sound on"}));
}

TEST(SoundSwitch, MuteOnAndOffKeepTheUsersChoice) {
  struct Step {
    const char* what;
    float volume;
  };
  Sounds s;
  auto apply = [&](const std::string& what) {
    if (what == "Mute") s.manager->Mute();
    if (what == "MuteON") s.manager->MuteON();
    if (what == "MuteOFF") s.manager->MuteOFF();
  };
  for (const Step& step :
       {Step{"MuteON", 0}, Step{"MuteOFF", 1}, Step{"Mute", 0}, Step{"MuteOFF", 0},
        Step{"MuteON", 0}, Step{"Mute", 1}, Step{"MuteOFF", 1}}) {
    apply(step.what);
    EXPECT_EQ(s.audio->listener_volume(), step.volume) << step.what;
  }
}

TEST(SoundSwitch, AMutedTrackKeepsPlayingInaudibly) {
  Sounds s;
  AudioSource& music = s.source("music", true);
  music.play();
  s.manager->Mute();
  s.world.frames(10);
  EXPECT_TRUE(music.is_playing());
  s.manager->Mute();
  EXPECT_TRUE(music.is_playing());
}

TEST(VibrationSwitch, FlipsTheFlagTheIconAndToasts) {
  Sounds s;
  EXPECT_TRUE(s.manager->vibrate);
  s.manager->Vibration();
  EXPECT_FALSE(s.manager->vibrate);
  EXPECT_EQ(s.get<Image>("/Canvas/VibrationIcon").sprite.path, "gen/ui/vibration_off.png");
  s.manager->Vibration();
  EXPECT_TRUE(s.manager->vibrate);
  EXPECT_EQ(s.toasts(), (std::vector<std::string>{"Vibration off", "Vibration on"}));
  EXPECT_EQ(s.backend->record().vibrations, 0) << "the switch itself never vibrates";
}

TEST(AudioManager, PlayingAClipOverlapsOnTheFirstSourceAndNeedsOne) {
  Sounds s;
  AudioSource& first = s.source("3");
  s.manager->Play(s.manager->audioFiles[4]->audioClip);
  EXPECT_TRUE(first.is_playing()) << "a one-shot on the first source";
  EXPECT_EQ(first.clip().name, "3") << "which keeps its own clip";

  // A manager that found no configuration has no sources at all.
  const auto controller = app::ZorbelManager::Instance;
  app::ZorbelManager::Instance = nullptr;
  AudioManager::instance = nullptr;
  AudioManager& bare = s.world.runtime.create_object("Bare").add_component<AudioManager>();
  log::Capture capture;
  bare.Play(s.manager->audioFiles[4]->audioClip);
  EXPECT_TRUE(
      capture.contains(log::Level::error, "AudioManager: no audio source to play 'pop' on"));
  app::ZorbelManager::Instance = controller;
}

} // namespace
} // namespace zc::test
