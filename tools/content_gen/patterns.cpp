#include "tools/content_gen/patterns.hpp"

#include "tools/content_gen/palette.hpp"

#include <array>

namespace zc::content {

namespace {

namespace pal = palette;

// Sets every pixel from fn(u, v) with u, v the pixel centre in 0..1.
template <class Fn> void paint(Canvas& c, Fn fn) {
  const float w = static_cast<float>(c.width()), h = static_cast<float>(c.height());
  for (int y = 0; y < c.height(); ++y) {
    for (int x = 0; x < c.width(); ++x) {
      const vec2 p = Canvas::centre(x, y);
      c.at(x, y) = fn(vec2(p.x / w, p.y / h));
    }
  }
}

float smin(float a, float b, float k) {
  const float h = glm::clamp(0.5f + 0.5f * (b - a) / k, 0.0f, 1.0f);
  return glm::mix(b, a, h) - k * h * (1 - h);
}

float smoothstep(float e0, float e1, float x) {
  const float t = glm::clamp((x - e0) / (e1 - e0), 0.0f, 1.0f);
  return t * t * (3 - 2 * t);
}

// Plastic is never perfectly flat: a faint tileable grain.
Canvas solid(Rgba color, std::uint32_t seed) {
  Canvas c(kSkinSize, kSkinSize);
  paint(c, [&](vec2 uv) {
    const float n = fbm(uv, 64, 3, seed) - 0.5f;
    return shade(color, 1.0f + 0.05f * n);
  });
  return c;
}

Canvas stripes(Rgba a, Rgba b) {
  // (x + y) repeats every 64 px along both axes, so the diagonal bands tile.
  constexpr float period = 64;
  Canvas c(kSkinSize, kSkinSize);
  for (int y = 0; y < c.height(); ++y) {
    for (int x = 0; x < c.width(); ++x) {
      const vec2 p = Canvas::centre(x, y);
      const float s = std::fmod(p.x + p.y, period);
      // Distance to the nearer band edge, in pixels across the band.
      const float d =
          std::min(std::abs(s - period * 0.25f), std::abs(s - period * 0.75f)) / std::sqrt(2.0f);
      const bool inside = s > period * 0.25f && s < period * 0.75f;
      const float cover = glm::clamp(0.5f + (inside ? d : -d), 0.0f, 1.0f);
      c.at(x, y) = mix(a, b, cover);
    }
  }
  return c;
}

// Dots on a staggered grid of `cells` per side.
Canvas dots(int size, Rgba ground, Rgba dot, int cells, float radius) {
  Canvas c(size, size, ground);
  const float cell = static_cast<float>(size) / static_cast<float>(cells);
  for (int j = 0; j < cells; ++j) {
    for (int i = 0; i < cells; ++i) {
      const vec2 centre((static_cast<float>(i) + (j % 2 == 0 ? 0.25f : 0.75f)) * cell,
                        (static_cast<float>(j) + 0.5f) * cell);
      fill(
          c, around(centre, radius + 1), [&](vec2 p) { return sd_circle(p, centre, radius); }, dot,
          true);
    }
  }
  return c;
}

Canvas carbon() {
  // A 2x2 twill of 16 px cells: fibres run across in one cell and down in the next.
  constexpr int cell = 16;
  Canvas c(kSkinSize, kSkinSize);
  const Rgba dark = hex("#17181B"), light = hex("#3A3C42");
  for (int y = 0; y < c.height(); ++y) {
    for (int x = 0; x < c.width(); ++x) {
      const int cx = x / cell, cy = y / cell;
      const bool across = ((cx + cy) & 1) == 0;
      const float fx = (static_cast<float>(x % cell) + 0.5f) / cell;
      const float fy = (static_cast<float>(y % cell) + 0.5f) / cell;
      const float t = across ? fy : fx;     // position across the strand
      const float along = across ? fx : fy; // position along it
      const float bulge = std::sin(t * kPi);
      const float sheen = 0.35f + 0.65f * bulge * (0.75f + 0.25f * std::sin(along * kPi));
      const float fibre = 0.9f + 0.1f * hash01(static_cast<std::uint32_t>(across ? y : x), 7);
      c.at(x, y) = mix(dark, light, glm::clamp(sheen * fibre, 0.0f, 1.0f));
    }
  }
  return c;
}

Canvas wood() {
  Canvas c(kSkinSize, kSkinSize);
  const Rgba early = hex("#DDAE78"), late = hex("#B0764A"), streak = hex("#8A5634");
  paint(c, [&](vec2 uv) {
    // Grain lines run across; the warp and line count are whole periods so it tiles.
    const float warp = fbm(uv, 2, 3, 11) * 0.7f;
    const float rings = uv.y * 11.0f + warp;
    const float r = rings - std::floor(rings);
    const float band = smoothstep(0.0f, 0.6f, r) * (1 - smoothstep(0.75f, 1.0f, r));
    Rgba col = mix(late, early, band);
    // Fibres: noise stretched along the grain (few cells across, many down).
    const float wrapped_v = uv.y * 24.0f - std::floor(uv.y * 24.0f);
    const float fibre = noise(vec2(uv.x, wrapped_v), 6, 13);
    col = mix(col, streak, 0.3f * smoothstep(0.55f, 0.9f, fibre));
    return shade(col, 0.97f + 0.06f * noise(uv, 32, 15));
  });
  return c;
}

Canvas marble() {
  Canvas c(kSkinSize, kSkinSize);
  const Rgba base = hex("#F6F3EE"), cloud = hex("#E3DED6"), vein = hex("#9C958C"),
             gold = hex("#C9A46A");
  paint(c, [&](vec2 uv) {
    const float turb = fbm(uv, 4, 5, 21);
    const float s = std::sin(kTau * (uv.x * 2 + uv.y * 1) + turb * 9.0f);
    const float v =
        0.45f * std::pow(1 - std::abs(s), 5.0f) + 0.55f * std::pow(1 - std::abs(s), 28.0f);
    const float s2 = std::sin(kTau * (uv.x * 1 - uv.y * 3) + fbm(uv, 4, 5, 22) * 7.0f);
    const float v2 = std::pow(1 - std::abs(s2), 30.0f);
    Rgba col = mix(base, cloud, smoothstep(0.35f, 0.75f, fbm(uv, 3, 4, 23)));
    col = mix(col, vein, v * 0.7f);
    return mix(col, gold, v2 * 0.6f);
  });
  return c;
}

Canvas camo() {
  Canvas c(kSkinSize, kSkinSize);
  const std::array<Rgba, 4> tones = {hex("#7C8560"), hex("#4F5A3A"), hex("#A89A72"),
                                     hex("#3A3228")};
  paint(c, [&](vec2 uv) {
    Rgba col = tones[0];
    // Each layer is a blob field cut at a threshold with a one-pixel soft edge.
    for (int layer = 1; layer < 4; ++layer) {
      const float n = fbm(uv, 4, 4, 30u + static_cast<std::uint32_t>(layer));
      const float edge = 0.004f * 512.0f / kSkinSize;
      col = mix(col, tones[static_cast<std::size_t>(layer)],
                smoothstep(0.56f - edge, 0.56f + edge, n));
    }
    return col;
  });
  return c;
}

Canvas gradient() {
  Canvas c(kSkinSize, kSkinSize);
  const Rgba top = hex("#FFB36B"), middle = pal::orange, bottom = pal::berry;
  paint(c, [&](vec2 uv) {
    const float t = uv.y;
    const Rgba col = t < 0.5f ? mix(top, middle, t * 2) : mix(middle, bottom, t * 2 - 1);
    // A touch of dither keeps the long ramp free of bands.
    return shade(col, 1.0f + (hash01(static_cast<std::uint32_t>(uv.x * 4096),
                                     static_cast<std::uint32_t>(uv.y * 4096), 3) -
                              0.5f) *
                                 0.01f);
  });
  return c;
}

// Motifs scattered on a staggered grid, each turned a little.
template <class Draw>
void scatter(Canvas& c, int cells, float size, std::uint32_t seed, float wobble, Draw draw) {
  Random random(seed);
  const float cell = static_cast<float>(c.width()) / static_cast<float>(cells);
  for (int j = 0; j < cells; ++j) {
    for (int i = 0; i < cells; ++i) {
      const vec2 centre((static_cast<float>(i) + (j % 2 == 0 ? 0.25f : 0.75f)) * cell,
                        (static_cast<float>(j) + 0.5f) * cell);
      const float angle = random.uniform(-wobble, wobble) + (((i + j) % 2) ? 0.35f : -0.35f);
      draw(c, centre, size, angle);
    }
  }
}

Canvas paws(int size, Rgba ground, Rgba ink, int cells, float motif) {
  Canvas c(size, size, ground);
  scatter(c, cells, motif, 41, 0.3f,
          [&](Canvas& cv, vec2 p, float s, float a) { draw_paw(cv, p, s, a, ink, true); });
  return c;
}

Canvas bones(int size, Rgba ground, Rgba ink, int cells, float motif) {
  Canvas c(size, size, ground);
  scatter(c, cells, motif, 43, 0.4f,
          [&](Canvas& cv, vec2 p, float s, float a) { draw_bone(cv, p, s, a + 0.8f, ink, true); });
  return c;
}

Canvas stars_skin() {
  Canvas c(kSkinSize, kSkinSize);
  paint(c, [](vec2 uv) {
    // Deep blue with a soft tileable glow so the sky is not flat.
    return mix(hex("#1E2A55"), hex("#34407A"), fbm(uv, 3, 3, 51) * 0.8f);
  });
  Random random(52);
  const std::array<Rgba, 3> tints = {pal::sun, pal::white, hex("#FFE7A3")};
  auto star = [&](vec2 centre, float r) {
    const float rot = random.uniform(0, kTau / 5);
    const Rgba tint = tints[random.next() % tints.size()];
    fill(
        c, around(centre, r + 2),
        [&](vec2 p) { return sd_star(p, centre, r, r * 0.45f, 5, rot) - r * 0.04f; }, tint, true);
  };
  // Big stars on a staggered grid, small ones sprinkled between.
  constexpr int cells = 4;
  const float cell = static_cast<float>(kSkinSize) / cells;
  for (int j = 0; j < cells; ++j) {
    for (int i = 0; i < cells; ++i) {
      const vec2 centre((static_cast<float>(i) + (j % 2 == 0 ? 0.3f : 0.8f)) * cell,
                        (static_cast<float>(j) + 0.5f) * cell);
      star(centre + vec2(random.uniform(-10, 10), random.uniform(-10, 10)), random.uniform(26, 36));
    }
  }
  for (int k = 0; k < 40; ++k) {
    const vec2 centre(random.uniform(0, kSkinSize), random.uniform(0, kSkinSize));
    bool clear = true;
    for (int j = 0; j < cells && clear; ++j) {
      for (int i = 0; i < cells && clear; ++i) {
        const vec2 big((static_cast<float>(i) + (j % 2 == 0 ? 0.3f : 0.8f)) * cell,
                       (static_cast<float>(j) + 0.5f) * cell);
        vec2 d = glm::abs(centre - big);
        d = glm::min(d, vec2(kSkinSize) - d);
        clear = glm::length(d) > 56;
      }
    }
    if (clear) star(centre, random.uniform(6, 11));
  }
  return c;
}

// ---- backgrounds ----

// Each background also comes in a dark variant: the same motif, quiet on a near-black ground.
Canvas checks(bool dark) {
  Canvas c(kPatternSize, kPatternSize);
  const Rgba a = hex(dark ? "#2A2220" : "#FBE9DF"), b = hex(dark ? "#1C1C1E" : "#F4F1EC");
  constexpr int cell = 64;
  for (int y = 0; y < c.height(); ++y) {
    for (int x = 0; x < c.width(); ++x) {
      const bool odd = ((x / cell) + (y / cell)) % 2 == 1;
      c.at(x, y) = odd ? a : b;
    }
  }
  return c;
}

Canvas waves(bool dark) {
  Canvas c(kPatternSize, kPatternSize, hex(dark ? "#141A20" : "#EAF4FB"));
  constexpr int lines = 8;
  const float spacing = static_cast<float>(kPatternSize) / lines;
  const Rgba line = hex(dark ? "#22323F" : "#BFDDF2");
  for (int y = 0; y < c.height(); ++y) {
    for (int x = 0; x < c.width(); ++x) {
      const vec2 p = Canvas::centre(x, y);
      // Two whole waves across the tile; the vertical distance is corrected by the slope.
      const float phase = kTau * 2 * p.x / kPatternSize;
      const float amp = spacing * 0.22f;
      const float wave = p.y - amp * std::sin(phase);
      const float slope = amp * kTau * 2 / kPatternSize * std::cos(phase);
      const float local = std::fmod(wave + spacing * 4, spacing) - spacing * 0.5f;
      const float d = std::abs(local) / std::sqrt(1 + slope * slope) - spacing * 0.12f;
      c.blend(x, y, line, Canvas::coverage(d));
    }
  }
  return c;
}

Canvas grid(bool dark) {
  Canvas c(kPatternSize, kPatternSize, hex(dark ? "#19191B" : "#F7F5F0"));
  const Rgba minor = hex(dark ? "#2E2E32" : "#E4DED4"), major = hex(dark ? "#5A382B" : "#F3C4AE");
  for (int y = 0; y < c.height(); ++y) {
    for (int x = 0; x < c.width(); ++x) {
      const vec2 p = Canvas::centre(x, y);
      auto line = [&](float period, float width) {
        const vec2 m = glm::abs(glm::mod(p + period * 0.5f, vec2(period)) - period * 0.5f);
        return std::min(m.x, m.y) - width * 0.5f;
      };
      c.blend(x, y, minor, Canvas::coverage(line(32, 1.5f)));
      c.blend(x, y, major, Canvas::coverage(line(128, 3.0f)));
    }
  }
  return c;
}

Canvas hexagons(bool dark) {
  // A honeycomb squeezed a few per cent vertically so whole cells fit the square tile.
  Canvas c(kPatternSize, kPatternSize, hex(dark ? "#1D1A13" : "#FFF6DE"));
  const Rgba edge = hex(dark ? "#3D3321" : "#F6D98C");
  constexpr int across = 8, down = 5;
  const float w = static_cast<float>(kPatternSize) / across; // cell width
  const float h = static_cast<float>(kPatternSize) / down;   // two rows
  const float r = w / std::sqrt(3.0f);
  const float squeeze = h / (3 * r);
  for (int y = 0; y < c.height(); ++y) {
    for (int x = 0; x < c.width(); ++x) {
      const vec2 p = Canvas::centre(x, y);
      const vec2 q(p.x, p.y / squeeze); // regular hex space
      // The nearer of the two lattice centres (pointy-top hexagons).
      const vec2 size(w, 3 * r);
      const vec2 a = glm::mod(q, size) - size * 0.5f;
      const vec2 b = glm::mod(q - size * 0.5f, size) - size * 0.5f;
      const vec2 l = glm::dot(a, a) < glm::dot(b, b) ? a : b;
      const vec2 k = glm::abs(l);
      // Distance from the centre to the hexagon boundary along the hexagon's metric.
      const float hex_d = std::max(k.x, k.x * 0.5f + k.y * std::sqrt(3.0f) * 0.5f);
      const float d = std::abs(hex_d - w * 0.5f) - 2.0f;
      c.blend(x, y, edge, Canvas::coverage(d * squeeze));
    }
  }
  return c;
}

Canvas confetti(bool dark) {
  Canvas c(kPatternSize, kPatternSize, hex(dark ? "#1A1A1C" : "#FAF8F4"));
  Random random(71);
  const std::array<Rgba, 6> colors = {pal::orange, pal::teal,  pal::sun,
                                      pal::sky,    pal::berry, pal::mint};
  // Jittered grid placement keeps pieces apart without clumps.
  constexpr int cells = 7;
  const float cell = static_cast<float>(kPatternSize) / cells;
  for (int j = 0; j < cells; ++j) {
    for (int i = 0; i < cells; ++i) {
      const vec2 centre((static_cast<float>(i) + random.uniform(0.25f, 0.75f)) * cell,
                        (static_cast<float>(j) + random.uniform(0.25f, 0.75f)) * cell);
      const Rgba col = with_alpha(colors[random.next() % colors.size()], dark ? 0.45f : 0.75f);
      const float angle = random.uniform(0, kTau);
      const int shape = static_cast<int>(random.next() % 3);
      const float s = random.uniform(7, 11);
      fill(
          c, around(centre, s * 2 + 2),
          [&](vec2 p) {
            const vec2 l = rotate(p - centre, -angle);
            if (shape == 0) return sd_round_rect(l, vec2(0), vec2(s * 1.5f, s * 0.55f), 2);
            if (shape == 1) return sd_circle(l, vec2(0), s * 0.8f);
            return sd_regular(l, vec2(0), s, 3) - 1.5f;
          },
          col, true);
    }
  }
  return c;
}

} // namespace

Canvas studio_backdrop(bool dark) {
  Canvas c(kBackdropWidth, kBackdropHeight);
  const Rgba centre = hex(dark ? "#3A3A3D" : "#FFFFFF"), mid = hex(dark ? "#1C1C1E" : "#F4F1EC"),
             edge = hex(dark ? "#050505" : "#DDD6CC");
  const vec2 focus(0.5f * kBackdropWidth, 0.46f * kBackdropHeight);
  const float reach = 0.62f * kBackdropHeight;
  for (int y = 0; y < c.height(); ++y) {
    for (int x = 0; x < c.width(); ++x) {
      const vec2 p = Canvas::centre(x, y);
      // Slightly squashed so the light pool is an upright oval behind the clicker.
      const vec2 q = (p - focus) * vec2(1.35f, 1.0f);
      const float t = glm::clamp(glm::length(q) / reach, 0.0f, 1.0f);
      Rgba col = t < 0.45f ? mix(centre, mid, smoothstep(0, 0.45f, t))
                           : mix(mid, edge, smoothstep(0.45f, 1.0f, t));
      const float dither =
          (hash01(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y), 61) - 0.5f) /
          255.0f;
      col.r += dither, col.g += dither, col.b += dither;
      c.at(x, y) = col;
    }
  }
  return c;
}

