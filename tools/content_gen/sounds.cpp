#include "tools/content_gen/sounds.hpp"

#include "tools/content_gen/raster.hpp"

#include <numbers>

#include <sndfile.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <stdexcept>
#include <string>

namespace zc::content {

namespace {

constexpr double kRate = kSampleRate;

// Rounds to the nearest sample: 0.15 ms is 7.2 samples and becomes 7.
std::size_t samples_for(double seconds) {
  return static_cast<std::size_t>(std::lround(seconds * kRate));
}
double db_to_gain(double db) { return std::pow(10.0, db / 20.0); }

// A sine by complex rotation: cheap, and the same numbers on every run.
class Oscillator {
public:
  // z_ is a point on the unit circle and step_ the turn it makes in one sample, so the pitch is
  // fixed at construction.
  Oscillator(double hz, double phase = 0)
      : z_(std::polar(1.0, phase)), step_(std::polar(1.0, 2 * std::numbers::pi * hz / kRate)) {}
  double next() {
    // Read before turning, so the first value is the sine of the starting phase.
    const double v = z_.imag();
    z_ *= step_;
    return v;
  }

private:
  std::complex<double> z_, step_;
};

// RBJ biquad, used to colour noise bursts.
class Biquad {
public:
  enum class Type { lowpass, highpass, bandpass };
  // A larger q gives a smaller alpha and so a sharper resonance or a narrower band. hz should lie
  // between 0 and half the sample rate.
  Biquad(Type type, double hz, double q) {
    const double w = 2 * std::numbers::pi * hz / kRate, alpha = std::sin(w) / (2 * q),
                 c = std::cos(w);
    double b0 = 0, b1 = 0, b2 = 0;
    switch (type) {
    case Type::lowpass:
      b0 = (1 - c) / 2, b1 = 1 - c, b2 = (1 - c) / 2;
      break;
    case Type::highpass:
      b0 = (1 + c) / 2, b1 = -(1 + c), b2 = (1 + c) / 2;
      break;
    case Type::bandpass:
      b0 = alpha, b1 = 0, b2 = -alpha;
      break;
    }
    const double a0 = 1 + alpha;
    // The feedback terms are the same for all three types. Dividing by a0 lets process skip that
    // factor. For the lowpass, the b terms and the a terms both sum to 2 * (1 - c), so a constant
    // input passes at gain 1.
    b0_ = b0 / a0, b1_ = b1 / a0, b2_ = b2 / a0, a1_ = -2 * c / a0, a2_ = (1 - alpha) / a0;
  }
  double process(double x) {
    const double y = b0_ * x + b1_ * x1_ + b2_ * x2_ - a1_ * y1_ - a2_ * y2_;
    // The older value must move first, or x1_ and y1_ would be overwritten before they are saved.
    x2_ = x1_, x1_ = x, y2_ = y1_, y1_ = y;
    return y;
  }

private:
  double b0_, b1_, b2_, a1_, a2_;
  double x1_ = 0, x2_ = 0, y1_ = 0, y2_ = 0;
};

// Noise starting at at_ms with level amp, which falls to 1/e of itself every tau_ms. hz and q set
// up the filter.
struct Burst {
  double at_ms, tau_ms, amp;
  Biquad::Type filter;
  double hz, q;
};
// One decaying sine; the times and amp work as in Burst.
struct Mode {
  double at_ms, hz, tau_ms, amp;
};
// The seed fixes both the noise and the starting phases, so a recipe renders the same each time.
struct ClickRecipe {
  double length_ms;
  std::vector<Burst> bursts; // the transient: filtered noise with a fast exponential decay
  std::vector<Mode> modes;   // the ring of the part that was struck
  std::uint64_t seed;
};

// One generator serves the bursts and then the modes, in list order. Adding or moving an entry, or
// changing the length or a burst's start, therefore changes the random values that later entries
// receive.
std::vector<double> render(const ClickRecipe& r) {
  std::vector<double> out(samples_for(r.length_ms / 1000));
  Random random(r.seed);
  for (const auto& b : r.bursts) {
    Biquad filter(b.filter, b.hz, b.q);
    const std::size_t start = samples_for(b.at_ms / 1000);
    // The factor for one sample, so the envelope needs no exp in the loop. A tau of 0.6 ms is 28.8
    // samples, giving exp(-1 / 28.8), about 0.966.
    const double decay = std::exp(-1000.0 / (b.tau_ms * kRate));
    double env = b.amp;
    for (std::size_t i = start; i < out.size(); ++i, env *= decay)
      out[i] += env * filter.process(random.uniform(-1, 1));
  }
  for (const auto& m : r.modes) {
    // A small random phase, at most 0.6 radians, keeps the modes from all starting at the same
    // point of their cycle.
    Oscillator osc(m.hz, random.uniform(0, 0.6f));
    const double decay = std::exp(-1000.0 / (m.tau_ms * kRate));
    double env = m.amp;
    for (std::size_t i = samples_for(m.at_ms / 1000); i < out.size(); ++i, env *= decay)
      out[i] += env * osc.next();
  }
  return out;
}

// A short ramp in so the first sample is not a step, a raised-cosine fade at the end, then the
// peak set to `peak_db`.
std::vector<float> finish(std::vector<double> s, double attack_ms, double fade_ms, double peak_db) {
  const std::size_t attack = samples_for(attack_ms / 1000);
  // The first factor is 0 and later ones rise towards 1. With no attack the loop does not run, so
  // nothing is divided by zero.
  for (std::size_t i = 0; i < attack && i < s.size(); ++i) {
    s[i] *= 0.5 -
            0.5 * std::cos(std::numbers::pi * static_cast<double>(i) / static_cast<double>(attack));
  }
  // Limited to the buffer length, or the backward index below would run past the start of a short
  // sound.
  const std::size_t fade = std::min(samples_for(fade_ms / 1000), s.size());
  for (std::size_t i = 0; i < fade; ++i) {
    // Counts back from the end: i = 0 silences the last sample.
    s[s.size() - 1 - i] *=
        0.5 - 0.5 * std::cos(std::numbers::pi * static_cast<double>(i) / static_cast<double>(fade));
  }
  // Measured after both ramps, so the level is right even if a ramp lowered the loudest sample.
  double peak = 0;
  for (const double v : s) peak = std::max(peak, std::abs(v));
  // A silent buffer stays silent instead of dividing by zero.
  const double gain = peak > 0 ? db_to_gain(peak_db) / peak : 0;
  std::vector<float> out(s.size());
  std::transform(s.begin(), s.end(), out.begin(),
                 [&](double v) { return static_cast<float>(v * gain); });
  return out;
}

// About 0.84 of full scale, shared by the clicks so that they peak at the same level.
constexpr double kClickPeakDb = -1.5;

// The ramp in is only 7 samples, which leaves the snap sharp; the fade out takes 192.
std::vector<float> click(const ClickRecipe& recipe) {
  return finish(render(recipe), 0.15, 4, kClickPeakDb);
}

using T = Biquad::Type;

// A steel tongue: the snap down, then the smaller snap back ~14 ms later, each with a short
// inharmonic ring around 4 kHz.
const ClickRecipe kMetal{
    46,
    {{0, 0.6, 1.0, T::highpass, 1800, 0.7}, {14, 0.45, 0.5, T::highpass, 2200, 0.7}},
    {{0, 3900, 4.5, 0.55},
     {0, 5350, 3.2, 0.3},
     {0, 7600, 1.8, 0.18},
     {0, 2300, 2.5, 0.15},
     {14, 4250, 3.5, 0.3},
     {14, 6100, 2.2, 0.14}},
    101};
// A plastic dome: duller, rounder and a touch longer in the body.
const ClickRecipe kPlastic{36,
                           {{0, 1.2, 1.0, T::lowpass, 3200, 0.7}},
                           {{0, 1750, 4.0, 0.45}, {0, 2600, 2.6, 0.25}, {0, 1150, 5.0, 0.2}},
                           102};
// A thin, high tick: the noise is gone almost at once, and the whole ring lies above 5 kHz.
const ClickRecipe kTick{22,
                        {{0, 0.35, 1.0, T::highpass, 5500, 0.7}},
                        {{0, 7400, 2.2, 0.55}, {0, 9900, 1.4, 0.28}, {0, 5800, 1.6, 0.15}},
                        103};
// A low clack with the slowest ring of the clicks. The 430 Hz mode decays over 9 ms, so after 56
// ms it is down to exp(-6.2), about 0.2 percent, and the fade has little left to cut.
const ClickRecipe kClack{56,
                         {{0, 1.6, 1.0, T::bandpass, 800, 0.8}},
                         {{0, 430, 9.0, 0.55}, {0, 760, 6.0, 0.35}, {0, 1300, 3.0, 0.15}},
                         104};
// Two quick presses, the second a little softer.
const ClickRecipe kDouble{
    58,
    {{0, 0.5, 1.0, T::bandpass, 2600, 0.9}, {26, 0.5, 0.4, T::bandpass, 2600, 0.9}},
    {{0, 2500, 3.0, 0.5}, {0, 3300, 2.0, 0.25}, {26, 2600, 3.0, 0.2}, {26, 3400, 2.0, 0.1}},
    105};
// A hollow wood block: a strong low mode with a quick, knocking attack.
const ClickRecipe kWood{44,
                        {{0, 0.5, 0.7, T::bandpass, 1600, 0.9}},
                        {{0, 980, 7.0, 0.7}, {0, 2480, 2.8, 0.3}, {0, 3900, 1.4, 0.12}},
                        106};

std::vector<float> make_pop() {
  // A soft bubble: a sine gliding down with a gentle rise and no noise.
  const std::size_t n = samples_for(0.07);
  std::vector<double> s(n);
  double phase = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / kRate;
    // Falls from 940 Hz towards 420 Hz; after 12 ms it is at about 611 Hz.
    const double hz = 420 + 520 * std::exp(-t / 0.012);
    // The phase is summed step by step because the pitch changes. Multiplying the current pitch by
    // t would bend the glide wrongly.
    phase += 2 * std::numbers::pi * hz / kRate;
    const double env = std::exp(-t / 0.014);
    s[i] = env * (std::sin(phase) + 0.15 * std::sin(2 * phase));
  }
  return finish(std::move(s), 3, 10, -12);
}

// ---- music ----

double midi_hz(int note) { return 440.0 * std::pow(2.0, (note - 69) / 12.0); }

// Adds a note to a circular buffer so tails that run past the end come round at the start and
// the loop is seamless by construction.
struct Loop {
  // Must be given its full length before add is called, since positions are taken modulo its size.
  std::vector<double> samples;
  // The voice is called once per sample in time order, with t counted from the note's own start.
  // In a 12 s loop, a 4.4 s note starting at 9 s puts its last 1.4 s over the opening.
  template <class Voice> void add(double start_s, double length_s, Voice voice) {
    const std::size_t start = samples_for(start_s), length = samples_for(length_s);
    for (std::size_t i = 0; i < length; ++i)
      samples[(start + i) % samples.size()] += voice(static_cast<double>(i) / kRate);
  }
};

// Plays each note twice, 0.12 percent flat and sharp, so the two drift in and out of step. At 220
// Hz the fundamentals beat about once every two seconds.
void pad_note(Loop& loop, double start, double hold, int note, double amp) {
  constexpr double attack = 0.7, release = 1.4;
  for (const double detune : {-0.0012, 0.0012}) {
    std::vector<Oscillator> partials;
    // Different starting phases keep the partials from lining up at the start of the note.
    for (int h = 1; h <= 4; ++h) partials.emplace_back(midi_hz(note) * h * (1 + detune), h * 0.7);
    loop.add(start, hold + release, [&](double t) {
      double v = 0;
      for (std::size_t h = 0; h < partials.size(); ++h)
        v += partials[h].next() / std::pow(static_cast<double>(h + 1), 1.8);
      double env = t < attack ? 0.5 - 0.5 * std::cos(std::numbers::pi * t / attack) : 1.0;
      // The release starts when hold ends and reaches zero at hold + release, just where add
      // stops, so the note ends without a click.
      if (t > hold)
        env *= 0.5 + 0.5 * std::cos(std::numbers::pi * std::min(1.0, (t - hold) / release));
      return amp * env * v;
    });
  }
}

void pluck(Loop& loop, double start, int note, double amp) {
  std::vector<Oscillator> partials;
  for (int h = 1; h <= 5; ++h) partials.emplace_back(midi_hz(note) * h);
  loop.add(start, 1.6, [&](double t) {
    double v = 0;
    for (std::size_t h = 0; h < partials.size(); ++h) {
      const double k = static_cast<double>(h + 1);
      // Higher partials start weaker and die faster: the first decays at 5.5 per second and the
      // fifth at 17.5, so the note mellows as it rings.
      v += partials[h].next() * std::exp(-t * (2.5 + 3.0 * k)) / (k * k);
    }
    // A 4 ms rise softens the start, and the last 0.2 s fades to zero because the lowest partial
    // may still be sounding at 1.6 s.
    const double attack = std::min(1.0, t / 0.004);
    const double tail = t > 1.4 ? 0.5 + 0.5 * std::cos(std::numbers::pi * (t - 1.4) / 0.2) : 1.0;
    return amp * attack * tail * v;
  });
}

// The note plus a quieter octave above it. It decays throughout, and the extra 0.3 s after hold is
// its release, overlapping the next note.
void bass(Loop& loop, double start, double hold, int note, double amp) {
  Oscillator f(midi_hz(note)), o(midi_hz(note) * 2);
  loop.add(start, hold + 0.3, [&](double t) {
    double env = std::min(1.0, t / 0.02) * std::exp(-t * 1.2);
    if (t > hold) env *= 0.5 + 0.5 * std::cos(std::numbers::pi * std::min(1.0, (t - hold) / 0.3));
    return amp * env * (f.next() + 0.25 * o.next());
  });
}

std::vector<float> make_music() {
  // F major at about 80 bpm, four bars of I - V - vi - IV: about 12 s, made a whole number of
  // IMA ADPCM blocks long, because the decoder fills the last block up with silence, which would
  // be a gap at the loop point.
  const std::size_t frames =
      (samples_for(12.0) + kImaBlockFrames / 2) / kImaBlockFrames * kImaBlockFrames;
  const double bar = static_cast<double>(frames) / kRate / 4;
  const double beat = bar / 4;
  Loop loop{std::vector<double>(frames)};
  struct Chord {
    int root;
    std::array<int, 3> tones;
  };
  const std::array<Chord, 4> chords = {{{41, {65, 69, 72}},   // F
                                        {36, {64, 67, 72}},   // C
                                        {38, {62, 65, 69}},   // Dm
                                        {34, {62, 65, 70}}}}; // Bb
  const std::array<int, 8> arp = {0, 1, 2, 1, 3, 2, 1, 2};
  for (std::size_t c = 0; c < chords.size(); ++c) {
    const double at = bar * static_cast<double>(c);
    for (const int tone : chords[c].tones) pad_note(loop, at, bar, tone - 12, 0.16);
    bass(loop, at, beat * 2, chords[c].root, 0.3);
    bass(loop, at + beat * 2, beat * 2, chords[c].root, 0.22);
    for (std::size_t i = 0; i < arp.size(); ++i) {
      const int step = arp[i];
      const int note =
          step == 3 ? chords[c].tones[0] + 12 : chords[c].tones[static_cast<std::size_t>(step)];
      pluck(loop, at + beat * 0.5 * static_cast<double>(i), note, i % 2 == 0 ? 0.3 : 0.22);
    }
  }
  // No fades: the end already flows into the start.
  return finish(std::move(loop.samples), 0, 0, -8);
}

} // namespace

