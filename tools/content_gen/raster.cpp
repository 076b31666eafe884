#include "tools/content_gen/raster.hpp"

#include <stb/stb_image_write.h>
#include <webp/encode.h>

#include <fstream>
#include <stdexcept>

namespace zc::content {

namespace {
int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  throw std::invalid_argument("bad hex colour");
}
float byte_at(std::string_view s, std::size_t i) {
  return static_cast<float>(hex_digit(s[i]) * 16 + hex_digit(s[i + 1])) / 255.0f;
}
int wrap_index(int i, int n) { return ((i % n) + n) % n; }
} // namespace

Rgba hex(std::string_view text) {
  if (text.starts_with('#')) text.remove_prefix(1);
  if (text.size() != 6 && text.size() != 8) throw std::invalid_argument("bad hex colour");
  return {byte_at(text, 0), byte_at(text, 2), byte_at(text, 4),
          text.size() == 8 ? byte_at(text, 6) : 1.0f};
}

Rgba mix(Rgba a, Rgba b, float t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t,
          a.a + (b.a - a.a) * t};
}
Rgba with_alpha(Rgba c, float a) { return {c.r, c.g, c.b, a}; }
Rgba shade(Rgba c, float f) {
  if (f <= 1) return {c.r * f, c.g * f, c.b * f, c.a};
  return mix(c, Rgba{1, 1, 1, c.a}, std::min(f - 1, 1.0f));
}

Canvas::Canvas(int width, int height, Rgba fill)
    : width_(width), height_(height), pixels_(static_cast<std::size_t>(width) * height, fill) {}

void Canvas::blend(int x, int y, Rgba c, float coverage) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  Rgba& d = at(x, y);
  const float sa = c.a * coverage;
  const float oa = sa + d.a * (1 - sa);
  if (oa <= 0) {
    d = {0, 0, 0, 0};
    return;
  }
  d.r = (c.r * sa + d.r * d.a * (1 - sa)) / oa;
  d.g = (c.g * sa + d.g * d.a * (1 - sa)) / oa;
  d.b = (c.b * sa + d.b * d.a * (1 - sa)) / oa;
  d.a = oa;
}

void Canvas::blend_wrapped(int x, int y, Rgba c, float coverage) {
  blend(wrap_index(x, width_), wrap_index(y, height_), c, coverage);
}

Rgba Canvas::sample(float u, float v) const {
  const float fx = u * static_cast<float>(width_) - 0.5f;
  const float fy = v * static_cast<float>(height_) - 0.5f;
  const int x0 = static_cast<int>(std::floor(fx)), y0 = static_cast<int>(std::floor(fy));
  const float tx = fx - static_cast<float>(x0), ty = fy - static_cast<float>(y0);
  auto px = [&](int x, int y) { return at(wrap_index(x, width_), wrap_index(y, height_)); };
  return mix(mix(px(x0, y0), px(x0 + 1, y0), tx), mix(px(x0, y0 + 1), px(x0 + 1, y0 + 1), tx), ty);
}

void Canvas::draw_scaled(const Canvas& other, int x0, int y0, int w, int h) {
  // Box-filters when shrinking so thumbnails stay smooth.
  const float fw = static_cast<float>(w), fh = static_cast<float>(h);
  const float sx = static_cast<float>(other.width()) / fw;
  const float sy = static_cast<float>(other.height()) / fh;
  const int taps = std::max(1, static_cast<int>(std::ceil(std::max(sx, sy))));
  const float ft = static_cast<float>(taps);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      float r = 0, g = 0, b = 0, a = 0;
      for (int j = 0; j < taps; ++j) {
        for (int i = 0; i < taps; ++i) {
          const float u = (static_cast<float>(x) + (static_cast<float>(i) + 0.5f) / ft) / fw;
          const float v = (static_cast<float>(y) + (static_cast<float>(j) + 0.5f) / ft) / fh;
          const Rgba c = other.sample(u, v);
          r += c.r * c.a, g += c.g * c.a, b += c.b * c.a, a += c.a;
        }
      }
      if (a <= 0) continue;
      const float n = static_cast<float>(taps * taps);
      blend(x0 + x, y0 + y, Rgba{r / a, g / a, b / a, a / n}, 1);
    }
  }
}

