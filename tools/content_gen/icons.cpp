#include "tools/content_gen/icons.hpp"
#include "tools/content_gen/sounds.hpp"

#include "tools/content_gen/palette.hpp"
#include "tools/content_gen/patterns.hpp"

#include <array>

namespace zc::content {

namespace {

namespace pal = palette;
constexpr float kIcon = kIconSize;
const vec2 kMiddle(kIcon / 2, kIcon / 2);

const Rgba kOff = hex("#8E8E93"); // readable on light and dark buttons alike
const Rgba kShadow = hex("#000000");

// Draws a glyph given in units where the icon spans -0.5..0.5 (y down).
template <class Sdf> void glyph(Canvas& c, Sdf sdf, Rgba color) {
  // Points are scaled down before the shape sees them and its distance is scaled back up to
  // pixels. On a 256 px canvas, pixel (192, 128) becomes (0.25, 0), and a distance of 0.1 becomes
  // 25.6 px. The width serves both axes, so the canvas must be square.
  const float size = static_cast<float>(c.width());
  const vec2 mid(size / 2);
  fill(
      c, [&](vec2 p) { return sdf((p - mid) / size) * size; }, color);
}

float speaker(vec2 p) {
  const std::array<vec2, 6> body = {vec2(-0.30f, -0.10f), vec2(-0.15f, -0.10f),
                                    vec2(0.02f, -0.25f),  vec2(0.02f, 0.25f),
                                    vec2(-0.15f, 0.10f),  vec2(-0.30f, 0.10f)};
  // Taking 0.02 off the distance grows the polygon by about 5 px at 256 and rounds its corners.
  return sd_polygon(p, body) - 0.02f;
}

float phone(vec2 p) { return sd_round_rect(p, vec2(0), vec2(0.15f, 0.27f), 0.05f); }

float zigzag(vec2 p, float x, float thickness) {
  // The start value is larger than any distance on the icon, so the first capsule replaces it.
  float d = 1e9f;
  const std::array<vec2, 5> pts = {vec2(x, -0.16f), vec2(x + 0.05f, -0.08f), vec2(x - 0.0f, 0.0f),
                                   vec2(x + 0.05f, 0.08f), vec2(x, 0.16f)};
  // Five points make four strokes, hence the i + 1 bound. sd_capsule takes a radius, so the
  // thickness is halved.
  for (std::size_t i = 0; i + 1 < pts.size(); ++i)
    d = std::min(d, sd_capsule(p, pts[i], pts[i + 1], thickness / 2));
  return d;
}

Canvas sound_on() {
  Canvas c(kIconSize, kIconSize);
  glyph(c, speaker, pal::orange);
  glyph(
      c,
      [](vec2 p) {
        return std::min(sd_arc(p, vec2(0.0f, 0), 0.13f, 0, 0.8f, 0.055f),
                        sd_arc(p, vec2(0.0f, 0), 0.25f, 0, 0.8f, 0.055f));
      },
      pal::orange);
  return c;
}

Canvas sound_off() {
  Canvas c(kIconSize, kIconSize);
  glyph(c, speaker, kOff);
  glyph(
      c,
      [](vec2 p) {
        return std::min(sd_capsule(p, vec2(0.12f, -0.1f), vec2(0.32f, 0.1f), 0.03f),
                        sd_capsule(p, vec2(0.12f, 0.1f), vec2(0.32f, -0.1f), 0.03f));
      },
      kOff);
  return c;
}

Canvas vibration(bool on) {
  Canvas c(kIconSize, kIconSize);
  const Rgba ink = on ? pal::orange : kOff;
  if (on) {
    // A phone with its screen cut out, shaking.
    glyph(
        c,
        [](vec2 p) {
          return sd_cut(phone(p), sd_round_rect(p, vec2(0, -0.015f), vec2(0.1f, 0.2f), 0.02f));
        },
        ink);
    glyph(
        c, [](vec2 p) { return std::min(zigzag(p, 0.24f, 0.045f), zigzag(p, -0.29f, 0.045f)); },
        ink);
  } else {
    // The slash gets a clear gap either side so it reads at small sizes.
    glyph(
        c,
        [](vec2 p) {
          // The phone matches the one in the "on" picture, so switching changes only the marks
          // around it.
          const float body =
              sd_cut(phone(p), sd_round_rect(p, vec2(0, -0.015f), vec2(0.1f, 0.2f), 0.02f));
          // The cut has radius 0.07 and the slash drawn next has radius 0.03, which leaves 0.04
          // clear on each side, about 10 px at 256.
          return sd_cut(body, sd_capsule(p, vec2(-0.28f, -0.3f), vec2(0.28f, 0.3f), 0.07f));
        },
        ink);
    glyph(
        c, [](vec2 p) { return sd_capsule(p, vec2(-0.28f, -0.3f), vec2(0.28f, 0.3f), 0.03f); },
        ink);
  }
  return c;
}

Canvas theme_light() {
  Canvas c(kIconSize, kIconSize);
  glyph(
      c,
      [](vec2 p) {
        float d = sd_circle(p, vec2(0), 0.15f);
        for (int i = 0; i < 8; ++i) {
          // Eight directions 45 degrees apart. With its round end a ray starts at 0.24 - 0.028 =
          // 0.212, clear of the disc's edge at 0.15.
          const vec2 dir = rotate(vec2(1, 0), kTau * static_cast<float>(i) / 8);
          d = std::min(d, sd_capsule(p, dir * 0.24f, dir * 0.33f, 0.028f));
        }
        return d;
      },
      pal::orange);
  return c;
}

Canvas theme_dark() {
  Canvas c(kIconSize, kIconSize);
  glyph(
      c,
      [](vec2 p) {
        // Cutting away a disc shifted up and to the right leaves a crescent that is thickest at
        // the lower left.
        const float moon =
            sd_cut(sd_circle(p, vec2(0), 0.28f), sd_circle(p, vec2(0.14f, -0.12f), 0.23f));
        const float star = sd_star(p, vec2(0.2f, 0.08f), 0.075f, 0.032f, 4);
        return std::min(moon, star);
      },
      pal::lilac);
  return c;
}

Canvas tile(bool dark) {
  Canvas c(kIconSize, kIconSize);
  // The tile sits 4 px above the middle to make room for its shadow: its lower edge is at 128 - 4
  // + 112 = 236, and the shadow's, 6 px lower, at 242 before blurring.
  auto shape = [](vec2 p) { return sd_round_rect(p, kMiddle - vec2(0, 4), vec2(112, 112), 44); };
  // The shadow goes down first so that the tile covers all but its rim.
  shadow(c, shape, vec2(0, 6), 10, with_alpha(kShadow, dark ? 0.45f : 0.16f));
  fill(c, shape, dark ? pal::dark_grey : pal::white);
  return c;
}

// A plain white rounded square, 256 px with 96 px corners: sliced, it draws buttons, rows and
// fields of any size in any colour.
Canvas rounded() {
  Canvas c(kIconSize, kIconSize);
  fill(
      c, [](vec2 p) { return sd_round_rect(p, kMiddle, vec2(kIcon / 2), 96); }, pal::white);
  return c;
}

// The current-choice mark over a tile: an accent ring round the tile's shape and a check badge in
// its upper right corner.
Canvas selected_mark() {
  // The ring repeats the position, size and corner radius used in tile(). Change them together, or
  // the mark no longer follows the tile's edge. The rest of the canvas stays transparent so the
  // tile shows through.
  Canvas c(kIconSize, kIconSize);
  fill(
      c,
      [](vec2 p) { return sd_ring(sd_round_rect(p, kMiddle - vec2(0, 4), vec2(112, 112), 44), 8); },
      pal::orange);
  // The badge is centred at (212, 40) with radius 30, so it reaches x = 242 and y = 10 and stays
  // inside the canvas.
  const vec2 badge = kMiddle + vec2(84, -88);
  fill(
      c, [badge](vec2 p) { return sd_circle(p, badge, 30); }, pal::orange);
  fill(
      c,
      [badge](vec2 p) {
        return std::min(sd_capsule(p, badge + vec2(-13, 1), badge + vec2(-3, 11), 4.5f),
                        sd_capsule(p, badge + vec2(-3, 11), badge + vec2(14, -9), 4.5f));
      },
      pal::white);
  return c;
}

// A settings switch, 256 x 144: a pill track, orange when on, grey when off, with its knob at the
// side of its state.
Canvas toggle(bool on) {
  // This canvas is not square, so the shapes are given in pixels; glyph would put their centre at
  // y = 128 instead of 72.
  Canvas c(kIconSize, 144);
  const vec2 middle(kIconSize / 2.0f, 72);
  auto track = [middle](vec2 p) { return sd_round_rect(p, middle, vec2(112, 60), 60); };
  fill(c, track, on ? pal::orange : pal::grey_light);
  // The knob's centre is at x = 180 when on and 76 when off. With radius 50 it keeps a 10 px
  // margin to the track, at the end (112 - 52 - 50) as well as above and below (60 - 50).
  const vec2 knob = middle + vec2(on ? 52.0f : -52.0f, 0);
  auto disc = [knob](vec2 p) { return sd_circle(p, knob, 50); };
  shadow(c, disc, vec2(0, 3), 5, with_alpha(kShadow, 0.25f));
  fill(c, disc, pal::white);
  return c;
}

Canvas round_button(bool dark) {
  Canvas c(kIconSize, kIconSize);
  // Same centre, reach and shadow as tile(), so round and square buttons line up when swapped.
  auto shape = [](vec2 p) { return sd_circle(p, kMiddle - vec2(0, 4), 112); };
  shadow(c, shape, vec2(0, 6), 10, with_alpha(kShadow, dark ? 0.45f : 0.16f));
  fill(c, shape, dark ? pal::dark_grey : pal::white);
  return c;
}

Canvas more_games() {
  // A game pad: the body with a cross and two buttons cut out.
  Canvas c(kIconSize, kIconSize);
  glyph(
      c,
      [](vec2 p) {
        float body = sd_round_rect(p, vec2(0, -0.02f), vec2(0.34f, 0.15f), 0.14f);
        // Two slanted capsules add the grips to the body.
        body = std::min(body, sd_capsule(p, vec2(-0.22f, 0.0f), vec2(-0.27f, 0.15f), 0.1f));
        body = std::min(body, sd_capsule(p, vec2(0.22f, 0.0f), vec2(0.27f, 0.15f), 0.1f));
        const float cross =
            std::min(sd_round_rect(p, vec2(-0.17f, -0.02f), vec2(0.085f, 0.026f), 0.01f),
                     sd_round_rect(p, vec2(-0.17f, -0.02f), vec2(0.026f, 0.085f), 0.01f));
        const float buttons = std::min(sd_circle(p, vec2(0.13f, 0.02f), 0.035f),
                                       sd_circle(p, vec2(0.21f, -0.06f), 0.035f));
        // The holes are cut after the grips are joined on. The left grip overlaps the cross, so
        // cutting earlier would let it fill part of the hole again.
        return sd_cut(sd_cut(body, cross), buttons);
      },
      pal::orange);
  return c;
}

Canvas settings() {
  Canvas c(kIconSize, kIconSize);
  glyph(
      c,
      [](vec2 p) {
        float d = sd_circle(p, vec2(0), 0.24f);
        for (int i = 0; i < 8; ++i) {
          const float a = kTau * static_cast<float>(i) / 8;
          // Turning the point back by the angle has the same effect as turning the tooth forward,
          // so one rectangle on the x axis serves all eight. It spans 0.20 to 0.34 from the centre
          // and so overlaps the disc of radius 0.24 without a gap.
          const vec2 q = rotate(p, -a);
          d = std::min(d, sd_round_rect(q, vec2(0.27f, 0), vec2(0.07f, 0.055f), 0.02f));
        }
        // The hub hole comes last, from the finished outline.
        return sd_cut(d, sd_circle(p, vec2(0), 0.1f));
      },
      pal::orange);
  return c;
}

Canvas share() {
  Canvas c(kIconSize, kIconSize);
  const vec2 a(0.18f, -0.22f), b(-0.2f, 0.0f), d(0.18f, 0.22f);
  glyph(
      c,
      [&](vec2 p) {
        float s = std::min(sd_capsule(p, a, b, 0.03f), sd_capsule(p, b, d, 0.03f));
        // The nodes are wider than the links, so they hide the link ends.
        for (const vec2 node : {a, b, d}) s = std::min(s, sd_circle(p, node, 0.085f));
        return s;
      },
      pal::orange);
  return c;
}

Canvas back() {
  Canvas c(kIconSize, kIconSize);
  glyph(
      c,
      [](vec2 p) {
        // All three strokes start at the same tip, so their round ends merge into one joint.
        const vec2 tip(-0.25f, 0);
        return std::min({sd_capsule(p, tip, vec2(0.27f, 0), 0.04f),
                         sd_capsule(p, tip, vec2(-0.02f, -0.23f), 0.04f),
                         sd_capsule(p, tip, vec2(-0.02f, 0.23f), 0.04f)});
      },
      pal::orange);
  return c;
}

// Nearly as large as the picture, so the star the user taps is as large as its button.
float star_shape(vec2 p) { return sd_star(p, vec2(0, 0.035f), 0.46f, 0.22f, 5) - 0.025f; }

Canvas star(bool filled) {
  Canvas c(kIconSize, kIconSize);
  if (filled) {
    glyph(c, star_shape, hex("#FFB52E"));
  } else {
    // Adding 0.025 undoes the rounding in star_shape, so the ring follows the edge of the plain
    // star.
    glyph(
        c, [](vec2 p) { return sd_ring(star_shape(p) + 0.025f, 0.05f); }, pal::grey_light);
  }
  return c;
}

// The clicker seen from the front, for the app icon; `s` is its height in pixels.
void draw_clicker(Canvas& c, vec2 centre, float s, float tilt) {
  // Maps a pixel into the clicker's own upright frame, in which lengths are fractions of its
  // height. Each shape below multiplies its distance by s to get back to pixels, so edges stay
  // equally crisp at any size or tilt.
  auto local = [&](vec2 p) { return rotate(p - centre, -tilt) / s; };
  auto body = [&](vec2 p) {
    return sd_round_rect(local(p), vec2(0, 0.04f), vec2(0.3f, 0.44f), 0.28f) * s;
  };
  // Key ring behind the body.
  fill(
      c, [&](vec2 p) { return sd_ring(sd_circle(local(p), vec2(0, -0.43f), 0.085f), 0.04f) * s; },
      hex("#D9DADF"));
  // Offset and blur are fractions of s, so the shadow keeps its proportions. Painting it after the
  // key ring and before the body lets it fall on the ring while the body hides its middle.
  shadow(c, body, vec2(0, s * 0.04f), s * 0.05f, with_alpha(kShadow, 0.28f));
  fill(c, body, hex("#FFF7F2"));
  // Soft shading: darker towards the lower right, as if lit from the upper left.
  fill(
      c,
      [&](vec2 p) {
        // The maximum keeps points that are inside the body and outside a copy of it shifted up
        // and left, which leaves a strip along the right and lower edge.
        const vec2 l = local(p);
        return std::max(body(p),
                        -(sd_round_rect(l, vec2(-0.03f, 0.0f), vec2(0.3f, 0.44f), 0.28f) * s));
      },
      with_alpha(hex("#E7D5CB"), 0.9f));
  const vec2 button(0, -0.06f);
  // The button is a stack of discs painted from largest to smallest, 0.2, 0.165 and 0.15. Each
  // leaves a rim of the one below showing, so their order matters. The pale highlight goes on
  // last.
  fill(
      c, [&](vec2 p) { return sd_circle(local(p), button, 0.2f) * s; }, hex("#C9CBD1"));
  fill(
      c, [&](vec2 p) { return sd_circle(local(p), button, 0.165f) * s; }, hex("#8E9099"));
  fill(
      c, [&](vec2 p) { return sd_circle(local(p), button, 0.15f) * s; }, pal::dark_grey);
  fill(
      c, [&](vec2 p) { return sd_circle(local(p), button + vec2(-0.045f, -0.05f), 0.05f) * s; },
      with_alpha(pal::white, 0.22f));
}

// The app icon at `pixels` square: rounded corners of its own, or, full bleed, a square a launcher
// masks to its shape, with the drawing shrunk into the mask's safe circle (80 % of the width).
Canvas app_icon(int pixels, bool full_bleed) {
  Canvas c(pixels, pixels);
  const float size = static_cast<float>(pixels);
  const vec2 mid(size / 2);
  const float k = full_bleed ? 0.72f : 1.0f;
  const auto at = [&](vec2 p) { return full_bleed ? mid + (p - mid) * k : p; };
  const Rgba top = pal::orange_light, bottom = pal::orange_deep;
  for (int y = 0; y < c.height(); ++y) {
    const Rgba col = mix(top, bottom, static_cast<float>(y) / size);
    for (int x = 0; x < c.width(); ++x) {
      const float d =
          full_bleed ? -1.0f : sd_round_rect(Canvas::centre(x, y), mid, mid, size * 0.22f);
      c.blend(x, y, col, Canvas::coverage(d));
    }
  }
  const vec2 centre = at(vec2(size * 0.5f, size * 0.53f));
  draw_clicker(c, centre, size * 0.66f * k, -0.22f);
  // Three short strokes: the click.
  for (int i = 0; i < 3; ++i) {
    const float a = -kPi / 2 + 0.55f + 0.45f * static_cast<float>(i);
    const vec2 dir(std::cos(a), std::sin(a));
    const vec2 from = at(vec2(size * 0.56f, size * 0.34f) + dir * (size * 0.22f));
    const vec2 to = from + dir * (size * 0.08f * k);
    fill(
        c, [&](vec2 p) { return sd_capsule(p, from, to, size * 0.018f * k); }, pal::white);
  }
  return c;
}

// A store-style icon: a flat rounded square of one colour with a white glyph, readable at 120 px.
Canvas promo_ground(Rgba ground) {
  // The square fills the whole canvas, with half size 128 and a corner radius of about 56 px. It
  // has no margin because it casts no shadow.
  Canvas c(kIconSize, kIconSize);
  fill(
      c, [](vec2 p) { return sd_round_rect(p, kMiddle, vec2(kIcon / 2), kIcon * 0.22f); }, ground);
  return c;
}
template <class Sdf> Canvas promo_icon(Rgba ground, Sdf sdf) {
  Canvas c = promo_ground(ground);
  glyph(c, sdf, pal::white);
  return c;
}

float stopwatch(vec2 p) {
  // The face sits a little low to leave room for the crown on top.
  const vec2 face(0, 0.05f);
  float d = sd_ring(sd_circle(p, face, 0.25f), 0.06f);
  d = std::min(d, sd_round_rect(p, vec2(0, -0.275f), vec2(0.06f, 0.04f), 0.015f));
  d = std::min(d, sd_capsule(p, face, face + vec2(0.1f, -0.1f), 0.03f));
  return std::min(d, sd_circle(p, face, 0.045f));
}

float ball(vec2 p) {
  // A tennis ball: the disc with its two seams cut out.
  const float seam = std::min(sd_ring(sd_circle(p, vec2(-0.42f, 0), 0.3f), 0.035f),
                              sd_ring(sd_circle(p, vec2(0.42f, 0), 0.3f), 0.035f));
  // The seam circles have radius 0.3 and centres 0.42 to each side, so on the middle line they
  // cross the ball at x = -0.12 and 0.12.
  return sd_cut(sd_circle(p, vec2(0), 0.3f), seam);
}

float speech(vec2 p) {
  // The tail starts at y = 0.1, inside the bubble, whose lower edge is at -0.04 + 0.21 = 0.17, so
  // the two join without a crack.
  const std::array<vec2, 3> tail = {vec2(-0.2f, 0.1f), vec2(-0.04f, 0.1f), vec2(-0.24f, 0.3f)};
  const float bubble =
      std::min(sd_round_rect(p, vec2(0, -0.04f), vec2(0.32f, 0.21f), 0.1f), sd_polygon(p, tail));
  float dots = 1e9f;
  for (const float x : {-0.14f, 0.0f, 0.14f})
    dots = std::min(dots, sd_circle(p, vec2(x, -0.04f), 0.045f));
  return sd_cut(bubble, dots);
}

float cards(vec2 p) {
  // Two cards fanned out, a star on the front one.
  const float back =
      sd_round_rect(rotate(p - vec2(0.08f, -0.02f), -0.3f), vec2(0), vec2(0.16f, 0.23f), 0.04f);
  const float front =
      sd_round_rect(rotate(p - vec2(-0.06f, 0.02f), 0.12f), vec2(0), vec2(0.16f, 0.23f), 0.04f);
  // Both cards are painted in one colour, so the back card is cut by the front one grown by 0.03.
  // The gap this leaves is what separates them.
  const float rim = sd_cut(back, front - 0.03f);
  const float star = sd_star(p, vec2(-0.06f, 0.02f), 0.11f, 0.05f, 5, 0.12f);
  return std::min(rim, sd_cut(front, star));
}

// ---- the bottom bar's gallery buttons: what each gallery holds, not the current choice ----

Canvas skins_icon() {
  // A painter's palette with three dabs of colour cut out and a thumb hole.
  Canvas c(kIconSize, kIconSize);
  glyph(
      c,
      [](vec2 p) {
        float d = sd_ellipse(p, vec2(0, 0.01f), vec2(0.37f, 0.3f));
        // The notch at the edge and the thumb hole beside it.
        d = sd_cut(d, sd_circle(p, vec2(0.33f, 0.2f), 0.11f));
        d = sd_cut(d, sd_circle(p, vec2(0.12f, 0.13f), 0.065f));
        for (const vec2 dab :
             {vec2(-0.22f, 0.02f), vec2(-0.14f, -0.14f), vec2(0.04f, -0.19f), vec2(0.2f, -0.1f)})
          d = sd_cut(d, sd_circle(p, dab, 0.055f));
        return d;
      },
      pal::orange);
  return c;
}

Canvas sounds_icon() {
  // A waveform: bars of a click's rise and fall.
  Canvas c(kIconSize, kIconSize);
  glyph(
      c,
      [](vec2 p) {
        constexpr std::array<float, 7> heights = {0.1f, 0.22f, 0.34f, 0.26f, 0.18f, 0.11f, 0.06f};
        float d = 1e9f;
        for (std::size_t i = 0; i < heights.size(); ++i) {
          const float x = -0.3f + 0.1f * static_cast<float>(i);
          d = std::min(d, sd_capsule(p, vec2(x, -heights[i]), vec2(x, heights[i]), 0.032f));
        }
        return d;
      },
      pal::orange);
  return c;
}

Canvas backgrounds_icon() {
  // A picture: a frame with a hill and the sun in it.
  Canvas c(kIconSize, kIconSize);
  glyph(
      c,
      [](vec2 p) {
        const float frame = sd_ring(sd_round_rect(p, vec2(0), vec2(0.33f, 0.27f), 0.06f), 0.06f);
        const float hill = std::max(sd_circle(p, vec2(-0.08f, 0.42f), 0.34f),
                                    sd_round_rect(p, vec2(0), vec2(0.3f, 0.24f), 0.04f));
        const float sun = sd_circle(p, vec2(0.14f, -0.09f), 0.065f);
        return std::min({frame, hill, sun});
      },
      pal::orange);
  return c;
}

// ---- settings rows: one style, an orange glyph on a pale orange disc ----

const Rgba kBadge = with_alpha(pal::orange, 0.16f);

template <class Sdf> Canvas badge(Sdf sdf, Rgba ink = pal::orange) {
  Canvas c(kIconSize, kIconSize);
  fill(
      c, [](vec2 p) { return sd_circle(p, kMiddle, kIcon / 2 - 2); }, kBadge);
  // The glyph at 60 % of the disc.
  fill(
      c, [&](vec2 p) { return sdf((p - kMiddle) / (kIcon * 0.6f)) * kIcon * 0.6f; }, ink);
  return c;
}

float info_glyph(vec2 p) {
  return std::min(sd_circle(p, vec2(0, -0.25f), 0.065f),
                  sd_capsule(p, vec2(0, -0.06f), vec2(0, 0.3f), 0.06f));
}

float help_glyph(vec2 p) {
  const float hook = sd_arc(p, vec2(0, -0.12f), 0.16f, -kPi / 2 + 0.35f, 2.05f, 0.1f);
  const float stem = sd_capsule(p, vec2(0.05f, 0.03f), vec2(0, 0.1f), 0.05f);
  return std::min({hook, stem, sd_circle(p, vec2(0, 0.28f), 0.065f)});
}

float facebook_glyph(vec2 p) {
  const float stem = sd_capsule(p, vec2(-0.02f, -0.12f), vec2(-0.02f, 0.34f), 0.06f);
  const float top = sd_arc(p, vec2(0.12f, -0.12f), 0.14f, -kPi / 2 - 0.8f, 0.8f, 0.12f);
  const float bar = sd_capsule(p, vec2(-0.13f, 0.02f), vec2(0.13f, 0.02f), 0.05f);
  return std::min({stem, top, bar});
}

float camera_glyph(vec2 p) {
  const float body = sd_ring(sd_round_rect(p, vec2(0), vec2(0.3f, 0.3f), 0.1f), 0.065f);
  const float lens = sd_ring(sd_circle(p, vec2(0), 0.12f), 0.065f);
  return std::min({body, lens, sd_circle(p, vec2(0.17f, -0.17f), 0.04f)});
}

float moon_glyph(vec2 p) {
  const float moon = sd_cut(sd_circle(p, vec2(0), 0.32f), sd_circle(p, vec2(0.16f, -0.14f), 0.26f));
  return std::min(moon, sd_star(p, vec2(0.2f, -0.2f), 0.09f, 0.038f, 4));
}

float star_glyph(vec2 p) { return sd_star(p, vec2(0, 0.03f), 0.42f, 0.2f, 5) - 0.02f; }

// The speaker, the phone and their marks, as the sound and vibration pictures draw them, a
// little larger to fill the disc.
float speaker_on_glyph(vec2 p) {
  const vec2 q = p * 0.8f + vec2(0.04f, 0);
  return std::min({speaker(q), sd_arc(q, vec2(0.0f, 0), 0.13f, 0, 0.8f, 0.055f),
                   sd_arc(q, vec2(0.0f, 0), 0.25f, 0, 0.8f, 0.055f)}) /
         0.8f;
}

float speaker_off_glyph(vec2 p) {
  const vec2 q = p * 0.8f + vec2(0.04f, 0);
  return std::min({speaker(q), sd_capsule(q, vec2(0.12f, -0.1f), vec2(0.32f, 0.1f), 0.03f),
                   sd_capsule(q, vec2(0.12f, 0.1f), vec2(0.32f, -0.1f), 0.03f)}) /
         0.8f;
}

float phone_glyph(vec2 p, bool on) {
  const vec2 q = p * 0.85f;
  const float body = sd_cut(phone(q), sd_round_rect(q, vec2(0, -0.015f), vec2(0.1f, 0.2f), 0.02f));
  if (on)
    return std::min(body, std::min(zigzag(q, 0.24f, 0.045f), zigzag(q, -0.29f, 0.045f))) / 0.85f;
  const float slashed = sd_cut(body, sd_capsule(q, vec2(-0.28f, -0.3f), vec2(0.28f, 0.3f), 0.07f));
  return std::min(slashed, sd_capsule(q, vec2(-0.28f, -0.3f), vec2(0.28f, 0.3f), 0.03f)) / 0.85f;
}

} // namespace

Canvas thumbnail_icon(const Canvas& art, bool portrait) {
  Canvas c(kIconSize, kIconSize);
  constexpr float half = 104, radius = 40;
  auto shape = [](vec2 p) { return sd_round_rect(p, kMiddle - vec2(0, 3), vec2(half), radius); };
  shadow(c, shape, vec2(0, 5), 8, with_alpha(kShadow, 0.2f));
  // Sample the art over the rounded square: a whole tile, or the middle of a portrait picture.
  const int side = static_cast<int>(half * 2);
  Canvas inner(side, side);
  if (portrait) {
    Canvas crop(art.width(), art.width());
    const int top = (art.height() - art.width()) / 2;
    for (int y = 0; y < crop.height(); ++y)
      for (int x = 0; x < crop.width(); ++x) crop.at(x, y) = art.at(x, y + top);
    inner.draw_scaled(crop, 0, 0, side, side);
  } else {
    inner.draw_scaled(art, 0, 0, side, side);
  }
  const vec2 origin = kMiddle - vec2(half, half + 3);
  // A soft sheen from the upper left, as the key light falls on the clicker: a dark swatch reads
  // as a surface on a dark tile too.
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side; ++x) {
      const float t = (static_cast<float>(x + y) + 1) / static_cast<float>(2 * side);
      inner.blend(x, y, pal::white, 0.2f * glm::clamp(1 - t / 0.55f, 0.0f, 1.0f));
    }
  }
  inner.mask([&](vec2 p) { return shape(p + origin); });
  c.draw(inner, static_cast<int>(origin.x), static_cast<int>(origin.y));
  // A hairline keeps pale swatches from melting into a white tile, and a light rim just inside
  // it keeps dark ones (graphite, carbon) from melting into a dark tile.
  fill(
      c, [&](vec2 p) { return std::max(shape(p), -shape(p) - 1.5f); }, with_alpha(kShadow, 0.1f));
  fill(
      c, [&](vec2 p) { return std::max(shape(p) + 1.5f, -shape(p) - 4.5f); },
      with_alpha(pal::white, 0.3f));
  return c;
}