void draw_paw(Canvas& canvas, vec2 centre, float size, float angle, Rgba color, bool wrap) {
  const float scale = size;
  auto sdf = [&](vec2 p) {
    const vec2 l = rotate(p - centre, -angle) / scale;
    float d = smin(sd_ellipse(l, vec2(0, 0.2f), vec2(0.3f, 0.24f)),
                   sd_ellipse(l, vec2(0, 0.3f), vec2(0.36f, 0.18f)), 0.08f);
    const std::array<vec2, 4> toes = {vec2(-0.38f, -0.1f), vec2(-0.14f, -0.33f),
                                      vec2(0.14f, -0.33f), vec2(0.38f, -0.1f)};
    for (const vec2 t : toes) {
      const float tilt = t.x * 0.9f;
      d = std::min(d, sd_ellipse(rotate(l - t, -tilt), vec2(0), vec2(0.11f, 0.145f)));
    }
    return d * scale;
  };
  fill(canvas, around(centre, size * 0.6f), sdf, color, wrap);
}

void draw_bone(Canvas& canvas, vec2 centre, float size, float angle, Rgba color, bool wrap) {
  const float scale = size;
  auto sdf = [&](vec2 p) {
    const vec2 l = rotate(p - centre, -angle) / scale;
    float d = sd_capsule(l, vec2(-0.33f, 0), vec2(0.33f, 0), 0.08f);
    for (const float sx : {-1.0f, 1.0f}) {
      for (const float sy : {-1.0f, 1.0f})
        d = smin(d, sd_circle(l, vec2(sx * 0.38f, sy * 0.09f), 0.1f), 0.05f);
    }
    return d * scale;
  };
  fill(canvas, around(centre, size * 0.55f), sdf, color, wrap);
}