// Only describes the sounds: nothing is synthesised until make is called, and each call renders
// afresh.
std::vector<Sound> clicks() {
  return {
      {"1", "Metal", [] { return click(kMetal); }},
      {"2", "Plastic", [] { return click(kPlastic); }},
      {"3", "Tick", [] { return click(kTick); }},
      {"4", "Clack", [] { return click(kClack); }},
      {"5", "Double", [] { return click(kDouble); }},
      {"6", "Wood", [] { return click(kWood); }},
  };
}

Sound pop() { return {"pop", "Pop", make_pop}; }
Sound music() { return {"music", "Music", make_music}; }

void write_wav(std::span<const float> samples, const std::filesystem::path& path,
               WavEncoding encoding) {
  std::filesystem::create_directories(path.parent_path());
  SF_INFO info{};
  info.samplerate = kSampleRate;
  info.channels = 1;
  info.format =
      SF_FORMAT_WAV | (encoding == WavEncoding::ima_adpcm ? SF_FORMAT_IMA_ADPCM : SF_FORMAT_PCM_16);
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  if (!file)
    throw std::runtime_error("cannot write " + path.string() + ": " + sf_strerror(nullptr));
  std::vector<short> pcm(samples.size());
  std::transform(samples.begin(), samples.end(), pcm.begin(), [](float v) {
    return static_cast<short>(std::lround(std::clamp(v, -1.0f, 1.0f) * 32767.0f));
  });
  const auto written = sf_write_short(file, pcm.data(), static_cast<sf_count_t>(pcm.size()));
  sf_close(file);
  if (written != static_cast<sf_count_t>(pcm.size()))
    throw std::runtime_error("short write: " + path.string());
  // A reader gets whole blocks: anything more than was written is silence it would play.
  SF_INFO back{};
  if (SNDFILE* read = sf_open(path.c_str(), SFM_READ, &back)) {
    sf_close(read);
  }
  if (back.frames != written) {
    throw std::runtime_error(path.string() + " reads back " + std::to_string(back.frames) +
                             " frames, not " + std::to_string(written));
  }
}

} // namespace zc::content