Canvas sound_icon(std::span<const float> samples, int index) {
  static const std::array<Rgba, 6> colors = {hex("#8C96A8"), pal::teal,  pal::sky,
                                             hex("#6B5B95"), pal::berry, hex("#B07A4A")};
  // Index 1 takes the first colour, and the colours repeat after six, so 7 looks like 1.
  const Rgba disc = colors[static_cast<std::size_t>(index - 1) % colors.size()];
  Canvas c(kIconSize, kIconSize);
  auto shape = [](vec2 p) { return sd_circle(p, kMiddle - vec2(0, 3), 104); };
  shadow(c, shape, vec2(0, 5), 8, with_alpha(kShadow, 0.2f));
  fill(c, shape, disc);
  // The click's own envelope over its first 80 ms, to one scale of time, so that each reads
  // differently: a tick is one thin spike, a clack a long tail, a double click two bursts.
  float peak = 1e-6f;
  for (float v : samples) peak = std::max(peak, std::abs(v));
  constexpr int bars = 20;
  constexpr float x0 = 62, x1 = 194, max_half = 60;
  // Samples per bar: at 48 kHz, 80 ms is 3840 samples, so each of the 20 bars covers 192 of them,
  // or 4 ms.
  constexpr std::size_t per = 80 * kSampleRate / 1000 / bars;
  for (int b = 0; b < bars; ++b) {
    float level = 0;
    const std::size_t from = static_cast<std::size_t>(b) * per;
    // When the clip ends before this bar starts, the loop does not run and the level stays 0.
    for (std::size_t i = from; i < std::min(samples.size(), from + per); ++i) {
      level = std::max(level, std::abs(samples[i]));
    }
    // Dividing by bars - 1 puts the first bar exactly on x0 and the last on x1.
    const float x = x0 + (x1 - x0) * static_cast<float>(b) / (bars - 1);
    // On a decibel scale, so the length of each tail shows.
    const float db = 20 * std::log10(std::max(level / peak, 1e-4f));
    // The peak gives 60 px, -24 dB gives 30 px, and anything near or below -48 dB gives the 2 px
    // minimum, so quiet bars still show as dots.
    const float h = std::max(2.0f, max_half * std::clamp(1 + db / 48, 0.0f, 1.0f));
    // The ends are pulled in by 2 px because the capsule's round caps add 2.6 px beyond them. At
    // the minimum height both ends coincide and the bar is a dot.
    const vec2 a(x, kMiddle.y - 3 - h + 2), z(x, kMiddle.y - 3 + h - 2);
    fill(
        c, around(vec2(x, kMiddle.y), max_half + 4),
        [&](vec2 p) { return sd_capsule(p, a, z, 2.6f); }, pal::white);
  }
  return c;
}