std::vector<Art> skins() {
  return {
      {"skin_1", "Orange", true, [] { return solid(pal::orange, 1); }},
      {"skin_2", "Sky", true, [] { return solid(pal::sky, 2); }},
      {"skin_3", "Mint", true, [] { return solid(pal::mint, 3); }},
      {"skin_4", "Graphite", true, [] { return solid(pal::dark_grey, 4); }},
      {"skin_5", "Stripes", true, [] { return stripes(pal::orange, hex("#FFF1E8")); }},
      {"skin_6", "Polka", true, [] { return dots(kSkinSize, pal::teal, hex("#F2FFFD"), 8, 12); }},
      {"skin_7", "Carbon", true, carbon},
      {"skin_8", "Wood", true, wood},
      {"skin_9", "Marble", true, marble},
      {"skin_10", "Camo", true, camo},
      {"skin_11", "Sunset", false, gradient},
      {"skin_12", "Paws", true, [] { return paws(kSkinSize, hex("#FFF1E8"), pal::orange, 4, 84); }},
      {"skin_13", "Stars", true, stars_skin},
  };
}

std::vector<Art> backgrounds() {
  // Each made in either theme.
  const auto both = [](std::string id, std::string name, bool tiled,
                       const std::function<Canvas(bool)>& make) {
    return Art{std::move(id), std::move(name), tiled, [make] { return make(false); },
               [make] { return make(true); }};
  };
  return {
      both("bg_1", "Studio", false, studio_backdrop),
      both("bg_2", "Checks", true, checks),
      both("bg_3", "Dots", true,
           [](bool dark) {
             return dark ? dots(kPatternSize, hex("#1E1A19"), hex("#4A332A"), 8, 9)
                         : dots(kPatternSize, hex("#FFF4EC"), hex("#FFD9C6"), 8, 9);
           }),
      both("bg_4", "Waves", true, waves),
      both("bg_5", "Bones", true,
           [](bool dark) {
             return dark ? bones(kPatternSize, hex("#141A24"), hex("#26344B"), 4, 96)
                         : bones(kPatternSize, hex("#E8F1FF"), hex("#C9DCFA"), 4, 96);
           }),
      both("bg_6", "Paws", true,
           [](bool dark) {
             return dark ? paws(kPatternSize, hex("#131C17"), hex("#22382B"), 4, 80)
                         : paws(kPatternSize, hex("#E9F7EF"), hex("#BFE6CF"), 4, 80);
           }),
      both("bg_7", "Grid", true, grid),
      both("bg_8", "Hexagons", true, hexagons),
      both("bg_9", "Confetti", true, confetti),
  };
}

} // namespace zc::content