void Canvas::draw(const Canvas& other, int x0, int y0) {
  for (int y = 0; y < other.height(); ++y)
    for (int x = 0; x < other.width(); ++x) blend(x0 + x, y0 + y, other.at(x, y), 1);
}

std::vector<std::uint8_t> Canvas::rgba8() const {
  std::vector<std::uint8_t> out(pixels_.size() * 4);
  auto byte = [](float v) {
    return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
  };
  for (std::size_t i = 0; i < pixels_.size(); ++i) {
    out[i * 4 + 0] = byte(pixels_[i].r);
    out[i * 4 + 1] = byte(pixels_[i].g);
    out[i * 4 + 2] = byte(pixels_[i].b);
    out[i * 4 + 3] = byte(pixels_[i].a);
  }
  return out;
}

vec2 rotate(vec2 p, float a) {
  const float c = std::cos(a), s = std::sin(a);
  return {c * p.x - s * p.y, s * p.x + c * p.y};
}

float sd_circle(vec2 p, vec2 c, float r) { return glm::length(p - c) - r; }

float sd_ellipse(vec2 p, vec2 c, vec2 radii) {
  // Scaled circle distance corrected by the gradient length.
  const vec2 q = (p - c) / radii;
  const float k0 = glm::length(q);
  const float k1 = glm::length(q / radii);
  if (k1 <= 0) return -std::min(radii.x, radii.y);
  return k0 * (k0 - 1) / k1;
}

float sd_round_rect(vec2 p, vec2 c, vec2 half, float radius) {
  const vec2 q = glm::abs(p - c) - half + radius;
  return glm::length(glm::max(q, vec2(0))) + std::min(std::max(q.x, q.y), 0.0f) - radius;
}

float sd_capsule(vec2 p, vec2 a, vec2 b, float r) {
  const vec2 pa = p - a, ba = b - a;
  const float len2 = glm::dot(ba, ba);
  const float h = len2 > 0 ? glm::clamp(glm::dot(pa, ba) / len2, 0.0f, 1.0f) : 0.0f;
  return glm::length(pa - ba * h) - r;
}

float sd_arc(vec2 p, vec2 c, float r, float direction, float half_angle, float thickness) {
  const vec2 q = rotate(p - c, -direction);
  const float a = std::atan2(q.y, q.x);
  if (std::abs(a) <= half_angle) return std::abs(glm::length(q) - r) - thickness * 0.5f;
  const vec2 end =
      r * vec2(std::cos(half_angle), a < 0 ? -std::sin(half_angle) : std::sin(half_angle));
  return glm::length(q - end) - thickness * 0.5f;
}

float sd_polygon(vec2 p, std::span<const vec2> v) {
  float d = glm::dot(p - v[0], p - v[0]);
  float s = 1;
  for (std::size_t i = 0, j = v.size() - 1; i < v.size(); j = i, ++i) {
    const vec2 e = v[j] - v[i], w = p - v[i];
    const vec2 b = w - e * glm::clamp(glm::dot(w, e) / glm::dot(e, e), 0.0f, 1.0f);
    d = std::min(d, glm::dot(b, b));
    const bool c1 = p.y >= v[i].y, c2 = p.y<v[j].y, c3 = e.x * w.y> e.y * w.x;
    if ((c1 && c2 && c3) || (!c1 && !c2 && !c3)) s = -s;
  }
  return s * std::sqrt(d);
}

float sd_star(vec2 p, vec2 c, float outer, float inner, int points, float rotation) {
  std::vector<vec2> v;
  v.reserve(static_cast<std::size_t>(points) * 2);
  for (int i = 0; i < points * 2; ++i) {
    const float a =
        rotation - glm::half_pi<float>() + kPi * static_cast<float>(i) / static_cast<float>(points);
    const float r = i % 2 == 0 ? outer : inner;
    v.push_back(c + r * vec2(std::cos(a), std::sin(a)));
  }
  return sd_polygon(p, v);
}

float sd_regular(vec2 p, vec2 c, float r, int sides, float rotation) {
  std::vector<vec2> v;
  for (int i = 0; i < sides; ++i) {
    const float a = rotation + kTau * static_cast<float>(i) / static_cast<float>(sides);
    v.push_back(c + r * vec2(std::cos(a), std::sin(a)));
  }
  return sd_polygon(p, v);
}