std::vector<Icon> ui_icons() {
  return {
      {"tile_light", "button", [] { return tile(false); }},
      {"tile_dark", "button", [] { return tile(true); }},
      {"round_light", "button", [] { return round_button(false); }},
      {"selected", "button", selected_mark},
      {"toggle_on", "toggle", [] { return toggle(true); }},
      {"toggle_off", "toggle", [] { return toggle(false); }},
      {"round_dark", "button", [] { return round_button(true); }},
      {"sound_on", "switch", sound_on},
      {"sound_off", "switch", sound_off},
      {"vibration_on", "switch", [] { return vibration(true); }},
      {"vibration_off", "switch", [] { return vibration(false); }},
      {"theme_light", "switch", theme_light},
      {"theme_dark", "switch", theme_dark},
      {"app_icon", "app_icon", [] { return app_icon(kAppIconSize, false); }},
      {"more_games", "icon", more_games},
      {"settings", "icon", settings},
      {"share", "icon", share},
      {"back", "icon", back},
      {"star_filled", "icon", [] { return star(true); }},
      {"star_empty", "icon", [] { return star(false); }},
      {"skins", "icon", skins_icon},
      {"sounds", "icon", sounds_icon},
      {"backgrounds", "icon", backgrounds_icon},
      {"row_sound_on", "switch", [] { return badge(speaker_on_glyph); }},
      {"row_sound_off", "switch", [] { return badge(speaker_off_glyph, kOff); }},
      {"row_vibration_on", "switch",
       [] { return badge([](vec2 p) { return phone_glyph(p, true); }); }},
      {"row_vibration_off", "switch",
       [] { return badge([](vec2 p) { return phone_glyph(p, false); }, kOff); }},
      {"row_theme", "icon", [] { return badge(moon_glyph); }},
      {"row_rate", "icon", [] { return badge(star_glyph); }},
      {"row_privacy", "icon", [] { return badge(info_glyph); }},
      {"row_instagram", "icon", [] { return badge(camera_glyph); }},
      {"row_facebook", "icon", [] { return badge(facebook_glyph); }},
      {"row_help", "icon", [] { return badge(help_glyph); }},
      {"rounded", "button", rounded},
  };
}

std::vector<WebIcon> web_icons() {
  std::vector<WebIcon> out;
  for (const bool maskable : {false, true}) {
    for (const int size : {192, 512}) {
      const std::string id =
          std::string(maskable ? "icon-maskable-" : "icon-") + std::to_string(size);
      out.push_back({id, size, maskable, [=] { return app_icon(size, maskable); }});
    }
  }
  return out;
}

std::vector<Icon> promo_icons() {
  // The paw comes from a drawing function, not a distance function, so it cannot go through
  // promo_icon and paints on the ground directly.
  auto paw = [] {
    Canvas c = promo_ground(pal::berry);
    draw_paw(c, kMiddle + vec2(0, 10), kIcon * 0.62f, 0, pal::white, false);
    return c;
  };
  return {
      {"app_1", "promo_icon", [] { return promo_icon(pal::teal, stopwatch); }},
      {"app_2", "promo_icon", paw},
      {"app_3", "promo_icon", [] { return promo_icon(pal::sun, ball); }},
      {"app_4", "promo_icon", [] { return promo_icon(pal::sky, speech); }},
      {"app_5", "promo_icon", [] { return promo_icon(pal::lilac, cards); }},
  };
}

} // namespace zc::content