float hash01(std::uint32_t a, std::uint32_t b, std::uint32_t c) {
  std::uint32_t h = a * 0x8DA6B343u ^ b * 0xD8163841u ^ c * 0xCB1AB31Fu;
  h ^= h >> 16;
  h *= 0x7FEB352Du;
  h ^= h >> 15;
  h *= 0x846CA68Bu;
  h ^= h >> 16;
  return static_cast<float>(h >> 8) / 16777216.0f;
}

float noise(vec2 uv, int period, std::uint32_t seed) {
  const vec2 p = uv * static_cast<float>(period);
  const int ix = static_cast<int>(std::floor(p.x)), iy = static_cast<int>(std::floor(p.y));
  const vec2 f = p - vec2(static_cast<float>(ix), static_cast<float>(iy));
  const vec2 s = f * f * (3.0f - 2.0f * f);
  auto corner = [&](int x, int y) {
    return hash01(static_cast<std::uint32_t>(wrap_index(x, period)),
                  static_cast<std::uint32_t>(wrap_index(y, period)), seed);
  };
  const float a = corner(ix, iy), b = corner(ix + 1, iy);
  const float c = corner(ix, iy + 1), d = corner(ix + 1, iy + 1);
  return a + (b - a) * s.x + (c - a) * s.y + (a - b - c + d) * s.x * s.y;
}

float fbm(vec2 uv, int period, int octaves, std::uint32_t seed, float gain) {
  float sum = 0, amp = 1, norm = 0;
  for (int o = 0; o < octaves; ++o) {
    sum += amp * noise(uv, period << o, seed + static_cast<std::uint32_t>(o) * 101u);
    norm += amp;
    amp *= gain;
  }
  return sum / norm;
}

std::uint32_t Random::next() {
  state_ ^= state_ >> 12;
  state_ ^= state_ << 25;
  state_ ^= state_ >> 27;
  return static_cast<std::uint32_t>((state_ * 0x2545F4914F6CDD1Dull) >> 32);
}

float Random::uniform(float lo, float hi) {
  return lo + (hi - lo) * static_cast<float>(next() >> 8) / 16777216.0f;
}

namespace {

void write_bytes(const std::vector<char>& bytes, const std::filesystem::path& path) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

void append(void* context, void* data, int size) {
  auto* out = static_cast<std::vector<char>*>(context);
  const char* begin = static_cast<const char*>(data);
  out->insert(out->end(), begin, begin + size);
}

} // namespace

void write_png(const Canvas& canvas, const std::filesystem::path& path) {
  const auto bytes = canvas.rgba8();
  std::vector<char> png;
  if (!stbi_write_png_to_func(append, &png, canvas.width(), canvas.height(), 4, bytes.data(),
                              canvas.width() * 4))
    throw std::runtime_error("PNG encoding failed: " + path.string());
  write_bytes(png, path);
}

void write_webp(const Canvas& canvas, const std::filesystem::path& path, Webp mode) {
  const auto bytes = canvas.rgba8();
  WebPConfig config;
  // At 85 a skin on the clicker and its tile in a gallery are not told apart from the PNG;
  // method 6 spends more time for smaller files, and sharp YUV keeps thin coloured lines crisp.
  constexpr float kQuality = 85;
  if (!WebPConfigPreset(&config, WEBP_PRESET_DEFAULT, kQuality))
    throw std::runtime_error("WebP encoder version mismatch");
  config.method = 6;
  config.use_sharp_yuv = 1;
  if (mode == Webp::lossless) {
    config.lossless = 1;
    config.exact = 1;
  }
  WebPPicture picture;
  if (!WebPPictureInit(&picture)) throw std::runtime_error("WebP encoder version mismatch");
  picture.use_argb = 1;
  picture.width = canvas.width();
  picture.height = canvas.height();
  WebPMemoryWriter writer;
  WebPMemoryWriterInit(&writer);
  picture.writer = WebPMemoryWrite;
  picture.custom_ptr = &writer;
  const bool ok = WebPPictureImportRGBA(&picture, bytes.data(), canvas.width() * 4) &&
                  WebPEncode(&config, &picture);
  WebPPictureFree(&picture);
  const std::vector<char> webp(reinterpret_cast<const char*>(writer.mem),
                               reinterpret_cast<const char*>(writer.mem) + writer.size);
  WebPMemoryWriterClear(&writer);
  if (!ok) throw std::runtime_error("WebP encoding failed: " + path.string());
  write_bytes(webp, path);
}

} // namespace zc::content
